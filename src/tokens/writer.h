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
  MIME_PROLOGUE_SIZE = MIME_PROLOGUE_BYTES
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

/* 16 to 80 bytes (every mail line up to the usual 78 plus its terminator)
 * in five 16-byte pieces at 0, 16, 32, 48 and n - 16, each start held at
 * n - 16 at most, so one branch covers them all. */
static inline void mimeCopyLine(unsigned char *dst, const char *src, uint32_t n) {
  const uint32_t last = n - 16;
  const uint32_t b = last < 16 ? last : 16;
  const uint32_t c = last < 32 ? last : 32;
  const uint32_t d = last < 48 ? last : 48;
  unsigned char p0[16], p1[16], p2[16], p3[16], p4[16];
  memcpy(p0, src, 16);
  memcpy(p1, src + b, 16);
  memcpy(p2, src + c, 16);
  memcpy(p3, src + d, 16);
  memcpy(p4, src + last, 16);
  memcpy(dst, p0, 16);
  memcpy(dst + b, p1, 16);
  memcpy(dst + c, p2, 16);
  memcpy(dst + d, p3, 16);
  memcpy(dst + last, p4, 16);
}

/* Copies a line's bytes without a library call.  Lines are short: 16 to
 * 80 bytes by mimeCopyLine; 81 to 160 (a line of two-byte letters,
 * converted) as its first and its last 80 bytes, which overlap; 4 to 15
 * bytes in two overlapping 8- or 4-byte pieces, and 1 to 3 bytes one at a
 * time.  No byte outside [src, src + n) or [dst, dst + n) is touched. */
static inline void mimeCopyRun(unsigned char *dst, const char *src, uint32_t n) {
  if (n - 16u <= 64u) {
    mimeCopyLine(dst, src, n);
  } else if (n - 81u < 80u) {
    mimeCopyLine(dst, src, 80);
    mimeCopyLine(dst + n - 80, src + n - 80, 80);
  } else if (n > 80) {
    memcpy(dst, src, n);
  } else if (n >= 8) {
    uint64_t a, z;
    memcpy(&a, src, 8);
    memcpy(&z, src + n - 8, 8);
    memcpy(dst, &a, 8);
    memcpy(dst + n - 8, &z, 8);
  } else if (n >= 4) {
    uint32_t a, z;
    memcpy(&a, src, 4);
    memcpy(&z, src + n - 4, 4);
    memcpy(dst, &a, 4);
    memcpy(dst + n - 4, &z, 4);
  } else if (n > 0) {
    dst[0] = (unsigned char)src[0];
    dst[n / 2] = (unsigned char)src[n / 2];
    dst[n - 1] = (unsigned char)src[n - 1];
  }
}

static inline void mimeWriteText(MimeContext *, unsigned char **out,
                                 const char *text, uint32_t n) {
  mimePutByte(out, MIME_TK_TEXT);
  mimePutWord(out, n);
  memcpy(*out, text, n);
  *out += n;
}

/* A run of document text, whose length is known only at run time. */
static inline void mimeWriteRun(MimeContext *, unsigned char **out,
                                const char *text, uint32_t n) {
  mimePutByte(out, MIME_TK_TEXT);
  mimePutWord(out, n);
  mimeCopyRun(*out, text, n);
  *out += n;
}

/* A run of a literal string, its length taken at compile time. */
#define mimeWriteLiteral(ctx, out, literal) \
  mimeWriteText((ctx), (out), (literal), (uint32_t)(sizeof(literal) - 1))

static inline void mimeWriteBreak(MimeContext *, unsigned char **out) {
  mimePutByte(out, MIME_TK_BREAK);
}

static inline void mimeWriteColor(MimeContext *, unsigned char **out,
                                  uint32_t colour) {
  mimePutByte(out, MIME_TK_COLOR);
  mimePutByte(out, 0);
  mimePutWord(out, colour);
}

/* A run whose bytes are written one by one after it is opened (decoded
 * text).  The run starts at run, where its code and length go once its
 * bytes are known: they are written from run + MIME_RUN_HEAD on.
 * mimeEndRun fills in the code and length of the bytes in [run +
 * MIME_RUN_HEAD, o), or takes the room back when there are none, so that no
 * empty run is ever written; it returns the output position after the run.
 * Positions are passed and returned by value, so that the decoders keep
 * them in registers while they store bytes. */
enum { MIME_RUN_HEAD = 5 };

static inline unsigned char *mimeEndRun(unsigned char *run, unsigned char *o) {
  uint32_t n = (uint32_t)(o - run - MIME_RUN_HEAD);
  if (n == 0) return run;
  unsigned char *code = run;
  mimePutByte(&code, MIME_TK_TEXT);
  mimePutWord(&code, n);
  return o;
}

/* A run whose bytes a converter writes: fill(to) stores them from the
 * run's text on and returns their end.  No bytes write no run. */
template <class Fill> static inline void mimeWriteRunFrom(unsigned char **out, Fill fill) {
  unsigned char *run = *out;
  *out = mimeEndRun(run, fill(run + MIME_RUN_HEAD));
}

/* A break, for loops that keep the output position in a register: returns
 * the position after it. */
static inline unsigned char *mimePutBreak(unsigned char *o) {
  *o = MIME_TK_BREAK;
  return o + 1;
}

void mimeWritePrologue(MimeContext *ctx, unsigned char **out);
void mimeWriteHotspotBegin(MimeContext *ctx, unsigned char **out, int32_t id);
void mimeWriteHotspotEnd(MimeContext *ctx, unsigned char **out);

#endif
