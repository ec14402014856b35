/*
 * Whether a span is valid UTF-8, 32 bytes a step where the processor has
 * AVX2 (64 with AVX-512 and VBMI): each byte is classified by its high nibble and the high and low
 * nibbles of the byte before it (three table lookups), and the bytes two
 * and three back say where a continuation byte must stand.  A byte that
 * begins, ends or breaks a sequence wrongly leaves an error bit.  The last
 * character of the vector part and the tail are checked byte by byte.
 */
#include <string.h>

#include "../scan/cpu.h"
#include "charset.h"

#if MIME_SCAN_X86_WIDE
#include <immintrin.h>

namespace {

enum : uint8_t {
  TOO_SHORT = 1 << 0,  /* a lead byte, or ASCII, where a continuation must be */
  TOO_LONG = 1 << 1,   /* a continuation after ASCII */
  OVERLONG_3 = 1 << 2, /* E0 followed by 80..9F */
  TOO_LARGE = 1 << 3,  /* F4 followed by 90..BF, or F5 and above */
  SURROGATE = 1 << 4,  /* ED followed by A0..BF */
  OVERLONG_2 = 1 << 5, /* C0 or C1 */
  TOO_LARGE_1000 = 1 << 6,
  OVERLONG_4 = 1 << 6, /* F0 followed by 80..8F */
  TWO_CONTS = 1 << 7,  /* two continuations in a row: right only in a 3- or 4-byte one */
  CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS
};

__attribute__((target("avx2"))) inline __m256i mimeTable(uint8_t t0, uint8_t t1, uint8_t t2,
                                                         uint8_t t3, uint8_t t4, uint8_t t5,
                                                         uint8_t t6, uint8_t t7, uint8_t t8,
                                                         uint8_t t9, uint8_t t10, uint8_t t11,
                                                         uint8_t t12, uint8_t t13, uint8_t t14,
                                                         uint8_t t15) {
  return _mm256_setr_epi8((char)t0, (char)t1, (char)t2, (char)t3, (char)t4, (char)t5, (char)t6,
                          (char)t7, (char)t8, (char)t9, (char)t10, (char)t11, (char)t12,
                          (char)t13, (char)t14, (char)t15, (char)t0, (char)t1, (char)t2,
                          (char)t3, (char)t4, (char)t5, (char)t6, (char)t7, (char)t8, (char)t9,
                          (char)t10, (char)t11, (char)t12, (char)t13, (char)t14, (char)t15);
}

/* The three classification tables, each 16 entries twice. */
struct MimeUtf8Tables {
  __m256i high1, low1, high2;
};

__attribute__((target("avx2"))) inline MimeUtf8Tables mimeUtf8Tables() {
  const __m256i high1 = mimeTable(TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
                                  TOO_LONG, TOO_LONG, TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,
                                  TOO_SHORT | OVERLONG_2, TOO_SHORT,
                                  TOO_SHORT | OVERLONG_3 | SURROGATE,
                                  TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4);
  const uint8_t big = CARRY | TOO_LARGE | TOO_LARGE_1000;
  const __m256i low1 = mimeTable(CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,
                                 CARRY | OVERLONG_2, CARRY, CARRY, CARRY | TOO_LARGE, big, big,
                                 big, big, big, big, big, big, big | SURROGATE, big, big);
  const uint8_t cont8 = TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 |
                        OVERLONG_4;
  const uint8_t cont9 = TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE;
  const uint8_t contA = TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE;
  const __m256i high2 = mimeTable(TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
                                  TOO_SHORT, TOO_SHORT, TOO_SHORT, cont8, cont9, contA, contA,
                                  TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT);
  return MimeUtf8Tables{high1, low1, high2};
}

/* The number of whole 32-byte steps at in that hold no error. */
__attribute__((target("avx2"))) size_t mimeUtf8Steps(const unsigned char *in, size_t steps) {
  const MimeUtf8Tables t = mimeUtf8Tables();
  const __m256i high1 = t.high1, low1 = t.low1, high2 = t.high2;
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i previous = _mm256_setzero_si256();
  size_t done = 0;
  for (; done < steps; ++done) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32 * done));
    const __m256i across = _mm256_permute2x128_si256(previous, v, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(v, across, 15);
    const __m256i prev2 = _mm256_alignr_epi8(v, across, 14);
    const __m256i prev3 = _mm256_alignr_epi8(v, across, 13);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(high1, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            _mm256_shuffle_epi8(low1, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(high2, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8((char)(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8((char)(0xF0 - 0x80)));
    const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                          _mm256_set1_epi8((char)0x80));
    if (!_mm256_testz_si256(_mm256_xor_si256(must, special), _mm256_xor_si256(must, special)))
      break;
    previous = v;
  }
  return done;
}

#define MIME_UTF8_WIDE_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

/* A table of the 32-byte loop in both halves of a 64-byte vector. */
MIME_UTF8_WIDE_TARGET inline __m512i mimeTwice(__m256i table) {
  alignas(64) unsigned char bytes[64];
  _mm256_store_si256(reinterpret_cast<__m256i *>(bytes), table);
  _mm256_store_si256(reinterpret_cast<__m256i *>(bytes + 32), table);
  return _mm512_load_si512(bytes);
}

/* The same 64 bytes a step (AVX-512 with VBMI): the bytes one, two and three
 * back are each one permute of the step and the one before.  The number
 * of whole 64-byte steps at in that hold no error. */
MIME_UTF8_WIDE_TARGET size_t mimeUtf8StepsWide(const unsigned char *in, size_t steps) {
  const MimeUtf8Tables t = mimeUtf8Tables();
  const __m512i high1 = mimeTwice(t.high1), low1 = mimeTwice(t.low1), high2 = mimeTwice(t.high2);
  /* Byte j of back[k] takes byte j - k - 1 of the step, or byte
   * 64 - k - 1 + j of the step before (index + 64). */
  alignas(64) unsigned char index[3][64];
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 64; ++j)
      index[k][j] = (unsigned char)(j > k ? j - k - 1 : 64 | (63 - k + j));
  const __m512i back1 = _mm512_load_si512(index[0]), back2 = _mm512_load_si512(index[1]);
  const __m512i back3 = _mm512_load_si512(index[2]);
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  __m512i previous = _mm512_setzero_si512();
  size_t done = 0;
  for (; done < steps; ++done) {
    const __m512i v = _mm512_loadu_si512(in + 64 * done);
    const __m512i prev1 = _mm512_permutex2var_epi8(v, back1, previous);
    const __m512i prev2 = _mm512_permutex2var_epi8(v, back2, previous);
    const __m512i prev3 = _mm512_permutex2var_epi8(v, back3, previous);
    const __m512i special = _mm512_and_si512(
        _mm512_and_si512(
            _mm512_shuffle_epi8(high1, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble)),
            _mm512_shuffle_epi8(low1, _mm512_and_si512(prev1, nibble))),
        _mm512_shuffle_epi8(high2, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble)));
    const __m512i third = _mm512_subs_epu8(prev2, _mm512_set1_epi8((char)(0xE0 - 0x80)));
    const __m512i fourth = _mm512_subs_epu8(prev3, _mm512_set1_epi8((char)(0xF0 - 0x80)));
    const __m512i must = _mm512_and_si512(_mm512_or_si512(third, fourth),
                                          _mm512_set1_epi8((char)0x80));
    const __m512i error = _mm512_xor_si512(must, special);
    if (_mm512_test_epi8_mask(error, error) != 0) break;
    previous = v;
  }
  return done;
}

} // namespace
#endif

int mimeUtf8Whole(const unsigned char *in, size_t n) {
  size_t from = 0;
#if MIME_SCAN_X86_WIDE
  if (n >= 64 && mimeHaveAvx2()) {
    /* 64 bytes a step where the processor has VBMI (every one with VBMI2
     * has it), else 32. */
    const size_t step = mimeHaveAvx512Vbmi2() ? 64 : 32;
    const size_t steps = n / step;
    const size_t good = step == 64 ? mimeUtf8StepsWide(in, steps) : mimeUtf8Steps(in, steps);
    /* From the start of the last character the vector part passed (a
     * sequence it began may go on past it, or be left unfinished). */
    from = step * good;
    for (int back = 0; back < 3 && from > 0 && (in[from - 1] & 0xC0) == 0x80; ++back) --from;
    if (from > 0 && in[from - 1] >= 0xC0) --from;
  }
#endif
  int cut = 0;
  return mimeUtf8ValidPrefix(in + from, n - from, &cut) == n - from;
}
