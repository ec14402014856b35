/*
 * Character references: "&name;" by the HTML Standard's table of names
 * (the longest name that the text begins with; the old names also
 * without their ";"), "&#N;" and "&#xN;" with its replacements (0,
 * surrogates and values past U+10FFFF become U+FFFD; 0x80 to 0x9F are
 * read as windows-1252).  Anything else stays as it is written.
 */
#include <string.h>

#include "../platform/platform.h"
#include "parts.h"
#include "words.h"

namespace {

struct MimeHtmlEntity {
  char name[33]; /* with its ";" when the reference needs one */
  char value[7]; /* UTF-8 */
};

#include "entities.inc"

constexpr int kEntityCount = (int)(sizeof kEntities / sizeof kEntities[0]);

/* Where each name is found: an open-addressed table of slots by the hash
 * of its bytes, built at compile time (0: an empty slot, k + 1: entry k). */
enum { MIME_HTML_ENTITY_SLOTS = 8192 };

constexpr uint32_t mimeHtmlHashName(const char *name, size_t n, int semicolon) {
  uint32_t hash = 2166136261u; /* FNV-1a */
  for (size_t k = 0; k < n; ++k) hash = (hash ^ (unsigned char)name[k]) * 16777619u;
  if (semicolon) hash = (hash ^ (unsigned char)';') * 16777619u;
  return hash;
}

struct MimeHtmlEntityIndex {
  uint16_t slot[MIME_HTML_ENTITY_SLOTS];
};

constexpr MimeHtmlEntityIndex mimeHtmlIndexEntities() {
  MimeHtmlEntityIndex index{};
  for (int k = 0; k < kEntityCount; ++k) {
    const char *name = kEntities[k].name;
    uint32_t s = mimeHtmlHashName(name, mimeHtmlLength(name), 0) % MIME_HTML_ENTITY_SLOTS;
    while (index.slot[s] != 0) s = (s + 1) % MIME_HTML_ENTITY_SLOTS;
    index.slot[s] = (uint16_t)(k + 1);
  }
  return index;
}
constexpr MimeHtmlEntityIndex kEntityIndex = mimeHtmlIndexEntities();
static_assert(kEntityCount < MIME_HTML_ENTITY_SLOTS / 2, "the table stays half empty");

/* The value of the name of n bytes at name, with a ";" after them when
 * semicolon, or null. */
const char *mimeHtmlEntityValue(const char *name, size_t n, int semicolon) {
  const size_t len = n + (semicolon ? 1 : 0);
  if (len >= sizeof kEntities[0].name) return nullptr;
  for (uint32_t s = mimeHtmlHashName(name, n, semicolon) % MIME_HTML_ENTITY_SLOTS;;
       s = (s + 1) % MIME_HTML_ENTITY_SLOTS) {
    const int k = kEntityIndex.slot[s];
    if (k == 0) return nullptr;
    const char *probe = kEntities[k - 1].name;
    size_t same = 0;
    while (same < n && probe[same] == name[same]) ++same;
    if (same == n && (!semicolon || probe[n] == ';') && probe[len] == '\0')
      return kEntities[k - 1].value;
  }
}

/* windows-1252's characters for 0x80 to 0x9F (0: the value stands). */
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

size_t mimeHtmlUtf8(uint32_t c, char *out) {
  if (c < 0x80) {
    out[0] = (char)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (char)(0xC0 | c >> 6);
    out[1] = (char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (char)(0xE0 | c >> 12);
    out[1] = (char)(0x80 | (c >> 6 & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | c >> 18);
  out[1] = (char)(0x80 | (c >> 12 & 0x3F));
  out[2] = (char)(0x80 | (c >> 6 & 0x3F));
  out[3] = (char)(0x80 | (c & 0x3F));
  return 4;
}

/* The characters a reference stands for, or its own bytes, to where the
 * reference stands: the text, or the kept attribute value.  A host's
 * ANSI code page gets them converted. */
void mimeHtmlDeliver(MimeHtmlOut *w, const char *bytes, size_t n, int inAttribute, int utf8) {
  char converted[MIME_HTML_REF_MAX + 8];
  if (utf8 && w->ctx->binding.hostCharset == MIME_HOST_ACP && n <= sizeof converted) {
    memcpy(converted, bytes, n);
    n = mimePlatformUtf8ToAnsi(reinterpret_cast<unsigned char *>(converted), n);
    bytes = converted;
  }
  if (inAttribute) {
    if (w->h->keepAttr) mimeHtmlKeepBytes(w->h, bytes, n); /* only the kept value's */
    return;
  }
  /* Most references are one character that is neither white space nor
   * a control byte: text as it stands. */
  int plain = n > 0;
  for (size_t k = 0; k < n; ++k) {
    const unsigned char c = (unsigned char)bytes[k];
    plain &= mimeHtmlIsWordByte(c) && c != 0xC2;
  }
  if (plain) {
    w->h->lastCr = 0;
    mimeHtmlText(w, bytes, n);
  } else {
    mimeHtmlFlow(w, reinterpret_cast<const unsigned char *>(bytes), n);
  }
}

int mimeHtmlIsDigit(int c, int hex) {
  if (c >= '0' && c <= '9') return 1;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

int mimeHtmlDigitValue(int c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

/* The character of the n digits at digits: 0, surrogates and values past
 * U+10FFFF are U+FFFD, 0x80 to 0x9F windows-1252's. */
template <class Byte> uint32_t mimeHtmlCodePoint(const Byte *digits, size_t n, int hex) {
  uint32_t value = 0;
  for (size_t k = 0; k < n; ++k) {
    value = value * (hex ? 16u : 10u) + (uint32_t)mimeHtmlDigitValue(digits[k]);
    if (value > 0x10FFFF) value = 0x110000; /* stays past the end */
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    value = 0xFFFD;
  } else if (value >= 0x80 && value <= 0x9F && kWindows1252High[value - 0x80] != 0) {
    value = kWindows1252High[value - 0x80];
  }
  return value;
}

void mimeHtmlDeliverCodePoint(MimeHtmlOut *w, uint32_t value, int inAttribute) {
  char utf8[4];
  mimeHtmlDeliver(w, utf8, mimeHtmlUtf8(value, utf8), inAttribute, 1);
}

/* "&#" and its digits, ended by c. */
int mimeHtmlNumeric(MimeHtmlOut *w, int c, int inAttribute) {
  MimeHtmlState *h = w->h;
  const int hex = h->refLen >= 2 && (h->ref[1] == 'x' || h->ref[1] == 'X');
  const int first = hex ? 2 : 1;
  if (h->refLen == first) { /* no digits: the text stands */
    mimeHtmlDeliver(w, "&", 1, inAttribute, 0);
    mimeHtmlDeliver(w, h->ref, (size_t)h->refLen, inAttribute, 0);
    return 0;
  }
  mimeHtmlDeliverCodePoint(w, mimeHtmlCodePoint(h->ref + first, (size_t)(h->refLen - first), hex),
                           inAttribute);
  return c == ';';
}

/* "&" and a name, ended by c. */
int mimeHtmlNamed(MimeHtmlOut *w, int c, int inAttribute) {
  MimeHtmlState *h = w->h;
  if (c == ';' && h->refLen > 0 && h->refLen < MIME_HTML_REF_MAX) {
    const char *value = mimeHtmlEntityValue(h->ref, (size_t)h->refLen, 1);
    if (value != nullptr) {
      mimeHtmlDeliver(w, value, strlen(value), inAttribute, 1);
      return 1;
    }
  }
  /* The longest old name the characters begin with. */
  for (int n = h->refLen; n > 0; --n) {
    const char *value = mimeHtmlEntityValue(h->ref, (size_t)n, 0);
    if (value == nullptr) continue;
    const int next = n < h->refLen ? h->ref[n] : c;
    /* In an attribute, "&name=" and "&nameX" are the value's own text. */
    if (inAttribute && (next == '=' || mimeHtmlIsAlnum(next))) break;
    mimeHtmlDeliver(w, value, strlen(value), inAttribute, 1);
    mimeHtmlDeliver(w, h->ref + n, (size_t)(h->refLen - n), inAttribute, 0);
    return 0;
  }
  mimeHtmlDeliver(w, "&", 1, inAttribute, 0);
  mimeHtmlDeliver(w, h->ref, (size_t)h->refLen, inAttribute, 0);
  return 0;
}

} // namespace

int mimeHtmlResolveReference(MimeHtmlOut *w, int c, int inAttribute) {
  MimeHtmlState *h = w->h;
  const int taken = h->refLen > 0 && h->ref[0] == '#' ? mimeHtmlNumeric(w, c, inAttribute)
                                                      : mimeHtmlNamed(w, c, inAttribute);
  h->refLen = 0;
  return taken;
}

/* 1 when c goes on the reference in h->ref. */
int mimeHtmlReferenceTakes(const MimeHtmlState *h, int c) {
  if (h->refLen >= MIME_HTML_REF_MAX) return 0;
  if (h->refLen == 0) return c == '#' || mimeHtmlIsAlnum(c);
  if (h->ref[0] != '#') return mimeHtmlIsAlnum(c);
  if (h->refLen == 1 && (c == 'x' || c == 'X')) return 1;
  const int hex = h->refLen >= 2 && (h->ref[1] == 'x' || h->ref[1] == 'X');
  return mimeHtmlIsDigit(c, hex);
}

const unsigned char *mimeHtmlWholeReference(MimeHtmlOut *w, const unsigned char *p,
                                            const unsigned char *end) {
  /* The references mail uses most: one ASCII character each, the same
   * in every charset a host asks for. */
  if (end - p >= 3 && p[1] == 't' && p[2] == ';' && (p[0] == 'l' || p[0] == 'g')) {
    w->h->lastCr = 0;
    mimeHtmlText(w, p[0] == 'l' ? "<" : ">", 1);
    return p + 3;
  }
  if (end - p >= 4) {
    uint32_t head;
    memcpy(&head, p, 4);
    if (head == mimeHtmlPacked("amp;")) {
      w->h->lastCr = 0;
      mimeHtmlText(w, "&", 1);
      return p + 4;
    }
  }
  /* The reference's characters stop where the states' would: at the
   * first byte that does not go on it, or after MIME_HTML_REF_MAX. */
  const unsigned char *q = p;
  if (q < end && *q == '#') {
    const int hex = q + 1 < end && (q[1] == 'x' || q[1] == 'X');
    q += 1 + hex;
    const unsigned char *digits = q;
    while (q < end && q - p < MIME_HTML_REF_MAX && mimeHtmlIsDigit(*q, hex)) ++q;
    if (q == digits || q == end || q - p >= MIME_HTML_REF_MAX) return nullptr;
    mimeHtmlDeliverCodePoint(w, mimeHtmlCodePoint(digits, (size_t)(q - digits), hex), 0);
    return *q == ';' ? q + 1 : q;
  }
  while (q < end && q - p < MIME_HTML_REF_MAX && mimeHtmlIsAlnum(*q)) ++q;
  if (q == p || q == end || *q != ';' || q - p >= MIME_HTML_REF_MAX) return nullptr;
  const char *value = mimeHtmlEntityValue(reinterpret_cast<const char *>(p), (size_t)(q - p), 1);
  if (value == nullptr) return nullptr; /* perhaps an old name without its ";" */
  mimeHtmlDeliver(w, value, strlen(value), 0, 1);
  return q + 1;
}
