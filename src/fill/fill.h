/* The buffer fill driver, under the fill entry point (reader/). */
#ifndef MIME_FILL_H
#define MIME_FILL_H

#include <stdint.h>

#include "../reader/context.h"

/* One fill call on a context: converts chunks into tokens at out until
 * 1,024 bytes are written or the document is read; *outLen the bytes
 * written, *percent updated after each chunk.  Returns 1 when there is
 * more to come, 0 at the end or after a failure, and 0 with nothing
 * written on every call after that. */
int32_t mimeFillCall(MimeContext *ctx, unsigned char *out, int32_t *outLen, int32_t *percent);

/* A new document: header mode, the prologue next. */
void mimeFillReset(MimeContext *ctx);

#endif
