/* Attachment access. */
#ifndef MIME_ATTACH_H
#define MIME_ATTACH_H

#include "../reader/context.h"

/* Writes row to the existing file at path: decoded through the decoder
 * library for base64, raw bytes otherwise.  Returns 0 when written. */
int mimeExtractAttachment(MimeContext *ctx, const char *path, int32_t row);

#endif
