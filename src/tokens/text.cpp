/*
 * The text emitter: one run per line, one break per line terminator.
 *
 * A span is scanned ahead of the line loop, a block of it at a time: the
 * positions of the bytes that end a run are listed (scan/stops.h), and the
 * line loop then takes them one by one.  Shown text is listed by the
 * delimiter search as it passes (mime/match.h), and that list is taken
 * instead where it holds the span.  Neither loop has a branch that
 * depends on where the lines end, which a line-by-line memchr cannot avoid.
 */
#include "text.h"

#include <stdint.h>
#include <string.h>

#include "../charset/charset.h"
#include "../input/lineend.h"
#include "../mime/mime.h"
#include "../platform/platform.h"
#include "../scan/stops.h"
#include "writer.h"

enum { MIME_SEPARATOR_LEN = 60 };

static const char kSeparator[MIME_SEPARATOR_LEN + 1] =
    "============================================================";

/* How a line's run is written: its bytes as they stand; or, header lines
 * for a host that asked for a text charset, with RFC 2047 encoded words
 * decoded and made the host's charset (mimeDecodeHeaderText).  The
 * separator after the header block is written as the run of its own text
 * it is. */
struct MimeCopiedRuns {
  MimeContext *ctx;
  void run(unsigned char **out, const char *text, uint32_t n) const {
    mimeWriteRun(ctx, out, text, n);
  }
  void separator(unsigned char **out) const { mimeWriteLiteral(ctx, out, kSeparator); }
  /* Every run and every line end is written. */
  int keep(const char *, uint32_t) const { return 1; }
  void lineEnd(unsigned char **out) const { mimeWriteBreak(ctx, out); }
};
struct MimeDecodedRuns {
  MimeContext *ctx;
  void run(unsigned char **out, const char *text, uint32_t n) const {
    MimeWordCarry *carry = &ctx->shown.charset.headerWords;
    carry->foldFollows = mimeFoldMayFollow(text + n);
    const MimeConverters converters = mimeCharsetConverters(&ctx->shown.charset);
    mimeWriteRunFrom(out, [&](unsigned char *to) {
      size_t m = mimeDecodeHeaderText(&converters, reinterpret_cast<const unsigned char *>(text),
                                      n, to, carry);
      if (ctx->binding.hostCharset == MIME_HOST_ACP) m = mimePlatformUtf8ToAnsi(to, m);
      return to + m;
    });
  }
  void separator(unsigned char **out) const {
    mimeWriteLiteral(ctx, out, kSeparator);
    ctx->shown.charset.headerWords = MimeWordCarry{}; /* a line without an encoded word */
  }
  /* 0 when the line after the run that ends at end is in the chunk and
   * begins with no blank: a character cut at the run's end cannot go on
   * in a word of a folded line.  The chunk's text ends in a NUL. */
  static int mimeFoldMayFollow(const char *end) {
    const char *q = end;
    if (*q == '\r') ++q;
    if (*q == '\n') ++q;
    return q == end || *q == '\0' || *q == ' ' || *q == '\t';
  }
  int keep(const char *, uint32_t) const { return 1; }
  void lineEnd(unsigned char **out) const { mimeWriteBreak(ctx, out); }
};
/* Decoded header lines of a host that asked for short headers or for
 * forwarded blocks as header lines: each line kept or left out whole by
 * the short-header filter (its first run, as the message has it, decides),
 * a forwarded block's runs made grey. */
struct MimeFilteredRuns {
  MimeDecodedRuns decoded;
  int filter;    /* short headers asked for */
  int forwarded; /* a forwarded block: its runs are not grey of themselves */
  void run(unsigned char **out, const char *text, uint32_t n) const {
    if (forwarded) mimeWriteColor(decoded.ctx, out, MIME_GREY);
    decoded.run(out, text, n);
    if (forwarded) mimeWriteColor(decoded.ctx, out, MIME_BLACK);
  }
  void separator(unsigned char **out) const {
    decoded.separator(out);
    decoded.ctx->shown.headerFilter = MimeHeaderFilter{};
  }
  int keep(const char *text, uint32_t n) const {
    return !filter || mimeHeaderRunShown(decoded.ctx, text, n);
  }
  void lineEnd(unsigned char **out) const {
    if (!filter || mimeHeaderBreakShown(decoded.ctx)) mimeWriteBreak(decoded.ctx, out);
  }
};

/* Writes one line's run; grey while the header block shows. */
template <class Runs>
static inline void mimeEmitRun(MimeContext *ctx, const Runs &runs, unsigned char **out,
                               int header, const char *run, uint32_t n) {
  if (!runs.keep(run, n)) return;
  if (header) {
    unsigned char *before = *out;
    mimeWriteColor(ctx, out, MIME_GREY);
    unsigned char *text = *out;
    runs.run(out, run, n);
    /* A line that decodes to nothing (an empty word that continues a
     * field) writes no colour pair either. */
    if (*out == text) {
      *out = before;
      return;
    }
    mimeWriteColor(ctx, out, MIME_BLACK);
  } else {
    runs.run(out, run, n);
  }
}

/* The line loop over the run ends listed in [at, last), offsets from s:
 * writes the runs and breaks up to end from *p on, and leaves *p at the
 * start of the run in progress.  begin is the span's start and frontCr
 * whether the byte in front of it is a CR; Ends is how the text's lines
 * end (input/lineend.h).  Returns MIME_EMIT_ROW when the header block has
 * just ended and the message is not shown as text; with stopAtBody,
 * MIME_EMIT_BODY when it has just ended and the message is shown, *p then
 * at the body's first byte. */
template <int Ends, class Runs>
static inline int mimeEmitStops(MimeContext *ctx, const Runs &runs, unsigned char **out,
                                int *header,
                                const char **p, const char *s, const uint16_t *at,
                                const uint16_t *last, const char *end, int stopAtBody,
                                const char *begin, int frontCr) {
  const char eol = ctx->input.eol[0];
  const int32_t eolLen = ctx->input.eolLen;
  const char *run = *p;
  for (; at != last; ++at) {
    const char *stop = s + *at;
    if (stop < run) continue; /* the second byte of a terminator, skipped */
    if (stop >= end) break;
    /* The line end's length at stop; 0 for the stop byte. */
    int32_t endLen;
    const char *runEnd = stop;
    if (*stop == eol) {
      endLen = eolLen;
      /* In an LF document a CR right before the LF, within the run, begins
       * the line end. */
      if (Ends == MIME_ENDS_LF && stop > run && stop[-1] == '\r') --runEnd;
    } else if (Ends == MIME_ENDS_CRLF && *stop == '\n') {
      /* A CR LF document's LF: a line end unless a CR is in front of it. */
      if (stop > begin ? stop[-1] == '\r' : frontCr) continue;
      endLen = 1;
    } else {
      endLen = 0;
    }
    uint32_t len = (uint32_t)(runEnd - run);
    if (len > 0) {
      mimeEmitRun(ctx, runs, out, *header, run, len);
    } else if (*header) {
      /* The first empty line ends the header block. */
      runs.separator(out);
      mimeWriteBreak(ctx, out);
      ctx->shown.inHeaderBlock = *header = 0;
      if (!ctx->part.showText) return MIME_EMIT_ROW;
      if (stopAtBody) {
        if (endLen != 0) mimeWriteBreak(ctx, out);
        *p = stop + (endLen != 0 ? endLen : 1);
        return MIME_EMIT_BODY;
      }
    }
    if (endLen != 0) {
      runs.lineEnd(out);
      run = stop + endLen; /* a terminator cut by end passes it by one byte */
    } else {
      run = stop + 1; /* the stop byte is dropped; the line goes on as a new run */
    }
  }
  *p = run;
  return MIME_EMIT_DONE;
}

/* mimeEmitStops for the line ends of the text listed (lines, an
 * MIME_ENDS_ value), so that each kind has its own loop, and text without
 * a line end of the document's other kind, like text with one terminator,
 * runs the loop it always ran. */
template <class Runs>
static inline int mimeEmitLines(MimeContext *ctx, int lines, const Runs &runs,
                                unsigned char **out, int *header, const char **p, const char *s,
                                const uint16_t *at, const uint16_t *last, const char *end,
                                int stopAtBody, const char *begin, int frontCr) {
  switch (lines) {
  case MIME_ENDS_LF:
    return mimeEmitStops<MIME_ENDS_LF>(ctx, runs, out, header, p, s, at, last, end, stopAtBody,
                                       begin, frontCr);
  case MIME_ENDS_CRLF:
    return mimeEmitStops<MIME_ENDS_CRLF>(ctx, runs, out, header, p, s, at, last, end,
                                         stopAtBody, begin, frontCr);
  default:
    return mimeEmitStops<MIME_ENDS_TERMINATOR>(ctx, runs, out, header, p, s, at, last, end,
                                               stopAtBody, begin, frontCr);
  }
}

/* mimeEmitText with the run ends at [list, listEnd), offsets from base,
 * read by the line ends lines says, or (list null) a listing of its own;
 * frontCr as for mimeEmitText. */
template <class Runs>
static inline int mimeEmitSpan(MimeContext *ctx, const Runs &runs, unsigned char **out,
                               const char *begin, const char *end, const char *base,
                               const uint16_t *list, const uint16_t *listEnd,
                               const char **body, int lines, int frontCr) {
  int header = ctx->shown.inHeaderBlock;
  /* Where lines also end at LF in a CR LF document, those LFs are listed
   * too; whether one at the span's start has a CR in front is known here. */
  if (frontCr < 0) frontCr = ctx->input.lineEnds == MIME_ENDS_CRLF && mimeCrBefore(ctx, begin);
  const int stopAtBody = body != nullptr;
  /* A local output position: stores of text bytes cannot move it, so it
   * stays in a register. */
  unsigned char *o = *out;
  const char *p = begin; /* the start of the current run */
  int result = MIME_EMIT_DONE;
  if (list != nullptr) {
    result = mimeEmitLines(ctx, lines, runs, &o, &header, &p, base, list, listEnd, end,
                           stopAtBody, begin, frontCr);
  } else {
    uint16_t stops[MIME_SCAN_BLOCK + MIME_SCAN_SLACK];
    for (const char *s = begin; s < end && p < end && result == MIME_EMIT_DONE;
         s += MIME_SCAN_BLOCK) {
      size_t left = (size_t)(end - s);
      unsigned n = left < MIME_SCAN_BLOCK ? (unsigned)left : (unsigned)MIME_SCAN_BLOCK;
      int other = 0; /* an LF as the block's first byte counts: its front is not looked at */
      const uint16_t *last =
          mimeListStops(stops, s, n, ctx->input.eol[0], mimeListKind(ctx), &other);
      result = mimeEmitLines(ctx, other ? lines : MIME_ENDS_TERMINATOR, runs, &o, &header, &p, s,
                             stops, last, end, stopAtBody, begin, frontCr);
    }
  }
  if (result != MIME_EMIT_DONE) {
    if (result == MIME_EMIT_BODY) *body = p;
    *out = o;
    return result;
  }
  if (p < end) {
    /* The span ends inside a line: its run, without a break. */
    mimeEmitRun(ctx, runs, &o, header, p, (uint32_t)(end - p));
  } else if (header && begin < end && ctx->mode != MIME_MODE_HEADER) {
    /* The span ends right after a terminator or stop byte: what follows is
     * an empty run, which ends a header block still showing (one that the
     * end of a chunk ends, or a message without an empty line).  A block
     * that goes on in the next chunk has no empty line here. */
    runs.separator(&o);
    mimeWriteBreak(ctx, &o);
    ctx->shown.inHeaderBlock = 0;
    if (!ctx->part.showText) result = MIME_EMIT_ROW;
  }
  *out = o;
  return result;
}

/* mimeEmitSpan with the search's run ends where they hold the span. */
template <class Runs>
static inline int mimeEmitSearched(MimeContext *ctx, const Runs &runs, unsigned char **out,
                                   const char *begin, const char *end, const MimeRunEnds *ends,
                                   const char **body, int frontCr) {
  const int lines = ctx->input.lineEnds;
  if (ends != nullptr && begin >= ends->from && end <= ends->to) {
    /* Text that holds no line end of the document's other kind (no LF that
     * ends a line of a CR LF document, no CR before an LF in an LF one)
     * reads by the terminator alone. */
    return mimeEmitSpan(ctx, runs, out, begin, end, ctx->input.chunk, ends->list, ends->end,
                        body, ends->crlf ? lines : MIME_ENDS_TERMINATOR, frontCr);
  }
  return mimeEmitSpan(ctx, runs, out, begin, end, nullptr, nullptr, nullptr, body, lines,
                      frontCr);
}

int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin, const char *end,
                 const MimeRunEnds *ends, const char **body, int frontCr) {
  return mimeEmitSearched(ctx, MimeCopiedRuns{ctx}, out, begin, end, ends, body, frontCr);
}

int mimeEmitHeaderDecoded(MimeContext *ctx, unsigned char **out, const char *begin,
                          const char *end, const MimeRunEnds *ends, const char **body) {
  return mimeEmitSearched(ctx, MimeDecodedRuns{ctx}, out, begin, end, ends, body, -1);
}

int mimeEmitHeaderFiltered(MimeContext *ctx, unsigned char **out, const char *begin,
                           const char *end, const MimeRunEnds *ends, const char **body,
                           int forwarded) {
  const int filter = (ctx->binding.hostOptions & MIME_OPTION_SHORT_HEADERS) != 0;
  return mimeEmitSearched(ctx, MimeFilteredRuns{MimeDecodedRuns{ctx}, filter, forwarded}, out,
                          begin, end, ends, body, -1);
}

int mimeEmitTextListed(MimeContext *ctx, unsigned char **out, const char *begin,
                       const char *end, const uint16_t *list, const uint16_t *listEnd) {
  /* The list holds the terminator's first bytes: an LF document's CR LF
   * is found by its LF. */
  const int lines = ctx->input.lineEnds == MIME_ENDS_LF ? MIME_ENDS_LF : MIME_ENDS_TERMINATOR;
  return mimeEmitSpan(ctx, MimeCopiedRuns{ctx}, out, begin, end, begin, list, listEnd, nullptr,
                      lines, 0);
}
