/* A library that loads but has no munpkmain: creation must refuse it. */
#include <windows.h>

extern "C" __declspec(dllexport) int munpkother(void) { return 0; }
