/*
 * The quoted-printable decoder's wide loop, for processors with AVX-512
 * (byte masks and VBMI2's compress).  Each step loads 64 bytes (and the
 * same shifted by one and two, for the digits after an "="), finds every
 * escape, soft line break and line end of its first 62 bytes as bit masks,
 * puts each escape's byte in place of its "=" and writes the bytes kept,
 * line by line, with one compressing store each: no branch on the text
 * but one per line end.  A step with anything rarer goes to the portable
 * loop, which reads the same text the same way.
 */
#include "qp.h"

#include <stdint.h>

#include "../input/lineend.h"
#include "../scan/cpu.h"
#include "../scan/stops.h"
#include "writer.h"

#if MIME_SCAN_X86_WIDE
#include <immintrin.h>

enum { MIME_QP_STEP = 62, MIME_QP_LOAD = 66 };

#define MIME_QP_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt,lzcnt,bmi")))

/* The hexadecimal digits of v, as a mask, and their values in *nibbles. */
MIME_QP_TARGET static inline __mmask64 mimeQpHex(__m512i v, __m512i *nibbles) {
  const __m512i lower = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
  __mmask64 digit = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8('0')) &
                    _mm512_cmple_epu8_mask(v, _mm512_set1_epi8('9'));
  __mmask64 letter = _mm512_cmpge_epu8_mask(lower, _mm512_set1_epi8('a')) &
                     _mm512_cmple_epu8_mask(lower, _mm512_set1_epi8('f'));
  __m512i value = _mm512_sub_epi8(lower, _mm512_set1_epi8('a' - 10));
  *nibbles = _mm512_mask_sub_epi8(value, digit, v, _mm512_set1_epi8('0'));
  return digit | letter;
}

MIME_QP_TARGET static inline int mimeQpHighBit(uint64_t mask) {
  return mask == 0 ? -1 : 63 - (int)_lzcnt_u64(mask);
}

MIME_QP_TARGET void mimeQpWide(MimeContext *ctx, const MimeQpBytes *asBytes, MimeQpState *s,
                               const char *end) {
  const char eol = ctx->input.eol[0];
  const int32_t eolLen = ctx->input.eolLen;
  const __m512i eqs = _mm512_set1_epi8('='), terms = _mm512_set1_epi8(eol);
  const __m512i stops = _mm512_set1_epi8(MIME_STOP_BYTE), lfs = _mm512_set1_epi8('\n');
  const __m512i spaces = _mm512_set1_epi8(' '), tabs = _mm512_set1_epi8('\t');
  const __m512i crs = _mm512_set1_epi8('\r');
  const uint64_t step = ((uint64_t)1 << MIME_QP_STEP) - 1;
  unsigned char *o = s->o, *run = s->run;
  const char *p = s->p;
  int soft = s->soft;
  /* Mixed line ends are left to the portable loop: an LF that ends a line
   * of a CR LF document, and in an LF document a CR right before an LF
   * (an LF first here may have one already written before it). */
  const int lfEnds = ctx->input.lineEnds == MIME_ENDS_CRLF, crEnds = ctx->input.lineEnds == MIME_ENDS_LF;
  if (crEnds && *p == '\n') return;
  /* Steps are a fixed 62 bytes apart, so that no load waits for the last
   * step's masks; the bytes of the last step's escape or line end that
   * lie in this one (at most two) are skipped here. */
  uint64_t skipped = 0;
  for (; end - p >= MIME_QP_LOAD; p += MIME_QP_STEP) {
    const __m512i v = _mm512_loadu_si512(p);
    __m512i high, low;
    const uint64_t hex1 = mimeQpHex(_mm512_loadu_si512(p + 1), &high);
    const uint64_t hex2 = mimeQpHex(_mm512_loadu_si512(p + 2), &low);
    const uint64_t equals = _mm512_cmpeq_epi8_mask(v, eqs) & step;
    const uint64_t eols = _mm512_cmpeq_epi8_mask(v, terms) & ~skipped;
    if (_mm512_cmpeq_epi8_mask(v, stops) & step) break;
    if (lfEnds | crEnds) {
      /* The byte after the step counts too: an "=" may end the step. */
      const uint64_t cr = _mm512_cmpeq_epi8_mask(v, crs), lf = _mm512_cmpeq_epi8_mask(v, lfs);
      const uint64_t reach = step | (uint64_t)1 << MIME_QP_STEP;
      if (lfEnds && (lf & ~(cr << 1) & ~skipped & reach)) break;
      if (crEnds && (cr << 1 & eols & reach)) break;
    }
    /* A terminator of two bytes must be whole, so that its second byte is
     * never read as text. */
    if (eolLen == 2 && ((eols & step) << 1 & ~_mm512_cmpeq_epi8_mask(v, lfs))) break;
    /* The bytes the escapes give, and those that stay as written. */
    const __m512i bytes = _mm512_or_si512(
        _mm512_and_si512(_mm512_slli_epi16(high, 4), _mm512_set1_epi8((char)0xF0)), low);
    const uint64_t kept = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) |
                          _mm512_cmpeq_epi8_mask(bytes, crs) |
                          _mm512_cmpeq_epi8_mask(bytes, lfs) |
                          _mm512_cmpeq_epi8_mask(bytes, stops);
    const uint64_t escapes = equals & hex1 & hex2 & ~kept;
    const uint64_t softs = equals & ~escapes & eols >> 1;
    /* Any other "=" is shown as it stands, unless blanks follow it: a soft
     * break with blanks before the line end is left to the portable loop. */
    uint64_t blanks = _mm512_cmpeq_epi8_mask(v, spaces) | _mm512_cmpeq_epi8_mask(v, tabs);
    if (eol != '\r') blanks |= _mm512_cmpeq_epi8_mask(v, crs);
    if (equals & ~escapes & ~softs & blanks >> 1) break;
    const uint64_t hard = eols & step & ~(softs << 1);
    const uint64_t hardSecond = eolLen == 2 ? hard << 1 : 0;
    const uint64_t removed = skipped | escapes << 1 | escapes << 2 | softs | softs << 1 |
                             (eolLen == 2 ? softs << 2 : 0);
    const uint64_t taken = step | removed | hardSecond;
    const uint64_t shown = taken & ~removed & ~hard & ~hardSecond;
    const __m512i text = _mm512_mask_mov_epi8(v, escapes, bytes);
    /* The kept bytes, line by line. */
    uint64_t from = ~(uint64_t)0;
    for (uint64_t lines = hard; lines != 0; lines &= lines - 1) {
      const uint64_t upTo = _blsmsk_u64(lines) >> 1; /* the bits below this line end */
      const uint64_t piece = shown & from & upTo;
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(piece, text));
      o += __builtin_popcountll(piece);
      if (asBytes != nullptr) {
        asBytes->lineEnd(o, run);
      } else {
        MimeQpTokens{}.lineEnd(o, run);
      }
      from = ~(upTo << 1 | 1); /* the bits above this line end */
    }
    const uint64_t rest = shown & from;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(rest, text));
    o += __builtin_popcountll(rest);
    if (softs != 0 || (shown | hard) != 0)
      soft = mimeQpHighBit(softs) > mimeQpHighBit(shown | hard);
    /* taken holds the whole step, so this is 0 to 2. */
    const unsigned over = (unsigned)(mimeQpHighBit(taken) + 1 - MIME_QP_STEP);
    skipped = ((uint64_t)1 << over) - 1;
  }
  s->o = o;
  s->run = run;
  s->p = p + __builtin_popcountll(skipped);
  s->soft = soft;
}

int mimeQpWideAvailable() { return mimeHaveAvx512Vbmi2(); }

#else

int mimeQpWideAvailable() { return 0; }
void mimeQpWide(MimeContext *, const MimeQpBytes *, MimeQpState *, const char *) {}

#endif
