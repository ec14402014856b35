/*
 * html.h -- html shown as text (MIME_OPTION_HTML_TEXT): the part's text,
 * already transfer-decoded and converted to the host's charset, read as
 * HTML span by span and written as lines to a sink (the shown text's
 * writer makes runs and breaks of them as they are written).  Its state is
 * the context's html record; nothing is allocated, and no span is read
 * outside its bytes.
 */
#ifndef MIME_HTML_H
#define MIME_HTML_H

#include <stddef.h>

#include "../reader/context.h"

/* A new document: no part shown as html text, no multipart that showed
 * text, the converter fresh. */
void mimeHtmlReset(MimeContext *ctx);

/* Which parts are shown as html text (html/choice.cpp), for a host that
 * asked: after a part's header block (and the forwarded blocks after it)
 * was read, the levels opened since the level before were: nothing of
 * those multiparts was shown yet; then the part is settled -- 1 when it
 * is html shown as text, which shows it (mimeShowPartAsText) and starts
 * the converter.  Any part shown as text marks its level. */
void mimeHtmlLevelsOpened(MimeContext *ctx, int32_t before);
int mimeHtmlSettlePart(MimeContext *ctx);

/* A part shown as html text begins: the converter starts afresh. */
void mimeHtmlBegin(MimeContext *ctx);

/* Where the converter's lines go.  It writes a line's bytes from o on
 * and, at each line end, calls lineEnd with the line's end; it goes on
 * writing where lineEnd returns.  o is where the text has got to after
 * each call.  The text form of the lines (mimeHtmlTextLines) ends each
 * line with an LF; the shown text's writer ends a token run and writes
 * a break. */
typedef struct MimeHtmlSink MimeHtmlSink;
struct MimeHtmlSink {
  unsigned char *o;
  unsigned char *(*lineEnd)(MimeHtmlSink *sink, unsigned char *end);
};

static inline unsigned char *mimeHtmlEndTextLine(MimeHtmlSink *, unsigned char *end) {
  *end = '\n';
  return end + 1;
}

/* Lines as text, from text on: each ended by an LF. */
static inline MimeHtmlSink mimeHtmlTextLines(char *text) {
  MimeHtmlSink sink = {reinterpret_cast<unsigned char *>(text), mimeHtmlEndTextLine};
  return sink;
}

/* Room the text of n bytes of html needs, as text lines: an item's line
 * ("<li>x") is at most 23 bytes for 5 (LF, quote prefix, indent, number,
 * "x"), a reference at most 6 bytes for 5, other text a byte for a byte;
 * on top an image's alt text or a link's address kept from an earlier
 * span. */
#define MIME_HTML_TEXT_ROOM(n) (6 * (size_t)(n) + 2 * MIME_HTML_KEEP_MAX + 64)

/* The next n bytes of the part, as lines to the sink (room
 * MIME_HTML_TEXT_ROOM(n) as text): no control byte in a line. */
void mimeHtmlWrite(MimeContext *ctx, MimeHtmlSink *sink, const unsigned char *bytes, size_t n);

/* The part ends: a reference left unfinished is written as it stands,
 * an unfinished tag or comment is dropped, and a line with text gets its
 * end; the converter is fresh again.  Room MIME_HTML_TEXT_ROOM(0). */
void mimeHtmlEnd(MimeContext *ctx, MimeHtmlSink *sink);

#endif
