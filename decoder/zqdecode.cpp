/*
 * zqdecode.cpp -- header skipping and table-driven base64 decoding.
 */
#include "zqdecode.h"

#include <array>

#include "ssse3.h"
#include "wide.h"

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kInvalid = 0xFF000000u;

/* Sextet of every byte value, or kInvalid for bytes outside the alphabet. */
constexpr std::array<uint32_t, 256> makeSextets() {
  std::array<uint32_t, 256> table{};
  for (uint32_t &entry : table) entry = kInvalid;
  for (uint32_t i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

/* The sextet already moved to its place in a group's 24 bits, so that a
 * group is four lookups ORed together; an invalid byte sets the top bits. */
constexpr std::array<uint32_t, 256> makeShifted(int shift) {
  std::array<uint32_t, 256> table = makeSextets();
  for (uint32_t &entry : table)
    if (entry != kInvalid) entry <<= shift;
  return table;
}

constexpr std::array<uint32_t, 256> kSextet = makeSextets();
constexpr std::array<uint32_t, 256> kGroup0 = makeShifted(18);
constexpr std::array<uint32_t, 256> kGroup1 = makeShifted(12);
constexpr std::array<uint32_t, 256> kGroup2 = makeShifted(6);
constexpr std::array<uint32_t, 256> kGroup3 = makeShifted(0);

inline void store3(unsigned char *out, uint32_t group) {
  out[0] = static_cast<unsigned char>(group >> 16);
  out[1] = static_cast<unsigned char>(group >> 8);
  out[2] = static_cast<unsigned char>(group);
}

/* Decodes whole groups of four alphabet bytes from p; stops at the first
 * group holding any other byte, or with fewer than four bytes left.  This is
 * where nearly all of a body is decoded: a 76-character line is 19 groups,
 * the first 16 of them four vectors when the processor has SSSE3. */
const unsigned char *decodeGroups(const unsigned char *p,
                                  const unsigned char *end,
                                  unsigned char **out, unsigned vector) {
#if ZQ_HAVE_SSSE3
  if (vector >= ZQ_VECTOR_SSSE3) p = zqDecodeSsse3(p, end, out);
#else
  (void)vector;
#endif
  unsigned char *o = *out;
  while (end - p >= 8) {
    uint32_t a = kGroup0[p[0]] | kGroup1[p[1]] | kGroup2[p[2]] | kGroup3[p[3]];
    uint32_t b = kGroup0[p[4]] | kGroup1[p[5]] | kGroup2[p[6]] | kGroup3[p[7]];
    if ((a | b) & kInvalid) break;
    store3(o, a);
    store3(o + 3, b);
    o += 6;
    p += 8;
  }
  while (end - p >= 4) {
    uint32_t a = kGroup0[p[0]] | kGroup1[p[1]] | kGroup2[p[2]] | kGroup3[p[3]];
    if (a & kInvalid) break;
    store3(o, a);
    o += 3;
    p += 4;
  }
  *out = o;
  return p;
}

/* Skips header lines up to and including the first empty one.  CR LF, LF
 * and CR all end a line; an LF right after a CR belongs to the same line
 * end, so only a line end at the start of a line makes the empty line. */
const unsigned char *skipHeader(ZqDecoder *d, const unsigned char *p,
                                const unsigned char *end) {
  while (p < end) {
    unsigned char c = *p++;
    if (d->afterCr) {
      d->afterCr = 0;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      if (d->lineStart) {
        d->phase = ZQ_PHASE_BODY;
        return p;
      }
      d->lineStart = 1;
      d->afterCr = c == '\r';
    } else {
      d->lineStart = 0;
    }
  }
  return p;
}

}  // namespace

void zqDecodeInit(ZqDecoder *decoder) {
  *decoder = ZqDecoder{};
  decoder->phase = ZQ_PHASE_HEADER;
  decoder->lineStart = 1;
#if ZQ_HAVE_SSSE3
  if (zqCpuHasSsse3()) decoder->vector = ZQ_VECTOR_SSSE3;
#endif
#if ZQ_HAVE_WIDE
  if (zqCpuHasAvx2()) decoder->vector = ZQ_VECTOR_AVX2;
  if (zqCpuHasAvx512Vbmi()) decoder->vector = ZQ_VECTOR_AVX512;
#endif
}

size_t zqDecodeBlock(ZqDecoder *d, const unsigned char *in, size_t len,
                     unsigned char *out) {
  const unsigned char *p = in;
  const unsigned char *end = in + len;
  if (d->phase == ZQ_PHASE_HEADER) p = skipHeader(d, p, end);
  if (d->phase != ZQ_PHASE_BODY) return 0;

  unsigned char *o = out;
  uint32_t bits = d->bits;
  unsigned count = d->count;
  bool lineStart = d->lineStart != 0;
  bool dash = d->dash != 0;
  bool done = false;
  while (p < end) {
    if (lineStart) {
      lineStart = false;
      if (*p == '-') {
        dash = true;
        ++p;
        continue;
      }
    }
    if (dash) {
      dash = false;
      if (*p == '-') {
        done = true;
        break;
      }
    }
#if ZQ_HAVE_WIDE
    /* Whole lines and their ends at a time, up to an "=" or a "-". */
    if (d->vector >= ZQ_VECTOR_AVX2 && end - p >= 64) {
      const unsigned char *q = p;
      if (d->vector >= ZQ_VECTOR_AVX512) {
        ZqWideState wide = {bits, count};
        q = zqDecodeAvx512(p, end, &o, &wide);
        bits = wide.bits;
        count = wide.count;
      } else if (count == 0) {
        q = zqDecodeAvx2(p, end, &o);
      }
      if (q != p) {
        lineStart = q[-1] == '\r' || q[-1] == '\n';
        p = q;
        continue;
      }
    }
#endif
    if (count == 0) {
      p = decodeGroups(p, end, &o, d->vector);
      if (p == end) break;
    }
    /* One byte at a time: line ends, bytes outside the alphabet, the "=",
     * and the sextets of a group that a block boundary or skipped bytes
     * have split. */
    unsigned char c = *p++;
    if (c == '\r' || c == '\n') {
      lineStart = true;
      continue;
    }
    if (c == '=') {
      done = true;
      break;
    }
    uint32_t sextet = kSextet[c];
    if (sextet == kInvalid) continue;
    bits = bits << 6 | sextet;
    if (++count == 4) {
      store3(o, bits);
      o += 3;
      bits = 0;
      count = 0;
    }
  }
  d->bits = bits;
  d->count = static_cast<uint8_t>(count);
  d->lineStart = lineStart;
  d->dash = dash;
  if (done) d->phase = ZQ_PHASE_DONE;
  return static_cast<size_t>(o - out);
}

size_t zqDecodeFinish(ZqDecoder *d, unsigned char *out) {
  size_t n = 0;
  if (d->count == 2) {
    out[0] = static_cast<unsigned char>(d->bits >> 4);
    n = 1;
  } else if (d->count == 3) {
    out[0] = static_cast<unsigned char>(d->bits >> 10);
    out[1] = static_cast<unsigned char>(d->bits >> 2);
    n = 2;
  }
  d->bits = 0;
  d->count = 0;
  d->phase = ZQ_PHASE_DONE;
  return n;
}
