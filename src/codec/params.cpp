/* Header parameters and RFC 2231 values. */
#include "params.h"

#include <string.h>

#include "tables.h"

namespace {

int mimeIsBlankOrLine(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only p is folded to lower case, so name must be lower case already; the caller must ensure len
// readable bytes at p.
int mimeSameNoCase(const char *p, const char *name, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    char c = p[i] >= 'A' && p[i] <= 'Z' ? (char)(p[i] + 32) : p[i];
    if (c != name[i]) return 0;
  }
  return 1;
}

const char *mimeSkipSpace(const char *p, const char *end) {
  while (p < end && mimeIsBlankOrLine(*p)) ++p;
  return p;
}

} // namespace

// A token also ends at a NUL byte, because strchr matches the terminator of stops.
MimeParamText mimeReadParamValue(const char *p, const char *end, const char *stops) {
  MimeParamText v = {p, 0, 0, 1};
  if (p < end && *p == '"') {
    v.quoted = 1;
    v.text = p + 1;
    const char *close = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
    v.closed = close != nullptr;
    v.n = (size_t)((close != nullptr ? close : end) - v.text);
    return v;
  }
  while (p + v.n < end && strchr(stops, p[v.n]) == nullptr) ++v.n;
  return v;
}

const char *mimeFindParam(const char *from, const char *end, const char *name, size_t len,
                          int spaced, int *extended) {
  // Stopping while p + len < end leaves a byte after the name, so *q can be read below.
  for (const char *p = from; p + len < end; ++p) {
    if (!(p[-1] == ';' || mimeIsBlankOrLine(p[-1]))) continue;
    if (!mimeSameNoCase(p, name, len)) continue;
    const char *q = p + len;
    int star = extended != nullptr && *q == '*';
    if (star) ++q;
    if (spaced) q = mimeSkipSpace(q, end);
    if (q >= end || *q != '=') continue;
    if (extended != nullptr) *extended = star;
    ++q;
    // The result may equal end when nothing follows the "="; mimeReadParamValue then gives an
    // empty token.
    return spaced ? mimeSkipSpace(q, end) : q;
  }
  return nullptr;
}

const char *mimeExtendedValue(const char *v, size_t *n, char *charset, size_t max) {
  charset[0] = '\0';
  const char *q1 = static_cast<const char *>(memchr(v, '\'', *n));
  // Charset is already empty here and *n untouched, so the whole value stays text.
  if (q1 == nullptr) return v;
  const char *q2 = static_cast<const char *>(memchr(q1 + 1, '\'', (size_t)(v + *n - q1 - 1)));
  if (q2 == nullptr) return v;
  size_t c = (size_t)(q1 - v);
  if (c <= max) {
    memcpy(charset, v, c);
    charset[c] = '\0';
  }
  *n -= (size_t)(q2 + 1 - v);
  // For utf-8'en'abc the quotes are at 5 and 8, so *n drops from 12 to 3; the language is skipped.
  return q2 + 1;
}

size_t mimePercentDecode(const char *v, size_t n, char *out, size_t room) {
  size_t len = 0;
  for (size_t i = 0; i < n && len < room; ++i) {
    int hi, lo;
    // Both digits must lie within n: "%41" gives 4 * 16 + 1 = 65, while a cut "%4" is kept as
    // written.
    if (v[i] == '%' && i + 2 < n && (hi = mimeHexDigit((unsigned char)v[i + 1])) >= 0 &&
        (lo = mimeHexDigit((unsigned char)v[i + 2])) >= 0) {
      out[len++] = (char)(hi * 16 + lo);
      i += 2;
    } else {
      out[len++] = v[i];
    }
  }
  return len;
}
