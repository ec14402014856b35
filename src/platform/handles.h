/*
 * handles.h -- the table behind context handles, shared by both platform
 * layers.  A handle is (generation << 16) | (slot + 1) with a generation
 * never given out before, so a stale or made-up handle never names a block.
 * The table is freed with the last handle.
 */
#ifndef MIME_HANDLES_H
#define MIME_HANDLES_H

#include "mimereader.h"

/* Files block under a new handle; 0 when the table is full or out of memory. */
MimeHandle mimeHandleInsert(void *block);
/* The block a live handle names, or null. */
void *mimeHandleFind(MimeHandle handle);
/* Forgets a live handle and returns its block, or null. */
void *mimeHandleRemove(MimeHandle handle);

#endif
