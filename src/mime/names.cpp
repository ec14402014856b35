/*
 * The file name of a part, for its label: the first parameter whose name
 * ends in "name" (name=, filename=, and their RFC 2231 forms name*=), in the
 * part's own header block only.  An RFC 2231 value is kept as written,
 * except for a host that asked for a text charset: then RFC 2047 words and
 * RFC 2231 values (with their charset and continuations) are decoded and
 * the name converted.
 */
#include <string.h>

#include "../charset/charset.h"
#include "../codec/params.h"
#include "../platform/platform.h"
#include "mime.h"

enum { MIME_NAME_MAX = 63 };

/* The value after "=" at p, up to end, whole: quoted, the text between the
 * quotes; unquoted, up to ';' or the line end, without trailing blanks.
 * Null when a quote does not close. */
static const char *mimeParamValue(const char *p, const char *end, size_t *n) {
  MimeParamText v = mimeReadParamValue(p, end, ";\r\n");
  if (!v.closed) return nullptr;
  if (!v.quoted)
    while (v.n > 0 && (v.text[v.n - 1] == ' ' || v.text[v.n - 1] == '\t')) --v.n;
  *n = v.n;
  return v.text;
}

/* The same, as a label shows it: cut to 63 bytes.  Returns its length, or
 * -1 (no name). */
static int mimeNameValue(const char *p, const char *end, const char **name) {
  size_t n;
  *name = mimeParamValue(p, end, &n);
  if (*name == nullptr) return -1;
  return n > MIME_NAME_MAX ? MIME_NAME_MAX : (int)n;
}

const char *mimePartHeaderLine(MimeContext *ctx) {
  int64_t from = (int64_t)ctx->part.partHeader - ctx->input.chunkPos;
  if (from < 0 || from >= MIME_CHUNK_SIZE || memchr(ctx->input.chunk, '\0', (size_t)from) != nullptr)
    return nullptr;
  return ctx->input.chunk + from;
}

int mimeFindPartName(MimeContext *ctx, const char **name) {
  /* A line read in an earlier chunk is gone: its part shows no name. */
  const char *start = mimePartHeaderLine(ctx);
  if (start == nullptr) return -1;
  const char *end = mimeBlockEnd(ctx, start);
  for (const char *p = start; p + 5 <= end; ++p) {
    if (!mimeStartsWithNoCase(p, "name", 4)) continue;
    if (p[4] == '=') return mimeNameValue(p + 5, end, name);
    if (p + 6 <= end && p[4] == '*' && p[5] == '=') return mimeNameValue(p + 6, end, name);
  }
  return -1;
}

/* ---- Names for a host that asked for a text charset ---------------------- */

namespace {

const size_t MIME_NAME_RAW_MAX = 1024; /* raw bytes of a name gathered at most */

/* Appends an RFC 2231 extended value's "%XX"-encoded text to raw. */
void mimeAppendPercent(const char *v, size_t n, char *raw, size_t *len) {
  *len += mimePercentDecode(v, n, raw + *len, MIME_NAME_RAW_MAX - *len);
}

/* Splits "charset'language'text": the charset into charset, and the text. */
const char *mimeExtendedText(const char *v, size_t *n, char *charset) {
  return mimeExtendedValue(v, n, charset, MIME_CHARSET_NAME_MAX);
}

int mimeIsParamStart(char before) {
  return before == ';' || before == ' ' || before == '\t' || before == '\r' || before == '\n';
}

/* RFC 2231 continuations of the parameter whose name is the len bytes at
 * base: base*0, base*1 ... (each "*=" when extended) anywhere in the
 * block, joined in raw.  The first one's charset goes to charset (empty:
 * none, the text read as header text).  Returns 1 when base*0 was found. */
int mimeGatherContinuations(const char *from, const char *end, const char *base, size_t len,
                            char *raw, size_t *rawLen, char *charset) {
  charset[0] = '\0';
  int found = 0;
  for (int k = 0; k < 100; ++k) {
    char number[8];
    int digits = 0;
    for (int v = k; digits == 0 || v > 0; v /= 10) number[digits++] = (char)('0' + v % 10);
    const char *segment = nullptr;
    int extended = 0;
    for (const char *p = from; p + len + 2 + digits <= end && segment == nullptr; ++p) {
      if ((p > from && !mimeIsParamStart(p[-1])) || !mimeStartsWithNoCase(p, base, len) ||
          p[len] != '*')
        continue;
      const char *d = p + len + 1;
      int ok = 1;
      for (int i = digits - 1; i >= 0; --i, ++d) ok &= d < end && *d == number[i];
      if (!ok) continue;
      if (d < end && *d == '*') extended = 1, ++d;
      if (d < end && *d == '=') segment = d + 1;
    }
    if (segment == nullptr) break;
    found = 1;
    size_t n;
    const char *v = mimeParamValue(segment, end, &n);
    if (v == nullptr) break;
    if (extended) {
      if (k == 0) v = mimeExtendedText(v, &n, charset);
      mimeAppendPercent(v, n, raw, rawLen);
    } else {
      size_t take = n < MIME_NAME_RAW_MAX - *rawLen ? n : MIME_NAME_RAW_MAX - *rawLen;
      memcpy(raw + *rawLen, v, take);
      *rawLen += take;
    }
  }
  return found;
}

} // namespace

int mimeFindPartNameConverted(MimeContext *ctx, char *out) {
  const char *start = mimePartHeaderLine(ctx);
  if (start == nullptr) return -1;
  const char *end = mimeBlockEnd(ctx, start);
  char raw[MIME_NAME_RAW_MAX];
  size_t rawLen = 0;
  char charset[MIME_CHARSET_NAME_MAX + 1] = "";
  int extended = 0, found = 0;
  for (const char *p = start; p + 5 <= end && !found; ++p) {
    if (!mimeStartsWithNoCase(p, "name", 4) || (p[4] != '=' && p[4] != '*')) continue;
    const char *base = p;
    while (base > start && !mimeIsParamStart(base[-1])) --base;
    size_t n = 0;
    const char *v = nullptr;
    if (p[4] == '=') { /* name=, filename=: RFC 2047 words, if any */
      v = mimeParamValue(p + 5, end, &n);
      if (v == nullptr) return -1;
      rawLen = n < MIME_NAME_RAW_MAX ? n : MIME_NAME_RAW_MAX;
      memcpy(raw, v, rawLen);
      found = 1;
    } else if (p + 6 <= end && p[5] == '=') { /* name*=charset'language'text */
      v = mimeParamValue(p + 6, end, &n);
      if (v == nullptr) return -1;
      v = mimeExtendedText(v, &n, charset);
      mimeAppendPercent(v, n, raw, &rawLen);
      extended = found = 1;
    } else if (mimeGatherContinuations(start, end, base, (size_t)(p + 4 - base), raw, &rawLen,
                                       charset)) {
      extended = charset[0] != '\0';
      found = 1;
    }
  }
  if (!found) return -1;
  /* The header's folds are no part of the name. */
  unsigned char bytes[MIME_NAME_RAW_MAX];
  rawLen = mimeUnfoldName(reinterpret_cast<const unsigned char *>(raw), rawLen, bytes);
  unsigned char converted[MIME_CONVERTED_ROOM(MIME_NAME_RAW_MAX)];
  MimeConverters converters = mimeCharsetConverters(&ctx->shown.charset);
  size_t m = extended ? mimeConvertText(&converters, charset, bytes, rawLen, converted)
                      : mimeDecodeHeaderText(&converters, bytes, rawLen, converted);
  /* The limit counts the converted bytes, cut before a character's end. */
  if (m > MIME_NAME_MAX) {
    m = MIME_NAME_MAX;
    while (m > 0 && (converted[m] & 0xC0) == 0x80) --m;
  }
  if (ctx->binding.hostCharset == MIME_HOST_ACP) m = mimePlatformUtf8ToAnsi(converted, m);
  memcpy(out, converted, m);
  return (int)m;
}
