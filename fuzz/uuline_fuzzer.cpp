/*
 * The uuencode line recogniser, stepped over an arbitrary chunk the way the
 * driver steps it: search the delimiter from the cursor, hand each match to
 * the recogniser, repeat.
 *
 * Input: 1 control byte, then the chunk text (at most 3,073 bytes).
 *   0  bits 0-1 terminator: 0 and 1 LF, 2 CR LF, 3 CR; bits 2-3 the state
 *      left by an earlier chunk (3 reads as 0)
 * The bytes after the chunk's NUL are poisoned.
 */
#include <string.h>

#include "fuzzhost.h"
#include "mime/boundary.h"
#include "mime/mime.h"
#include "reader/context.h"

extern "C" const size_t mimeFuzzControlBytes = 1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t mode = c.next();
  size_t len = c.restSize() > (size_t)MIME_CHUNK_TEXT ? (size_t)MIME_CHUNK_TEXT : c.restSize();
  fz::Input text(c.rest(), len);

  MimeContext *ctx = fz::newChunkContext(reinterpret_cast<const uint8_t *>(text.bytes), len);
  static const char *const eols[] = {"\n", "\n", "\r\n", "\r"};
  const char *eol = eols[mode & 3];
  ctx->input.eolLen = (int32_t)strlen(eol);
  memcpy(ctx->input.eol, eol, (size_t)ctx->input.eolLen);
  ctx->uu.uuState = (mode >> 2 & 3) % 3;
  ctx->part.showText = 1;
  mimeBoundarySetEol(ctx, ctx->uu.uuState == 2 ? "end" : "begin ", 0);

  const char *end = ctx->input.chunk + strlen(ctx->input.chunk);
  const char *cursor = ctx->input.chunk;
  for (int steps = 0;; ++steps) {
    FZ_CHECK(steps <= 3 * (int)len + 3, "the recogniser does not advance");
    if (ctx->uu.uuState != 1) {
      cursor = strstr(cursor, ctx->levels.stack[ctx->levels.level].delimiter);
      if (cursor == nullptr) break;
    }
    const char *before = cursor;
    int state = ctx->uu.uuState;
    int result = mimeCheckUuLine(ctx, &cursor);
    FZ_CHECK(result == 0 || result == 1);
    FZ_CHECK(cursor >= before && cursor <= end, "cursor outside the text");
    FZ_CHECK(ctx->uu.uuState >= 0 && ctx->uu.uuState <= 2);
    FZ_CHECK(memchr(ctx->levels.stack[ctx->levels.level].delimiter, '\0', sizeof ctx->levels.stack[ctx->levels.level].delimiter) != nullptr);
    size_t dl = strlen(ctx->levels.stack[ctx->levels.level].delimiter);
    FZ_CHECK(memcmp(ctx->levels.stack[ctx->levels.level].delimiter, eol, (size_t)ctx->input.eolLen) == 0, "delimiter terminator");
    switch (state) {
    case 0:
      FZ_CHECK(cursor > before || cursor == end, "a begin candidate was not passed");
      FZ_CHECK(ctx->part.partHeader == (int32_t)(before - ctx->input.chunk));
      FZ_CHECK(ctx->uu.afterUuEnd == 0);
      FZ_CHECK(result == 1 ? ctx->uu.uuState == 0 : ctx->uu.uuState == 1);
      break;
    case 1:
      FZ_CHECK(result == 0 && cursor == before && ctx->uu.uuState == 2 && ctx->part.showText == 0);
      FZ_CHECK(dl == (size_t)ctx->input.eolLen + 3 && strcmp(ctx->levels.stack[ctx->levels.level].delimiter + ctx->input.eolLen, "end") == 0);
      break;
    default:
      FZ_CHECK(result == 0 && ctx->uu.uuState == 0 && ctx->uu.afterUuEnd == 1 && ctx->part.showText == 1);
      FZ_CHECK(cursor > before || cursor == end, "an end line was not passed");
      FZ_CHECK(strcmp(ctx->levels.stack[ctx->levels.level].delimiter + ctx->input.eolLen, "begin ") == 0);
      break;
    }
    if (cursor == end) break;
  }
  fz::deleteContext(ctx);
  return 0;
}
