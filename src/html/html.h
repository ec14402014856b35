/*
 * html.h -- html shown as text (MIME_OPTION_HTML_TEXT): the part's text,
 * already transfer-decoded and converted to the host's charset, read as
 * HTML span by span and written as lines of text tokens.  Its state is
 * the context's html record; nothing is allocated, and no span is read
 * outside its bytes.
 */
#ifndef MIME_HTML_H
#define MIME_HTML_H

#include <stddef.h>

#include "../reader/context.h"

/* A part shown as html text begins: the converter starts afresh. */
void mimeHtmlBegin(MimeContext *ctx);

/* The next n bytes of the part, written at *out: whole tokens, at most
 * what MIME_FILL_BUFFER_BOUND_HTML_TEXT counts for them. */
void mimeHtmlWrite(MimeContext *ctx, unsigned char **out, const unsigned char *bytes, size_t n);

/* The part ends: a reference left unfinished is written as it stands,
 * an unfinished tag or comment is dropped, and a line with text gets its
 * break. */
void mimeHtmlEnd(MimeContext *ctx, unsigned char **out);

#endif
