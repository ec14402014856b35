/* The attachment table. */
#include "rows.h"

#include "../platform/platform.h"

int mimeRowOpen(MimeContext *ctx, int32_t start, int32_t encoding) {
  // Beyond the first row the table grows by one row at a time; an existing table is used for row 0
  // without a resize.
  if (ctx->entryCount > 0) ++ctx->entryCapacity;
  if (ctx->entryCapacity < ctx->entryCount + 1)
    ctx->entryCapacity = ctx->entryCount + 1;
  if (ctx->entryCount > 0 || ctx->entries == nullptr) {
    void *grown = mimePlatformRealloc(
        ctx->entries, (size_t)ctx->entryCapacity * sizeof(AttachmentEntry));
    if (grown == nullptr) {
      // The null pointer left here is what mimeRowClose and mimeRowIsClickable test before they
      // touch a row.
      mimePlatformFree(ctx->entries);
      ctx->entries = nullptr;
      return 1;
    }
    ctx->entries = static_cast<AttachmentEntry *>(grown);
  }
  AttachmentEntry *row = &ctx->entries[ctx->entryCount];
  row->start = start;
  row->length = 0;
  row->encoding = encoding;
  ctx->entryOpen = 1;
  return 0;
}

// The count moves on even when the table is gone. Unsigned subtraction avoids signed overflow:
// start 100 and end 350 give length 250.
void mimeRowClose(MimeContext *ctx, int32_t end) {
  if (ctx->entries != nullptr && ctx->entryCount < ctx->entryCapacity) {
    AttachmentEntry *row = &ctx->entries[ctx->entryCount];
    row->length = (int32_t)((uint32_t)end - (uint32_t)row->start);
  }
  ctx->entryCount = (int32_t)((uint32_t)ctx->entryCount + 1u);
  ctx->entryOpen = 0;
}

void mimeRowCloseAtEnd(MimeContext *ctx) {
  if (ctx->entryOpen) mimeRowClose(ctx, ctx->chunkPos);
}

int mimeRowIsClickable(const MimeContext *ctx, int32_t index) {
  if (ctx->entries == nullptr || index < 0 || index >= ctx->entryCapacity)
    return 0;
  if (index < ctx->entryCount) return 1;
  // The open row sits at index entryCount: with two closed rows, index 2 counts only while a
  // base64 row is open.
  return index == ctx->entryCount && ctx->entryOpen &&
         ctx->entries[index].encoding == ENC_BASE64;
}
