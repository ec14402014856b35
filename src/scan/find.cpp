/*
 * The delimiter search.  Chunks are searched once or more each, mostly for
 * a needle that does not occur, so the loop tests 16 positions at a time
 * for the needle's first and last bytes together and compares the rest
 * only where both match.
 */
#include "find.h"

#include <stdint.h>
#include <string.h>

#include "cpu.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif
#if MIME_SCAN_AVX2
#include <immintrin.h>
#endif

static inline int mimeMatchesAt(const char *p, const char *needle, size_t n) {
  return memcmp(p + 1, needle + 1, n - 2) == 0;
}

#if MIME_SCAN_AVX2
/* The first-and-last-byte test, 32 positions at a time, on processors that
 * have AVX2.  Returns the match, or null with *from at the first untested position. */
__attribute__((target("avx2"))) static const char *
mimeFindTextWide(const char **from, const char *last, const char *needle, size_t n) {
  const __m256i first = _mm256_set1_epi8(needle[0]);
  const __m256i final = _mm256_set1_epi8(needle[n - 1]);
  const char *p = *from;
  /* Candidates are rare: 64 positions are tested with one branch, and the
   * two halves' masks are only taken apart when something matched. */
  while (p + 63 <= last) {
    const __m256i *at = reinterpret_cast<const __m256i *>(p);
    const __m256i *atLast = reinterpret_cast<const __m256i *>(p + n - 1);
    __m256i lo = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at), first),
                                  _mm256_cmpeq_epi8(_mm256_loadu_si256(atLast), final));
    __m256i hi = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), first),
                                  _mm256_cmpeq_epi8(_mm256_loadu_si256(atLast + 1), final));
    __m256i any = _mm256_or_si256(lo, hi);
    if (!_mm256_testz_si256(any, any)) {
      uint64_t mask = (uint64_t)(unsigned)_mm256_movemask_epi8(lo) |
                      (uint64_t)(unsigned)_mm256_movemask_epi8(hi) << 32;
      while (mask != 0) {
        unsigned bit = (unsigned)__builtin_ctzll(mask);
        if (mimeMatchesAt(p + bit, needle, n)) return p + bit;
        mask &= mask - 1;
      }
    }
    p += 64;
  }
  while (p + 31 <= last) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + n - 1));
    unsigned mask = (unsigned)_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, final)));
    while (mask != 0) {
      unsigned bit = (unsigned)__builtin_ctz(mask);
      if (mimeMatchesAt(p + bit, needle, n)) return p + bit;
      mask &= mask - 1;
    }
    p += 32;
  }
  *from = p;
  return nullptr;
}

#endif

const char *mimeFindText(const char *p, const char *end, const char *needle, size_t n) {
  if (n == 0) return p;
  if (p >= end || (size_t)(end - p) < n) return nullptr;
  if (n == 1)
    return static_cast<const char *>(memchr(p, needle[0], (size_t)(end - p)));
  const char *last = end - n; /* the last position a match can start at */
#if MIME_SCAN_AVX2
  if (last - p >= 256 && mimeHaveAvx2()) {
    const char *hit = mimeFindTextWide(&p, last, needle, n);
    if (hit != nullptr) return hit;
  }
#endif
#if MIME_SCAN_SSE2
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i final = _mm_set1_epi8(needle[n - 1]);
  /* Whole blocks: the 16 starts p..p+15 and their last bytes in the text. */
  while (p + 15 <= last) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
    unsigned mask = (unsigned)_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final)));
    while (mask != 0) {
      unsigned bit = (unsigned)__builtin_ctz(mask);
      if (mimeMatchesAt(p + bit, needle, n)) return p + bit;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  /* The rest, one candidate first byte at a time. */
  while (p <= last) {
    p = static_cast<const char *>(memchr(p, needle[0], (size_t)(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (p[n - 1] == needle[n - 1] && mimeMatchesAt(p, needle, n)) return p;
    ++p;
  }
  return nullptr;
}

const void *mimeMemrchr(const void *s, int c, size_t n) {
#if defined(__GLIBC__)
  return memrchr(s, c, n);
#else
  const unsigned char *p = static_cast<const unsigned char *>(s) + n;
  while (n-- > 0)
    if (*--p == (unsigned char)c) return p;
  return nullptr;
#endif
}
