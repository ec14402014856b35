/*
 * Quoted-printable text shown decoded: "=" and two hexadecimal digits is
 * the byte they give, "=" at a line's end (blanks and CRs aside) a soft
 * line break that joins the line with the next into one run.  Lines end at
 * the document's terminator, and 0x1A splits a run, as in text shown as it
 * stands.  One decoder writes both forms of qp.h: tokens for a host that
 * did not ask for a text charset, bytes to convert for one that did.
 */
#include <string.h>

#include "../codec/tables.h"
#include "../input/lineend.h"
#include "../scan/special.h"
#include "qp.h"
#include "text.h"
#include "writer.h"

/* The byte of "=XX" at p, or -1 when the two digits are not both within
 * the span and hexadecimal, or give a byte that would end a line, end a
 * run or end the text (NUL, CR, LF, 0x1A): such an "=" stays as written. */
static inline int mimeQpByte(const char *p, const char *end) {
  if (end - p < 3) return -1;
  int hi = kMimeHex.value[(unsigned char)p[1]], lo = kMimeHex.value[(unsigned char)p[2]];
  if ((hi | lo) < 0) return -1;
  int byte = hi * 16 + lo;
  if (byte == 0 || byte == '\r' || byte == '\n' || byte == MIME_STOP_BYTE) return -1;
  return byte;
}

/* Where the text goes on after a soft line break at the "=" at p: past
 * the blanks (SP, TAB and CRs that begin no line end) after it and the
 * line end; null when the "=" is not one (other bytes follow, or the span
 * ends first).  A CR before an LF is taken as a blank, which gives the
 * same place as taking it for the line end's first byte.  lf is LF where
 * a CR LF document's lines also end at LF, else eol. */
static inline const char *mimeQpSoftBreak(const char *p, const char *end, char eol,
                                          int32_t eolLen, char lf) {
  const char *q = p + 1;
  while (q < end && *q != eol && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
  if (q < end && *q == lf && *q != eol) return q + 1; /* after '=' or a blank: no CR */
  if (q >= end || *q != eol) return nullptr;
  return q + eolLen; /* a terminator cut by end passes it by one byte */
}

/* Copies the n bytes at p (up to the next one marked), which hold nothing
 * to decode, to o.  With blind set the text goes on for at least 32 bytes
 * after p + n, and the stage has room past its end: whole 32-byte pieces
 * are stored where the source holds them, so that there is no branch on
 * how long the piece is (most are shorter than 32). */
static inline void mimeQpCopy(unsigned char *o, const char *p, size_t n, int blind) {
  if (blind) {
    memcpy(o, p, 32);
    for (size_t i = 32; i < n; i += 32) memcpy(o + i, p + i, 32);
  } else {
    mimeCopyRun(o, p, (uint32_t)n);
  }
}

/* The decoded span is written to a stage first and then copied out whole,
 * so that the copies above may store past the text's end without ever
 * writing past what the host is told was written. */
enum { MIME_QP_STAGE = 6 * MIME_CHUNK_SIZE + MIME_RUN_HEAD + 2 * MIME_QP_WORD };

/* Decodes one word (64 bytes, or what is left) from s.p on, the marked
 * bytes taken bit by bit.  A byte taken with the one before it (the digits
 * of "=XX", a terminator's second byte) has its bit cleared with every bit
 * behind p.  Pieces are copied whole only into the stage (staged 1).
 * Returns the state after it; p may end past the word. */
template <class Out>
static inline MimeQpState mimeQpWord(MimeContext *ctx, const Out &out, MimeQpState s,
                                     const char *end, int staged) {
  const char eol = ctx->input.eol[0];
  const int32_t eolLen = ctx->input.eolLen;
  /* A CR LF document's lines also end at LF; in an LF document a CR
   * right before the LF begins the line end. */
  const char lf = ctx->input.lineEnds == MIME_ENDS_CRLF ? '\n' : eol;
  const int crBeginsEnd = ctx->input.lineEnds == MIME_ENDS_LF;
  unsigned char *o = s.o, *run = s.run;
  const char *p = s.p;
  int soft = s.soft;
  const char *base = p;
  size_t left = (size_t)(end - base);
  unsigned n = left < MIME_QP_WORD ? (unsigned)left : (unsigned)MIME_QP_WORD;
  uint64_t mask =
      n == MIME_QP_WORD ? mimeQpMask(base, eol, lf) : mimeQpMaskTail(base, n, eol, lf);
  /* Every copy from this word ends within it, 32 bytes of text after. */
  const int blind = staged && left >= MIME_QP_WORD + 32;
  while (mask != 0) {
    const char *at = base + mimeLowestBit(mask);
    size_t k = (size_t)(at - p);
    mimeQpCopy(o, p, k, blind);
    o += k;
    p = at;
    soft &= k == 0;
    if (*p == '=') {
      int byte = mimeQpByte(p, end);
      const char *next;
      if (byte >= 0) {
        *o++ = (unsigned char)byte;
        p += 3;
        soft = 0;
      } else if ((next = mimeQpSoftBreak(p, end, eol, eolLen, lf)) != nullptr) {
        p = next;
        soft = 1;
      } else {
        *o++ = '='; /* any other "=" is shown as it stands */
        ++p;
        soft = 0;
      }
    } else if (*p != eol && *p == lf && mimeCrBefore(ctx, p)) {
      *o++ = '\n'; /* right after a CR the CR LF's line end took no part of */
      ++p;
      soft = 0;
    } else {
      /* A line end, or 0x1A: dropped, the line going on as a new run.  In
       * an LF document a CR written just before the LF is part of it. */
      if (crBeginsEnd && *p == eol && o > Out::text(run) && o[-1] == '\r' && p[-1] == '\r')
        --o;
      if (*p == eol || *p == lf) {
        out.lineEnd(o, run);
        p += *p == eol ? eolLen : 1;
      } else {
        Out::split(o, run);
        ++p;
      }
      soft = 0;
    }
    size_t taken = (size_t)(p - base);
    mask = taken >= MIME_QP_WORD ? 0 : mask & (~(uint64_t)0 << taken);
  }
  if (p < base + n) {
    mimeQpCopy(o, p, (size_t)(base + n - p), blind);
    o += base + n - p;
    p = base + n;
    soft = 0;
  }
  return MimeQpState{o, run, p, soft};
}

/* Decodes [begin, end) to to (room: the stage's for tokens, the span's and
 * MIME_QP_SLACK for bytes) in out's form; returns the output's end.  The
 * soft break of the last line carries over from the last span. */
template <class Out>
static unsigned char *mimeQpDecode(MimeContext *ctx, const Out &out, unsigned char *to,
                                   const char *begin, const char *end, int staged) {
  const int wide = staged && mimeQpWideAvailable();
  MimeQpState s = {out.open(to), to, begin, ctx->shown.decoder.lineOpen};
  while (s.p < end) {
    if (wide) {
      mimeQpWide(ctx, out, &s, end);
      if (s.p >= end) break;
    }
    s = mimeQpWord(ctx, out, s, end, staged);
  }
  ctx->shown.decoder.lineOpen = s.soft;
  return out.close(s.o, s.run);
}

void mimeEmitQuotedPrintable(MimeContext *ctx, unsigned char **out, const char *begin,
                             const char *end) {
  /* Spans lie in a chunk, so the stage holds their output.  A longer one
   * is written straight out, its pieces copied exactly. */
  const int staged = end - begin <= MIME_CHUNK_SIZE;
  unsigned char stage[MIME_QP_STAGE];
  unsigned char *to = staged ? stage : *out;
  size_t written = (size_t)(mimeQpDecode(ctx, MimeQpTokens{}, to, begin, end, staged) - to);
  if (staged) memcpy(*out, stage, written);
  *out += written;
}

size_t mimeDecodeQpBytes(MimeContext *ctx, const char *begin, const char *end,
                         unsigned char *bytes) {
  const MimeQpBytes out = {bytes,
                           {ctx->input.eol[0], ctx->input.eol[1]},
                           ctx->input.eolLen,
                           ctx->input.lineEnds == MIME_ENDS_LF};
  return (size_t)(mimeQpDecode(ctx, out, bytes, begin, end, 1) - bytes);
}
