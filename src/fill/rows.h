/*
 * rows.h -- the one owner of the attachment table: rows are opened and
 * closed by the fill driver, and read by the click.
 */
#ifndef MIME_ROWS_H
#define MIME_ROWS_H

#include "../reader/context.h"

/* Grows the table by one row and fills row entryCount: its start, length
 * 0 and encoding.  Returns 1 when there is no memory (the table is then
 * gone and clicks are ignored). */
int mimeRowOpen(MimeContext *ctx, int32_t start, int32_t encoding);

/* Closes row entryCount where the document offset end lies (its delimiter
 * begins there) and moves on to the next row. */
void mimeRowClose(MimeContext *ctx, int32_t end);

/* At the end of the stream: a row still open ends with the document. */
void mimeRowCloseAtEnd(MimeContext *ctx);

/* 1 when a click on index can write its file: a closed row, or the row
 * still open when it is base64 (the decoder finds its end itself). */
int mimeRowIsClickable(const MimeContext *ctx, int32_t index);

#endif
