/*
 * Encoded words in header text: decoded, adjacent ones of one charset
 * joined before they are converted, the blanks between adjacent words
 * dropped (RFC 2047, 6.2).
 */
#include "words.h"

#include <string.h>

#include "aliases.h"
#include "tables.h"
#include "utf8.h"

namespace {

/* A decoded word: its charset and its bytes, in the caller's buffer. */
struct MimeWord {
  const unsigned char *end; /* after its "?=" */
  char charset[MIME_CHARSET_NAME_MAX + 1];
  size_t n; /* decoded bytes */
};

/* The encoded word at p (p[0] p[1] are "=?"), whole before end: decoded
 * into bytes (room: its length).  Returns 1 when it is one. */
int mimeReadWord(const unsigned char *p, const unsigned char *end, MimeWord *w,
                 unsigned char *bytes) {
  const unsigned char *c = p + 2, *q = c;
  while (q < end && *q != '?' && *q > ' ' && *q < 0x7F) ++q;
  if (q >= end || *q != '?' || q == c || end - q < 4) return 0;
  size_t charsetLen = (size_t)(q - c);
  const unsigned char *star = static_cast<const unsigned char *>(memchr(c, '*', charsetLen));
  if (star != nullptr) charsetLen = (size_t)(star - c); /* RFC 2231's language */
  if (charsetLen == 0 || charsetLen > MIME_CHARSET_NAME_MAX) return 0;
  unsigned char encoding = q[1];
  if (q[2] != '?') return 0;
  /* Eight-bit bytes in the text (senders put them there, in the word's
   * charset) are taken as they stand, as mail clients take them. */
  const unsigned char *text = q + 3, *t = text;
  while (t + 1 < end && !(t[0] == '?' && t[1] == '=') && *t > ' ' && *t != 0x7F) ++t;
  if (t + 1 >= end || t[0] != '?' || t[1] != '=') return 0;
  long n;
  if (encoding == 'B' || encoding == 'b') n = mimeDecodeBWord(text, (size_t)(t - text), bytes);
  else if (encoding == 'Q' || encoding == 'q') n = mimeDecodeQWord(text, (size_t)(t - text), bytes);
  else return 0;
  if (n < 0) return 0;
  memcpy(w->charset, c, charsetLen);
  w->charset[charsetLen] = '\0';
  w->n = (size_t)n;
  w->end = t + 2;
  return 1;
}

int mimeIsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

/* Between two adjacent words: blanks, and the line ends of a fold. */
int mimeIsSpace(unsigned char c) { return mimeIsBlank(c) || c == '\r' || c == '\n'; }

} // namespace

long mimeDecodeBWord(const unsigned char *s, size_t n, unsigned char *out) {
  if (n % 4 != 0) return -1;
  unsigned char *o = out;
  for (size_t i = 0; i < n; i += 4) {
    int v[4], pads = 0;
    for (int k = 0; k < 4; ++k) {
      int value = kMimeBase64.value[s[i + k]];
      if (value == MIME_B64_PAD && i + 4 == n && k >= 2) {
        v[k] = 0;
        ++pads;
        continue;
      }
      if (pads > 0 || value < 0) return -1;
      v[k] = value;
    }
    uint32_t bits = (uint32_t)v[0] << 18 | (uint32_t)v[1] << 12 | (uint32_t)v[2] << 6 | (uint32_t)v[3];
    *o++ = (unsigned char)(bits >> 16);
    if (pads < 2) *o++ = (unsigned char)(bits >> 8);
    if (pads < 1) *o++ = (unsigned char)bits;
  }
  return o - out;
}

long mimeDecodeQWord(const unsigned char *s, size_t n, unsigned char *out) {
  unsigned char *o = out;
  for (size_t i = 0; i < n; ++i) {
    int hi, lo;
    if (s[i] == '_') {
      *o++ = ' ';
    } else if (s[i] == '=' && i + 2 < n && (hi = mimeHexDigit(s[i + 1])) >= 0 &&
               (lo = mimeHexDigit(s[i + 2])) >= 0) {
      *o++ = (unsigned char)(hi * 16 + lo);
      i += 2;
    } else {
      *o++ = s[i];
    }
  }
  return o - out;
}

size_t mimeDecodeHeaderText(const MimeConverters *c, const unsigned char *in, size_t n,
                            unsigned char *out, MimeWordCarry *carry) {
  const unsigned char *p = in, *end = in + n, *plain = in;
  unsigned char *o = out;
  /* Decoded words wait here until a word in another charset, or text,
   * follows: a character may be split between two adjacent words. */
  unsigned char pending[(size_t)MIME_HEADER_TEXT_MAX + MIME_CONVERT_CARRY];
  size_t pendingLen = 0;
  char pendingCharset[MIME_CHARSET_NAME_MAX + 1] = "";
  /* The end of the last word, if only blanks since; a folded line after a
   * line that ended in a word begins as if right after it. */
  const unsigned char *afterWord = carry != nullptr && carry->endsInWord ? in : nullptr;
  if (carry != nullptr && carry->len > 0) {
    /* The start of a character the line before left: pending, as if its
     * word stood right here. */
    memcpy(pending, carry->bytes, (size_t)carry->len);
    pendingLen = (size_t)carry->len;
    memcpy(pendingCharset, carry->charset, sizeof pendingCharset);
    carry->len = 0;
  }
  while (p + 1 < end) {
    MimeWord w;
    if (p[0] != '=' || p[1] != '?' || (size_t)(end - p) > sizeof pending - pendingLen ||
        !mimeReadWord(p, end, &w, pending + pendingLen)) {
      ++p;
      continue;
    }
    /* The text before the word: blanks alone after a word are dropped. */
    int onlyBlanks = afterWord != nullptr;
    for (const unsigned char *b = plain; b < p && onlyBlanks; ++b) onlyBlanks = mimeIsSpace(*b);
    if (!onlyBlanks || !mimeSameCharsetName(pendingCharset, w.charset)) {
      if (pendingLen > 0) {
        /* The new word's bytes were decoded after the pending ones. */
        unsigned char word[MIME_HEADER_TEXT_MAX];
        memcpy(word, pending + pendingLen, w.n);
        o += mimeConvertText(c, pendingCharset, pending, pendingLen, o);
        pendingLen = 0;
        memcpy(pending, word, w.n);
      }
      if (!onlyBlanks) o += mimeUtf8OrWindows1252(plain, (size_t)(p - plain), o);
      memcpy(pendingCharset, w.charset, sizeof pendingCharset);
    }
    pendingLen += w.n;
    plain = p = w.end;
    afterWord = w.end;
  }
  int endsInWord = afterWord != nullptr && afterWord != in;
  for (const unsigned char *b = plain; b < end && endsInWord; ++b) endsInWord = mimeIsSpace(*b);
  if (pendingLen > 0 && endsInWord && carry != nullptr && carry->foldFollows) {
    o += mimeConvertTextCarrying(c, pendingCharset, pending, pendingLen, o, carry->bytes,
                                 &carry->len);
    memcpy(carry->charset, pendingCharset, sizeof pendingCharset);
  } else if (pendingLen > 0) {
    o += mimeConvertText(c, pendingCharset, pending, pendingLen, o);
  }
  if (carry != nullptr) carry->endsInWord = endsInWord;
  o += mimeUtf8OrWindows1252(plain, (size_t)(end - plain), o);
  return (size_t)(o - out);
}

size_t mimeUnfoldName(const unsigned char *in, size_t n, unsigned char *out) {
  size_t m = 0;
  for (size_t i = 0; i < n;) {
    if (in[i] != '\r' && in[i] != '\n') {
      out[m++] = in[i++];
      continue;
    }
    while (i < n && (in[i] == '\r' || in[i] == '\n')) ++i;
    while (i < n && mimeIsBlank(in[i])) ++i;
  }
  return m;
}
