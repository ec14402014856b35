/*
 * writer.h -- the one token writer.  Every function writes at *out and
 * advances it by exactly the bytes written; none looks back.
 */
#ifndef MIME_WRITER_H
#define MIME_WRITER_H

#include <stdint.h>
#include <string.h>

#include "../reader/context.h"

enum {
  MIME_GREY = 0x808080,
  MIME_BLACK = 0,
  MIME_PROLOGUE_SIZE = 93
};

static inline void mimePutByte(unsigned char **out, unsigned value) {
  *(*out)++ = (unsigned char)value;
}

/* 32-bit little-endian at any byte position. */
static inline void mimePutWord(unsigned char **out, uint32_t value) {
  unsigned char *p = *out;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(p, &value, 4);
#else
  p[0] = (unsigned char)value;
  p[1] = (unsigned char)(value >> 8);
  p[2] = (unsigned char)(value >> 16);
  p[3] = (unsigned char)(value >> 24);
#endif
  *out = p + 4;
}

/* Copies a line's bytes.  Lines are short: 16 to 64 bytes move in four
 * 16-byte pieces that overlap as the length requires (no branch on it),
 * shorter ones in two 8-byte or byte pieces; no byte outside
 * [src, src + n) or [dst, dst + n) is touched. */
static inline void mimeCopyRun(unsigned char *dst, const char *src, uint32_t n) {
  if (n >= 16 && n <= 64) {
    uint32_t second = n > 32 ? 16 : n - 16;    /* [16, 32) or the last 16 */
    uint32_t third = n > 32 ? n - 32 : 0;      /* [n - 32, n - 16) or the first */
    unsigned char a[16], b[16], c[16], d[16];
    memcpy(a, src, 16);
    memcpy(b, src + second, 16);
    memcpy(c, src + third, 16);
    memcpy(d, src + n - 16, 16);
    memcpy(dst, a, 16);
    memcpy(dst + second, b, 16);
    memcpy(dst + third, c, 16);
    memcpy(dst + n - 16, d, 16);
  } else if (n >= 8 && n < 16) {
    uint64_t a, b;
    memcpy(&a, src, 8);
    memcpy(&b, src + n - 8, 8);
    memcpy(dst, &a, 8);
    memcpy(dst + n - 8, &b, 8);
  } else {
    memcpy(dst, src, n);
  }
}

static inline void mimeWriteText(MimeContext *, unsigned char **out,
                                 const char *text, uint32_t n) {
  mimePutByte(out, TK_TEXT);
  mimePutWord(out, n);
  memcpy(*out, text, n);
  *out += n;
}

/* A run of document text, whose length is known only at run time. */
static inline void mimeWriteRun(MimeContext *, unsigned char **out,
                                const char *text, uint32_t n) {
  mimePutByte(out, TK_TEXT);
  mimePutWord(out, n);
  mimeCopyRun(*out, text, n);
  *out += n;
}

/* A run of a literal string, its length taken at compile time. */
#define mimeWriteLiteral(ctx, out, literal) \
  mimeWriteText((ctx), (out), (literal), (uint32_t)(sizeof(literal) - 1))

static inline void mimeWriteBreak(MimeContext *, unsigned char **out) {
  mimePutByte(out, TK_BREAK);
}

static inline void mimeWriteColor(MimeContext *, unsigned char **out,
                                  uint32_t colour) {
  mimePutByte(out, TK_COLOR);
  mimePutByte(out, 0);
  mimePutWord(out, colour);
}

void mimeWritePrologue(MimeContext *ctx, unsigned char **out);
void mimeWriteHotspotBegin(MimeContext *ctx, unsigned char **out, int32_t id);
void mimeWriteHotspotEnd(MimeContext *ctx, unsigned char **out);

#endif
