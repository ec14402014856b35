/*
 * The text emitter: one run per line, one break per line terminator.
 *
 * A span is scanned ahead of the line loop, a block of it at a time: the
 * positions of the bytes that end a run are listed (scan/stops.h), and the
 * line loop then takes them one by one.  Shown text is listed by the
 * delimiter search as it passes (fill/match.h), and that list is taken
 * instead where it holds the span.  Neither loop has a branch that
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

/* The line loop over the run ends listed in [at, last), offsets from s:
 * writes the runs and breaks up to end from *p on, and leaves *p at the
 * start of the run in progress.  Returns 1 when the header block has just
 * ended and the message is not shown as text. */
static inline int mimeEmitStops(MimeContext *ctx, unsigned char **out, int *header,
                                const char **p, const char *s, const uint16_t *at,
                                const uint16_t *last, const char *end) {
  const char eol = ctx->eol[0];
  const int32_t eolLen = ctx->eolLen;
  const char *run = *p;
  for (; at != last; ++at) {
    const char *stop = s + *at;
    if (stop < run) continue; /* the second byte of a terminator, skipped */
    if (stop >= end) break;
    uint32_t len = (uint32_t)(stop - run);
    if (len > 0) {
      mimeEmitRun(ctx, out, *header, run, len);
    } else if (*header) {
      /* The first empty line ends the header block. */
      mimeWriteLiteral(ctx, out, kSeparator);
      mimeWriteBreak(ctx, out);
      ctx->inHeaderBlock = *header = 0;
      if (!ctx->showText) return 1;
    }
    if (*stop == eol) {
      mimeWriteBreak(ctx, out);
      run = stop + eolLen; /* a terminator cut by end passes it by one byte */
    } else {
      run = stop + 1; /* the stop byte is dropped; the line goes on as a new run */
    }
  }
  *p = run;
  return 0;
}

int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end, const MimeRunEnds *ends) {
  int header = ctx->inHeaderBlock;
  /* A local output position: stores of text bytes cannot move it, so it
   * stays in a register. */
  unsigned char *o = *out;
  const char *p = begin; /* the start of the current run */
  if (ends != nullptr && begin >= ends->from && end <= ends->to) {
    if (mimeEmitStops(ctx, &o, &header, &p, ctx->chunk, ends->list, ends->end, end) != 0) {
      *out = o;
      return 1;
    }
  } else {
    uint16_t stops[MIME_SCAN_BLOCK + MIME_SCAN_SLACK];
    for (const char *s = begin; s < end && p < end; s += MIME_SCAN_BLOCK) {
      size_t left = (size_t)(end - s);
      unsigned n = left < MIME_SCAN_BLOCK ? (unsigned)left : (unsigned)MIME_SCAN_BLOCK;
      const uint16_t *last = mimeListStops(stops, s, n, ctx->eol[0]);
      if (mimeEmitStops(ctx, &o, &header, &p, s, stops, last, end) != 0) {
        *out = o;
        return 1;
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
