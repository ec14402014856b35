/*
 * ssse3.cpp -- sixteen base64 bytes at a time with SSSE3 shuffles.
 *
 * Each byte's high nibble picks its class (digits, "+" and "/", the two
 * halves of each letter case); the classes that take a given low nibble are
 * bits in two 16-entry tables, so a byte is in the alphabet exactly when its
 * two table entries share no bit.  The same high nibble picks the offset
 * that turns the byte into its sextet, and two multiply-adds and a shuffle
 * pack four sextets into three bytes.
 */
#include "ssse3.h"

#if ZQ_HAVE_SSSE3
#include <immintrin.h>

/* On 32-bit x86 the caller's stack may be aligned to 4 bytes only. */
#if defined(__i386__)
#define ZQ_SSSE3_FUNCTION \
  __attribute__((target("ssse3"), force_align_arg_pointer))
#else
#define ZQ_SSSE3_FUNCTION __attribute__((target("ssse3")))
#endif

bool zqCpuHasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

ZQ_SSSE3_FUNCTION
const unsigned char *zqDecodeSsse3(const unsigned char *p,
                                   const unsigned char *end,
                                   unsigned char **out) {
  /* Class bits by high nibble: 0x01 "+" and "/" (0x2_), 0x02 digits (0x3_),
   * 0x04 "A"-"O" and "a"-"o", 0x08 "P"-"Z" and "p"-"z", 0x10 no class.
   * By low nibble: the classes in which that low nibble is NOT valid. */
  const __m128i classByHigh = _mm_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
      0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i invalidByLow = _mm_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
      0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  /* Byte to sextet offsets by high nibble; "/" is moved to index 1 because
   * it shares the high nibble 2 with "+". */
  const __m128i offsetByHigh = _mm_setr_epi8(
      0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i pairWeights = _mm_set1_epi32(0x01400140);
  const __m128i quadWeights = _mm_set1_epi32(0x00011000);
  const __m128i packBytes = _mm_setr_epi8(
      2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

  unsigned char *o = *out;
  while (end - p >= 16) {
    __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
    __m128i low = _mm_and_si128(text, nibble);
    __m128i clash = _mm_and_si128(_mm_shuffle_epi8(classByHigh, high),
                                  _mm_shuffle_epi8(invalidByLow, low));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(clash, _mm_setzero_si128())) !=
        0xFFFF)
      break;
    __m128i index = _mm_add_epi8(high, _mm_cmpeq_epi8(text, slash));
    __m128i sextets =
        _mm_add_epi8(text, _mm_shuffle_epi8(offsetByHigh, index));
    __m128i pairs = _mm_maddubs_epi16(sextets, pairWeights);
    __m128i groups = _mm_madd_epi16(pairs, quadWeights);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                     _mm_shuffle_epi8(groups, packBytes));
    o += 12;
    p += 16;
  }
  *out = o;
  return p;
}

#endif
