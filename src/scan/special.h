/*
 * special.h -- the next byte of quoted-printable text that is not copied
 * as it stands: "=", the terminator's first byte or the stop byte 0x1A.
 */
#ifndef MIME_SCAN_SPECIAL_H
#define MIME_SCAN_SPECIAL_H

#include "cpu.h"
#include "stops.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif

/* The first of those bytes in [p, end), or end.  No byte at or after end
 * is read. */
static inline const char *mimeFindQpSpecial(const char *p, const char *end, char eol) {
#if MIME_SCAN_SSE2
  const __m128i equals = _mm_set1_epi8('=');
  const __m128i term = _mm_set1_epi8(eol);
  const __m128i stop = _mm_set1_epi8(MIME_STOP_BYTE);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, term)),
                               _mm_cmpeq_epi8(v, stop));
    unsigned mask = (unsigned)_mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && *p != '=' && *p != eol && *p != MIME_STOP_BYTE) ++p;
  return p;
}

#endif
