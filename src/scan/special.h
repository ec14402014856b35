/*
 * special.h -- where quoted-printable text is not copied as it stands:
 * "=", the line ends' first bytes and the stop byte 0x1A, found 64 bytes
 * at a time so that the decoder takes them from one mask, bit by bit.
 */
#ifndef MIME_SCAN_SPECIAL_H
#define MIME_SCAN_SPECIAL_H

#include <stdint.h>
#include <string.h>

#include "cpu.h"
#include "stops.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif

enum { MIME_QP_WORD = 64 };

/* Bit k is set when byte k of the 64 at p is "=", eol, lf or the stop
 * byte (lf: LF in a CR LF document whose lines also end at LF, else eol
 * again). */
static inline uint64_t mimeQpMask(const char *p, char eol, char lf) {
#if MIME_SCAN_SSE2
  const __m128i equals = _mm_set1_epi8('=');
  const __m128i term = _mm_set1_epi8(eol);
  const __m128i lfs = _mm_set1_epi8(lf);
  const __m128i stop = _mm_set1_epi8(MIME_STOP_BYTE);
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, term)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, stop), _mm_cmpeq_epi8(v, lfs)));
    mask |= (uint64_t)(unsigned)_mm_movemask_epi8(hit) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < MIME_QP_WORD; ++k)
    if (p[k] == '=' || p[k] == eol || p[k] == lf || p[k] == MIME_STOP_BYTE)
      mask |= (uint64_t)1 << k;
  return mask;
#endif
}

/* The same for the n < 64 bytes at p; no byte after p + n is read. */
static inline uint64_t mimeQpMaskTail(const char *p, unsigned n, char eol, char lf) {
  char tail[MIME_QP_WORD] = {0};
  memcpy(tail, p, n);
  return mimeQpMask(tail, eol, lf) & (((uint64_t)1 << n) - 1);
}

#endif
