/*
 * platform.h -- the few operating-system services the reader needs.
 *
 * Windows: the real calls (GlobalAlloc and friends, LoadCursorA,
 * GetProcAddress, FreeLibrary, SendMessageA).  POSIX: our own equivalents
 * with the same contracts.  Nothing else in the reader touches the system.
 */
#ifndef MIME_PLATFORM_H
#define MIME_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "mimereader.h"

/* ---- Context memory ----------------------------------------------------- */
/* Zero-filled movable blocks behind handles.  Handles are validated: lock on
 * an unknown or freed handle gives null, free ignores it. */
MimeHandle mimePlatformAllocHandle(size_t size);
void *mimePlatformLockHandle(MimeHandle handle);
void mimePlatformUnlockHandle(MimeHandle handle);
void mimePlatformFreeHandle(MimeHandle handle);

/* ---- Runtime heap (the attachment table) -------------------------------- */
void *mimePlatformRealloc(void *block, size_t size);
void mimePlatformFree(void *block);

/* ---- This library and the decoder library ------------------------------- */
#if defined(_WIN32)
/* Stores the instance handle on the first call only; later calls keep it. */
void mimePlatformSetInstance(void *instance);
#endif
/* The cursor with the given resource id from this library's resources; a
 * non-zero 32-bit value, or 0 when it cannot be loaded. */
uint32_t mimePlatformLoadCursor(int resourceId);
/* "munpkmain" in a module the host loaded, or null. */
MimeUnpackMain mimePlatformFindUnpack(void *module);
void mimePlatformFreeLibrary(void *module);

/* ---- Host window -------------------------------------------------------- */
void mimePlatformSendMessage(void *window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);

/* ---- Temporary files ---------------------------------------------------- */
/* Creates a new empty file, exclusively and readable by its owner only, in
 * the directory named by TEMP (the system's choice when unset) with a name
 * beginning "zq".  Writes its NUL-terminated path to path (capacity bytes).
 * Returns 0 on success, 1 when no file was made or the path does not fit. */
int mimePlatformCreateTempFile(char *path, size_t capacity);

/* Binary files for the raw copy of an attachment. */
typedef struct MimeFile MimeFile;
MimeFile *mimePlatformOpenFile(const char *path); /* "wb"; null on failure */
int mimePlatformWriteFile(MimeFile *file, const void *data, size_t size);
int mimePlatformCloseFile(MimeFile *file); /* 0 when all data reached it */
void mimePlatformRemoveFile(const char *path);

#endif
