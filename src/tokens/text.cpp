/*
 * The text emitter: one run per line, one break per line terminator.
 *
 * A span is scanned ahead of the line loop, a block of it at a time: the
 * positions of the bytes that end a run are listed (scan/stops.h), and the
 * line loop then takes them one by one.  Neither loop has a branch that
 * depends on where the lines end, which a line-by-line memchr cannot avoid.
 */
#include "text.h"

#include <stdint.h>
#include <string.h>

#include "../scan/stops.h"
#include "writer.h"

enum { MIME_SEPARATOR_LEN = 60 };

static const char kSeparator[MIME_SEPARATOR_LEN + 1] =
    "============================================================";

/* Writes one line's run; grey while the header block shows. */
static inline void mimeEmitRun(MimeContext *ctx, unsigned char **out, int header,
                               const char *run, uint32_t n) {
  if (header) {
    mimeWriteColor(ctx, out, MIME_GREY);
    mimeWriteRun(ctx, out, run, n);
    mimeWriteColor(ctx, out, MIME_BLACK);
  } else {
    mimeWriteRun(ctx, out, run, n);
  }
}

int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end) {
  const char eol = ctx->eol[0];
  const int32_t eolLen = ctx->eolLen;
  int header = ctx->inHeaderBlock;
  /* A local output position: stores of text bytes cannot move it, so it
   * stays in a register. */
  unsigned char *o = *out;
  const char *p = begin; /* the start of the current run */
  uint16_t stops[MIME_SCAN_BLOCK + MIME_SCAN_SLACK];
  for (const char *s = begin; s < end && p < end; s += MIME_SCAN_BLOCK) {
    size_t left = (size_t)(end - s);
    unsigned n = left < MIME_SCAN_BLOCK ? (unsigned)left : (unsigned)MIME_SCAN_BLOCK;
    const uint16_t *last = mimeListStops(stops, s, n, eol);
    for (const uint16_t *at = stops; at != last; ++at) {
      const char *stop = s + *at;
      if (stop < p) continue; /* the second byte of a terminator, skipped */
      uint32_t len = (uint32_t)(stop - p);
      if (len > 0) {
        mimeEmitRun(ctx, &o, header, p, len);
      } else if (header) {
        /* The first empty line ends the header block. */
        mimeWriteLiteral(ctx, &o, kSeparator);
        mimeWriteBreak(ctx, &o);
        ctx->inHeaderBlock = header = 0;
        if (!ctx->showText) {
          *out = o;
          return 1;
        }
      }
      if (*stop == eol) {
        mimeWriteBreak(ctx, &o);
        p = stop + eolLen; /* a terminator cut by end passes it by one byte */
      } else {
        p = stop + 1; /* the stop byte is dropped; the line goes on as a new run */
      }
    }
  }
  if (p < end) {
    /* The span ends inside a line: its run, without a break. */
    mimeEmitRun(ctx, &o, header, p, (uint32_t)(end - p));
  } else if (header && begin < end) {
    /* The span ends right after a terminator or stop byte: what follows is
     * an empty run, which ends a header block still showing (one longer
     * than the first chunk, or a message without an empty line). */
    mimeWriteLiteral(ctx, &o, kSeparator);
    mimeWriteBreak(ctx, &o);
    ctx->inHeaderBlock = 0;
    if (!ctx->showText) {
      *out = o;
      return 1;
    }
  }
  *out = o;
  return 0;
}
