/*
 * The per-document calls of the reader: a fill call and a click, each a
 * thin entry over its module (fill/, attach/).  The table, creation,
 * binding and release are in lifecycle.cpp.
 */
#include "../attach/attach.h"
#include "../fill/fill.h"
#include "access.h"
#include "context.h"

extern "C" MIME_API int32_t MIME_CALL mimeFillBuffer(MimeHandle handle,
                                                     unsigned char *out,
                                                     int32_t *outLen,
                                                     int32_t *percent,
                                                     uintptr_t) {
  MimeAccess access(handle);
  MimeContext *ctx = access.context();
  if (ctx == nullptr || out == nullptr || outLen == nullptr || percent == nullptr)
    return 0;
  return mimeFillCall(ctx, out, outLen, percent);
}

extern "C" MIME_API void MIME_CALL mimeHotspotHit(MimeHandle handle,
                                                  int32_t index, uintptr_t) {
  MimeAccess access(handle);
  MimeContext *ctx = access.context();
  if (ctx == nullptr) return;
  mimeClickRow(ctx, index);
}
