/* Text and attachment-label emitters. */
#ifndef MIME_TEXT_H
#define MIME_TEXT_H

#include "../reader/context.h"

/* Writes the span [begin, end) of the chunk as runs and breaks; grey while
 * the message's header block shows.  Returns 1 when the header block has
 * just ended and the message is not shown as text (the driver then lists it
 * as an attachment), otherwise 0. */
int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end);

/* Writes the label line of the row at entryCount. */
void mimeEmitAttachment(MimeContext *ctx, unsigned char **out);

#endif
