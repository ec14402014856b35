/*
 * Charset conversion on POSIX systems: iconv to UTF-8.  A converter that
 * holds a character back (a base letter that a combining mark may follow)
 * gives it up when flushed.
 */
#include <errno.h>
#include <iconv.h>

#include "platform.h"


void *mimePlatformConverterOpen(const char *name, uint32_t) {
  if (name == nullptr || *name == '\0') return nullptr; /* "" is the locale's charset */
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == (iconv_t)-1) return nullptr;
  static_assert(sizeof(iconv_t) == sizeof(void *), "iconv_t is a pointer");
  return reinterpret_cast<void *>(cd);
}

void mimePlatformConverterClose(void *converter) {
  if (converter != nullptr) iconv_close(reinterpret_cast<iconv_t>(converter));
}

int mimePlatformConverterRun(void *converter, const unsigned char **in, size_t *inLeft,
                             unsigned char **out, size_t *outLeft) {
  char *from = const_cast<char *>(reinterpret_cast<const char *>(*in));
  char *to = reinterpret_cast<char *>(*out);
  size_t r = iconv(reinterpret_cast<iconv_t>(converter), &from, inLeft, &to, outLeft);
  int error = r == (size_t)-1 ? errno : 0;
  *in = reinterpret_cast<const unsigned char *>(from);
  *out = reinterpret_cast<unsigned char *>(to);
  if (error == 0) return MIME_CONVERT_DONE;
  if (error == EINVAL) return MIME_CONVERT_CUT;
  if (error == E2BIG) return MIME_CONVERT_FULL;
  return MIME_CONVERT_INVALID;
}

void mimePlatformConverterFlush(void *converter, unsigned char **out, size_t *outLeft) {
  char *to = reinterpret_cast<char *>(*out);
  iconv(reinterpret_cast<iconv_t>(converter), nullptr, nullptr, &to, outLeft);
  *out = reinterpret_cast<unsigned char *>(to);
  /* Whatever did not fit is dropped: the state starts afresh either way. */
  iconv(reinterpret_cast<iconv_t>(converter), nullptr, nullptr, nullptr, nullptr);
}
