/* Recognition of MIME structure: header blocks and uuencode lines. */
#ifndef MIME_MIME_H
#define MIME_MIME_H

#include <stddef.h>

#include "../reader/context.h"

/* Reads one header block from *cursor through its empty line, moves
 * *cursor after it and records the part's type, encoding and visibility.
 * A declared boundary becomes the delimiter: over the message's own level
 * while firstFill is 1, otherwise on a new level (boundary.h). */
void mimeParseHeaders(MimeContext *ctx, const char **cursor);

/* The file name in the current part's header block, searched from
 * partHeader to the block's empty line.  Stores its start in *name and
 * returns its length (at most 63), or -1 when there is none. */
int mimeFindPartName(MimeContext *ctx, const char **name);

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

/* The end of the header block whose line starts at p: the first empty line
 * after that line (a line that begins with the terminator), or the end of
 * the chunk text.  The line at p itself is never taken as empty. */
const char *mimeBlockEnd(MimeContext *ctx, const char *p);

/* The document offset of a position in the chunk. */
static inline int32_t mimeOffsetOf(const MimeContext *ctx, const char *at) {
  return (int32_t)((uint32_t)ctx->chunkPos + (uint32_t)(at - ctx->chunk));
}

/* Records the line at p as the one that opened the current part: its
 * position in the chunk and its document offset, the next row's start. */
static inline void mimeMarkPartHeader(MimeContext *ctx, const char *p) {
  ctx->partHeader = (int32_t)(p - ctx->chunk);
  ctx->partHeaderOffset = mimeOffsetOf(ctx, p);
}

/* 1 when the line at p is a header line: one or more printable bytes other
 * than ':' (33 to 126), then ':'. */
static inline int mimeIsHeaderLine(const char *p) {
  const unsigned char *q = reinterpret_cast<const unsigned char *>(p);
  while (*q >= 33 && *q <= 126 && *q != ':') ++q;
  return q != reinterpret_cast<const unsigned char *>(p) && *q == ':';
}

/* Skips spaces and TABs. */
static inline const char *mimeSkipBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

#endif
