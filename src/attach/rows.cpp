/* The attachment table. */
#include "rows.h"

#include "../platform/platform.h"

void mimeRowsFree(MimeContext *ctx) {
  mimePlatformFree(ctx->rows.entries);
  ctx->rows.entries = nullptr;
}

void mimeRowsReset(MimeContext *ctx) {
  /* A second document on the same context must not leak the first's rows. */
  mimeRowsFree(ctx);
  ctx->rows.entries = static_cast<AttachmentEntry *>(
      mimePlatformRealloc(nullptr, sizeof(AttachmentEntry)));
  ctx->rows.entryCapacity = 1;
  ctx->rows.entryCount = 0;
  ctx->rows.entryOpen = 0;
}

/* Room for row entryCount: the table doubles, so that many rows cost
 * linear time.  Returns 1 when there is no memory. */
static int mimeRowsMakeRoom(MimeContext *ctx) {
  if (ctx->rows.entries != nullptr && ctx->rows.entryCount < ctx->rows.entryCapacity) return 0;
  int64_t want = (int64_t)ctx->rows.entryCapacity * 2;
  if (want < (int64_t)ctx->rows.entryCount + 1) want = (int64_t)ctx->rows.entryCount + 1;
  if (want > INT32_MAX / (int64_t)sizeof(AttachmentEntry)) want = ctx->rows.entryCount + 1;
  void *grown = mimePlatformRealloc(ctx->rows.entries, (size_t)want * sizeof(AttachmentEntry));
  if (grown == nullptr) {
    mimeRowsFree(ctx);
    return 1;
  }
  ctx->rows.entries = static_cast<AttachmentEntry *>(grown);
  ctx->rows.entryCapacity = (int32_t)want;
  return 0;
}

int mimeRowOpen(MimeContext *ctx, int32_t start, int32_t encoding) {
  if (mimeRowsMakeRoom(ctx) != 0) return 1;
  AttachmentEntry *row = &ctx->rows.entries[ctx->rows.entryCount];
  row->start = start;
  row->length = 0;
  row->encoding = encoding;
  ctx->rows.entryOpen = 1;
  return 0;
}

void mimeRowClose(MimeContext *ctx, int32_t end) {
  if (ctx->rows.entries != nullptr && ctx->rows.entryCount < ctx->rows.entryCapacity) {
    AttachmentEntry *row = &ctx->rows.entries[ctx->rows.entryCount];
    row->length = (int32_t)((uint32_t)end - (uint32_t)row->start);
  }
  ctx->rows.entryCount = (int32_t)((uint32_t)ctx->rows.entryCount + 1u);
  ctx->rows.entryOpen = 0;
}

void mimeRowCloseAtEnd(MimeContext *ctx) {
  if (ctx->rows.entryOpen) mimeRowClose(ctx, ctx->input.chunkPos);
}

int mimeRowIsClickable(const MimeContext *ctx, int32_t index) {
  if (ctx->rows.entries == nullptr || index < 0 || index >= ctx->rows.entryCapacity)
    return 0;
  if (index < ctx->rows.entryCount) return 1;
  return index == ctx->rows.entryCount && ctx->rows.entryOpen &&
         ctx->rows.entries[index].encoding == ENC_BASE64;
}
