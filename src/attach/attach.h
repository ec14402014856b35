/* Attachment access. */
#ifndef MIME_ATTACH_H
#define MIME_ATTACH_H

#include "../reader/context.h"

/* Writes row to the existing file at path: decoded through the decoder
 * library for base64, raw bytes otherwise.  Returns 0 when written. */
int mimeExtractAttachment(MimeContext *ctx, const char *path, int32_t row);

/* A click on the label of row index (its hotspot id): the row written to
 * a new temporary file, announced to the host window, and the stream put
 * back where the next chunk is read.  An index that names no row does
 * nothing. */
void mimeClickRow(MimeContext *ctx, int32_t index);

#endif
