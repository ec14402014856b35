/*
 * Quoted-printable text shown decoded: "=" and two hexadecimal digits is
 * the byte they give, "=" at a line's end (blanks and CRs aside) a soft
 * line break that joins the line with the next into one run.  Lines end at
 * the document's terminator, and 0x1A splits a run, as in text shown as it
 * stands.  Decoded text is never longer than its source.
 */
#include <string.h>

#include "../scan/special.h"
#include "text.h"
#include "writer.h"

/* The value of a hexadecimal digit in either case, or -1. */
static inline int mimeHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* The byte of "=XX" at p, or -1 when the two digits are not both within
 * the span and hexadecimal, or give a byte that would end a line, end a
 * run or end the text (NUL, CR, LF, 0x1A): such an "=" stays as written. */
static inline int mimeQpByte(const char *p, const char *end) {
  if (end - p < 3) return -1;
  int hi = mimeHexValue(p[1]), lo = mimeHexValue(p[2]);
  if (hi < 0 || lo < 0) return -1;
  int byte = hi * 16 + lo;
  if (byte == 0 || byte == '\r' || byte == '\n' || byte == MIME_STOP_BYTE) return -1;
  return byte;
}

/* Where the text goes on after a soft line break at the "=" at p: past
 * the blanks and CRs after it and the terminator; null when the "=" is not
 * one (other bytes follow, or the span ends first). */
static inline const char *mimeQpSoftBreak(const char *p, const char *end, char eol,
                                          int32_t eolLen) {
  const char *q = p + 1;
  while (q < end && *q != eol && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
  if (q >= end || *q != eol) return nullptr;
  return q + eolLen; /* a terminator cut by end passes it by one byte */
}

void mimeEmitQuotedPrintable(MimeContext *ctx, unsigned char **out, const char *begin,
                             const char *end) {
  const char eol = ctx->eol[0];
  const int32_t eolLen = ctx->eolLen;
  unsigned char *o = *out;
  unsigned char *run = mimeOpenRun(ctx, &o);
  int soft = ctx->decoder.lineOpen; /* the last line ended in a soft break */
  const char *p = begin;
  while (p < end) {
    const char *q = mimeFindQpSpecial(p, end, eol);
    if (q != p) {
      size_t n = (size_t)(q - p);
      memcpy(o, p, n);
      o += n;
      soft = 0;
      p = q;
      if (p >= end) break;
    }
    if (*p == eol) {
      mimeCloseRun(ctx, &o, run);
      mimeWriteBreak(ctx, &o);
      run = mimeOpenRun(ctx, &o);
      p += eolLen;
      soft = 0;
      continue;
    }
    if (*p == MIME_STOP_BYTE) { /* dropped; the line goes on as a new run */
      mimeCloseRun(ctx, &o, run);
      run = mimeOpenRun(ctx, &o);
      ++p;
      soft = 0;
      continue;
    }
    int byte = mimeQpByte(p, end);
    if (byte >= 0) {
      *o++ = (unsigned char)byte;
      p += 3;
      soft = 0;
      continue;
    }
    const char *next = mimeQpSoftBreak(p, end, eol, eolLen);
    if (next != nullptr) {
      p = next;
      soft = 1;
      continue;
    }
    *o++ = '='; /* any other "=" is shown as it stands */
    ++p;
    soft = 0;
  }
  mimeCloseRun(ctx, &o, run);
  ctx->decoder.lineOpen = soft;
  *out = o;
}
