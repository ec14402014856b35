/* The hand cursor carried by the library (resource id 1). */
#ifndef MIME_CURSOR_H
#define MIME_CURSOR_H

#include <stddef.h>

#define MIME_CURSOR_HAND_ID 1

/* The cursor as a .cur file: the bytes of resources/hand.cur. */
extern const unsigned char mimeHandCursorFile[];
extern const size_t mimeHandCursorFileSize;

/* 1 when the compiled-in image is a 32x32 cursor with its hot spot set. */
int mimeCursorImageValid(void);

#endif
