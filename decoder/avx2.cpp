/*
 * avx2.cpp -- thirty-two base64 bytes a step with AVX2.
 *
 * Classes and sextets come from the same nibble tables as the SSSE3 path
 * (see ssse3.cpp), in both 16-byte lanes.  Every vector is decoded whole;
 * when it holds a byte outside the alphabet, only the groups before that
 * byte are kept, the run of such bytes is stepped over and the next vector
 * is loaded right after it.  Lines whose length is a multiple of four, as
 * encoders write them, so never leave the loop.
 *
 * Where a vector's groups end decides where the next one starts, so steps
 * that end at line ends wait for each other.  Once a line and its end have
 * been seen, the next line is taken to have the same length and the same
 * line end: its vectors are loaded at fixed offsets and only checked
 * against that, which leaves the addresses free of the checks.
 */
#include "wide.h"

#if ZQ_HAVE_WIDE
#include <immintrin.h>
#include <string.h>

namespace {

/* Lines longer than this are decoded step by step, and the speculative
 * stores of a line stay within zqDecodeBound's margin. */
constexpr unsigned kMaxLine = 96;

struct Tables {
  __m256i classByHigh, invalidByLow, offsetByHigh, nibble, slash, bit4, stopByte,
      pairWeights, quadWeights, packBytes, packLanes;
};

/* Decodes the 32 bytes at p into 24 stored at o, whatever they hold, and
 * returns the mask of alphabet bytes. */
ZQ_TARGET("avx2") __attribute__((always_inline)) inline uint32_t
decodeVector(const Tables &t, const unsigned char *p, unsigned char *o) {
  __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), t.nibble);
  __m256i low = _mm256_and_si256(text, t.nibble);
  __m256i clash = _mm256_and_si256(_mm256_shuffle_epi8(t.classByHigh, high),
                                   _mm256_shuffle_epi8(t.invalidByLow, low));
  uint32_t valid = (uint32_t)_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(clash, _mm256_setzero_si256()));
  __m256i index = _mm256_add_epi8(high, _mm256_cmpeq_epi8(text, t.slash));
  __m256i v = _mm256_add_epi8(text, _mm256_shuffle_epi8(t.offsetByHigh, index));
  v = _mm256_madd_epi16(_mm256_maddubs_epi16(v, t.pairWeights), t.quadWeights);
  v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, t.packBytes), t.packLanes);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v);
  return valid;
}

/* The mask of "=" and "-" among the 32 bytes at p; only a vector that is
 * not all alphabet needs it. */
ZQ_TARGET("avx2") __attribute__((always_inline)) inline uint32_t
stopsIn(const Tables &t, const unsigned char *p) {
  __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  return (uint32_t)_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_or_si256(text, t.bit4), t.stopByte));
}

}  // namespace

bool zqCpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

ZQ_TARGET("avx2")
const unsigned char *zqDecodeAvx2(const unsigned char *p, const unsigned char *end,
                                  unsigned char **out) {
  Tables t;
  t.classByHigh = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
      0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
  t.invalidByLow = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
      0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
  t.offsetByHigh = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0));
  t.nibble = _mm256_set1_epi8(0x0F);
  t.slash = _mm256_set1_epi8('/');
  /* "=" (0x3D) and "-" (0x2D) differ in bit 4 only. */
  t.bit4 = _mm256_set1_epi8(0x10);
  t.stopByte = _mm256_set1_epi8(0x3D);
  t.pairWeights = _mm256_set1_epi32(0x01400140);
  t.quadWeights = _mm256_set1_epi32(0x00011000);
  t.packBytes = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  t.packLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  unsigned char *o = *out;
  const unsigned char *lineBegin = nullptr; /* where the current line began */
  unsigned lineLen = 0, eolLen = 0;         /* the last whole line seen */
  uint16_t eolMask = 0, eolBytes = 0;       /* and its line end, 1 or 2 bytes */
  for (;;) {
    /* Lines like the last one: lineLen alphabet bytes (a multiple of four),
     * then eolLen bytes to step over. */
    while (lineLen != 0 && (size_t)(end - p) >= lineLen + 32) {
      const unsigned tail = lineLen % 32;
      uint32_t all = 0xFFFFFFFFu;
      unsigned at = 0;
      for (; at + 32 <= lineLen; at += 32) all &= decodeVector(t, p + at, o + at / 4 * 3);
      uint32_t valid = decodeVector(t, p + at, o + at / 4 * 3);
      const uint32_t head = (1u << tail) - 1;
      uint16_t ends;
      memcpy(&ends, p + lineLen, 2);
      if (all != 0xFFFFFFFFu || (valid & head) != head || (ends & eolMask) != eolBytes)
        break; /* not such a line: the step below takes it */
      o += lineLen / 4 * 3;
      p += lineLen + eolLen;
    }
    if (end - p < 32) break;
    uint32_t valid = decodeVector(t, p, o);
    if (valid == 0xFFFFFFFFu) {
      o += 24;
      p += 32;
      continue;
    }
    /* Keep the groups before the first other byte. */
    unsigned k = (unsigned)__builtin_ctz(~valid);
    o += k / 4 * 3;
    p += k & ~3u;
    if (k & 3) break; /* a group the run splits: the byte loop joins it */
    /* Step over the run, up to an alphabet byte, an "=" or a "-". */
    uint64_t keep = ((uint64_t)(valid | stopsIn(t, p - (k & ~3u))) | (uint64_t)1 << 32) >> k;
    unsigned run = (unsigned)__builtin_ctzll(keep);
    if (run == 0) break; /* an "=" or "-": the byte loop's */
    /* A line and its end, wholly seen: the model for the next lines. */
    lineLen = 0;
    if (lineBegin != nullptr && run <= 2 && run < 32 - k && p - lineBegin <= (long)kMaxLine) {
      lineLen = (unsigned)(p - lineBegin);
      eolLen = run;
      /* The line end's bytes themselves, to compare the next ones with. */
      eolMask = run == 2 ? 0xFFFF : 0x00FF;
      memcpy(&eolBytes, p, 2);
      eolBytes &= eolMask;
    }
    p += run;
    lineBegin = p;
  }
  *out = o;
  return p;
}

#endif
