/* The attachment label: one hotspot line per part that is not shown. */
#include <stdio.h>

#include "../attach/rows.h"
#include "../charset/charset.h"
#include "../mime/mime.h"
#include "../platform/platform.h"
#include "text.h"
#include "writer.h"

/* The type as written, for a host that asked: its bytes as UTF-8 where
 * valid, else windows-1252, at most 63 converted bytes. */
static void mimeWriteConvertedType(MimeContext *ctx, unsigned char **out) {
  unsigned char converted[3 * MIME_TYPE_TEXT_MAX];
  size_t m = mimeUtf8OrWindows1252(reinterpret_cast<const unsigned char *>(ctx->part.partTypeText),
                                   (size_t)ctx->part.partTypeTextLen, converted);
  if (m > MIME_TYPE_TEXT_MAX) {
    m = MIME_TYPE_TEXT_MAX;
    while (m > 0 && (converted[m] & 0xC0) == 0x80) --m;
  }
  if (ctx->binding.hostCharset == MIME_HOST_ACP) m = mimePlatformUtf8ToAnsi(converted, m);
  mimeWriteText(ctx, out, reinterpret_cast<const char *>(converted), (uint32_t)m);
}

static void mimeWriteTypeText(MimeContext *ctx, unsigned char **out) {
  switch (ctx->part.partType) {
  case PT_TEXT: mimeWriteLiteral(ctx, out, "plain/text"); break;
  case PT_OCTET: mimeWriteLiteral(ctx, out, "application/octet-stream"); break;
  case PT_TIFF: mimeWriteLiteral(ctx, out, "mime/tiff"); break;
  case PT_HTML: mimeWriteLiteral(ctx, out, "text/html"); break;
  case PT_OTHER:
    if (ctx->binding.hostCharset != MIME_HOST_BYTES) {
      mimeWriteConvertedType(ctx, out);
    } else {
      mimeWriteText(ctx, out, ctx->part.partTypeText, (uint32_t)ctx->part.partTypeTextLen);
    }
    break;
  default: break;
  }
}

static void mimeWriteEncodingClause(MimeContext *ctx, unsigned char **out) {
  mimeWriteLiteral(ctx, out, MIME_LABEL_ENCODING);
  switch (ctx->part.partEncoding) {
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
  mimeWriteHotspotBegin(ctx, out, mimeRowCurrent(ctx));
  mimeWriteLiteral(ctx, out, MIME_LABEL_ATTACHMENT);
  char number[16];
  int digits = snprintf(number, sizeof number, "%d ",
                        (int)((uint32_t)mimeRowCurrent(ctx) + 1u));
  mimeWriteText(ctx, out, number, (uint32_t)digits);
  if (uuBlock) {
    mimeWriteLiteral(ctx, out, MIME_LABEL_UUENCODED);
  } else {
    const char *name = nullptr;
    char converted[MIME_TYPE_TEXT_MAX + 1];
    int nameLen = -1;
    if (ctx->part.partType == PT_HTML) {
      nameLen = -1;
    } else if (ctx->binding.hostCharset != MIME_HOST_BYTES) {
      nameLen = mimeFindPartNameConverted(ctx, converted);
      name = converted;
    } else {
      nameLen = mimeFindPartName(ctx, &name);
    }
    if (nameLen >= 0) {
      mimeWriteLiteral(ctx, out, MIME_LABEL_NAME);
      mimeWriteText(ctx, out, name, (uint32_t)nameLen);
    }
    /* With a name or without, the type stands in parentheses. */
    mimeWriteLiteral(ctx, out, MIME_LABEL_TYPE);
    if (ctx->part.partType == PT_BINHEX) {
      mimeWriteLiteral(ctx, out, MIME_LABEL_BINHEX);
    } else {
      mimeWriteTypeText(ctx, out);
      mimeWriteEncodingClause(ctx, out);
    }
  }
  mimeWriteHotspotEnd(ctx, out);
  mimeWriteBreak(ctx, out);
}
