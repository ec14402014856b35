/*
 * Entry points of the reader library: the interface table, creation and
 * release of a context, and binding a document, which resets every
 * per-document part of the context through its owner.  The fill and click
 * calls are in calls.cpp, the library entry point in entry.cpp.
 */
#include <string.h>

#include "../attach/rows.h"
#include "../charset/charset.h"
#include "../fill/fill.h"
#include "../html/html.h"
#include "../input/chunk.h"
#include "../mime/boundary.h"
#include "../mime/mime.h"
#include "../platform/platform.h"
#include "../tokens/text.h"
#include "access.h"
#include "context.h"
#include "cursor.h"

enum { MIME_MARGIN = 1440 };

extern "C" MIME_API void MIME_CALL mimeGetReaderInterface(void **table) {
  if (table == nullptr) return;
  MimeReaderInterface *slots = reinterpret_cast<MimeReaderInterface *>(table);
  slots->allocateContext = mimeAllocateContext;
  slots->freeContext = mimeFreeContext;
  slots->initDoc = mimeInitDoc;
  slots->fillBuffer = mimeFillBuffer;
  slots->hotspotHit = mimeHotspotHit;
  slots->slot6 = nullptr;
  slots->slot7 = nullptr;
}

/* Loads the decoder through the host and takes its entry point into
 * *entry.  Returns the module, or null (the module already released) when
 * either step fails. */
static void *mimeLoadDecoder(MimeHostServices *services, MimeUnpackMain *entry) {
  void *module = nullptr;
  if (services == nullptr || services->loadLibrary == nullptr) return nullptr;
  if (services->loadLibrary(services, "zqbase64.dll", &module) == 0)
    return nullptr;
  *entry = mimePlatformFindUnpack(module);
  if (*entry == nullptr) {
    mimePlatformFreeLibrary(module);
    return nullptr;
  }
  return module;
}

extern "C" MIME_API MimeHandle MIME_CALL
mimeAllocateContext(uint32_t cookie, MimeHostCallback callback, int32_t *flag,
                    MimeHostServices *services, uintptr_t) {
  MimeHandle handle = mimePlatformAllocHandle(sizeof(MimeContext));
  void *module = nullptr;
  {
    MimeAccess access(handle);
    MimeContext *ctx = access.context();
    if (ctx == nullptr) { /* no memory for the context */
      mimePlatformFreeHandle(handle);
      if (flag != nullptr) *flag = 1;
      return 0;
    }
    ctx->host.hostCookie = cookie;
    ctx->host.hostCallback = callback;
    ctx->host.hostServices = services;
    ctx->host.hotspotStyle = 255;
    ctx->host.hotspotCursor = mimePlatformLoadCursor(MIME_CURSOR_HAND_ID);
    if (callback != nullptr) callback(cookie, MIME_CALLBACK_CREATED, 0);
    module = mimeLoadDecoder(services, &ctx->host.decoderEntry);
    ctx->host.decoderModule = module;
  }
  if (module == nullptr) {
    mimePlatformFreeHandle(handle);
    return 0;
  }
  if (flag != nullptr) *flag = 1;
  return handle;
}

extern "C" MIME_API void MIME_CALL mimeFreeContext(MimeHandle handle) {
  {
    MimeAccess access(handle);
    MimeContext *ctx = access.context();
    if (ctx != nullptr) {
      mimeRowsFree(ctx);
      mimeCharsetClose(ctx);
      mimePlatformFreeLibrary(ctx->host.decoderModule);
      ctx->host.decoderModule = nullptr;
      ctx->host.decoderEntry = nullptr;
    }
  }
  mimePlatformFreeHandle(handle); /* unlocked first */
}

/* The text charset the binding block's tag asks for. */
static int32_t mimeHostCharsetOf(const unsigned char *block) {
  if (memcmp(block, MIME_CHARSET_TAG_UTF8, MIME_CHARSET_TAG_SIZE) == 0) return MIME_HOST_UTF8;
#if defined(_WIN32)
  if (memcmp(block, MIME_CHARSET_TAG_ACP, MIME_CHARSET_TAG_SIZE) == 0) return MIME_HOST_ACP;
#endif
  return MIME_HOST_BYTES;
}

/* The reading options the block asks for: only after a charset tag, and
 * only the flags this reader knows. */
static uint32_t mimeHostOptionsOf(const unsigned char *block, int32_t charset) {
  if (charset == MIME_HOST_BYTES ||
      memcmp(block + MIME_OPTIONS_TAG_OFFSET, MIME_OPTIONS_TAG, MIME_OPTIONS_TAG_SIZE) != 0)
    return 0;
  const unsigned char *w = block + MIME_OPTIONS_FLAGS_OFFSET;
  uint32_t flags = (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16 |
                   (uint32_t)w[3] << 24;
  return flags & (MIME_OPTION_SHORT_HEADERS | MIME_OPTION_FORWARDED_HEADERS |
                  MIME_OPTION_HTML_TEXT);
}

/* Every per-document field as a fresh context holds it before its first
 * binding, each record reset by its owner: a context bound again reads the
 * next document exactly as a new one would. */
static void mimeResetDocument(MimeContext *ctx) {
  mimeInputReset(ctx);
  ctx->binding = MimeBinding{};
  mimeFillReset(ctx);
  mimeLevelsReset(ctx);
  mimePartReset(ctx);
  mimeUuReset(ctx);
  mimeShownReset(ctx);
  mimeRowsReset(ctx);
  mimeHtmlReset(ctx);
}

extern "C" MIME_API int32_t MIME_CALL mimeInitDoc(MimeHandle handle,
                                                  uintptr_t, int32_t docSize,
                                                  MimeHostStream *stream) {
  MimeAccess access(handle);
  MimeContext *ctx = access.context();
  if (ctx == nullptr || stream == nullptr) return 0;
  mimeResetDocument(ctx);
  MimeBinding *binding = &ctx->binding;
  binding->docSize = docSize;
  binding->stream = stream;
  for (int i = 0; i < 4; ++i) binding->margins[i] = MIME_MARGIN;
  binding->hostCharset = MIME_HOST_BYTES;
  if (ctx->host.hostCallback != nullptr) {
    /* The host may ask for a text charset by a tag at the block's start,
     * and then for reading options by the tag and word after it; the rest
     * of the block is its own. */
    unsigned char block[MIME_BINDING_BLOCK_SIZE];
    memset(block, 0, sizeof block);
    ctx->host.hostCallback(ctx->host.hostCookie, MIME_CALLBACK_BINDING,
                           reinterpret_cast<uintptr_t>(block));
    binding->hostCharset = mimeHostCharsetOf(block);
    binding->hostOptions = mimeHostOptionsOf(block, binding->hostCharset);
  }
  return 1;
}
