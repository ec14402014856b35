/*
 * compress.h -- the run-end store shared by the listing and the listing
 * search on processors with AVX-512 and VBMI2.
 */
#ifndef MIME_SCAN_COMPRESS_H
#define MIME_SCAN_COMPRESS_H

#include <stdint.h>

#include "cpu.h"

#if MIME_SCAN_X86_WIDE
#include <immintrin.h>

/* The offsets 0..31 of one half of a 64-byte word, as 16-bit lanes. */
__attribute__((target("avx512f,avx512bw"))) static inline __m512i mimeHalfOffsets() {
  return _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                          14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

/* Appends the offsets of a word's run ends (bits of hits) at list, where
 * offsets holds the word's first 32 offsets: compressed out of the vector
 * 32 at a time and stored whole; the list grows by their count, with no
 * branch on where the lines end.  Writes up to 32 entries past the end. */
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) static inline uint16_t *
mimeCompressStops(uint16_t *list, __mmask64 hits, __m512i offsets) {
  __mmask32 lo = (__mmask32)hits, hi = (__mmask32)(hits >> 32);
  _mm512_storeu_si512(list, _mm512_maskz_compress_epi16(lo, offsets));
  list += __builtin_popcount((unsigned)lo);
  __m512i upper = _mm512_add_epi16(offsets, _mm512_set1_epi16(32));
  _mm512_storeu_si512(list, _mm512_maskz_compress_epi16(hi, upper));
  return list + __builtin_popcount((unsigned)hi);
}
/* The LFs among the valid bytes at p (v) whose byte in front is not a CR
 * (a CR LF document that also takes LF line ends): the bytes in front are
 * loaded from p - 1, except on the first word (first set), whose first
 * byte's front is not looked at. */
__attribute__((target("avx512f,avx512bw"))) static inline __mmask64
mimeLoneLfs(__m512i v, const char *p, __mmask64 valid, int first) {
  const __mmask64 lf = _mm512_mask_cmpeq_epi8_mask(valid, v, _mm512_set1_epi8('\n'));
  const __m512i front = _mm512_maskz_loadu_epi8(first ? valid & ~(__mmask64)1 : valid, p - 1);
  return _mm512_mask_cmpneq_epi8_mask(lf, front, _mm512_set1_epi8('\r'));
}

/* The LFs of v (lfs) that have a CR right before them, cr's bit 63 of the
 * word before carried in *crTop (start it at 1 when the byte in front of
 * the first word is not looked at). */
__attribute__((target("avx512f,avx512bw"))) static inline __mmask64
mimeLfsAfterCr(__m512i v, __mmask64 lfs, __mmask64 *crTop) {
  const __mmask64 cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  const __mmask64 after = lfs & (cr << 1 | *crTop);
  *crTop = cr >> 63;
  return after;
}
#endif

#endif
