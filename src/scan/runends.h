/*
 * runends.h -- the run ends of part of a chunk, listed by the delimiter
 * search as it passes shown text (mime/match.h) and taken by the text
 * emitter (tokens/text.h) instead of a listing of its own.
 */
#ifndef MIME_SCAN_RUNENDS_H
#define MIME_SCAN_RUNENDS_H

#include <stdint.h>

#include "../reader/context.h"
#include "stops.h"

/* The run ends of part of the chunk, listed by the search that passed it
 * (mime/match.h): every run end in [from, to), as offsets from the chunk's
 * start, in list up to end. */
struct MimeRunEnds {
  const char *from;
  const char *to;
  uint16_t *end;
  int crlf; /* the text listed may hold line ends of the document's other
               kind (scan/stops.h): LFs of a CR LF one, CR LFs of an LF one */
  uint16_t list[MIME_CHUNK_TEXT + 1 + MIME_SCAN_SLACK];
};

/* Empties ends, to list on from at. */
static inline void mimeRunEndsReset(MimeRunEnds *ends, const char *at) {
  ends->from = ends->to = at;
  ends->end = ends->list;
  ends->crlf = 0;
}

#endif
