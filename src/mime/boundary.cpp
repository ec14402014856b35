/* The delimiter and its saved levels. */
#include "boundary.h"

#include <string.h>

void mimeBoundaryReset(MimeContext *ctx) {
  memset(ctx->delimiter, 0, sizeof ctx->delimiter);
  ctx->delimiterLen = 0;
  ctx->delimiterSize = 0;
  ctx->savedLevels = 0;
}

void mimeBoundarySet(MimeContext *ctx, const char *text, size_t n, int32_t len) {
  if (n > MIME_DELIMITER_MAX) n = MIME_DELIMITER_MAX;
  memmove(ctx->delimiter, text, n);
  ctx->delimiter[n] = '\0';
  ctx->delimiterLen = len;
  ctx->delimiterSize = (int32_t)strlen(ctx->delimiter); /* n, unless text held a NUL */
}

void mimeBoundarySetEol(MimeContext *ctx, const char *marker) {
  size_t n = (size_t)ctx->eolLen;
  memcpy(ctx->delimiter, ctx->eol, n);
  strcpy(ctx->delimiter + n, marker);
  ctx->delimiterSize = (int32_t)(n + strlen(marker));
}

int mimeBoundarySave(MimeContext *ctx) {
  if (ctx->savedLevels >= MIME_LEVELS - 1) return 0;
  MimeLevel *level = &ctx->saved[ctx->savedLevels++];
  memcpy(level->delimiter, ctx->delimiter, sizeof level->delimiter);
  level->delimiterLen = ctx->delimiterLen;
  level->delimiterSize = ctx->delimiterSize;
  return 1;
}

int mimeBoundaryRestore(MimeContext *ctx) {
  if (ctx->savedLevels <= 0) return 0;
  const MimeLevel *level = &ctx->saved[--ctx->savedLevels];
  memcpy(ctx->delimiter, level->delimiter, sizeof ctx->delimiter);
  ctx->delimiterLen = level->delimiterLen;
  ctx->delimiterSize = level->delimiterSize;
  return 1;
}

void mimeBoundaryKeepAside(MimeContext *ctx) {
  if (!mimeBoundaryDeclared(ctx)) return; /* nothing declared in this chunk */
  MimeLevel *aside = &ctx->pendingBoundary;
  memcpy(aside->delimiter, ctx->delimiter, sizeof aside->delimiter);
  aside->delimiterLen = ctx->delimiterLen;
  aside->delimiterSize = ctx->delimiterSize;
  mimeBoundaryReset(ctx);
}

void mimeBoundaryTakeAside(MimeContext *ctx) {
  MimeLevel *aside = &ctx->pendingBoundary;
  if (!mimeBoundaryDeclared(ctx) && aside->delimiterLen != 0) {
    memcpy(ctx->delimiter, aside->delimiter, sizeof ctx->delimiter);
    ctx->delimiterLen = aside->delimiterLen;
    ctx->delimiterSize = aside->delimiterSize;
  }
  aside->delimiterLen = 0;
}
