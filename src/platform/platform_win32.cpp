/*
 * Windows platform layer: movable global memory for contexts, the cursor
 * from this library's resources, GetProcAddress/FreeLibrary for the decoder
 * library, SendMessageA to the host window and exclusively created
 * temporary files.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "handles.h"
#include "hooks.h"
#include "platform.h"

/* ---- Handles ------------------------------------------------------------
 * Each context is a movable GlobalAlloc block; the host is given the
 * handle-table value naming it, so a made-up or stale handle is never passed
 * to GlobalLock. */

MimeHandle mimePlatformAllocHandle(size_t size) {
  if (MIME_HOOK_FAILS(handleFailAfter)) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return 0;
  MimeHandle handle = mimeHandleInsert(block);
  if (handle == 0) {
    GlobalFree(block);
    return 0;
  }
  MIME_HOOK_COUNT(liveHandles, 1);
  return handle;
}

void *mimePlatformLockHandle(MimeHandle handle) {
  HGLOBAL block = mimeHandleFind(handle);
  return block ? GlobalLock(block) : nullptr;
}

void mimePlatformUnlockHandle(MimeHandle handle) {
  HGLOBAL block = mimeHandleFind(handle);
  if (block != nullptr) GlobalUnlock(block);
}

void mimePlatformFreeHandle(MimeHandle handle) {
  HGLOBAL block = mimeHandleRemove(handle);
  if (block == nullptr) return;
  GlobalFree(block);
  MIME_HOOK_COUNT(liveHandles, -1);
}

/* ---- Modules ------------------------------------------------------------- */

static void *instanceHandle;

void mimePlatformSetInstance(void *instance) {
  if (instanceHandle == nullptr) instanceHandle = instance;
}

uint32_t mimePlatformLoadCursor(int resourceId) {
  HCURSOR cursor = LoadCursorA(static_cast<HINSTANCE>(instanceHandle),
                               MAKEINTRESOURCEA(resourceId));
  /* Handles of USER objects are 32-bit values even in 64-bit processes. */
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cursor));
}

MimeUnpackMain mimePlatformFindUnpack(void *module) {
  if (module == nullptr) return nullptr;
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(module), "munpkmain");
  MimeUnpackMain entry;
  static_assert(sizeof entry == sizeof symbol, "function pointer size");
  memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

void mimePlatformFreeLibrary(void *module) {
  if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

/* ---- Window -------------------------------------------------------------- */

void mimePlatformSendMessage(void *window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  if (window != nullptr)
    SendMessageA(static_cast<HWND>(window), message, wParam, lParam);
}

/* ---- Temporary files ----------------------------------------------------- */

/* Attempts at a fresh name before giving up, should other files hold the
 * names tried. */
enum { MIME_TEMP_ATTEMPTS = 100 };

int mimePlatformCreateTempFile(char *path, size_t capacity) {
  char dir[MAX_PATH + 1];
  const char *env = getenv("TEMP");
  if (env != nullptr && *env != '\0') {
    if (strlen(env) >= sizeof dir) return 1;
    strcpy(dir, env);
  } else {
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir) return 1;
  }
  size_t dirLen = strlen(dir);
  const char *separator =
      (dirLen > 0 && (dir[dirLen - 1] == '\\' || dir[dirLen - 1] == '/')) ? ""
                                                                          : "\\";
  /* The name's eight hex digits mix the process, the time and a counter;
   * CREATE_NEW fails on an existing name, so a collision only costs a try. */
  static LONG counter;
  DWORD seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < MIME_TEMP_ATTEMPTS; ++attempt) {
    DWORD unique = seed + (DWORD)InterlockedIncrement(&counter) * 40503u;
    int n = snprintf(path, capacity, "%s%szq%08lx", dir, separator,
                     (unsigned long)unique);
    if (n < 0 || (size_t)n >= capacity) return 1;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return 0;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 1;
  }
  return 1;
}

void mimePlatformRemoveFile(const char *path) { DeleteFileA(path); }

size_t mimePlatformUtf8ToAnsi(unsigned char *text, size_t n) {
  WCHAR *wide = static_cast<WCHAR *>(malloc((n + 1) * sizeof(WCHAR)));
  if (wide == nullptr) return n;
  int wideLen = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(text), (int)n,
                                    wide, (int)n + 1);
  int written = wideLen > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, wideLen,
                                                  reinterpret_cast<char *>(text), (int)n,
                                                  nullptr, nullptr)
                            : 0;
  free(wide);
  return written > 0 ? (size_t)written : 0;
}
