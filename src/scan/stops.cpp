/*
 * The run-end listing.  Every byte that ends a run is found 16 bytes at a
 * time (32 with AVX2) and its position written to a list.
 */
#include "stops.h"

#include <string.h>

#include "compress.h"
#include "cpu.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif
#if MIME_SCAN_X86_WIDE
#include <immintrin.h>
#endif

enum { MIME_SCAN_WORD = 64 /* bytes behind one mask word */ };

/* Bit k is set when byte k of the 64 at p is eol or the stop byte. */
static inline uint64_t mimeStopMask(const char *p, char eol) {
#if MIME_SCAN_SSE2
  const __m128i term = _mm_set1_epi8(eol);
  const __m128i stop = _mm_set1_epi8(MIME_STOP_BYTE);
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, term), _mm_cmpeq_epi8(v, stop));
    mask |= (uint64_t)(unsigned)_mm_movemask_epi8(hit) << (16 * k);
  }
  return mask;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  /* Four bytes at a time: a byte's top bit in ((y & 0x7F..) + 0x7F..) | y
   * is set exactly when the byte of y is not zero; y is the word xor the
   * byte looked for.  The four top bits are then gathered by one multiply
   * (their shifted copies never overlap, so nothing carries). */
  const uint32_t low7 = 0x7F7F7F7Fu, ones = 0x01010101u;
  const uint32_t term = ones * (unsigned char)eol;
  const uint32_t stop = ones * (uint32_t)MIME_STOP_BYTE;
  uint64_t mask = 0;
  for (int k = 0; k < 16; ++k) {
    uint32_t w;
    memcpy(&w, p + 4 * k, 4);
    uint32_t y = w ^ term, z = w ^ stop;
    uint32_t y7 = ((y & low7) + low7) | y, z7 = ((z & low7) + low7) | z;
    uint32_t hit = (~(y7 & z7) & 0x80808080u) >> 7;
    mask |= (uint64_t)((hit * 0x00204081u) >> 21 & 0xFu) << (4 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < MIME_SCAN_WORD; ++k)
    if (p[k] == eol || p[k] == MIME_STOP_BYTE) mask |= (uint64_t)1 << k;
  return mask;
#endif
}

/* Appends base + k for every set bit k of mask at *at.  Lines of 20 bytes
 * or more put at most three stops in a word: three are written whether
 * they exist or not (the list only grows by those that do), so there is no
 * branch on their number; more take the loop. */
static inline uint16_t *mimeAppendStops(uint16_t *at, uint64_t mask, unsigned base) {
  const uint64_t top = (uint64_t)1 << 63; /* keeps the bit search defined */
  for (int k = 0; k < 3; ++k) {
    *at = (uint16_t)(base + mimeLowestBit(mask | top));
    at += mask != 0;
    mask &= mask - 1;
  }
  while (mask != 0) {
    *at++ = (uint16_t)(base + mimeLowestBit(mask));
    mask &= mask - 1;
  }
  return at;
}

#if MIME_SCAN_X86_WIDE
/* The same, where the number of stops is known (processors with AVX2 count
 * bits in one instruction): the list's end no longer waits for each bit. */
__attribute__((target("avx2,popcnt,bmi"))) static inline uint16_t *
mimeAppendCountedStops(uint16_t *at, uint64_t mask, unsigned base) {
  uint16_t *end = at + __builtin_popcountll(mask);
  const uint64_t top = (uint64_t)1 << 63;
  at[0] = (uint16_t)(base + mimeLowestBit(mask | top));
  mask &= mask - 1;
  at[1] = (uint16_t)(base + mimeLowestBit(mask | top));
  mask &= mask - 1;
  for (at += 2; mask != 0; mask &= mask - 1)
    *at++ = (uint16_t)(base + mimeLowestBit(mask));
  return end;
}

/* The whole 64-byte words at s, 32 bytes at a time; returns the end of the
 * list and leaves *done at the first byte not scanned. */
__attribute__((target("avx2,popcnt,bmi"))) static uint16_t *
mimeListStopsWide(uint16_t *list, const char *s, unsigned n, char eol, unsigned *done) {
  const __m256i term = _mm256_set1_epi8(eol);
  const __m256i stop = _mm256_set1_epi8(MIME_STOP_BYTE);
  unsigned i = 0;
  for (; i + MIME_SCAN_WORD <= n; i += MIME_SCAN_WORD) {
    const __m256i *at = reinterpret_cast<const __m256i *>(s + i);
    __m256i lo = _mm256_loadu_si256(at), hi = _mm256_loadu_si256(at + 1);
    lo = _mm256_or_si256(_mm256_cmpeq_epi8(lo, term), _mm256_cmpeq_epi8(lo, stop));
    hi = _mm256_or_si256(_mm256_cmpeq_epi8(hi, term), _mm256_cmpeq_epi8(hi, stop));
    uint64_t mask = (uint64_t)(unsigned)_mm256_movemask_epi8(lo) |
                    (uint64_t)(unsigned)_mm256_movemask_epi8(hi) << 32;
    list = mimeAppendCountedStops(list, mask, i);
  }
  *done = i;
  return list;
}

/* All n bytes, 64 at a time, the last ones by a masked load. */
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) static uint16_t *
mimeListStopsCompress(uint16_t *list, const char *s, unsigned n, char eol) {
  const __m512i term = _mm512_set1_epi8(eol);
  const __m512i stop = _mm512_set1_epi8(MIME_STOP_BYTE);
  const __m512i word = _mm512_set1_epi16(MIME_SCAN_WORD);
  __m512i offsets = mimeHalfOffsets();
  for (unsigned i = 0; i < n; i += MIME_SCAN_WORD) {
    __mmask64 valid = n - i >= MIME_SCAN_WORD ? ~(__mmask64)0 : ((__mmask64)1 << (n - i)) - 1;
    __m512i v = _mm512_maskz_loadu_epi8(valid, s + i);
    __mmask64 hits = (_mm512_cmpeq_epi8_mask(v, term) | _mm512_cmpeq_epi8_mask(v, stop)) & valid;
    list = mimeCompressStops(list, hits, offsets);
    offsets = _mm512_add_epi16(offsets, word);
  }
  return list;
}
#endif

int mimeStopsWidest() {
#if MIME_SCAN_X86_WIDE
  if (mimeHaveAvx512Vbmi2()) return MIME_STOPS_AVX512;
  if (mimeHaveAvx2()) return MIME_STOPS_AVX2;
#endif
  return MIME_STOPS_WORDS;
}

uint16_t *mimeListStops(uint16_t *list, const char *s, unsigned n, char eol) {
  return mimeListStopsWay(mimeStopsWidest(), list, s, n, eol);
}

uint16_t *mimeListStopsWay(int way, uint16_t *list, const char *s, unsigned n, char eol) {
  unsigned i = 0;
#if MIME_SCAN_X86_WIDE
  if (way == MIME_STOPS_AVX512) return mimeListStopsCompress(list, s, n, eol);
  if (way == MIME_STOPS_AVX2) list = mimeListStopsWide(list, s, n, eol, &i);
#else
  (void)way;
#endif
  for (; i + MIME_SCAN_WORD <= n; i += MIME_SCAN_WORD)
    list = mimeAppendStops(list, mimeStopMask(s + i, eol), i);
  if (i < n) {
    char tail[MIME_SCAN_WORD] = {0};
    memcpy(tail, s + i, n - i);
    uint64_t valid = ((uint64_t)1 << (n - i)) - 1; /* n - i < 64 */
    list = mimeAppendStops(list, mimeStopMask(tail, eol) & valid, i);
  }
  return list;
}
