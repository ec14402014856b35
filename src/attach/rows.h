/*
 * rows.h -- the one owner of the attachment table (entries, entryCount,
 * entryCapacity, entryOpen of the context): rows are opened and closed by
 * the fill driver, read by the click, and the table is made and freed with
 * the document and the context.
 */
#ifndef MIME_ROWS_H
#define MIME_ROWS_H

#include "../reader/context.h"

/* A new document: the table freed and made again with room for one row,
 * no row open.  A failed allocation leaves no table (clicks are ignored,
 * and the first row opened tries again). */
void mimeRowsReset(MimeContext *ctx);

/* Frees the table. */
void mimeRowsFree(MimeContext *ctx);

/* Fills row entryCount: its start, length 0 and encoding, growing the
 * table (doubling it) when it is full.  Returns 1 when there is no memory
 * (the table is then gone and clicks are ignored). */
int mimeRowOpen(MimeContext *ctx, int32_t start, int32_t encoding);

/* Closes row entryCount where the document offset end lies (its delimiter
 * begins there) and moves on to the next row. */
void mimeRowClose(MimeContext *ctx, int32_t end);

/* At the end of the stream: a row still open ends with the document. */
void mimeRowCloseAtEnd(MimeContext *ctx);

/* 1 when a click on index can write its file: a closed row, or the row
 * still open when it is base64 (the decoder finds its end itself). */
int mimeRowIsClickable(const MimeContext *ctx, int32_t index);

/* The index of the row being filled, or the next one to open: entryCount,
 * which counts the closed rows.  A label's hotspot id and number. */
static inline int32_t mimeRowCurrent(const MimeContext *ctx) { return ctx->rows.entryCount; }

/* 1 while a row is open. */
static inline int mimeRowIsOpen(const MimeContext *ctx) { return ctx->rows.entryOpen; }

/* The row at index, which mimeRowIsClickable accepted. */
static inline const AttachmentEntry *mimeRowAt(const MimeContext *ctx, int32_t index) {
  return &ctx->rows.entries[index];
}

#endif
