/*
 * The uuencode line recogniser, stepped at each delimiter match in
 * uuencode mode through the steps of uuState (MIME_UU_, reader/context.h).
 * It owns the uuencode record of the context, and writes the part's
 * visibility as the header parser does.
 */
#include "../input/lineend.h"
#include "boundary.h"
#include "mime.h"

static int mimeIsDigit(char c) { return c >= '0' && c <= '9'; }

/* "begin", blanks, a three-digit mode, blanks, then a file name. */
static int mimeIsBeginLine(MimeContext *ctx, const char *line) {
  const char *p = mimeSkipBlanks(line + 5);
  if (!mimeIsDigit(p[0]) || !mimeIsDigit(p[1]) || !mimeIsDigit(p[2])) return 0;
  p = mimeSkipBlanks(p + 3);
  return *p != '\0' && !mimeIsLineEnd(ctx, p);
}

int mimeCheckUuLine(MimeContext *ctx, const char **cursor) {
  const char *line = *cursor + mimeLineEndAtMatch(ctx, *cursor); /* past the line end in front */
  switch (ctx->uu.uuState) {
  case MIME_UU_SEEK_BEGIN: {
    mimeMarkPartHeader(ctx, &ctx->part, *cursor);
    ctx->uu.afterUuEnd = 0;
    int accepted = mimeIsBeginLine(ctx, line);
    *cursor = mimeNextLine(ctx, line);
    if (!accepted) return 1;
    ctx->uu.uuState = MIME_UU_BEGIN_TAKEN;
    return 0;
  }
  case MIME_UU_BEGIN_TAKEN:
    mimeBoundarySetEol(ctx, "end", 0); /* uuencode mode: delimiterLen 0 */
    ctx->part.showText = 0;
    ctx->uu.uuState = MIME_UU_SEEK_END;
    return 0;
  default: /* MIME_UU_SEEK_END */
    ctx->uu.uuState = MIME_UU_SEEK_BEGIN;
    ctx->uu.afterUuEnd = 1;
    ctx->part.showText = 1;
    mimeBoundarySetEol(ctx, "begin ", 0);
    *cursor = mimeNextLine(ctx, line);
    return 0;
  }
}

void mimeUuEndTaken(MimeContext *ctx) { ctx->uu.afterUuEnd = 0; }

void mimeUuReset(MimeContext *ctx) { ctx->uu = MimeUuencode{}; }
