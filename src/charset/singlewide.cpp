/*
 * Single-byte text to UTF-8, 64 bytes a step (AVX-512 with VBMI and VBMI2).
 * Each byte from 0x80 on looks up its two UTF-8 bytes in two 128-byte
 * tables at once; the bytes are interleaved with the second ones and the
 * second bytes of ASCII are compressed away.  A word with a byte whose
 * character is not two bytes long goes to the portable loop.
 */
#include "charset.h"

#include "../scan/cpu.h"

#if MIME_SCAN_X86_WIDE
#include <immintrin.h>

#define MIME_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

/* The interleaving of 32 first bytes with their second ones, from byte
 * `from` of the first vector on: output byte j takes first[from + j / 2]
 * when j is even, second[from + j / 2] (index + 64) when it is odd. */
MIME_WIDE_TARGET static inline __m512i mimeInterleave(int from) {
  alignas(64) unsigned char idx[64];
  for (int j = 0; j < 64; ++j) idx[j] = (unsigned char)((from + j / 2) | (j & 1 ? 64 : 0));
  return _mm512_load_si512(idx);
}

/* The loop, with or without listing (kListing). */
template <bool kListing>
MIME_WIDE_TARGET static inline size_t mimeSingleByteWideLoop(const MimeCharsetState *cs,
                                                             const unsigned char *in, size_t n,
                                                             unsigned char **out,
                                                             const unsigned char *base,
                                                             MimeListing *listing) {
  const __m512i leadLo = _mm512_loadu_si512(cs->wideLead);
  const __m512i leadHi = _mm512_loadu_si512(cs->wideLead + 64);
  const __m512i trailLo = _mm512_loadu_si512(cs->wideTrail);
  const __m512i trailHi = _mm512_loadu_si512(cs->wideTrail + 64);
  const __m512i twoLo = _mm512_loadu_si512(cs->wideTwo);
  const __m512i twoHi = _mm512_loadu_si512(cs->wideTwo + 64);
  const __m512i lower = mimeInterleave(0), upper = mimeInterleave(32);
  const __m512i as = _mm512_set1_epi8(kListing ? (char)listing->a : 0);
  const __m512i bs = _mm512_set1_epi8(kListing ? (char)listing->b : 0);
  /* Output bytes at even places always stay; at odd ones when the input
   * byte was not ASCII. */
  const uint64_t evens = 0x5555555555555555ull, odds = 0xAAAAAAAAAAAAAAAAull;
  unsigned char *o = *out;
  uint16_t *at = kListing ? listing->at : nullptr;
  size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const uint64_t high = _mm512_movepi8_mask(v);
    const __m512i two = _mm512_permutex2var_epi8(twoLo, v, twoHi);
    if (high & ~_mm512_test_epi8_mask(two, two)) break;
    if (kListing) {
      /* Byte j of the word stands at j plus the bytes from 0x80 before it. */
      const unsigned from = (unsigned)(o - base);
      for (uint64_t listed = _mm512_cmpeq_epi8_mask(v, as) | _mm512_cmpeq_epi8_mask(v, bs);
           listed != 0; listed &= listed - 1) {
        const unsigned j = (unsigned)__builtin_ctzll(listed);
        *at++ = (uint16_t)(from + j + (unsigned)__builtin_popcountll(high & _bzhi_u64(~0ull, j)));
      }
    }
    const __m512i lead = _mm512_permutex2var_epi8(leadLo, v, leadHi);
    const __m512i trail = _mm512_permutex2var_epi8(trailLo, v, trailHi);
    const __m512i first = _mm512_mask_mov_epi8(v, high, lead);
    const uint64_t keepLow = _pdep_u64(high & 0xFFFFFFFFull, odds) | evens;
    const uint64_t keepHigh = _pdep_u64(high >> 32, odds) | evens;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(
                               keepLow, _mm512_permutex2var_epi8(first, lower, trail)));
    o += __builtin_popcountll(keepLow);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(
                               keepHigh, _mm512_permutex2var_epi8(first, upper, trail)));
    o += __builtin_popcountll(keepHigh);
  }
  if (kListing) listing->at = at;
  *out = o;
  return i;
}

MIME_WIDE_TARGET size_t mimeSingleByteWide(const MimeCharsetState *cs, const unsigned char *in,
                                           size_t n, unsigned char **out) {
  return mimeSingleByteWideLoop<false>(cs, in, n, out, nullptr, nullptr);
}

MIME_WIDE_TARGET size_t mimeSingleByteWideListing(const MimeCharsetState *cs,
                                                  const unsigned char *in, size_t n,
                                                  unsigned char **out, const unsigned char *base,
                                                  MimeListing *listing) {
  return mimeSingleByteWideLoop<true>(cs, in, n, out, base, listing);
}

int mimeSingleByteWideAvailable() { return mimeHaveAvx512Vbmi2(); }

#else

int mimeSingleByteWideAvailable() { return 0; }
size_t mimeSingleByteWide(const MimeCharsetState *, const unsigned char *, size_t,
                          unsigned char **) {
  return 0;
}
size_t mimeSingleByteWideListing(const MimeCharsetState *, const unsigned char *, size_t,
                                 unsigned char **, const unsigned char *, MimeListing *) {
  return 0;
}

#endif
