/* The delimiter and its levels. */
#include "boundary.h"

#include "../input/lineend.h"

#include <string.h>

/* The current level, to write. */
static MimeLevel *mimeLevelNow(MimeContext *ctx) { return &ctx->levels[ctx->level]; }

void mimeBoundaryReset(MimeContext *ctx) {
  memset(ctx->levels, 0, sizeof ctx->levels);
  ctx->level = 0;
}

void mimeBoundarySet(MimeContext *ctx, const char *text, size_t n, int32_t len) {
  MimeLevel *now = mimeLevelNow(ctx);
  if (n > MIME_DELIMITER_MAX) n = MIME_DELIMITER_MAX;
  memmove(now->delimiter, text, n);
  now->delimiter[n] = '\0';
  now->delimiterLen = len;
  now->delimiterSize = (int32_t)strlen(now->delimiter); /* n, unless text held a NUL */
}

void mimeBoundarySetEol(MimeContext *ctx, const char *marker, int32_t len) {
  MimeLevel *now = mimeLevelNow(ctx);
  size_t n = (size_t)mimeLineEndLeadLen(ctx);
  memcpy(now->delimiter, mimeLineEndLeadBytes(ctx), n);
  strcpy(now->delimiter + n, marker);
  now->delimiterSize = (int32_t)(n + strlen(marker));
  now->delimiterLen = len;
}

int mimeBoundarySave(MimeContext *ctx) {
  if (ctx->level >= MIME_LEVELS - 1) return 0;
  ++ctx->level;
  return 1;
}

int mimeBoundaryRestore(MimeContext *ctx) {
  if (ctx->level <= 0) return 0;
  --ctx->level;
  return 1;
}

void mimeBoundaryKeepAside(MimeContext *ctx) {
  if (!mimeBoundaryDeclared(ctx)) return; /* nothing declared in this chunk */
  ctx->pendingBoundary = *mimeLevelNow(ctx);
  mimeBoundaryReset(ctx);
}

void mimeBoundaryTakeAside(MimeContext *ctx) {
  MimeLevel *aside = &ctx->pendingBoundary;
  if (!mimeBoundaryDeclared(ctx) && aside->delimiterLen != 0) *mimeLevelNow(ctx) = *aside;
  aside->delimiterLen = 0;
}
