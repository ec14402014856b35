/*
 * Shown text: the one place that decides how a span of it is written --
 * as it stands, or decoded from the part's quoted-printable or base64
 * transfer encoding.  The message's own header lines, and the separator
 * after them, are always written as they stand.
 */
#include "text.h"
#include "writer.h"

int mimeShowText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end, const MimeRunEnds *ends) {
  if (ctx->showDecoding == MIME_SHOW_RAW) return mimeEmitText(ctx, out, begin, end, ends);
  if (ctx->inHeaderBlock) {
    /* The body is decoded from the line after the separator on. */
    const char *body = nullptr;
    int result = mimeEmitText(ctx, out, begin, end, ends, &body);
    if (result != MIME_EMIT_BODY) return result;
    begin = body;
  }
  if (begin >= end) return MIME_EMIT_DONE;
  if (ctx->showDecoding == MIME_SHOW_QP) {
    mimeEmitQuotedPrintable(ctx, out, begin, end);
  } else {
    mimeEmitBase64Text(ctx, out, begin, end);
  }
  return MIME_EMIT_DONE;
}

void mimeShowTextEnd(MimeContext *ctx, unsigned char **out) {
  /* As the terminator in front of a delimiter ends the last line of a
   * part shown as it stands. */
  if (ctx->decoder.lineOpen) mimeWriteBreak(ctx, out);
  mimeTextDecoderReset(ctx);
}
