/* Recognition of MIME structure: header blocks and uuencode lines. */
#ifndef MIME_MIME_H
#define MIME_MIME_H

#include <stddef.h>

#include "../reader/context.h"

/* Reads one header block from *cursor through its empty line, moves
 * *cursor after it and records the part's type, encoding, visibility and
 * how its text is shown.  A declared boundary becomes the delimiter: over
 * the message's own level in header mode, otherwise on a new level
 * (boundary.h).  The shown text's decoding is the caller's to reset. */
void mimeParseHeaders(MimeContext *ctx, const char **cursor);

/* The same into part alone, for a look ahead: the context, the levels
 * included, stays as it is. */
void mimeParseHeadersInto(const MimeContext *ctx, MimePart *part, const char **cursor);

/* A new document: the part record as in a fresh context. */
void mimePartReset(MimeContext *ctx);

/* A part without header lines begins: text, shown as it stands. */
void mimeStartHeaderlessPart(MimeContext *ctx);

/* The current part's text is neither shown nor listed any more (an inner
 * multipart closed). */
void mimeHidePart(MimeContext *ctx);

/* The current part is shown as text after all (an html part, for a host
 * that asked for html as text): decoded as its block says. */
void mimeShowPartAsText(MimeContext *ctx);

/* The same in three steps, for the message's own block, which may go on
 * over several chunks: the settings made at a block's first line; its
 * lines from *cursor, which stops at the empty line (result 1) or the end
 * of the chunk text (result 0) -- with lineFirst 1 the line at *cursor may
 * be that empty line, otherwise it is always read as a header line; and
 * the block's end: past the empty line, the type settled. */
void mimeParseHeadersBegin(MimeContext *ctx);
int mimeParseHeaderLines(MimeContext *ctx, const char **cursor, int lineFirst);
void mimeParseHeadersEnd(MimeContext *ctx, const char **cursor);

/* At the end of a chunk of the message's own header block (goingOn: a
 * chunk after the block's first), 1 when the block goes on in the next
 * chunk: the chunk text of chunkLen bytes, read in full, holds no NUL, no
 * empty line and no run that would end header mode, only header and
 * continuation lines (the document's first line aside), and ends below
 * MIME_LONG_HEADER_END.  The parser must have read it to its end. */
int mimeHeaderGoesOn(MimeContext *ctx, int32_t chunkLen, int full, int goingOn);

/* A chunk of a block that goes on ends before its last field (the last
 * line that begins with neither SP nor TAB, and its continuations): those
 * bytes go in front of the carried tail when the line is not the chunk's
 * first and both fit.  Returns 1 when the chunk was cut (*chunkLen is the
 * new length). */
int mimeCutBeforeLastField(MimeContext *ctx, int32_t *chunkLen);

/* The file name in the current part's header block, searched from
 * partHeader to the block's empty line.  Stores its start in *name and
 * returns its length (at most 63), or -1 when there is none. */
int mimeFindPartName(MimeContext *ctx, const char **name);

/* The same for a host that asked for a text charset: the name decoded
 * (RFC 2047 words; RFC 2231 values with their charset, continuations
 * joined) and converted, written at out (room 64).  Returns its length, at
 * most 63 converted bytes cut before a character, or -1 when there is none. */
int mimeFindPartNameConverted(MimeContext *ctx, char *out);

/* Steps the uuencode state machine at a delimiter match.  Returns 1 when
 * the line at *cursor was a begin candidate that is not a valid begin line,
 * otherwise 0. */
int mimeCheckUuLine(MimeContext *ctx, const char **cursor);

/* The driver closed the row of the end line the recogniser just took:
 * afterUuEnd is 0 again, and the text after the line shows. */
void mimeUuEndTaken(MimeContext *ctx);

/* A new document: the recogniser looks for a begin line. */
void mimeUuReset(MimeContext *ctx);

/* Forwarded messages. */

/* 1 when the current part is a shown message/rfc822 part. */
int mimeIsShownMessage(const MimePart *part);

/* 1 when the line at p begins with "From " (an mbox separator line). */
int mimeStartsFromLine(const char *p);

/* 1 when the line at p begins a forwarded message's header block: a header
 * line, or a "From " line followed by one. */
int mimeBeginsForwardedBlock(const MimeContext *ctx, const char *p);

/* 1 when the header block whose line starts at match (up to its empty line)
 * has a Content-Type line of message/rfc822: it may be followed by a
 * forwarded block. */
int mimeMayBeForwarded(const MimeContext *ctx, const char *match);

/* Short headers (MIME_OPTION_SHORT_HEADERS), over the header lines as
 * they are written, run by run: mimeHeaderRunShown for each run of a line
 * (n bytes at run; the first of a line decides for its field, a
 * continuation line follows the field before it), mimeHeaderBreakShown for
 * its break.  Both return 1 when the token is written.  The place in the
 * lines is kept in the context's headerFilter, so a field may go on in
 * the next chunk; an empty line (a break with no run) is always written. */
int mimeHeaderRunShown(MimeContext *ctx, const char *run, size_t n);
int mimeHeaderBreakShown(MimeContext *ctx);

/* Shared line helpers. */

/* 1 when text begins with the n characters of name, ASCII case ignored. */
int mimeStartsWithNoCase(const char *text, const char *name, size_t n);

/* The same for a string literal. */
#define MIME_IS(text, literal) mimeStartsWithNoCase((text), (literal), sizeof(literal) - 1)

/* The line at partHeader when it lies in the current chunk's text; null
 * when it was read in an earlier chunk, whose text is gone. */
const char *mimePartHeaderLine(MimeContext *ctx);

/* The start of the line after the one p is in: past the next terminator, or
 * the end of the chunk text when it comes first.  Never passes the NUL. */
const char *mimeNextLine(const MimeContext *ctx, const char *p);

/* The end of the header block whose line starts at p: the first empty line
 * after that line (a line that begins with the terminator), or the end of
 * the chunk text.  The line at p itself is never taken as empty. */
const char *mimeBlockEnd(const MimeContext *ctx, const char *p);

/* The document offset of a position in the chunk. */
static inline int32_t mimeOffsetOf(const MimeContext *ctx, const char *at) {
  return (int32_t)((uint32_t)ctx->input.chunkPos + (uint32_t)(at - ctx->input.chunk));
}

/* Records the line at p as the one that opened the current part: its
 * document offset, the next row's start. */
static inline void mimeMarkPartHeader(const MimeContext *ctx, MimePart *part, const char *p) {
  part->partHeader = mimeOffsetOf(ctx, p);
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
