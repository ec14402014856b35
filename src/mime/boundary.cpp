/* The delimiter and its levels. */
#include "boundary.h"

#include "../input/lineend.h"

#include <string.h>

/* The current level, to write. */
static MimeLevel *mimeLevelNow(MimeContext *ctx) { return &ctx->levels.stack[ctx->levels.level]; }

// The copy kept aside is outside the stack and survives this, which mimeBoundaryKeepAside relies
// on.
void mimeBoundaryReset(MimeContext *ctx) {
  memset(ctx->levels.stack, 0, sizeof ctx->levels.stack);
  ctx->levels.level = 0;
}

void mimeLevelsReset(MimeContext *ctx) { ctx->levels = MimeLevels{}; }

void mimeBoundarySet(MimeContext *ctx, const char *text, size_t n, int32_t len) {
  MimeLevel *now = mimeLevelNow(ctx);
  if (n > MIME_DELIMITER_MAX) n = MIME_DELIMITER_MAX;
  memmove(now->delimiter, text, n);
  now->delimiter[n] = '\0';
  now->delimiterLen = len;
  // With n 5 and a NUL at text[2] the size is 2; a NUL at text[0] leaves the level undeclared.
  now->delimiterSize = (int32_t)strlen(now->delimiter); /* n, unless text held a NUL */
}

void mimeBoundarySetEol(MimeContext *ctx, const char *marker, int32_t len) {
  MimeLevel *now = mimeLevelNow(ctx);
  // In a CR LF document this is 1, not 2: a 5-byte marker gives delimiterSize 6.
  size_t n = (size_t)mimeLineEndLeadLen(ctx);
  memcpy(now->delimiter, mimeLineEndLeadBytes(ctx), n);
  strcpy(now->delimiter + n, marker);
  now->delimiterSize = (int32_t)(n + strlen(marker));
  now->delimiterLen = len;
}

int mimeBoundarySave(MimeContext *ctx) {
  if (ctx->levels.level >= MIME_LEVELS - 1) return 0;
  // The opened level may still hold a delimiter from before an earlier restore, until the next set
  // overwrites it.
  ++ctx->levels.level;
  return 1;
}

int mimeBoundaryRestore(MimeContext *ctx) {
  if (ctx->levels.level <= 0) return 0;
  --ctx->levels.level;
  return 1;
}

void mimeBoundaryKeepAside(MimeContext *ctx) {
  if (!mimeBoundaryDeclared(ctx)) return; /* nothing declared in this chunk */
  // Copied first, since the reset clears the whole stack and returns to level 0.
  ctx->levels.pendingBoundary = *mimeLevelNow(ctx);
  mimeBoundaryReset(ctx);
}

void mimeBoundaryTakeAside(MimeContext *ctx) {
  MimeLevel *aside = &ctx->levels.pendingBoundary;
  // Whichever delimiter wins, the record is emptied afterwards, so a second call changes nothing.
  if (!mimeBoundaryDeclared(ctx) && aside->delimiterSize != 0) *mimeLevelNow(ctx) = *aside;
  *aside = MimeLevel{};
}
