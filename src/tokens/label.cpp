/* The attachment label: one hotspot line per part that is not shown. */
#include <stdio.h>

#include "../mime/mime.h"
#include "text.h"
#include "writer.h"

static void mimeWriteTypeText(MimeContext *ctx, unsigned char **out) {
  switch (ctx->partType) {
  case PT_TEXT: mimeWriteLiteral(ctx, out, "plain/text"); break;
  case PT_OCTET: mimeWriteLiteral(ctx, out, "application/octet-stream"); break;
  case PT_TIFF: mimeWriteLiteral(ctx, out, "mime/tiff"); break;
  case PT_HTML: mimeWriteLiteral(ctx, out, "text/html"); break;
  case PT_OTHER:
    mimeWriteText(ctx, out, ctx->partTypeText, (uint32_t)ctx->partTypeTextLen);
    break;
  default: break;
  }
}

static void mimeWriteEncodingClause(MimeContext *ctx, unsigned char **out) {
  mimeWriteLiteral(ctx, out, MIME_LABEL_ENCODING);
  switch (ctx->partEncoding) {
  case ENC_NONE: mimeWriteLiteral(ctx, out, "Unknown"); break;
  case ENC_7BIT: mimeWriteLiteral(ctx, out, "7bit"); break;
  case ENC_BASE64: mimeWriteLiteral(ctx, out, "base64"); break;
  case ENC_8BIT: mimeWriteLiteral(ctx, out, "8bit"); break;
  case ENC_QP: mimeWriteLiteral(ctx, out, "quoted-printable"); break;
  default: break;
  }
  mimeWriteLiteral(ctx, out, MIME_LABEL_END);
}

void mimeEmitAttachment(MimeContext *ctx, unsigned char **out, int uuBlock) {
  mimeWriteBreak(ctx, out);
  mimeWriteHotspotBegin(ctx, out, ctx->entryCount);
  mimeWriteLiteral(ctx, out, MIME_LABEL_ATTACHMENT);
  char number[16];
  int digits = snprintf(number, sizeof number, "%d ",
                        (int)((uint32_t)ctx->entryCount + 1u));
  mimeWriteText(ctx, out, number, (uint32_t)digits);
  if (uuBlock) {
    mimeWriteLiteral(ctx, out, MIME_LABEL_UUENCODED);
  } else {
    const char *name = nullptr;
    int nameLen = ctx->partType == PT_HTML ? -1 : mimeFindPartName(ctx, &name);
    if (nameLen >= 0) {
      mimeWriteLiteral(ctx, out, MIME_LABEL_NAME);
      mimeWriteText(ctx, out, name, (uint32_t)nameLen);
    }
    /* With a name or without, the type stands in parentheses. */
    mimeWriteLiteral(ctx, out, MIME_LABEL_TYPE);
    if (ctx->partType == PT_BINHEX) {
      mimeWriteLiteral(ctx, out, MIME_LABEL_BINHEX);
    } else {
      mimeWriteTypeText(ctx, out);
      mimeWriteEncodingClause(ctx, out);
    }
  }
  mimeWriteHotspotEnd(ctx, out);
  mimeWriteBreak(ctx, out);
}
