/* The attachment table. */
#include "rows.h"

#include "../platform/platform.h"

void mimeRowsFree(MimeContext *ctx) {
  mimePlatformFree(ctx->entries);
  ctx->entries = nullptr;
}

void mimeRowsReset(MimeContext *ctx) {
  /* A second document on the same context must not leak the first's rows. */
  mimeRowsFree(ctx);
  ctx->entries = static_cast<AttachmentEntry *>(
      mimePlatformRealloc(nullptr, sizeof(AttachmentEntry)));
  ctx->entryCapacity = 1;
  ctx->entryCount = 0;
  ctx->entryOpen = 0;
}

/* Room for row entryCount: the table doubles, so that many rows cost
 * linear time.  Returns 1 when there is no memory. */
static int mimeRowsMakeRoom(MimeContext *ctx) {
  if (ctx->entries != nullptr && ctx->entryCount < ctx->entryCapacity) return 0;
  int64_t want = (int64_t)ctx->entryCapacity * 2;
  if (want < (int64_t)ctx->entryCount + 1) want = (int64_t)ctx->entryCount + 1;
  if (want > INT32_MAX / (int64_t)sizeof(AttachmentEntry)) want = ctx->entryCount + 1;
  void *grown = mimePlatformRealloc(ctx->entries, (size_t)want * sizeof(AttachmentEntry));
  if (grown == nullptr) {
    mimeRowsFree(ctx);
    return 1;
  }
  ctx->entries = static_cast<AttachmentEntry *>(grown);
  ctx->entryCapacity = (int32_t)want;
  return 0;
}

int mimeRowOpen(MimeContext *ctx, int32_t start, int32_t encoding) {
  if (mimeRowsMakeRoom(ctx) != 0) return 1;
  AttachmentEntry *row = &ctx->entries[ctx->entryCount];
  row->start = start;
  row->length = 0;
  row->encoding = encoding;
  ctx->entryOpen = 1;
  return 0;
}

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
  return index == ctx->entryCount && ctx->entryOpen &&
         ctx->entries[index].encoding == ENC_BASE64;
}
