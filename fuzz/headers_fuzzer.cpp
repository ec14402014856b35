/*
 * The header block parser on an arbitrary chunk.
 *
 * Input: 3 control bytes, then the chunk text (at most 3,073 bytes; the
 * rest is dropped, as the chunk reader would).
 *   0  terminator: 0 detected as the reader does, 1 LF, 2 CR LF, 3 CR;
 *      bit 2: start with a boundary delimiter already set; bits 4-7: the
 *      mimeState left by earlier blocks
 *   1, 2  the cursor's starting offset (little-endian, modulo the length)
 * The parser is called again and again from where the last block ended, as
 * the driver does at every delimiter, until the text is used up.  The bytes
 * after the chunk's NUL are poisoned.
 */
#include <string.h>

#include "fuzzhost.h"
#include "mime/boundary.h"
#include "mime/mime.h"
#include "reader/context.h"

extern "C" const size_t mimeFuzzControlBytes = 3;

namespace {

void chooseEol(MimeContext *ctx, int kind) {
  static const char *const fixed[] = {nullptr, "\n", "\r\n", "\r"};
  const char *eol = fixed[kind & 3];
  if (eol == nullptr) { /* the first CR or LF */
    const char *first = ctx->input.chunk + strcspn(ctx->input.chunk, "\r\n");
    eol = *first != '\r' ? "\n" : first[1] == '\n' ? "\r\n" : "\r";
  }
  ctx->input.eolLen = (int32_t)strlen(eol);
  memcpy(ctx->input.eol, eol, (size_t)ctx->input.eolLen);
}

void checkDelimiter(const MimeContext *ctx) {
  const void *nul = memchr(ctx->levels.stack[ctx->levels.level].delimiter, '\0', sizeof ctx->levels.stack[ctx->levels.level].delimiter);
  FZ_CHECK(nul != nullptr, "delimiter without its NUL");
  FZ_CHECK(ctx->levels.stack[ctx->levels.level].delimiterSize == (int32_t)strlen(ctx->levels.stack[ctx->levels.level].delimiter), "delimiter size");
  FZ_CHECK(ctx->levels.stack[ctx->levels.level].delimiterLen >= 0 && ctx->levels.stack[ctx->levels.level].delimiterLen <= MIME_DELIMITER_MAX);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t mode = c.next();
  size_t offset = c.next();
  offset |= (size_t)c.next() << 8;
  size_t len = c.restSize() > (size_t)MIME_CHUNK_TEXT ? (size_t)MIME_CHUNK_TEXT : c.restSize();
  fz::Input text(c.rest(), len);

  MimeContext *ctx = fz::newChunkContext(reinterpret_cast<const uint8_t *>(text.bytes), len);
  chooseEol(ctx, mode & 3);
  ctx->part.mimeState = mode >> 4;
  const char *delimiter = (mode & 4) ? "--xyz" : "\n--";
  mimeBoundarySet(ctx, delimiter, strlen(delimiter), 5);
  ctx->part.partHeader = -1;

  const char *end = ctx->input.chunk + strlen(ctx->input.chunk);
  const char *cursor = ctx->input.chunk + (len ? offset % (len + 1) : 0);
  if (cursor > end) cursor = end;
  for (int blocks = 0; cursor < end; ++blocks) {
    FZ_CHECK(blocks <= (int)len, "the parser does not advance");
    const char *before = cursor;
    char oldDelimiter[sizeof ctx->levels.stack[ctx->levels.level].delimiter];
    memcpy(oldDelimiter, ctx->levels.stack[ctx->levels.level].delimiter, sizeof oldDelimiter);
    int32_t oldLen = ctx->levels.stack[ctx->levels.level].delimiterLen;
    int32_t oldSaved = ctx->levels.level;
    mimeParseHeaders(ctx, &cursor);
    checkDelimiter(ctx);
    FZ_CHECK(ctx->levels.level >= 0 && ctx->levels.level < MIME_LEVELS, "saved levels");
    if (ctx->levels.stack[ctx->levels.level].delimiterLen != oldLen || memcmp(oldDelimiter, ctx->levels.stack[ctx->levels.level].delimiter, sizeof oldDelimiter)) {
      /* A declared boundary: "--" and the value, cut to fit. */
      FZ_CHECK(ctx->levels.stack[ctx->levels.level].delimiter[0] == '-' && ctx->levels.stack[ctx->levels.level].delimiter[1] == '-');
      FZ_CHECK(strlen(ctx->levels.stack[ctx->levels.level].delimiter) == (size_t)ctx->levels.stack[ctx->levels.level].delimiterLen, "delimiterLen");
      FZ_CHECK(ctx->levels.stack[ctx->levels.level].delimiterLen <= MIME_BOUNDARY_MAX + 2);
      /* A part's boundary opens a level while there is room. */
      FZ_CHECK(ctx->levels.level == (oldSaved < MIME_LEVELS - 1 ? oldSaved + 1 : oldSaved));
    } else {
      /* Unchanged, or the same boundary declared again on a new level. */
      FZ_CHECK(ctx->levels.level == oldSaved || ctx->levels.level == oldSaved + 1,
               "a level without a boundary");
    }
    FZ_CHECK(ctx->part.partHeader >= -1 && ctx->part.partHeader <= (int32_t)len, "partHeader");
    FZ_CHECK(cursor > before && cursor <= end, "cursor outside the text");
    FZ_CHECK(ctx->part.partType == PT_TEXT || ctx->part.partType == PT_OCTET || ctx->part.partType == PT_TIFF ||
             ctx->part.partType == PT_BINHEX || ctx->part.partType == PT_HTML ||
             ctx->part.partType == PT_OTHER);
    FZ_CHECK(ctx->part.partTypeTextLen >= 0 && ctx->part.partTypeTextLen <= MIME_TYPE_TEXT_MAX &&
                 ctx->part.partTypeText[ctx->part.partTypeTextLen] == '\0',
             "type text");
    FZ_CHECK(ctx->part.partEncoding == ENC_NONE || ctx->part.partEncoding == ENC_7BIT ||
             ctx->part.partEncoding == ENC_BASE64 || ctx->part.partEncoding == ENC_8BIT ||
             ctx->part.partEncoding == ENC_QP);
    FZ_CHECK(ctx->part.showText == 0 || ctx->part.showText == 1);
  }
  fz::deleteContext(ctx);
  return 0;
}
