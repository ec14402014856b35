/* The chunk reader: line-aligned chunks of the document stream.  It owns
 * the input record of the context. */
#ifndef MIME_CHUNK_H
#define MIME_CHUNK_H

#include "../reader/context.h"

/* Reads the next chunk (the carried tail first) into chunk, NUL-terminated,
 * and stores its length (1 to 3,073) in *chunkLen; when full is not null,
 * *full is 1 when the read delivered all it was asked for (the stream may
 * hold more).  Returns 0 when a chunk is ready and 1 at the end of the
 * stream. */
int mimeReadChunk(MimeContext *ctx, int32_t *chunkLen, int *full = nullptr);

/* The document offset the next read delivers: after the chunks read and
 * the tail carried.  A click puts the stream back there. */
static inline int32_t mimeNextReadOffset(const MimeContext *ctx) {
  return (int32_t)((uint32_t)ctx->input.chunkPos + (uint32_t)ctx->input.carryLen);
}

/* The chunk of chunkLen bytes is done: the next begins that much further
 * into the document. */
void mimeChunkDone(MimeContext *ctx, int32_t chunkLen);

/* A new document: no chunk read, no tail carried, no terminator known. */
void mimeInputReset(MimeContext *ctx);

/* Ends the chunk early at chunk[at]: the bytes from there to chunkLen go
 * in front of the carried tail and begin the next chunk.  Only when both
 * fit the carry room: returns 1 then (*chunkLen is at), else 0 and
 * nothing changes. */
int mimeCarryFrom(MimeContext *ctx, int32_t at, int32_t *chunkLen);

#endif
