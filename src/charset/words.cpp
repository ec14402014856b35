/*
 * Header text for a host that asked for a text charset: RFC 2047 encoded
 * words ("=?charset?Q?...?=", "=?charset?B?...?=") decoded and converted,
 * the blanks between two adjacent words dropped (RFC 2047, 6.2), and the
 * bytes outside words kept where they are valid UTF-8 and read as
 * windows-1252 otherwise.  A word that is not whole (its end cut off, its
 * base64 invalid, its encoding unknown) is text as written.
 */
#include <string.h>

#include "../platform/platform.h"
#include "charset.h"

namespace {

/* A decoded word: its charset and its bytes, in the caller's buffer. */
struct MimeWord {
  const unsigned char *end;   /* after its "?=" */
  char charset[MIME_CHARSET_NAME_MAX + 1];
  size_t n;                   /* decoded bytes */
};

int mimeBase64Digit(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

/* B: whole groups of four, "=" padding only at the end.  Returns the
 * bytes written, or -1 when the text is not valid base64. */
long mimeWordBase64(const unsigned char *s, size_t n, unsigned char *out) {
  if (n % 4 != 0) return -1;
  unsigned char *o = out;
  for (size_t i = 0; i < n; i += 4) {
    int v[4], pads = 0;
    for (int k = 0; k < 4; ++k) {
      if (s[i + k] == '=' && i + 4 == n && k >= 2) {
        v[k] = 0;
        ++pads;
        continue;
      }
      if (pads > 0) return -1;
      v[k] = mimeBase64Digit(s[i + k]);
      if (v[k] < 0) return -1;
    }
    uint32_t bits = (uint32_t)v[0] << 18 | (uint32_t)v[1] << 12 | (uint32_t)v[2] << 6 | (uint32_t)v[3];
    *o++ = (unsigned char)(bits >> 16);
    if (pads < 2) *o++ = (unsigned char)(bits >> 8);
    if (pads < 1) *o++ = (unsigned char)bits;
  }
  return o - out;
}

/* Q: "_" a space, "=XX" its byte; any other "=" stays. */
long mimeWordQ(const unsigned char *s, size_t n, unsigned char *out) {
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
  const unsigned char *text = q + 3, *t = text;
  while (t + 1 < end && !(t[0] == '?' && t[1] == '=') && *t > ' ' && *t < 0x7F) ++t;
  if (t + 1 >= end || t[0] != '?' || t[1] != '=') return 0;
  long n;
  if (encoding == 'B' || encoding == 'b') n = mimeWordBase64(text, (size_t)(t - text), bytes);
  else if (encoding == 'Q' || encoding == 'q') n = mimeWordQ(text, (size_t)(t - text), bytes);
  else return 0;
  if (n < 0) return 0;
  memcpy(w->charset, c, charsetLen);
  w->charset[charsetLen] = '\0';
  w->n = (size_t)n;
  w->end = t + 2;
  return 1;
}

int mimeIsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

int mimeSameCharset(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

} // namespace

int mimeHexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}


size_t mimeConvertText(const char *charset, const unsigned char *in, size_t n,
                       unsigned char *out) {
  char scratch[MIME_CHARSET_NAME_MAX + 1];
  MimeCharsetName name = mimeCharsetLookup(charset, scratch, sizeof scratch);
  MimeCharsetState state = {};
  if (name.name != nullptr && strcmp(name.name, "UTF-8") == 0) {
    state.fallback = MIME_FALLBACK_UTF8;
  } else if (name.name != nullptr) {
    state.converter = mimePlatformConverterOpen(name.name, name.codePage);
  }
  if (state.fallback == MIME_FALLBACK_NONE && state.converter == nullptr)
    state.fallback = MIME_FALLBACK_GUESS;
  size_t written = mimeCharsetRun(&state, in, n, out);
  written += mimeCharsetFinish(&state, out + written);
  if (state.converter != nullptr) mimePlatformConverterClose(state.converter);
  return written;
}

size_t mimeDecodeHeaderText(const unsigned char *in, size_t n, unsigned char *out,
                            int32_t *endsInWord) {
  const unsigned char *p = in, *end = in + n, *plain = in;
  unsigned char *o = out;
  /* Decoded words wait here until a word in another charset, or text,
   * follows: a character may be split between two adjacent words. */
  unsigned char pending[MIME_HEADER_TEXT_MAX];
  size_t pendingLen = 0;
  char pendingCharset[MIME_CHARSET_NAME_MAX + 1] = "";
  /* The end of the last word, if only blanks since; a folded line after a
   * line that ended in a word begins as if right after it. */
  const unsigned char *afterWord = endsInWord != nullptr && *endsInWord ? in : nullptr;
  while (p + 1 < end) {
    MimeWord w;
    if (p[0] != '=' || p[1] != '?' || (size_t)(end - p) > sizeof pending - pendingLen ||
        !mimeReadWord(p, end, &w, pending + pendingLen)) {
      ++p;
      continue;
    }
    /* The text before the word: blanks alone after a word are dropped. */
    int onlyBlanks = afterWord != nullptr;
    for (const unsigned char *b = plain; b < p && onlyBlanks; ++b) onlyBlanks = mimeIsBlank(*b);
    if (!onlyBlanks || !mimeSameCharset(pendingCharset, w.charset)) {
      if (pendingLen > 0) {
        /* The new word's bytes were decoded after the pending ones. */
        unsigned char word[MIME_HEADER_TEXT_MAX];
        memcpy(word, pending + pendingLen, w.n);
        o += mimeConvertText(pendingCharset, pending, pendingLen, o);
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
  if (pendingLen > 0) o += mimeConvertText(pendingCharset, pending, pendingLen, o);
  if (endsInWord != nullptr) {
    int onlyBlanks = afterWord != nullptr && afterWord != in;
    for (const unsigned char *b = plain; b < end && onlyBlanks; ++b) onlyBlanks = mimeIsBlank(*b);
    *endsInWord = onlyBlanks;
  }
  o += mimeUtf8OrWindows1252(plain, (size_t)(end - plain), o);
  return (size_t)(o - out);
}
