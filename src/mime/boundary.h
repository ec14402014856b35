/*
 * boundary.h -- the one owner of the delimiter: the string the fill driver
 * searches for, and the levels of nested multiparts kept behind it.
 *
 * levels[level] of the context is the current level: its `delimiter`,
 * `delimiterLen` and `delimiterSize` (the delimiter's length, so that no
 * search has to count it).  A part that declares a boundary opens a level
 * over it and makes its own delimiter current; the closing delimiter of
 * that multipart goes back to the level below.  At most MIME_LEVELS levels
 * exist: with all in use a new boundary replaces the current one.  Every
 * writer of the levels goes through this module, and every reader through
 * the accessors below.
 */
#ifndef MIME_BOUNDARY_H
#define MIME_BOUNDARY_H

#include <stddef.h>

#include "../reader/context.h"

/* The current level, and the saved level k (0 the outermost, below
 * mimeBoundarySaved). */
static inline const MimeLevel *mimeBoundaryCurrent(const MimeContext *ctx) {
  return mimeCurrentLevel(ctx);
}
static inline const MimeLevel *mimeBoundaryLevelAt(const MimeContext *ctx, int32_t k) {
  return &ctx->levels.stack[k];
}

/* Number of saved levels behind the current one. */
static inline int32_t mimeBoundarySaved(const MimeContext *ctx) { return ctx->levels.level; }

/* 1 in uuencode mode, 0 in boundary mode (sniffing included). */
static inline int mimeIsUuMode(const MimeContext *ctx) {
  return ctx->mode == MIME_MODE_UUENCODE;
}

/* 1 when the current level holds a delimiter: a boundary was declared (or a
 * delimiter sniffed, or the mode chose one). */
static inline int mimeBoundaryDeclared(const MimeContext *ctx) {
  return mimeBoundaryCurrent(ctx)->delimiterSize != 0;
}

/* 1 when the current delimiter is "--" plus a declared boundary, not a
 * delimiter that begins with the line terminator. */
static inline int mimeIsBoundaryDelimiter(const MimeContext *ctx) {
  return mimeBoundaryCurrent(ctx)->delimiter[0] == '-';
}

/* Clears every level: no delimiter, uuencode-mode length 0. */
void mimeBoundaryReset(MimeContext *ctx);

/* A new document: every level cleared, nothing kept aside. */
void mimeLevelsReset(MimeContext *ctx);

/* Makes the n bytes at text (at most MIME_DELIMITER_MAX) the current
 * delimiter, with delimiterLen len. */
void mimeBoundarySet(MimeContext *ctx, const char *text, size_t n, int32_t len);

/* The current delimiter becomes the line terminator followed by marker,
 * with delimiterLen len: where lines end at LF, an LF and the marker
 * (a CR in front of a match belongs to it: mime/match.h). */
void mimeBoundarySetEol(MimeContext *ctx, const char *marker, int32_t len);

/* Opens a new level over the current one, for a delimiter set next.
 * Returns 0 when there is no room left (the next set replaces the current
 * delimiter then), 1 when it was opened.  Nothing is copied: the levels
 * below stay where they are. */
int mimeBoundarySave(MimeContext *ctx);

/* Makes the level below the current one current again.  Returns 0 when no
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

#endif
