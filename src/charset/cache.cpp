/*
 * The converters a context keeps: one per charset, taken for a word, a
 * name or a part and given back in their first state, closed with the
 * document.  The least recently taken one makes room for a new charset.
 */
#include <string.h>

#include "../platform/hooks.h"
#include "../platform/platform.h"
#include "charset.h"

namespace {

/* The platform's open and close, counted for the tests. */
void *mimeConverterOpenCounted(const char *name, uint32_t codePage) {
  void *converter = mimePlatformConverterOpen(name, codePage);
  if (converter != nullptr) {
    MIME_HOOK_COUNT(converterOpens, 1);
    MIME_HOOK_COUNT(liveConverters, 1);
  }
  return converter;
}

void mimeConverterCloseCounted(void *converter) {
  MIME_HOOK_COUNT(liveConverters, -1);
  mimePlatformConverterClose(converter);
}

void *mimeCacheOpen(void *self, const char *name, uint32_t codePage) {
  MimeConverterCache *cache = static_cast<MimeConverterCache *>(self);
  if (strlen(name) > MIME_CHARSET_NAME_MAX) return mimeConverterOpenCounted(name, codePage);
  MimeConverterSlot *empty = nullptr, *oldest = nullptr;
  for (MimeConverterSlot &s : cache->slots) {
    if (s.converter == nullptr) {
      if (empty == nullptr) empty = &s;
      continue;
    }
    if (s.inUse) continue;
    if (s.codePage == codePage && strcmp(s.name, name) == 0) {
      s.inUse = 1;
      s.lastUse = ++cache->clock;
      return s.converter;
    }
    if (oldest == nullptr || s.lastUse < oldest->lastUse) oldest = &s;
  }
  void *converter = mimeConverterOpenCounted(name, codePage);
  MimeConverterSlot *slot = empty != nullptr ? empty : oldest;
  /* Every slot taken (a part's converter and words at once): one of its
   * own, closed when it is given back. */
  if (converter == nullptr || slot == nullptr) return converter;
  if (slot->converter != nullptr) mimeConverterCloseCounted(slot->converter);
  slot->converter = converter;
  slot->codePage = codePage;
  slot->inUse = 1;
  slot->lastUse = ++cache->clock;
  memcpy(slot->name, name, strlen(name) + 1);
  return converter;
}

void mimeCacheRelease(void *self, void *converter) {
  MimeConverterCache *cache = static_cast<MimeConverterCache *>(self);
  for (MimeConverterSlot &s : cache->slots) {
    if (s.converter == converter) {
      mimeConverterReset(converter);
      s.inUse = 0;
      return;
    }
  }
  mimeConverterCloseCounted(converter);
}

} // namespace

void mimeConverterReset(void *converter) {
  unsigned char scratch[64], *o = scratch;
  size_t room = sizeof scratch;
  mimePlatformConverterFlush(converter, &o, &room);
}

MimeConverters mimeCharsetConverters(MimeCharsetState *cs) {
  return MimeConverters{&cs->cache, mimeCacheOpen, mimeCacheRelease, mimePlatformConverterRun,
                        mimePlatformConverterFlush};
}

void mimeConverterCacheClose(MimeConverterCache *cache) {
  for (MimeConverterSlot &s : cache->slots)
    if (s.converter != nullptr) mimeConverterCloseCounted(s.converter);
  *cache = MimeConverterCache{};
}
