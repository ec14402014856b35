/*
 * The message's own header block over several chunks.  Mail as delivered
 * carries many kilobytes of trace and signature fields before its MIME
 * lines, more than one chunk holds.  While a chunk of the block is all
 * header lines, read in full and short of the limit, the block goes on in
 * the next chunk, which begins before the chunk's last field so that no
 * field is split.
 */
#include <string.h>

#include "../input/chunk.h"
#include "../input/lineend.h"
#include "../scan/stops.h"
#include "mime.h"

/* 1 when the emitter, showing [s, end) in header mode, meets no empty run:
 * no line is empty and no stop byte begins a run.  The end itself is not
 * an empty line. */
static int mimeNoEmptyRun(MimeContext *ctx, const char *s, const char *end) {
  const char *run = s;
  for (const char *p = s; p < end;) {
    int32_t len = *p == MIME_STOP_BYTE ? 1 : mimeLineEndAt(ctx, p);
    if (len == 0) {
      ++p;
      continue;
    }
    if (p == run) return 0;
    run = p + len;
    p = run;
  }
  return 1;
}

/* 1 when every line of the chunk text is a header line or a continuation
 * line, the document's first line aside; and no line is empty. */
static int mimeAllHeaderLines(MimeContext *ctx, int goingOn) {
  const char *p = ctx->input.chunk;
  if (!goingOn) p = mimeNextLine(ctx, p);
  for (; *p != '\0'; p = mimeNextLine(ctx, p))
    if (*p != ' ' && *p != '\t' && !mimeIsHeaderLine(p)) return 0;
  return 1;
}

int mimeHeaderGoesOn(MimeContext *ctx, int32_t chunkLen, int full, int goingOn) {
  if (!full || (int64_t)ctx->input.chunkPos + chunkLen >= MIME_LONG_HEADER_END) return 0;
  const char *end = ctx->input.chunk + chunkLen;
  if (strlen(ctx->input.chunk) != (size_t)chunkLen) return 0; /* a NUL ends the text */
  if (!ctx->shown.inHeaderBlock || !mimeNoEmptyRun(ctx, ctx->input.chunk, end)) return 0;
  return mimeAllHeaderLines(ctx, goingOn);
}

int mimeCutBeforeLastField(MimeContext *ctx, int32_t *chunkLen) {
  const char *last = ctx->input.chunk;
  for (const char *p = ctx->input.chunk; *p != '\0'; p = mimeNextLine(ctx, p))
    if (*p != ' ' && *p != '\t') last = p;
  if (last == ctx->input.chunk) return 0; /* one field fills the chunk */
  return mimeCarryFrom(ctx, (int32_t)(last - ctx->input.chunk), chunkLen);
}
