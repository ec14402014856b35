/*
 * The file name of a part, for its label: the first parameter whose name
 * ends in "name" (name=, filename=, and their RFC 2231 forms name*=), in the
 * part's own header block only.  An RFC 2231 value is kept as written.
 */
#include <string.h>

#include "mime.h"

enum { MIME_NAME_MAX = 63 };

/* The value after "=" at p, up to end: quoted, the text between the quotes
 * (none closing: no name); unquoted, up to ';' or the line end, without
 * trailing blanks.  Returns its length, or -1. */
static int mimeNameValue(const char *p, const char *end, const char **name) {
  long n;
  if (p < end && *p == '"') {
    const char *close = static_cast<const char *>(memchr(p + 1, '"', (size_t)(end - p - 1)));
    if (close == nullptr) return -1;
    *name = p + 1;
    n = close - *name;
  } else {
    const char *e = p;
    while (e < end && *e != ';' && *e != '\r' && *e != '\n') ++e;
    while (e > p && (e[-1] == ' ' || e[-1] == '\t')) --e;
    *name = p;
    n = e - p;
  }
  return n > MIME_NAME_MAX ? MIME_NAME_MAX : (int)n;
}

int mimeFindPartName(MimeContext *ctx, const char **name) {
  const char *chunk = ctx->chunk;
  /* A line read in an earlier chunk is gone: its part shows no name. */
  int64_t from = (int64_t)ctx->partHeader - ctx->chunkPos;
  if (from < 0 || from >= MIME_CHUNK_SIZE || memchr(chunk, '\0', (size_t)from) != nullptr)
    return -1;
  const char *end = mimeBlockEnd(ctx, chunk + from);
  for (const char *p = chunk + from; p + 5 <= end; ++p) {
    if (!mimeStartsWithNoCase(p, "name", 4)) continue;
    if (p[4] == '=') return mimeNameValue(p + 5, end, name);
    if (p + 6 <= end && p[4] == '*' && p[5] == '=') return mimeNameValue(p + 6, end, name);
  }
  return -1;
}
