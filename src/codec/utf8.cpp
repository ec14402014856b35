/* UTF-8, windows-1252 and the rule between them. */
#include "utf8.h"

#include <string.h>

namespace {

/* windows-1252's bytes 0x80 to 0x9F (0: undefined). */
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/* The bytes that end a run: a line end's bytes and the stop byte (0x1A),
 * which the reader keeps out of runs. */
int mimeEndsRun(unsigned char c) { return c == '\r' || c == '\n' || c == 0x1A; }

} // namespace

// Three bytes are the longest form written, which is what the callers' room of 3 n counts on.
// 0x20AC, for instance, becomes E2 82 AC: its top 4 bits, then 6, then 6.
unsigned char *mimePutUtf8(unsigned char *o, uint32_t c) {
  if (c < 0x80) {
    *o++ = (unsigned char)c;
  } else if (c < 0x800) {
    *o++ = (unsigned char)(0xC0 | c >> 6);
    *o++ = (unsigned char)(0x80 | (c & 0x3F));
  } else {
    *o++ = (unsigned char)(0xE0 | c >> 12);
    *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    *o++ = (unsigned char)(0x80 | (c & 0x3F));
  }
  return o;
}

size_t mimeUtf8ValidPrefix(const unsigned char *in, size_t n, int *cut) {
  size_t i = 0;
  *cut = 0;
  while (i < n) {
    /* ASCII sixteen bytes at a time. */
    while (i + 16 <= n) {
      uint64_t a, b;
      // memcpy, as in + i need not be aligned for a 64-bit load.
      memcpy(&a, in + i, 8);
      memcpy(&b, in + i + 8, 8);
      // A set top bit means a non-ASCII byte somewhere in the sixteen; the code below then steps
      // one character at a time, and the outer loop tries sixteen again after each.
      if ((a | b) & 0x8080808080808080ull) break;
      i += 16;
    }
    if (i >= n) break;
    unsigned char c = in[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; /* the second byte's range */
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the return, as
    // do stray continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // A lower second byte would spell a code point below U+0800, which has a shorter form.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F; /* no surrogates */
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      // Anything higher would pass U+10FFFF.
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    size_t k = 1;
    // The bytes present are checked before a cut is reported: a final E2 82 is cut, a final E2 28
    // is simply invalid.
    for (; k < len && i + k < n; ++k) {
      unsigned char b = in[i + k];
      if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return i;
    }
    if (k < len) { /* the end cuts it */
      *cut = 1;
      return i;
    }
    i += len;
  }
  return i;
}

size_t mimeUtf8Checked(const unsigned char *in, size_t n, unsigned char *out,
                       unsigned char *carry, int32_t *carryLen) {
  unsigned char *o = out;
  size_t at = 0;
  while (at < n) {
    int cut = 0;
    size_t valid = mimeUtf8ValidPrefix(in + at, n - at, &cut);
    memcpy(o, in + at, valid);
    o += valid;
    at += valid;
    if (at == n) break;
    // *carryLen is written only here, so the caller sets it to 0 beforehand. Without carry, each
    // cut byte becomes U+FFFD.
    if (cut && carry != nullptr) {
      *carryLen = (int32_t)(n - at);
      memcpy(carry, in + at, n - at);
      break;
    }
    memcpy(o, kMimeReplacement, sizeof kMimeReplacement);
    o += sizeof kMimeReplacement;
    // Only one byte is skipped, so E2 82 41 gives two U+FFFD and then "A".
    ++at;
  }
  return (size_t)(o - out);
}

size_t mimeWindows1252ToUtf8(const unsigned char *in, size_t n, unsigned char *out) {
  unsigned char *o = out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = in[i];
    uint32_t u = c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
    // An input NUL also lands here, not only the table's undefined bytes.
    if (u == 0) {
      memcpy(o, kMimeReplacement, sizeof kMimeReplacement);
      o += sizeof kMimeReplacement;
    } else {
      o = mimePutUtf8(o, u);
    }
  }
  return (size_t)(o - out);
}

size_t mimeUtf8OrWindows1252(const unsigned char *in, size_t n, unsigned char *out,
                             unsigned char *carry, int32_t *carryLen) {
  unsigned char *o = out;
  size_t at = 0;
  while (at < n) {
    size_t end = at;
    while (end < n && !mimeEndsRun(in[end])) ++end;
    int cut = 0;
    size_t valid = mimeUtf8ValidPrefix(in + at, end - at, &cut);
    if (valid == end - at) {
      memcpy(o, in + at, valid);
      o += valid;
    } else if (cut && end == n && carry != nullptr) {
      // Only a run reaching the end of the input can be completed by later bytes; one stopped by a
      // line end is converted below.
      memcpy(o, in + at, valid);
      o += valid;
      *carryLen = (int32_t)(end - at - valid);
      memcpy(carry, in + at + valid, (size_t)*carryLen);
    } else {
      // The whole run is reread, its valid prefix included: C3 A9 E9 comes out as three
      // characters, not two.
      o += mimeWindows1252ToUtf8(in + at, end - at, o);
    }
    at = end;
    if (at < n) *o++ = in[at++]; /* the run's end, unchanged */
  }
  return (size_t)(o - out);
}
