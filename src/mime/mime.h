/* Recognition of MIME structure: header blocks and uuencode lines. */
#ifndef MIME_MIME_H
#define MIME_MIME_H

#include <stddef.h>

#include "../reader/context.h"

/* Reads one header block from *cursor through its empty line and records
 * the part's type, encoding and visibility, and a declared boundary.
 * Returns 0 with *cursor after the block, or 1 (cursor unchanged) for a
 * multipart type without a quoted boundary. */
int mimeParseHeaders(MimeContext *ctx, const char **cursor);

/* Steps the uuencode state machine at a delimiter match.  Returns 1 when
 * the line at *cursor was a begin candidate that is not a valid begin line,
 * otherwise 0. */
int mimeCheckUuLine(MimeContext *ctx, const char **cursor);

/* Shared line helpers. */

/* 1 when text begins with the n characters of name, ASCII case ignored. */
int mimeStartsWithNoCase(const char *text, const char *name, size_t n);

/* The start of the line after the one p is in: past the next terminator, or
 * the end of the chunk text when it comes first.  Never passes the NUL. */
const char *mimeNextLine(MimeContext *ctx, const char *p);

/* Skips spaces and TABs. */
static inline const char *mimeSkipBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

/* Sets delimiter to the line terminator followed by marker. */
void mimeSetEolDelimiter(MimeContext *ctx, const char *marker);

#endif
