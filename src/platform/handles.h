/*
 * handles.h -- the table behind context handles, shared by both platform
 * layers.  A handle is a 32-bit value on every system, (generation << 16) |
 * (slot + 1), and no value is ever given out twice: each slot counts its own
 * generations, and a slot whose 65,535 generations are used up is retired.
 * So a stale or made-up handle never names a block; after 65,535 x 65,535
 * contexts no handle is left and creation fails.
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
