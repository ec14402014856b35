/*
 * lineend.h -- where a line ends: the one rule every line-oriented reading
 * of the document follows.
 *
 * The document's terminator is its first line end (input/chunk.cpp).  Real
 * mail mixes CR LF and LF (a CR LF header block put in front of an LF
 * message by a signing step, an LF attachment in a CR LF message), and
 * every mail parser reads a line up to an LF with an optional CR before
 * it.  So when the first chunk's first line end is CR LF or LF, every line
 * end looked for is an LF, and a CR right before the LF belongs to it:
 *
 * - CR LF documents (MIME_ENDS_CRLF): a CR ends a line as the terminator
 *   always has (taking the byte after it along, LF or not), and so does an
 *   LF whose byte in front is not a CR.  An LF right after a CR never ends
 *   a line of its own, not even at a chunk's start (crInFront).
 * - LF documents (MIME_ENDS_LF): an LF ends a line, and a CR right before
 *   it, in the text being read, begins that line end.
 *
 * A document whose terminator is a lone CR, or whose first chunk showed no
 * line end at all (the terminator then falls back to LF), ends its lines
 * at the terminator alone (MIME_ENDS_TERMINATOR).  A document that uses
 * one terminator throughout reads the same under every rule.
 */
#ifndef MIME_INPUT_LINEEND_H
#define MIME_INPUT_LINEEND_H

#include <stdint.h>
#include <string.h>

#include "../reader/context.h"
#include "../scan/stops.h"

/* lineEnds: how the lines of the document end. */
enum {
  MIME_ENDS_TERMINATOR = 0, /* at the terminator alone */
  MIME_ENDS_LF = 1,         /* at LF, a CR right before it included */
  MIME_ENDS_CRLF = 2        /* at CR (and the byte after it), or at an LF not after a CR */
};

/* 1 when the byte in front of p, a position in the chunk, is a CR; for
 * the chunk's first byte, the last byte of the chunk before. */
static inline int mimeCrBefore(const MimeContext *ctx, const char *p) {
  return p == ctx->input.chunk ? ctx->input.crInFront : p[-1] == '\r';
}

/* The length of the line end that begins at p (a position in the chunk
 * text), or 0 when none begins there.  A CR of a CR LF document counts
 * two bytes, as the terminator does, whatever follows it. */
static inline int32_t mimeLineEndAt(const MimeContext *ctx, const char *p) {
  switch (ctx->input.lineEnds) {
  case MIME_ENDS_LF:
    return *p == '\n' ? 1 : (*p == '\r' && p[1] == '\n') ? 2 : 0;
  case MIME_ENDS_CRLF:
    return *p == '\r' ? 2 : (*p == '\n' && !mimeCrBefore(ctx, p)) ? 1 : 0;
  default:
    return *p == ctx->input.eol[0] ? ctx->input.eolLen : 0;
  }
}

/* 1 when a line end begins at p: at a line's start, an empty line. */
static inline int mimeIsLineEnd(const MimeContext *ctx, const char *p) {
  return mimeLineEndAt(ctx, p) != 0;
}

/* The first line end in the chunk text from p: its start, with its length
 * in *len; null when the text ends first.  In an LF document the CR in
 * front of the LF begins the line end only when it lies at or after p. */
const char *mimeFindLineEnd(const MimeContext *ctx, const char *p, int32_t *len);

/* A delimiter made of a line end and a marker is searched as these bytes
 * and the marker: the terminator, or an LF alone where lines end at LF
 * (the match then moves back onto a CR in front of it: mime/match.cpp). */
static inline int32_t mimeLineEndLeadLen(const MimeContext *ctx) {
  return ctx->input.lineEnds == MIME_ENDS_TERMINATOR ? ctx->input.eolLen : 1;
}
static inline const char *mimeLineEndLeadBytes(const MimeContext *ctx) {
  return ctx->input.lineEnds == MIME_ENDS_TERMINATOR ? ctx->input.eol : "\n";
}

/* 1 when the n bytes of a delimiter at d begin with that line end. */
static inline int mimeBeginsWithLineEnd(const MimeContext *ctx, const char *d, size_t n) {
  size_t k = (size_t)mimeLineEndLeadLen(ctx);
  return n >= k && memcmp(d, mimeLineEndLeadBytes(ctx), k) == 0;
}

/* The listing of run ends the document's lines need (scan/stops.h): the
 * LFs that end lines of a CR LF document, or in an LF document whether a
 * CR stands before an LF. */
static inline int mimeListKind(const MimeContext *ctx) {
  switch (ctx->input.lineEnds) {
  case MIME_ENDS_CRLF: return MIME_LIST_LONE_LF;
  case MIME_ENDS_LF: return MIME_LIST_SEE_CRLF;
  default: return MIME_LIST_PLAIN;
  }
}

/* 1 when the n bytes of the chunk at p hold a line end of the document's
 * other kind: an LF that ends a line of a CR LF document, a CR LF in an LF
 * one. */
static inline int mimeHasOtherLineEnds(const MimeContext *ctx, const char *p, size_t n) {
  if (ctx->input.lineEnds == MIME_ENDS_TERMINATOR) return 0;
  return mimeHasOtherEnds(p, n, mimeListKind(ctx), mimeCrBefore(ctx, p));
}

/* The length of the line end in front of a delimiter line, at the match
 * of a delimiter that begins with one. */
static inline int32_t mimeLineEndAtMatch(const MimeContext *ctx, const char *match) {
  if (ctx->input.lineEnds == MIME_ENDS_TERMINATOR) return ctx->input.eolLen;
  return *match == '\r' ? 2 : 1;
}

#endif
