/*
 * Base64 text shown decoded.  The alphabet's characters give six bits
 * each, four of them three bytes; "=" ends a group early (two characters
 * give one byte, three give two, fewer nothing) and decoding goes on after
 * it; every other byte is skipped.  The decoded bytes are shown as lines:
 * CR LF, LF and a lone CR each end one, whatever the document's
 * terminator; NUL and 0x1A are dropped first, without splitting the run or
 * coming between a CR and its LF.  A group and a CR that a chunk end cuts
 * carry over in the context.
 */
#include <string.h>

#include "../codec/tables.h"
#include "../scan/cpu.h"
#include "../scan/stops.h"
#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif
#include "text.h"
#include "writer.h"


/* The output of one decoding: the run being written, and the line state.
 * Kept in locals of mimeEmitBase64Text and passed by value, so that they
 * stay in registers while bytes are stored. */
struct MimeBase64Line {
  unsigned char *run;
  int pendingCr;
  int lineOpen;
};

/* Shows one decoded byte at o; returns the output position. */
static inline unsigned char *mimeBase64Byte(MimeBase64Line *line, unsigned char *o,
                                            unsigned char byte) {
  /* Dropped before the line rules see them: a CR, a NUL and an LF (UTF-16
   * text's line end) are one line end. */
  if (byte == 0 || byte == MIME_STOP_BYTE) return o;
  if (byte == '\n' && line->pendingCr) { /* the LF of a CR LF: one break */
    line->pendingCr = 0;
    return o;
  }
  line->pendingCr = 0;
  if (byte == '\r' || byte == '\n') {
    o = mimeEndRun(line->run, o);
    o = mimePutBreak(o);
    line->run = o;
    line->pendingCr = byte == '\r';
    line->lineOpen = 0;
    return o + MIME_RUN_HEAD;
  }
  line->lineOpen = 1;
  *o++ = byte;
  return o;
}

/* The bytes at p above MIME_STOP_BYTE (0x1A), 16 at a time where the
 * processor allows. */
static inline size_t mimeBytesAbove1A(const unsigned char *p, size_t n) {
  size_t k = 0;
#if MIME_SCAN_SSE2
  const __m128i stop = _mm_set1_epi8(MIME_STOP_BYTE);
  for (; k + 16 <= n; k += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    unsigned low = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, stop), v));
    if (low != 0) return k + (size_t)__builtin_ctz(low);
  }
#endif
  while (k < n && p[k] > MIME_STOP_BYTE) ++k;
  return k;
}

size_t mimeDecodeBase64Bytes(MimeContext *ctx, const char *begin, const char *end,
                             unsigned char *bytes) {
  MimeTextDecoder *d = &ctx->shown.decoder;
  unsigned char *o = bytes;
  uint32_t bits = d->groupBits;
  int32_t count = d->groupCount;
  for (const char *p = begin; p < end; ++p) {
    int v = kMimeBase64.value[(unsigned char)*p];
    if (v >= 0) {
      bits = bits << 6 | (uint32_t)v;
      if (++count < 4) continue;
      *o++ = (unsigned char)(bits >> 16);
      *o++ = (unsigned char)(bits >> 8);
      *o++ = (unsigned char)bits;
    } else if (v == MIME_B64_PAD) {
      if (count == 2) {
        *o++ = (unsigned char)(bits >> 4);
      } else if (count == 3) {
        *o++ = (unsigned char)(bits >> 10);
        *o++ = (unsigned char)(bits >> 2);
      }
    } else {
      continue;
    }
    bits = 0;
    count = 0;
  }
  d->groupBits = bits;
  d->groupCount = count;
  return (size_t)(o - bytes);
}

void mimeEmitDecodedLines(MimeContext *ctx, unsigned char **out, const unsigned char *bytes,
                          size_t n) {
  MimeTextDecoder *d = &ctx->shown.decoder;
  MimeBase64Line line = {*out, d->pendingCr, d->lineOpen};
  unsigned char *o = *out + MIME_RUN_HEAD;
  for (size_t i = 0; i < n;) {
    /* Bytes above 0x1A are none of the ones the line rules look at: a
     * run of them goes on the line as it stands. */
    const size_t k = mimeBytesAbove1A(bytes + i, n - i);
    if (k > 0) {
      memcpy(o, bytes + i, k);
      o += k;
      i += k;
      line.pendingCr = 0;
      line.lineOpen = 1;
      continue;
    }
    o = mimeBase64Byte(&line, o, bytes[i++]);
  }
  *out = mimeEndRun(line.run, o);
  d->pendingCr = line.pendingCr;
  d->lineOpen = line.lineOpen;
}

void mimeEmitBase64Text(MimeContext *ctx, unsigned char **out, const char *begin,
                        const char *end) {
  /* A chunk's characters (and a group carried) decode to fewer bytes than
   * this; a longer span, which the driver never passes, goes in pieces. */
  unsigned char bytes[MIME_CHUNK_SIZE];
  for (const char *from = begin; from < end;) {
    const char *to = end - from > MIME_CHUNK_SIZE ? from + MIME_CHUNK_SIZE : end;
    size_t n = mimeDecodeBase64Bytes(ctx, from, to, bytes);
    mimeEmitDecodedLines(ctx, out, bytes, n);
    from = to;
  }
}
