/*
 * The text emitter: one run per line, one break per line terminator.
 *
 * A span is scanned ahead of the line loop, a block of it at a time: the
 * positions of the bytes that end a run are listed (scan/stops.h), and the
 * line loop then takes them one by one.  Shown text is listed by the
 * delimiter search as it passes (mime/match.h), and that list is taken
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
 * start of the run in progress.  Returns MIME_EMIT_ROW when the header
 * block has just ended and the message is not shown as text; with
 * stopAtBody, MIME_EMIT_BODY when it has just ended and the message is
 * shown, *p then at the body's first byte. */
static inline int mimeEmitStops(MimeContext *ctx, unsigned char **out, int *header,
                                const char **p, const char *s, const uint16_t *at,
                                const uint16_t *last, const char *end, int stopAtBody) {
  const char eol = ctx->input.eol[0];
  const int32_t eolLen = ctx->input.eolLen;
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
      ctx->shown.inHeaderBlock = *header = 0;
      if (!ctx->part.showText) return MIME_EMIT_ROW;
      if (stopAtBody) {
        if (*stop == eol) mimeWriteBreak(ctx, out);
        *p = *stop == eol ? stop + eolLen : stop + 1;
        return MIME_EMIT_BODY;
      }
    }
    if (*stop == eol) {
      mimeWriteBreak(ctx, out);
      run = stop + eolLen; /* a terminator cut by end passes it by one byte */
    } else {
      run = stop + 1; /* the stop byte is dropped; the line goes on as a new run */
    }
  }
  *p = run;
  return MIME_EMIT_DONE;
}

/* mimeEmitText with the run ends at [list, listEnd), offsets from base,
 * or (list null) a listing of its own. */
static int mimeEmitSpan(MimeContext *ctx, unsigned char **out, const char *begin,
                        const char *end, const char *base, const uint16_t *list,
                        const uint16_t *listEnd, const char **body) {
  int header = ctx->shown.inHeaderBlock;
  const int stopAtBody = body != nullptr;
  /* A local output position: stores of text bytes cannot move it, so it
   * stays in a register. */
  unsigned char *o = *out;
  const char *p = begin; /* the start of the current run */
  int result = MIME_EMIT_DONE;
  if (list != nullptr) {
    result = mimeEmitStops(ctx, &o, &header, &p, base, list, listEnd, end, stopAtBody);
  } else {
    uint16_t stops[MIME_SCAN_BLOCK + MIME_SCAN_SLACK];
    for (const char *s = begin; s < end && p < end && result == MIME_EMIT_DONE;
         s += MIME_SCAN_BLOCK) {
      size_t left = (size_t)(end - s);
      unsigned n = left < MIME_SCAN_BLOCK ? (unsigned)left : (unsigned)MIME_SCAN_BLOCK;
      const uint16_t *last = mimeListStops(stops, s, n, ctx->input.eol[0]);
      result = mimeEmitStops(ctx, &o, &header, &p, s, stops, last, end, stopAtBody);
    }
  }
  if (result != MIME_EMIT_DONE) {
    if (result == MIME_EMIT_BODY) *body = p;
    *out = o;
    return result;
  }
  if (p < end) {
    /* The span ends inside a line: its run, without a break. */
    mimeEmitRun(ctx, &o, header, p, (uint32_t)(end - p));
  } else if (header && begin < end && ctx->mode != MIME_MODE_HEADER) {
    /* The span ends right after a terminator or stop byte: what follows is
     * an empty run, which ends a header block still showing (one that the
     * end of a chunk ends, or a message without an empty line).  A block
     * that goes on in the next chunk has no empty line here. */
    mimeWriteLiteral(ctx, &o, kSeparator);
    mimeWriteBreak(ctx, &o);
    ctx->shown.inHeaderBlock = 0;
    if (!ctx->part.showText) result = MIME_EMIT_ROW;
  }
  *out = o;
  return result;
}

int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin, const char *end,
                 const MimeRunEnds *ends, const char **body) {
  if (ends != nullptr && begin >= ends->from && end <= ends->to)
    return mimeEmitSpan(ctx, out, begin, end, ctx->input.chunk, ends->list, ends->end, body);
  return mimeEmitSpan(ctx, out, begin, end, nullptr, nullptr, nullptr, body);
}

int mimeEmitTextListed(MimeContext *ctx, unsigned char **out, const char *begin,
                       const char *end, const uint16_t *list, const uint16_t *listEnd) {
  return mimeEmitSpan(ctx, out, begin, end, begin, list, listEnd, nullptr);
}
