/*
 * match.h -- where the next delimiter match in the chunk text is: the
 * current delimiter, or the delimiter line of an enclosing multipart level.
 */
#ifndef MIME_MATCH_H
#define MIME_MATCH_H

#include "../reader/context.h"

/* The first match in [from, end), end being the NUL of the chunk text, or
 * null.  *level is the level it belongs to: savedLevels for the current
 * delimiter, else the index of the saved level whose delimiter line it is. */
const char *mimeFindMatch(MimeContext *ctx, const char *from, const char *end,
                          int32_t *level);

#endif
