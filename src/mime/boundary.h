/*
 * boundary.h -- the one owner of the delimiter: the string the fill driver
 * searches for, and the levels of nested multiparts kept behind it.
 *
 * `delimiter`, `delimiterLen` and `delimiterSize` (the delimiter's length,
 * so that no search has to count it) of the context are the current level.  A
 * part that declares a boundary saves them and makes its own delimiter
 * current; the closing delimiter of that multipart restores them.  At most
 * MIME_LEVELS levels exist: with all in use a new boundary replaces the
 * current one.  Every writer of the delimiter goes through this module.
 */
#ifndef MIME_BOUNDARY_H
#define MIME_BOUNDARY_H

#include <stddef.h>

#include "../reader/context.h"

/* 1 in uuencode mode, 0 in boundary mode (sniffing included). */
static inline int mimeIsUuMode(const MimeContext *ctx) {
  return ctx->searchMode == MIME_MODE_UUENCODE;
}

/* 1 when a boundary was declared (or a delimiter sniffed): delimiterLen is
 * never 0 then. */
static inline int mimeBoundaryDeclared(const MimeContext *ctx) { return ctx->delimiterLen != 0; }

/* 1 when the current delimiter is "--" plus a declared boundary, not a
 * delimiter that begins with the line terminator. */
static inline int mimeIsBoundaryDelimiter(const MimeContext *ctx) {
  return ctx->delimiter[0] == '-';
}

/* Clears every level: no delimiter, uuencode-mode length 0. */
void mimeBoundaryReset(MimeContext *ctx);

/* Makes the n bytes at text (at most MIME_DELIMITER_MAX) the current
 * delimiter, with delimiterLen len. */
void mimeBoundarySet(MimeContext *ctx, const char *text, size_t n, int32_t len);

/* The current delimiter becomes the line terminator followed by marker;
 * delimiterLen is left as it is. */
void mimeBoundarySetEol(MimeContext *ctx, const char *marker);

/* Saves the current level so that a new delimiter can be set over it.
 * Returns 0 when there is no room left (the next set replaces the current
 * delimiter then), 1 when it was saved. */
int mimeBoundarySave(MimeContext *ctx);

/* Makes the most recently saved level current again.  Returns 0 when no
 * level was saved (nothing changes). */
int mimeBoundaryRestore(MimeContext *ctx);

/* While the message's own header block goes on over chunks, a boundary it
 * declared is kept aside and the delimiter stays empty (so that the chunk
 * reader carries every chunk's last two lines); a later declaration
 * replaces the one kept.  mimeBoundaryKeepAside moves a declared current
 * delimiter aside; mimeBoundaryTakeAside, at the block's end, makes the
 * one kept current unless the last chunk declared its own. */
void mimeBoundaryKeepAside(MimeContext *ctx);
void mimeBoundaryTakeAside(MimeContext *ctx);

/* Number of saved levels behind the current one. */
static inline int32_t mimeBoundarySaved(const MimeContext *ctx) { return ctx->savedLevels; }

#endif
