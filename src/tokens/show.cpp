/*
 * Shown text: the one place that decides how a span of it is written --
 * as it stands, or decoded from the part's quoted-printable or base64
 * transfer encoding; and, for a host that asked for a text charset,
 * converted from the part's charset after that decoding, before the line
 * rules make runs and breaks of it -- or, for html shown as text, before
 * the html converter reads it.  The message's own header lines, and
 * the separator after them, are always written as they stand.
 */
#include <string.h>

#include "../charset/charset.h"
#include "../html/html.h"
#include "../input/lineend.h"
#include "../platform/platform.h"
#include "../scan/stops.h"
#include "text.h"
#include "writer.h"

namespace {

enum {
  MIME_SPAN_MAX = MIME_CHUNK_SIZE /* spans lie in a chunk */
};

/* In a CR LF document a CR ends a line and takes the byte after it along,
 * whatever that byte is (an LF, or not).  In text converted to UTF-8 that
 * byte may begin a character of several bytes: the line end then takes
 * the whole character, so that no run begins inside one.  1 when the host
 * asked for UTF-8 and a byte that is not ASCII follows a CR in the n bytes
 * at text (also one that a CR before it takes along: nothing then needs
 * mending). */
int mimeCrTakesHighByte(const MimeContext *ctx, const unsigned char *text, size_t n) {
  if (ctx->input.eolLen != 2 || ctx->binding.hostCharset != MIME_HOST_UTF8) return 0;
  unsigned any = 0;
  for (size_t i = 0; i + 1 < n; ++i) any |= (unsigned)(text[i] == '\r') & (unsigned)(text[i + 1] >> 7);
  return (int)any;
}

/* Where a CR of the n bytes of converted UTF-8 at text takes along the
 * first byte of a character of several, that byte becomes an LF (the CR's
 * pair) and the character's other bytes stop bytes, which end empty runs:
 * the line rules then write what they wrote for a character of one byte.
 * The text emitter lists stop bytes itself, so the text is shown with no
 * list of its run ends.  Returns 1 when it changed the text. */
int mimeCrTakesCharacter(const MimeContext *ctx, unsigned char *text, size_t n) {
  if (!mimeCrTakesHighByte(ctx, text, n)) return 0;
  int changed = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (text[i] != '\r') continue;
    const unsigned lead = text[++i]; /* taken along, not looked at again */
    if (lead < 0xC0) continue;
    const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    text[i] = '\n';
    for (size_t k = 1; k < len && i + 1 < n; ++k) text[++i] = MIME_STOP_BYTE;
    changed = 1;
  }
  return changed;
}

/* html text written as the converter makes its lines: each line's bytes
 * a run, each line end a break -- what the decoded lines' rules make of
 * text whose lines end with an LF, and no control byte in them. */
struct MimeHtmlRuns {
  MimeHtmlSink sink; /* first: the converter sees only this */
  unsigned char *run;
};

unsigned char *mimeHtmlRunEnds(MimeHtmlSink *sink, unsigned char *end) {
  MimeHtmlRuns *runs = reinterpret_cast<MimeHtmlRuns *>(sink);
  unsigned char *o = mimePutBreak(mimeEndRun(runs->run, end));
  runs->run = o;
  return o + MIME_RUN_HEAD;
}

/* html shown as text: the converter's lines of the converted bytes. */
void mimeShowHtmlText(MimeContext *ctx, unsigned char **out, const unsigned char *html,
                      size_t n) {
  MimeHtmlRuns runs = {{*out + MIME_RUN_HEAD, mimeHtmlRunEnds}, *out};
  mimeHtmlWrite(ctx, &runs.sink, html, n);
  *out = mimeEndRun(runs.run, runs.sink.o);
}

/* Converted bytes shown by the line rules of the part's decoding; frontCr
 * as the source span's byte in front is. */
void mimeShowConvertedBytes(MimeContext *ctx, unsigned char **out, unsigned char *text,
                            size_t n, int frontCr) {
  if (n == 0) return;
  if (ctx->html.shown) {
    mimeShowHtmlText(ctx, out, text, n);
  } else if (ctx->part.showDecoding == MIME_SHOW_BASE64) {
    mimeEmitDecodedLines(ctx, out, text, n);
  } else {
    mimeCrTakesCharacter(ctx, text, n);
    const char *s = reinterpret_cast<const char *>(text);
    mimeEmitText(ctx, out, s, s + n, nullptr, nullptr, frontCr);
  }
}

int mimeShowConverted(MimeContext *ctx, unsigned char **out, const char *begin,
                      const char *end, const MimeRunEnds *ends) {
  if (ctx->shown.inHeaderBlock) {
    const char *body = nullptr;
    int result = mimeShowHeaderText(ctx, out, begin, end, ends, &body);
    if (result != MIME_EMIT_BODY) return result;
    begin = body;
  }
  if (begin >= end) return MIME_EMIT_DONE;
  /* UTF-8 text as it stands: written straight from the chunk, with the
   * run ends the search listed; html text read straight from it. */
  const unsigned char *span = reinterpret_cast<const unsigned char *>(begin);
  if (ctx->part.showDecoding == MIME_SHOW_RAW && ctx->html.shown &&
      mimeCharsetKeepsSpan(ctx, span, (size_t)(end - begin))) {
    mimeShowHtmlText(ctx, out, span, (size_t)(end - begin));
    return MIME_EMIT_DONE;
  }
  if (ctx->part.showDecoding == MIME_SHOW_RAW && !ctx->html.shown &&
      !mimeCrTakesHighByte(ctx, span, (size_t)(end - begin)) &&
      mimeCharsetKeepsSpan(ctx, span, (size_t)(end - begin)))
    return mimeEmitText(ctx, out, begin, end, ends);
  /* Decoded quoted-printable text may be twice its span (text.h). */
  unsigned char decoded[MIME_QP_BYTES_ROOM(MIME_SPAN_MAX)];
  unsigned char converted[MIME_CONVERTED_ROOM(2 * MIME_SPAN_MAX)];
  /* Longer spans (none come from the driver) are taken a chunk at a time. */
  for (const char *from = begin; from < end;) {
    const char *to = end - from > MIME_SPAN_MAX ? from + MIME_SPAN_MAX : end;
    const unsigned char *text = reinterpret_cast<const unsigned char *>(from);
    size_t n = (size_t)(to - from);
    if (ctx->part.showDecoding == MIME_SHOW_QP) {
      n = mimeDecodeQpBytes(ctx, from, to, decoded);
      text = decoded;
    } else if (ctx->part.showDecoding == MIME_SHOW_BASE64) {
      n = mimeDecodeBase64Bytes(ctx, from, to, decoded);
      text = decoded;
    }
    /* The conversion lists the run ends as it goes: the terminator's first
     * bytes, so not the LFs that end lines of a CR LF document. */
    if (ctx->part.showDecoding == MIME_SHOW_RAW && !ctx->html.shown && mimeCharsetListsRuns(ctx) &&
        (ctx->input.lineEnds != MIME_ENDS_CRLF || !mimeHasOtherLineEnds(ctx, from, n))) {
      uint16_t list[MIME_SPAN_MAX + 1];
      MimeListing listing = {(unsigned char)ctx->input.eol[0], MIME_STOP_BYTE, list};
      size_t m = mimeCharsetConvertListing(ctx, text, n, converted, &listing);
      const char *s = reinterpret_cast<const char *>(converted);
      if (mimeCrTakesCharacter(ctx, converted, m)) {
        mimeShowConvertedBytes(ctx, out, converted, m, mimeCrBefore(ctx, from));
      } else if (m > 0) {
        mimeEmitTextListed(ctx, out, s, s + m, list, listing.at);
      }
    } else {
      mimeShowConvertedBytes(ctx, out, converted, mimeCharsetConvert(ctx, text, n, converted),
                             mimeCrBefore(ctx, from));
    }
    from = to;
  }
  return MIME_EMIT_DONE;
}

} // namespace

int mimeShowHeaderText(MimeContext *ctx, unsigned char **out, const char *begin,
                       const char *end, const MimeRunEnds *ends, const char **body) {
  if (ctx->binding.hostCharset == MIME_HOST_BYTES) return mimeEmitText(ctx, out, begin, end, ends, body);
  /* Short headers (the message's block), forwarded blocks as header lines
   * (a block shown after the message's): only for a host that asked. */
  const int forwarded = !ctx->shown.inHeaderBlock;
  if (ctx->binding.hostOptions &
      (forwarded ? MIME_OPTION_FORWARDED_HEADERS : MIME_OPTION_SHORT_HEADERS)) {
    if (forwarded) ctx->shown.headerFilter = MimeHeaderFilter{}; /* the block's first line */
    return mimeEmitHeaderFiltered(ctx, out, begin, end, ends, body, forwarded);
  }
  return mimeEmitHeaderDecoded(ctx, out, begin, end, ends, body);
}

int mimeShowText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end, const MimeRunEnds *ends) {
  if (ctx->binding.hostCharset != MIME_HOST_BYTES) return mimeShowConverted(ctx, out, begin, end, ends);
  if (ctx->part.showDecoding == MIME_SHOW_RAW) return mimeEmitText(ctx, out, begin, end, ends);
  if (ctx->shown.inHeaderBlock) {
    /* The body is decoded from the line after the separator on. */
    const char *body = nullptr;
    int result = mimeEmitText(ctx, out, begin, end, ends, &body);
    if (result != MIME_EMIT_BODY) return result;
    begin = body;
  }
  if (begin >= end) return MIME_EMIT_DONE;
  if (ctx->part.showDecoding == MIME_SHOW_QP) {
    mimeEmitQuotedPrintable(ctx, out, begin, end);
  } else {
    mimeEmitBase64Text(ctx, out, begin, end);
  }
  return MIME_EMIT_DONE;
}

void mimeShowTextEnd(MimeContext *ctx, unsigned char **out) {
  const MimeCharsetState *cs = &ctx->shown.charset;
  if (ctx->binding.hostCharset != MIME_HOST_BYTES &&
      (cs->carryLen > 0 || cs->converter != nullptr)) {
    /* A sequence the part's end left unfinished, or a character the
     * converter held back. */
    unsigned char converted[MIME_CONVERTED_ROOM(0)];
    mimeShowConvertedBytes(ctx, out, converted, mimeCharsetFlush(ctx, converted), 0);
  }
  /* As the terminator in front of a delimiter ends the last line of a
   * part shown as it stands. */
  if (ctx->html.shown) {
    /* html text ends its own last line; its label follows it. */
    MimeHtmlRuns runs = {{*out + MIME_RUN_HEAD, mimeHtmlRunEnds}, *out};
    mimeHtmlEnd(ctx, &runs.sink);
    *out = mimeEndRun(runs.run, runs.sink.o);
    ctx->shown.decoder.lineOpen = 0;
    mimeEmitAttachment(ctx, out, 0);
  }
  if (ctx->shown.decoder.lineOpen) mimeWriteBreak(ctx, out);
  mimeTextDecoderReset(ctx);
}

void mimeTextDecoderReset(MimeContext *ctx) {
  ctx->shown.decoder = MimeTextDecoder{};
  mimeCharsetPartStarts(ctx);
}

void mimeShownReset(MimeContext *ctx) {
  /* The converters the context opened stay, each in its first state, so
   * that a context reused for many documents opens each charset once. */
  const MimeConverterCache kept = mimeCharsetKeepConverters(ctx);
  ctx->shown = MimeShown{};
  ctx->shown.charset.cache = kept;
  mimeCharsetPartStarts(ctx);
  ctx->shown.inHeaderBlock = 1; /* a document begins with its header block */
}
