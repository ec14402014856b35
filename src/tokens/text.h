/* Text and attachment-label emitters.  They own the shown-text record of
 * the context (its charset state through charset.h). */
#ifndef MIME_TEXT_H
#define MIME_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "../reader/context.h"
#include "../scan/runends.h"

/* Results of the emitters. */
enum {
  MIME_EMIT_DONE = 0, /* the span is written */
  MIME_EMIT_ROW = 1,  /* the header block has just ended and the message is
                         not shown as text: the driver lists it */
  MIME_EMIT_BODY = 2  /* the header block has just ended, the message is
                         shown, and its body begins at *body */
};

/* Writes the span [begin, end) of the chunk as it stands, as runs and
 * breaks; grey while the message's header block shows.  The run ends come
 * from ends where it holds the whole span, else from a listing of their
 * own.  When body is not null and the header block ends inside the span
 * with the message shown, writing stops after the separator's line: the
 * rest is the body, written by the caller in its own way.  frontCr says
 * whether the byte in front of begin is a CR (for text outside the chunk);
 * -1 reads it from the chunk. */
int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end, const MimeRunEnds *ends = nullptr,
                 const char **body = nullptr, int frontCr = -1);

/* The same for text of its own (converted text) whose run ends (its
 * terminator's first bytes and 0x1A, in order) are listed at [list,
 * listEnd) as offsets from begin.  In a CR LF document the text must hold
 * no LF that ends a line (input/lineend.h): the list has none. */
int mimeEmitTextListed(MimeContext *ctx, unsigned char **out, const char *begin,
                       const char *end, const uint16_t *list, const uint16_t *listEnd);

/* The same for header lines of a host that asked for a text charset: each
 * run's text with its RFC 2047 encoded words decoded, its other bytes as
 * UTF-8 where they are valid UTF-8, else read as windows-1252, then in the
 * host's charset (mimeDecodeHeaderText), written once.  A character split
 * between the words of a line and of the folded line after it is joined;
 * a line that decodes to nothing writes no run and no colour pair. */
int mimeEmitHeaderDecoded(MimeContext *ctx, unsigned char **out, const char *begin,
                          const char *end, const MimeRunEnds *ends = nullptr,
                          const char **body = nullptr);

/* The same for a host that asked for short headers (the message's block)
 * or forwarded headers as headers (forwarded 1): the runs and breaks of
 * the fields short headers do not show are left out (mime/shortheaders),
 * and a forwarded block's runs are grey as the message's own are. */
int mimeEmitHeaderFiltered(MimeContext *ctx, unsigned char **out, const char *begin,
                           const char *end, const MimeRunEnds *ends, const char **body,
                           int forwarded);

/* Header lines, the message's own or a forwarded block's: mimeEmitText
 * for a host that did not ask; for one that asked, each line with its
 * RFC 2047 encoded words decoded, its other bytes as UTF-8 where they are
 * valid UTF-8, else read as windows-1252. */
int mimeShowHeaderText(MimeContext *ctx, unsigned char **out, const char *begin,
                       const char *end, const MimeRunEnds *ends = nullptr,
                       const char **body = nullptr);

/* Writes the span [begin, end) of shown text the way the current part is
 * shown: as it stands, or quoted-printable or base64 decoded; the
 * message's header lines always as they stand.  Returns MIME_EMIT_ROW as
 * mimeEmitText does, otherwise MIME_EMIT_DONE. */
int mimeShowText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end, const MimeRunEnds *ends = nullptr);

/* The current part's shown text ends (a delimiter matched, or the document
 * ended): a decoded last line without its line end gets a break, and what
 * the decoding carried is dropped. */
void mimeShowTextEnd(MimeContext *ctx, unsigned char **out);

/* Drops what the decoding of shown text carried: a part starts, or a
 * delimiter matched.  The part's converter is opened anew at its first
 * text. */
void mimeTextDecoderReset(MimeContext *ctx);

/* A new document: nothing decoded or converted, the header block showing. */
void mimeShownReset(MimeContext *ctx);

/* The decoders of shown text, over [begin, end) of the chunk. */
void mimeEmitQuotedPrintable(MimeContext *ctx, unsigned char **out, const char *begin,
                             const char *end);
void mimeEmitBase64Text(MimeContext *ctx, unsigned char **out, const char *begin,
                        const char *end);

/* For a host that asked for a text charset: quoted-printable text decoded
 * to bytes at bytes (room MIME_QP_BYTES_ROOM(end - begin), end - begin at
 * most a chunk), each line end the terminator and a stop byte between two
 * runs of a line, so that the line rules read the converted bytes as the
 * decoder read the source.  A CR LF document's lone LF becomes the
 * terminator, so the bytes may be twice the span; the loops store whole
 * pieces past their output's end. */
#define MIME_QP_BYTES_ROOM(n) (2 * (size_t)(n) + 128)
size_t mimeDecodeQpBytes(MimeContext *ctx, const char *begin, const char *end,
                         unsigned char *bytes);

/* For a host that asked for a text charset: base64 text decoded to bytes
 * at bytes (room: the span's length), the group a span end cuts carried
 * in the context; and converted bytes shown by base64 text's line rules
 * (CR LF, LF or CR a break; NUL and 0x1A dropped). */
size_t mimeDecodeBase64Bytes(MimeContext *ctx, const char *begin, const char *end,
                             unsigned char *bytes);
void mimeEmitDecodedLines(MimeContext *ctx, unsigned char **out, const unsigned char *bytes,
                          size_t n);

/* Writes the label line of the row at entryCount: for a uuencoded block
 * (uuBlock 1) the uuencode label, otherwise name, type and encoding. */
void mimeEmitAttachment(MimeContext *ctx, unsigned char **out, int uuBlock);

#endif
