/*
 * avx512.cpp -- sixty-four base64 bytes a step with AVX-512 VBMI.
 *
 * One two-table permute turns every byte below 0x80 into its sextet, or
 * 0x80 when it is outside the alphabet; bytes from 0x80 up carry their own
 * top bit, so a vector's mask of alphabet bytes is one test of the top
 * bits.  A compress (VBMI2) packs the alphabet bytes to the front, and a
 * byte permute packs the decoded groups.
 */
#include "wide.h"

#if ZQ_HAVE_WIDE
#include <immintrin.h>

#include <array>

namespace {

/* Sextets gathered before they are decoded: small enough to stay in the
 * first-level cache, large enough that the setup of a round is lost in it.
 * kStageRoom leaves space for the carried sextets and one vector that
 * stores 64 bytes whatever it keeps. */
constexpr size_t kStageSextets = 1024;
constexpr size_t kStageRoom = kStageSextets + 3 + 64;

/* Puts the sextets of the group in progress at the start of the buffer. */
inline unsigned char *zqStageCarried(unsigned char *stage, const ZqWideState *st) {
  for (uint32_t i = 0; i < st->count; ++i)
    stage[i] = static_cast<unsigned char>(st->bits >> (6 * (st->count - 1 - i)) & 63);
  return stage + st->count;
}

/* Decodes the whole groups of the n sextets at s from `from` on, one at a
 * time, and keeps the rest (fewer than four) in st. */
inline unsigned char *zqStageRest(const unsigned char *s, size_t from, size_t n,
                                  unsigned char *o, ZqWideState *st) {
  size_t i = from;
  for (; i + 4 <= n; i += 4) {
    uint32_t group = (uint32_t)s[i] << 18 | (uint32_t)s[i + 1] << 12 |
                     (uint32_t)s[i + 2] << 6 | s[i + 3];
    o[0] = static_cast<unsigned char>(group >> 16);
    o[1] = static_cast<unsigned char>(group >> 8);
    o[2] = static_cast<unsigned char>(group);
    o += 3;
  }
  st->bits = 0;
  st->count = static_cast<uint32_t>(n - i);
  for (; i < n; ++i) st->bits = st->bits << 6 | s[i];
  return o;
}


constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct alignas(64) SextetTable {
  unsigned char bytes[128];
};

constexpr SextetTable makeSextets() {
  SextetTable table{};
  for (unsigned char &b : table.bytes) b = 0x80;
  for (unsigned i = 0; i < 64; ++i)
    table.bytes[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return table;
}

/* Output byte j of 48 is byte 2 - j % 3 of group j / 3. */
struct alignas(64) PackTable {
  unsigned char bytes[64];
};

constexpr PackTable makePack() {
  PackTable table{};
  for (unsigned j = 0; j < 48; ++j)
    table.bytes[j] = static_cast<unsigned char>(4 * (j / 3) + 2 - j % 3);
  return table;
}

constexpr SextetTable kSextets = makeSextets();
constexpr PackTable kPack = makePack();

}  // namespace

bool zqCpuHasAvx512Vbmi() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}

ZQ_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")
const unsigned char *zqDecodeAvx512(const unsigned char *p,
                                    const unsigned char *end,
                                    unsigned char **out, ZqWideState *state) {
  const __m512i sextetsLow = _mm512_load_si512(kSextets.bytes);
  const __m512i sextetsHigh = _mm512_load_si512(kSextets.bytes + 64);
  /* "=" (0x3D) and "-" (0x2D) differ in bit 4 only. */
  const __m512i bit4 = _mm512_set1_epi8(0x10);
  const __m512i stopByte = _mm512_set1_epi8(0x3D);
  const __m512i pairWeights = _mm512_set1_epi32(0x01400140);
  const __m512i quadWeights = _mm512_set1_epi32(0x00011000);
  const __m512i pack = _mm512_load_si512(kPack.bytes);
  const __mmask64 groupBytes = 0x0000FFFFFFFFFFFFull;

  unsigned char *o = *out;
  unsigned char stage[kStageRoom];
  bool stopped = false;
  while (!stopped && end - p >= 64) {
    unsigned char *s = zqStageCarried(stage, state);
    const unsigned char *full = stage + kStageSextets;
    while (end - p >= 64 && s < full) {
      __m512i text = _mm512_loadu_si512(p);
      __m512i sextets = _mm512_permutex2var_epi8(sextetsLow, text, sextetsHigh);
      uint64_t valid = ~(uint64_t)_mm512_movepi8_mask(_mm512_or_si512(sextets, text));
      uint64_t stops =
          (uint64_t)_mm512_cmpeq_epi8_mask(_mm512_or_si512(text, bit4), stopByte);
      unsigned take = 64;
      if (stops != 0) {
        take = (unsigned)__builtin_ctzll(stops);
        valid &= ((uint64_t)1 << take) - 1;
        stopped = true;
      }
      _mm512_storeu_si512(s, _mm512_maskz_compress_epi8((__mmask64)valid, sextets));
      s += __builtin_popcountll(valid);
      p += take;
      if (stopped) break;
    }
    size_t n = (size_t)(s - stage), i = 0;
    for (; i + 64 <= n; i += 64) {
      __m512i v = _mm512_loadu_si512(stage + i);
      v = _mm512_madd_epi16(_mm512_maddubs_epi16(v, pairWeights), quadWeights);
      /* The zero-masked form: GCC 12 takes the plain one's undefined
       * source for an uninitialised read. */
      v = _mm512_maskz_permutexvar_epi8(groupBytes, pack, v);
      _mm512_mask_storeu_epi8(o, groupBytes, v);
      o += 48;
    }
    o = zqStageRest(stage, i, n, o, state);
  }
  *out = o;
  return p;
}

#endif
