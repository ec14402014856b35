/*
 * match.h -- where the next delimiter match in the chunk text is: the
 * current delimiter, or the delimiter line of an enclosing multipart level.
 */
#ifndef MIME_MATCH_H
#define MIME_MATCH_H

#include "../reader/context.h"
#include "../scan/runends.h"

/* The first match in the chunk text from from, or null.  *end is the
 * text's NUL or a NUL after it (the chunk's end); without a match it is
 * left at the text's NUL.  *level is the level the match belongs to:
 * savedLevels for the current delimiter, else the index of the saved
 * level whose delimiter line it is.  A delimiter that begins with a line
 * end matches at any line end: at the CR of a CR LF, else at the LF.
 * Where ends is not null and its list goes on at from, the run ends of
 * the text searched are listed on in it. */
const char *mimeFindMatch(MimeContext *ctx, const char *from, const char **end,
                          int32_t *level, MimeRunEnds *ends = nullptr);

/* The byte after the current delimiter matched at match (its line end
 * in front counted as found there). */
const char *mimeAfterDelimiter(MimeContext *ctx, const char *match);

#endif
