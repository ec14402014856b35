/*
 * Hotspot clicks: the clicked attachment is written to a new temporary
 * file, raw or decoded from base64, and the host window is asked to open
 * it.  Only the platform's temporary name ever reaches a path.
 */
#include "../input/chunk.h"
#include "../platform/platform.h"
#include "../reader/context.h"
#include "attach.h"
#include "rows.h"

enum { MIME_PATH_SIZE = 256, MIME_COPY_BLOCK = 1024 };

/* Copies length raw bytes from the stream's position into the file.
 * Returns 0 when everything read reached the file: a stream that ends early
 * leaves a short file, one that fails (a read below 0) no good file. */
static int mimeCopyRaw(MimeContext *ctx, MimeFile *file, int32_t length) {
  MimeHostStream *stream = ctx->binding.stream;
  char block[MIME_COPY_BLOCK];
  int failed = 0;
  if (length <= 0 || stream->read == nullptr) return 0; /* an empty file */
  if (length < MIME_COPY_BLOCK) {
    int32_t got = stream->read(stream, block, length);
    if (got < 0) return 1; /* a failing stream, unlike a short one, spoils the file */
    if (got == length) failed = mimePlatformWriteFile(file, block, (size_t)length);
    return failed;
  }
  int32_t missing = length;
  while (missing > 0 && !failed) {
    int32_t got = stream->read(stream, block, MIME_COPY_BLOCK);
    if (got < 0) return 1;
    if (got == 0) break; /* the document ended early: the file holds what came */
    if (got > MIME_COPY_BLOCK) got = MIME_COPY_BLOCK;
    int32_t take = got < missing ? got : missing;
    failed = mimePlatformWriteFile(file, block, (size_t)take);
    missing -= take;
  }
  return failed;
}

/* Writes row to the file at path.  Returns 0 when the file was written. */
int mimeExtractAttachment(MimeContext *ctx, const char *path, int32_t row) {
  const AttachmentEntry *entry = mimeRowAt(ctx, row);
  MimeHostStream *stream = ctx->binding.stream;
  if (stream == nullptr || stream->seek == nullptr ||
      stream->seek(stream, entry->start, 0) == 0)
    return 1;
  if (entry->encoding == ENC_BASE64) {
    if (ctx->host.decoderEntry == nullptr) return 1;
    return ctx->host.decoderEntry(stream, path) == 0 ? 0 : 1;
  }
  MimeFile *file = mimePlatformOpenFile(path);
  if (file == nullptr) return 1;
  int failed = mimeCopyRaw(ctx, file, entry->length);
  if (mimePlatformCloseFile(file) != 0) failed = 1;
  return failed;
}

void mimeClickRow(MimeContext *ctx, int32_t index) {
  char path[MIME_PATH_SIZE];
  if (mimeRowIsClickable(ctx, index) &&
      mimePlatformCreateTempFile(path, sizeof path) == 0) {
    int failed = mimeExtractAttachment(ctx, path, index);
    /* Put the stream back where the next chunk is read from, so that a click
     * between fill calls leaves the display unchanged. */
    MimeHostStream *stream = ctx->binding.stream;
    if (stream != nullptr && stream->seek != nullptr)
      stream->seek(stream, mimeNextReadOffset(ctx), 0);
    if (failed) {
      mimePlatformRemoveFile(path); /* never announced, so still ours */
    } else if (ctx->host.hostServices != nullptr) {
      mimePlatformSendMessage(ctx->host.hostServices->window,
                              MIME_MSG_OPEN_ATTACHMENT,
                              MIME_OPEN_ATTACHMENT_WPARAM,
                              reinterpret_cast<intptr_t>(path));
    }
  }
}
