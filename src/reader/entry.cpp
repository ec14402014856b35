/* The library entry point: remembers this library's instance handle, from
 * which the hand cursor is loaded. */
#include "../platform/platform.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  mimePlatformSetInstance(instance);
  return TRUE;
}
#else
#include <dlfcn.h>

__attribute__((constructor)) static void mimeLibraryLoaded(void) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&mimeLibraryLoaded), &info) != 0)
    mimePlatformSetInstance(info.dli_fbase);
}
#endif
