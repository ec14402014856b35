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
  p[0] = (unsigned char)value;
  p[1] = (unsigned char)(value >> 8);
  p[2] = (unsigned char)(value >> 16);
  p[3] = (unsigned char)(value >> 24);
  *out = p + 4;
}

static inline void mimeWriteText(MimeContext *, unsigned char **out,
                                 const char *text, uint32_t n) {
  mimePutByte(out, TK_TEXT);
  mimePutWord(out, n);
  memcpy(*out, text, n);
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
