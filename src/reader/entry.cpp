/* The library entry point on Windows: remembers this library's instance
 * handle, from which the hand cursor is loaded.  Elsewhere the cursor is
 * compiled in, and the library needs no entry point. */
#include "../platform/platform.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  mimePlatformSetInstance(instance);
  return TRUE;
}
#endif
