/*
 * The uuencode line recogniser, stepped at each delimiter match in
 * uuencode mode through the steps of uuState (MIME_UU_, reader/context.h).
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
  switch (ctx->uuState) {
  case MIME_UU_SEEK_BEGIN: {
    mimeMarkPartHeader(ctx, *cursor);
    ctx->afterUuEnd = 0;
    int accepted = mimeIsBeginLine(ctx, line);
    *cursor = mimeNextLine(ctx, line);
    if (!accepted) return 1;
    ctx->uuState = MIME_UU_BEGIN_TAKEN;
    return 0;
  }
  case MIME_UU_BEGIN_TAKEN:
    mimeBoundarySetEol(ctx, "end", mimeBoundaryCurrent(ctx)->delimiterLen);
    ctx->showText = 0;
    ctx->uuState = MIME_UU_SEEK_END;
    return 0;
  default: /* MIME_UU_SEEK_END */
    ctx->uuState = MIME_UU_SEEK_BEGIN;
    ctx->afterUuEnd = 1;
    ctx->showText = 1;
    mimeBoundarySetEol(ctx, "begin ", mimeBoundaryCurrent(ctx)->delimiterLen);
    *cursor = mimeNextLine(ctx, line);
    return 0;
  }
}
