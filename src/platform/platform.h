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
#include "../codec/convert.h"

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

/* ---- Charset conversion ------------------------------------------------- */
/* A converter from the named charset (a name of the reader's alias table,
 * or a plain name as the document wrote it; codePage its Windows code page,
 * 0 when the table has none) to UTF-8, keeping the state of a stateful
 * charset between runs; null when the platform does not know it. */
void *mimePlatformConverterOpen(const char *name, uint32_t codePage);
void mimePlatformConverterClose(void *converter);

/* Converts from *in (*inLeft bytes) to *out (*outLeft bytes of room),
 * advancing all four past what was converted; MIME_CONVERT_ (convert.h). */
int mimePlatformConverterRun(void *converter, const unsigned char **in, size_t *inLeft,
                             unsigned char **out, size_t *outLeft);

/* Writes what the converter holds back at *out and puts it back in its
 * first state, as opened. */
void mimePlatformConverterFlush(void *converter, unsigned char **out, size_t *outLeft);

/* Rewrites the n bytes of valid UTF-8 at text in the system's ANSI code
 * page (best fit, else "?"), in place; returns the new length (at most n).
 * Windows only: elsewhere it changes nothing. */
size_t mimePlatformUtf8ToAnsi(unsigned char *text, size_t n);

#endif
