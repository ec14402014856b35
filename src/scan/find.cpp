/*
 * The delimiter search.  Chunks are searched once or more each, mostly for
 * a needle that does not occur, so the loop tests 16 positions at a time
 * (32 or 64 with AVX2 or AVX-512) for the needle's first and last bytes, and
 * for the NUL that ends the text, and compares the rest only where the two
 * bytes match.  The bits of a mask are taken lowest first: a NUL before a
 * candidate ends the search there.  A candidate that reaches past the NUL
 * never matches, since the needle holds no NUL.
 */
#include "find.h"

#include <stdint.h>
#include <string.h>

#include "compress.h"
#include "cpu.h"
#include "stops.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif
#if MIME_SCAN_X86_WIDE
#include <immintrin.h>
#endif

static inline int mimeMatchesAt(const char *p, const char *needle, size_t n) {
  return memcmp(p + 1, needle + 1, n - 2) == 0;
}

enum { MIME_HIT_MATCH, MIME_HIT_END, MIME_HIT_NONE };

#if MIME_SCAN_SSE2 || MIME_SCAN_X86_WIDE
/* Takes the set bits of mask (positions from p) lowest first: a match, the
 * NUL (*at set to either), or none of them. */
static inline int mimeTakeHits(uint64_t mask, const char *p, const char *needle, size_t n,
                               const char **at) {
  while (mask != 0) {
    const char *q = p + __builtin_ctzll(mask);
    if (*q == '\0' || mimeMatchesAt(q, needle, n)) {
      *at = q;
      return *q == '\0' ? MIME_HIT_END : MIME_HIT_MATCH;
    }
    mask &= mask - 1;
  }
  return MIME_HIT_NONE;
}
#endif

#if MIME_SCAN_X86_WIDE
/* The candidates and NUL bytes among the 32 starts at p. */
__attribute__((target("avx2"))) static inline __m256i
mimeHitsWide(const char *p, size_t n, __m256i first, __m256i final) {
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + n - 1));
  __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, final));
  return _mm256_or_si256(both, _mm256_cmpeq_epi8(a, _mm256_setzero_si256()));
}

/* The starts p.. up to last, 64 then 32 at a time, on processors that have
 * AVX2.  Returns MIME_HIT_MATCH or MIME_HIT_END with *at set, or
 * MIME_HIT_NONE with *from at the first start not tested. */
__attribute__((target("avx2"))) static int
mimeFindTextWide(const char **from, const char *last, const char *needle, size_t n,
                 const char **at) {
  const __m256i first = _mm256_set1_epi8(needle[0]);
  const __m256i final = _mm256_set1_epi8(needle[n - 1]);
  const char *p = *from;
  /* Hits are rare: 64 starts are tested with one branch, and the two
   * halves' masks are only taken apart when something was found. */
  for (; p + 63 <= last; p += 64) {
    __m256i lo = mimeHitsWide(p, n, first, final), hi = mimeHitsWide(p + 32, n, first, final);
    __m256i any = _mm256_or_si256(lo, hi);
    if (_mm256_testz_si256(any, any)) continue;
    uint64_t mask = (uint64_t)(unsigned)_mm256_movemask_epi8(lo) |
                    (uint64_t)(unsigned)_mm256_movemask_epi8(hi) << 32;
    int hit = mimeTakeHits(mask, p, needle, n, at);
    if (hit != MIME_HIT_NONE) return hit;
  }
  for (; p + 31 <= last; p += 32) {
    unsigned mask = (unsigned)_mm256_movemask_epi8(mimeHitsWide(p, n, first, final));
    int hit = mimeTakeHits(mask, p, needle, n, at);
    if (hit != MIME_HIT_NONE) return hit;
  }
  *from = p;
  return MIME_HIT_NONE;
}

/* The candidates and NUL bytes among the starts p.. up to last, at most 64;
 * *a gets the bytes at those starts (zero past last), *valid their mask. */
__attribute__((target("avx512f,avx512bw"))) static inline __mmask64
mimeHitsMasked(const char *p, const char *last, size_t n, __m512i first, __m512i final,
               __m512i *a, __mmask64 *valid) {
  size_t left = (size_t)(last - p) + 1;
  *valid = left >= 64 ? ~(__mmask64)0 : ((__mmask64)1 << left) - 1;
  *a = _mm512_maskz_loadu_epi8(*valid, p);
  __m512i b = _mm512_maskz_loadu_epi8(*valid, p + n - 1);
  return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(*a, first), b, final) |
         (_mm512_testn_epi8_mask(*a, *a) & *valid);
}

/* Every start from *from to last, 64 at a time, the last ones by masked
 * loads, on processors with AVX-512: returns as mimeFindTextWide, with
 * *from past last when nothing was found. */
__attribute__((target("avx512f,avx512bw"))) static int
mimeFindTextMasked(const char **from, const char *last, const char *needle, size_t n,
                   const char **at) {
  const __m512i first = _mm512_set1_epi8(needle[0]);
  const __m512i final = _mm512_set1_epi8(needle[n - 1]);
  const char *p = *from;
  for (; p <= last; p += 64) {
    __m512i a;
    __mmask64 valid;
    __mmask64 hits = mimeHitsMasked(p, last, n, first, final, &a, &valid);
    if (hits == 0) continue;
    int hit = mimeTakeHits(hits, p, needle, n, at);
    if (hit != MIME_HIT_NONE) return hit;
  }
  *from = last + 1;
  return MIME_HIT_NONE;
}

/* mimeFindTextMasked with the run ends of every word it loads listed at
 * *list (offsets from base), on processors that also have VBMI2: *from is
 * left past the last word listed. */
template <int Kind>
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) static int
mimeFindTextListed(const char **from, const char *last, const char *needle, size_t n,
                   const char **at, char eol, const char *base, uint16_t **list, int *crlf) {
  const __m512i first = _mm512_set1_epi8(needle[0]);
  const __m512i final = _mm512_set1_epi8(needle[n - 1]);
  const __m512i term = _mm512_set1_epi8(eol);
  const __m512i stop = _mm512_set1_epi8(MIME_STOP_BYTE);
  const __m512i word = _mm512_set1_epi16(64);
  const char *p = *from;
  __m512i offsets = _mm512_add_epi16(mimeHalfOffsets(), _mm512_set1_epi16((short)(p - base)));
  uint16_t *ends = *list;
  int hit = MIME_HIT_NONE;
  __mmask64 crTop = Kind == MIME_LIST_SEE_CRLF, seen = 0;
  for (; p <= last; p += 64) {
    __m512i a;
    __mmask64 valid;
    __mmask64 hits = mimeHitsMasked(p, last, n, first, final, &a, &valid);
    const __mmask64 terms = _mm512_cmpeq_epi8_mask(a, term) & valid;
    __mmask64 stops = terms | (_mm512_cmpeq_epi8_mask(a, stop) & valid);
    if (Kind == MIME_LIST_LONE_LF) {
      const __mmask64 lone = mimeLoneLfs(a, p, valid, p == *from);
      stops |= lone;
      seen |= lone;
    }
    if (Kind == MIME_LIST_SEE_CRLF) seen |= mimeLfsAfterCr(a, terms, &crTop); /* the LFs */
    ends = mimeCompressStops(ends, stops, offsets);
    offsets = _mm512_add_epi16(offsets, word);
    if (hits == 0) continue;
    hit = mimeTakeHits(hits, p, needle, n, at);
    if (hit != MIME_HIT_NONE) break;
  }
  *list = ends;
  if (seen != 0) *crlf = 1;
  *from = p > last || (size_t)(last - p) < 64 ? last + 1 : p + 64;
  return hit;
}
#endif

int mimeFindWidest() {
#if MIME_SCAN_X86_WIDE
  if (mimeHaveAvx512Bw()) return MIME_FIND_AVX512;
  if (mimeHaveAvx2()) return MIME_FIND_AVX2;
#endif
  return MIME_FIND_WORDS;
}

const char *mimeFindText(const char *p, const char *limit, const char *needle, size_t n,
                         const char **textEnd) {
  return mimeFindTextWay(mimeFindWidest(), p, limit, needle, n, textEnd);
}

const char *mimeFindTextWay(int way, const char *p, const char *limit, const char *needle,
                            size_t n, const char **textEnd) {
  (void)way;
  if (n == 0) return p;
  if (n == 1) {
    const char *hit = strchr(p, needle[0]); /* stops at the NUL */
    if (hit == nullptr) *textEnd = p + strlen(p);
    return hit;
  }
  const char *at = nullptr;
  if ((size_t)(limit - p) >= n) {
    const char *last = limit - n; /* the last start a match fits from */
    int hit = MIME_HIT_NONE;
#if MIME_SCAN_X86_WIDE
    if (way == MIME_FIND_AVX512)
      hit = mimeFindTextMasked(&p, last, needle, n, &at);
    else if (way == MIME_FIND_AVX2 && last - p >= 256)
      hit = mimeFindTextWide(&p, last, needle, n, &at);
#endif
#if MIME_SCAN_SSE2
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i final = _mm_set1_epi8(needle[n - 1]);
    const __m128i zero = _mm_setzero_si128();
    for (; hit == MIME_HIT_NONE && p + 15 <= last; p += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
      __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final));
      unsigned mask = (unsigned)_mm_movemask_epi8(_mm_or_si128(both, _mm_cmpeq_epi8(a, zero)));
      hit = mimeTakeHits(mask, p, needle, n, &at);
    }
#endif
    if (hit == MIME_HIT_MATCH) return at;
    if (hit == MIME_HIT_END) {
      *textEnd = at;
      return nullptr;
    }
    /* The rest, one candidate first byte at a time. */
    while (p <= last) {
      const char *q = strchr(p, needle[0]);
      if (q == nullptr || q > last) break;
      if (q[n - 1] == needle[n - 1] && mimeMatchesAt(q, needle, n)) return q;
      p = q + 1;
    }
  }
  *textEnd = p + strlen(p);
  return nullptr;
}

/* Appends the run ends of [from, to) at *list, as offsets from base. */
static void mimeListRange(int way, const char *from, const char *to, char eol,
                          const char *base, uint16_t **list, int kind, int *crlf) {
  uint16_t *at = *list;
  for (const char *s = from; s < to; s += MIME_SCAN_BLOCK) {
    size_t left = (size_t)(to - s);
    unsigned n = left < MIME_SCAN_BLOCK ? (unsigned)left : (unsigned)MIME_SCAN_BLOCK;
    uint16_t *end = mimeListStopsWay(way, at, s, n, eol, kind, crlf);
    const unsigned shift = (unsigned)(s - base);
    for (; at != end; ++at) *at = (uint16_t)(*at + shift);
  }
  *list = at;
}

const char *mimeFindTextListing(int way, const char *p, const char *limit, const char *needle,
                                size_t n, const char **textEnd, char eol, const char *base,
                                uint16_t **list, const char **listedTo, int kind,
                                int *crlf) {
#if MIME_SCAN_X86_WIDE
  if (way == MIME_STOPS_AVX512 && n >= 2 && (size_t)(limit - p) >= n) {
    const char *at = nullptr, *from = p;
    int seen = 0;
    int hit = kind == MIME_LIST_LONE_LF
                  ? mimeFindTextListed<MIME_LIST_LONE_LF>(&from, limit - n, needle, n, &at, eol,
                                                          base, list, &seen)
              : kind == MIME_LIST_SEE_CRLF
                  ? mimeFindTextListed<MIME_LIST_SEE_CRLF>(&from, limit - n, needle, n, &at, eol,
                                                           base, list, &seen)
                  : mimeFindTextListed<MIME_LIST_PLAIN>(&from, limit - n, needle, n, &at, eol,
                                                        base, list, &seen);
    if (seen && crlf != nullptr) *crlf = 1;
    if (hit == MIME_HIT_NONE) {
      /* Nothing up to the last start: the text ends in the bytes after it. */
      *textEnd = from + strlen(from);
      mimeListRange(way, from, *textEnd, eol, base, list, kind, crlf);
      from = *textEnd;
    } else if (hit == MIME_HIT_END) {
      *textEnd = at;
    }
    *listedTo = from;
    return hit == MIME_HIT_MATCH ? at : nullptr;
  }
#endif
  const char *found = mimeFindTextWay(way, p, limit, needle, n, textEnd);
  *listedTo = found != nullptr ? found : *textEnd;
  mimeListRange(way, p, *listedTo, eol, base, list, kind, crlf);
  return found;
}

void mimeFindLastTwo(const char *s, size_t n, char c, size_t *last, size_t *before,
                     int loneLf) {
  size_t found[2] = {n, n};
  int k = 0;
  size_t i = n;
#if MIME_SCAN_SSE2
  /* Whole blocks of 16 from the end, their hits highest first. */
  const __m128i want = _mm_set1_epi8(c);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; i >= 16 && k < 2; i -= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i - 16));
    unsigned mask = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, want));
    if (loneLf) {
      /* And the LFs no CR precedes (s[-1] is readable then). */
      unsigned lfs = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf));
      if (lfs != 0) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i - 17));
        mask |= lfs & ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(w, cr));
      }
    }
    for (; mask != 0 && k < 2; mask &= ~(1u << (31 - __builtin_clz(mask))))
      found[k++] = i - 16 + (size_t)(31 - __builtin_clz(mask));
  }
#endif
  for (; i > 0 && k < 2; --i)
    if (s[i - 1] == c || (loneLf && s[i - 1] == '\n' && s[(ptrdiff_t)i - 2] != '\r'))
      found[k++] = i - 1;
  *last = found[0];
  *before = found[1];
}
