/*
 * POSIX platform layer: our own context handles, dlsym/dlclose for
 * the decoder library, window records for the open-attachment message and
 * mkstemp for temporary files.
 */
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cursor.h"
#include "handles.h"
#include "hooks.h"
#include "platform.h"

/* ---- Handles ------------------------------------------------------------
 * Plain zero-filled heap blocks; they never move, so lock only looks up. */

MimeHandle mimePlatformAllocHandle(size_t size) {
  if (MIME_HOOK_FAILS(handleFailAfter)) return 0;
  void *block = calloc(1, size);
  if (block == nullptr) return 0;
  MimeHandle handle = mimeHandleInsert(block);
  if (handle == 0) {
    free(block);
    return 0;
  }
  MIME_HOOK_COUNT(liveHandles, 1);
  return handle;
}

void *mimePlatformLockHandle(MimeHandle handle) { return mimeHandleFind(handle); }

void mimePlatformUnlockHandle(MimeHandle) {}

void mimePlatformFreeHandle(MimeHandle handle) {
  void *block = mimeHandleRemove(handle);
  if (block == nullptr) return;
  free(block);
  MIME_HOOK_COUNT(liveHandles, -1);
}

/* ---- Modules ------------------------------------------------------------- */

uint32_t mimePlatformLoadCursor(int resourceId) {
  /* The cursor image is compiled into this library; its handle is the
   * resource id tagged as a cursor, valid for the life of the library. */
  if (resourceId != MIME_CURSOR_HAND_ID || !mimeCursorImageValid()) return 0;
  return 0x43550000u | (uint32_t)resourceId;
}

MimeUnpackMain mimePlatformFindUnpack(void *module) {
  if (module == nullptr) return nullptr;
  void *symbol = dlsym(module, "munpkmain");
  MimeUnpackMain entry;
  static_assert(sizeof entry == sizeof symbol, "function pointer size");
  memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

void mimePlatformFreeLibrary(void *module) {
  if (module != nullptr) dlclose(module);
}

/* ---- Window -------------------------------------------------------------- */

void mimePlatformSendMessage(void *window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  MimeWindow *record = static_cast<MimeWindow *>(window);
  if (record != nullptr && record->send != nullptr)
    record->send(window, message, wParam, lParam);
}

/* ---- Temporary files ----------------------------------------------------- */

int mimePlatformCreateTempFile(char *path, size_t capacity) {
  const char *dir = getenv("TEMP");
  if (dir == nullptr || *dir == '\0') dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = P_tmpdir;
  int n = snprintf(path, capacity, "%s/zqXXXXXX", dir);
  if (n < 0 || (size_t)n >= capacity) return 1;
  int fd = mkstemp(path); /* O_EXCL, mode 0600 */
  if (fd < 0) return 1;
  close(fd);
  return 0;
}

/* errno stays as the failed write that led here set it: a host may read it. */
void mimePlatformRemoveFile(const char *path) {
  int failure = errno;
  unlink(path);
  errno = failure;
}

/* ---- Charset conversion -------------------------------------------------- */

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

size_t mimePlatformUtf8ToAnsi(unsigned char *, size_t n) { return n; }
