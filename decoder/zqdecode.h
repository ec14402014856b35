/*
 * zqdecode.h -- the base64 decoding core of zqbase64.
 *
 * Decodes one MIME part as it stands in a message: its header lines, which
 * are skipped through the first empty line, then its base64 body, which ends
 * at a line beginning with "--", at the first "=" or at the end of the
 * input.  The input may arrive in blocks of any size; everything that must
 * survive a block boundary (a half-read line end, a "-" opening a line, an
 * unfinished group) is kept in ZqDecoder.
 */
#ifndef ZQDECODE_H
#define ZQDECODE_H

#include <stddef.h>
#include <stdint.h>

enum {
  ZQ_PHASE_HEADER = 0, /* skipping the part's header lines */
  ZQ_PHASE_BODY = 1,   /* decoding */
  ZQ_PHASE_DONE = 2    /* the body has ended; further input is ignored */
};

/* The vector paths, each using the ones below it for what is left over. */
enum {
  ZQ_VECTOR_NONE = 0,   /* portable code only */
  ZQ_VECTOR_SSSE3 = 1,  /* 16 bytes a step, within a line */
  ZQ_VECTOR_AVX2 = 2,   /* 32 bytes a step, line ends included */
  ZQ_VECTOR_AVX512 = 3  /* 64 bytes a step, line ends included (VBMI) */
};

struct ZqDecoder {
  uint32_t bits;     /* sextets of the group in progress, the oldest highest */
  uint8_t count;     /* sextets held in bits, 0 to 3 */
  uint8_t phase;     /* ZQ_PHASE_ */
  uint8_t lineStart; /* the next byte begins a line */
  uint8_t afterCr;   /* header: a CR ended the last line, an LF may follow */
  uint8_t dash;      /* body: the current line began with "-" */
  uint8_t vector;    /* the widest ZQ_VECTOR_ path to use: the processor's
                        best, set by zqDecodeInit; may be lowered */
};

/* Room zqDecodeBlock may need at out for len input bytes: three bytes per
 * group of four, one more group completed by sextets carried over, and the
 * 128 bytes the AVX2 path may store beyond its last group. */
constexpr size_t zqDecodeBound(size_t len) { return len / 4 * 3 + 3 + 128; }

void zqDecodeInit(ZqDecoder *decoder);

/* Consumes len bytes of the part (all of them, unless the body ends inside
 * the block) and writes the bytes they complete at out, which must have room
 * for zqDecodeBound(len).  Returns the number of bytes written. */
size_t zqDecodeBlock(ZqDecoder *decoder, const unsigned char *in, size_t len,
                     unsigned char *out);

/* The end of the part: writes the whole bytes of an unfinished last group
 * (two sextets give one byte, three give two, a single one is dropped) at out
 * and returns their number, 0 to 2.  The decoder is then done. */
size_t zqDecodeFinish(ZqDecoder *decoder, unsigned char *out);

#endif /* ZQDECODE_H */
