/* Text and attachment-label emitters. */
#ifndef MIME_TEXT_H
#define MIME_TEXT_H

#include <stdint.h>

#include "../reader/context.h"
#include "../scan/stops.h"

/* The run ends of part of the chunk, listed by the search that passed it
 * (fill/match.h): every run end in [from, to), as offsets from the chunk's
 * start, in list up to end. */
struct MimeRunEnds {
  const char *from;
  const char *to;
  uint16_t *end;
  uint16_t list[MIME_CHUNK_TEXT + 1 + MIME_SCAN_SLACK];
};

/* Empties ends, to list on from at. */
static inline void mimeRunEndsReset(MimeRunEnds *ends, const char *at) {
  ends->from = ends->to = at;
  ends->end = ends->list;
}

/* Writes the span [begin, end) of the chunk as runs and breaks; grey while
 * the message's header block shows.  The run ends come from ends where it
 * holds the whole span, else from a listing of their own.  Returns 1 when the header block has
 * just ended and the message is not shown as text (the driver then lists it
 * as an attachment), otherwise 0. */
int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end, const MimeRunEnds *ends = nullptr);

/* Writes the label line of the row at entryCount. */
void mimeEmitAttachment(MimeContext *ctx, unsigned char **out);

#endif
