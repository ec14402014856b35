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

/* Bit k is set when byte k of the 64 at p is c (no stop byte). */
static inline uint64_t mimeByteMask(const char *p, char c) {
#if MIME_SCAN_SSE2
  const __m128i want = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    mask |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < MIME_SCAN_WORD; ++k)
    if (p[k] == c) mask |= (uint64_t)1 << k;
  return mask;
#endif
}

/* The run ends of a CR LF document's word that also takes LF line ends:
 * CR, the stop byte, and every LF whose byte in front is not a CR (those
 * also in *seen); *crTop carries whether the word's last byte is a CR into
 * the next word. */
static inline uint64_t mimeStopMaskLone(const char *p, uint64_t *crTop, uint64_t *seen) {
  const uint64_t cr = mimeByteMask(p, '\r');
  const uint64_t lone = mimeByteMask(p, '\n') & ~(cr << 1 | *crTop);
  *crTop = cr >> 63;
  *seen |= lone;
  return mimeStopMask(p, '\r') | lone;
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
/* The bytes of the 64 at p equal to c, as a mask. */
__attribute__((target("avx2"))) static inline uint64_t mimeWideMask(__m256i lo, __m256i hi,
                                                                    __m256i c) {
  return (uint64_t)(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, c)) |
         (uint64_t)(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, c)) << 32;
}

template <int Kind>
__attribute__((target("avx2,popcnt,bmi"))) static uint16_t *
mimeListStopsWide(uint16_t *list, const char *s, unsigned n, char eol, unsigned *done,
                  uint64_t *crTop, uint64_t *seen) {
  const __m256i term = _mm256_set1_epi8(eol);
  const __m256i stop = _mm256_set1_epi8(MIME_STOP_BYTE);
  const __m256i lf = _mm256_set1_epi8('\n'), crs = _mm256_set1_epi8('\r');
  unsigned i = 0;
  for (; i + MIME_SCAN_WORD <= n; i += MIME_SCAN_WORD) {
    const __m256i *at = reinterpret_cast<const __m256i *>(s + i);
    __m256i lo = _mm256_loadu_si256(at), hi = _mm256_loadu_si256(at + 1);
    uint64_t mask;
    if (Kind == MIME_LIST_LONE_LF) {
      /* eol is CR: every LF whose byte in front is not a CR too. */
      const uint64_t cr = mimeWideMask(lo, hi, term);
      const uint64_t lone = mimeWideMask(lo, hi, lf) & ~(cr << 1 | *crTop);
      mask = cr | mimeWideMask(lo, hi, stop) | lone;
      *seen |= lone;
      *crTop = cr >> 63;
    } else {
      if (Kind == MIME_LIST_SEE_CRLF) {
        /* eol is LF: whether a CR stands right before one. */
        const uint64_t cr = mimeWideMask(lo, hi, crs);
        *seen |= (cr << 1 | *crTop) & mimeWideMask(lo, hi, term);
        *crTop = cr >> 63;
      }
      lo = _mm256_or_si256(_mm256_cmpeq_epi8(lo, term), _mm256_cmpeq_epi8(lo, stop));
      hi = _mm256_or_si256(_mm256_cmpeq_epi8(hi, term), _mm256_cmpeq_epi8(hi, stop));
      mask = (uint64_t)(unsigned)_mm256_movemask_epi8(lo) |
             (uint64_t)(unsigned)_mm256_movemask_epi8(hi) << 32;
    }
    list = mimeAppendCountedStops(list, mask, i);
  }
  *done = i;
  return list;
}

/* All n bytes, 64 at a time, the last ones by a masked load. */
template <int Kind>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) static uint16_t *
mimeListStopsCompress(uint16_t *list, const char *s, unsigned n, char eol, uint64_t *seen) {
  const __m512i term = _mm512_set1_epi8(eol);
  const __m512i stop = _mm512_set1_epi8(MIME_STOP_BYTE);
  const __m512i word = _mm512_set1_epi16(MIME_SCAN_WORD);
  __m512i offsets = mimeHalfOffsets();
  __mmask64 crTop = Kind == MIME_LIST_SEE_CRLF; /* the first byte's front: not looked at */
  for (unsigned i = 0; i < n; i += MIME_SCAN_WORD) {
    __mmask64 valid = n - i >= MIME_SCAN_WORD ? ~(__mmask64)0 : ((__mmask64)1 << (n - i)) - 1;
    __m512i v = _mm512_maskz_loadu_epi8(valid, s + i);
    const __mmask64 terms = _mm512_cmpeq_epi8_mask(v, term) & valid;
    __mmask64 hits = terms | (_mm512_cmpeq_epi8_mask(v, stop) & valid);
    if (Kind == MIME_LIST_LONE_LF) {
      const __mmask64 lone = mimeLoneLfs(v, s + i, valid, i == 0);
      hits |= lone;
      *seen |= lone;
    }
    if (Kind == MIME_LIST_SEE_CRLF) *seen |= mimeLfsAfterCr(v, terms, &crTop); /* terms: the LFs */
    list = mimeCompressStops(list, hits, offsets);
    offsets = _mm512_add_epi16(offsets, word);
  }
  return list;
}
#endif

#if MIME_SCAN_X86_WIDE
/* mimeHasOtherEnds 64 bytes at a time, the last ones by a masked load. */
__attribute__((target("avx512f,avx512bw"))) static int
mimeHasOtherEndsWide(const char *s, size_t n, int kind, int frontCr) {
  const __m512i crs = _mm512_set1_epi8('\r'), lfs = _mm512_set1_epi8('\n');
  __mmask64 crTop = kind == MIME_LIST_LONE_LF && frontCr;
  for (size_t i = 0; i < n; i += MIME_SCAN_WORD) {
    __mmask64 valid = n - i >= MIME_SCAN_WORD ? ~(__mmask64)0 : ((__mmask64)1 << (n - i)) - 1;
    __m512i v = _mm512_maskz_loadu_epi8(valid, s + i);
    const __mmask64 cr = _mm512_cmpeq_epi8_mask(v, crs);
    const __mmask64 lf = _mm512_mask_cmpeq_epi8_mask(valid, v, lfs);
    const __mmask64 afterCr = cr << 1 | crTop;
    if (kind == MIME_LIST_LONE_LF ? lf & ~afterCr : lf & afterCr) return 1;
    crTop = cr >> 63;
  }
  return 0;
}
#endif

int mimeHasOtherEnds(const char *s, size_t n, int kind, int frontCr) {
  return mimeHasOtherEndsWay(mimeStopsWidest(), s, n, kind, frontCr);
}

int mimeHasOtherEndsWay(int way, const char *s, size_t n, int kind, int frontCr) {
#if MIME_SCAN_X86_WIDE
  if (way == MIME_STOPS_AVX512) return mimeHasOtherEndsWide(s, n, kind, frontCr);
#else
  (void)way;
#endif
  const int lone = kind == MIME_LIST_LONE_LF;
  size_t i = 0;
#if MIME_SCAN_SSE2
  /* 16 bytes at a time, the CR before each LF from the CR mask. */
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  unsigned crTop = lone && frontCr;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    const unsigned cr = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs));
    const unsigned lf = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs));
    const unsigned afterCr = (cr << 1 | crTop) & 0xFFFFu;
    if (lone ? lf & ~afterCr : lf & afterCr) return 1;
    crTop = cr >> 15;
  }
#endif
  int crBefore = i == 0 ? lone && frontCr : s[i - 1] == '\r';
  for (; i < n; ++i) {
    if (s[i] == '\n' && lone != crBefore) return 1;
    crBefore = s[i] == '\r';
  }
  return 0;
}

int mimeStopsWidest() {
#if MIME_SCAN_X86_WIDE
  if (mimeHaveAvx512Vbmi2()) return MIME_STOPS_AVX512;
  if (mimeHaveAvx2()) return MIME_STOPS_AVX2;
#endif
  return MIME_STOPS_WORDS;
}

uint16_t *mimeListStops(uint16_t *list, const char *s, unsigned n, char eol, int kind,
                        int *crlf) {
  return mimeListStopsWay(mimeStopsWidest(), list, s, n, eol, kind, crlf);
}

/* One word the portable way, of the kind of listing. */
static inline uint64_t mimeStopMaskOf(const char *p, char eol, int kind, uint64_t *crTop,
                                      uint64_t *seen) {
  if (kind == MIME_LIST_LONE_LF) return mimeStopMaskLone(p, crTop, seen);
  if (kind == MIME_LIST_SEE_CRLF) {
    const uint64_t cr = mimeByteMask(p, '\r');
    *seen |= (cr << 1 | *crTop) & mimeByteMask(p, '\n');
    *crTop = cr >> 63;
  }
  return mimeStopMask(p, eol);
}

uint16_t *mimeListStopsWay(int way, uint16_t *list, const char *s, unsigned n, char eol,
                           int kind, int *crlf) {
  unsigned i = 0;
  uint64_t crTop = kind == MIME_LIST_SEE_CRLF, seen = 0;
#if MIME_SCAN_X86_WIDE
  if (way == MIME_STOPS_AVX512) {
    list = kind == MIME_LIST_LONE_LF    ? mimeListStopsCompress<MIME_LIST_LONE_LF>(list, s, n, eol, &seen)
           : kind == MIME_LIST_SEE_CRLF ? mimeListStopsCompress<MIME_LIST_SEE_CRLF>(list, s, n, eol, &seen)
                                        : mimeListStopsCompress<MIME_LIST_PLAIN>(list, s, n, eol, &seen);
    i = n;
  } else if (way == MIME_STOPS_AVX2) {
    list = kind == MIME_LIST_LONE_LF
               ? mimeListStopsWide<MIME_LIST_LONE_LF>(list, s, n, eol, &i, &crTop, &seen)
           : kind == MIME_LIST_SEE_CRLF
               ? mimeListStopsWide<MIME_LIST_SEE_CRLF>(list, s, n, eol, &i, &crTop, &seen)
               : mimeListStopsWide<MIME_LIST_PLAIN>(list, s, n, eol, &i, &crTop, &seen);
  }
#else
  (void)way;
#endif
  for (; i + MIME_SCAN_WORD <= n; i += MIME_SCAN_WORD)
    list = mimeAppendStops(list, mimeStopMaskOf(s + i, eol, kind, &crTop, &seen), i);
  if (i < n) {
    char tail[MIME_SCAN_WORD] = {0};
    memcpy(tail, s + i, n - i);
    uint64_t valid = ((uint64_t)1 << (n - i)) - 1; /* n - i < 64 */
    uint64_t mask = mimeStopMaskOf(tail, eol, kind, &crTop, &seen) & valid;
    list = mimeAppendStops(list, mask, i);
  }
  if (crlf != nullptr && seen != 0) *crlf = 1;
  return list;
}
