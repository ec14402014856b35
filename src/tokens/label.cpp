/* The attachment label: one hotspot line per part that is not shown. */
#include <stdio.h>

#include "text.h"
#include "writer.h"

enum { MIME_NAME_MAX = 63 };

/* The file name for a label: the text between the first two double quotes
 * after the first "name" from the part's header line on.  Returns its
 * length, or -1 when there is none. */
static int mimeFindName(MimeContext *ctx, const char **name) {
  const char *chunk = ctx->chunk;
  int32_t from = ctx->partHeader;
  /* A position kept from an earlier chunk may lie past this chunk's text. */
  if (from < 0 || from >= MIME_CHUNK_SIZE ||
      memchr(chunk, '\0', (size_t)from) != nullptr)
    return -1;
  const char *key = strstr(chunk + from, "name");
  if (key == nullptr) return -1;
  const char *open = strchr(key + 4, '"');
  if (open == nullptr) return -1;
  const char *close = strchr(open + 1, '"');
  if (close == nullptr) return -1;
  *name = open + 1;
  long n = close - *name;
  return n > MIME_NAME_MAX ? MIME_NAME_MAX : (int)n;
}

static void mimeWriteTypeText(MimeContext *ctx, unsigned char **out) {
  switch (ctx->partType) {
  case PT_TEXT: mimeWriteLiteral(ctx, out, "plain/text"); break;
  case PT_OCTET: mimeWriteLiteral(ctx, out, "application/octet-stream"); break;
  case PT_TIFF: mimeWriteLiteral(ctx, out, "mime/tiff"); break;
  case PT_HTML: mimeWriteLiteral(ctx, out, "text/html"); break;
  default: break;
  }
}

static void mimeWriteEncodingClause(MimeContext *ctx, unsigned char **out) {
  mimeWriteLiteral(ctx, out, "; encoding in ");
  switch (ctx->partEncoding) {
  case ENC_NONE: mimeWriteLiteral(ctx, out, "Unknown"); break;
  case ENC_7BIT: mimeWriteLiteral(ctx, out, "7bit"); break;
  case ENC_BASE64: mimeWriteLiteral(ctx, out, "base64"); break;
  case ENC_BINHEX: mimeWriteLiteral(ctx, out, "binhex"); break;
  case ENC_8BIT: mimeWriteLiteral(ctx, out, "8bit"); break;
  case ENC_QP: mimeWriteLiteral(ctx, out, "quoted-printable"); break;
  default: break;
  }
  mimeWriteLiteral(ctx, out, " ) ");
}

void mimeEmitAttachment(MimeContext *ctx, unsigned char **out) {
  mimeWriteBreak(ctx, out);
  mimeWriteHotspotBegin(ctx, out, ctx->entryCount);
  mimeWriteLiteral(ctx, out, "ATTACHMENT ");
  char number[16];
  int digits = snprintf(number, sizeof number, "%d ",
                        (int)((uint32_t)ctx->entryCount + 1u));
  mimeWriteText(ctx, out, number, (uint32_t)digits);
  if (ctx->delimiterLen == 0) {
    mimeWriteLiteral(ctx, out, "-- encoding is UUENCODED");
  } else {
    const char *name = nullptr;
    int nameLen = ctx->partType == PT_HTML ? -1 : mimeFindName(ctx, &name);
    if (nameLen >= 0) {
      mimeWriteLiteral(ctx, out, " : ");
      mimeWriteText(ctx, out, name, (uint32_t)nameLen);
      mimeWriteLiteral(ctx, out, " ( ");
    }
    if (ctx->partType == PT_BINHEX) {
      mimeWriteLiteral(ctx, out, "application/mac-binhex40 )");
    } else {
      mimeWriteTypeText(ctx, out);
      mimeWriteEncodingClause(ctx, out);
    }
  }
  mimeWriteHotspotEnd(ctx, out);
  mimeWriteBreak(ctx, out);
}
