/*
 * POSIX platform layer: our own context handles, dlsym/dlclose for
 * the decoder library, window records for the open-attachment message and
 * mkstemp for temporary files.
 */
#include <dlfcn.h>
#include <errno.h>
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

size_t mimePlatformUtf8ToAnsi(unsigned char *, size_t n) { return n; }
