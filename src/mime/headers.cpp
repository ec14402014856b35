/*
 * The header block parser.  Names are compared ignoring case, values
 * case-sensitively on a fixed number of leading characters; later lines
 * overwrite what earlier ones said.
 */
#include <string.h>

#include "mime.h"

#define MIME_HAS(text, literal) (strncmp((text), (literal), sizeof(literal) - 1) == 0)
#define MIME_IS_NAME(text, literal) \
  mimeStartsWithNoCase((text), (literal), sizeof(literal) - 1)

/* Multipart: finds boundary="value" after the type and makes "--" plus the
 * value the delimiter.  Returns the value's start, or null when the
 * boundary is missing or not quoted. */
static const char *mimeTakeBoundary(MimeContext *ctx, const char *value) {
  const char *p = value + 15;
  /* Up to the next blank, across line ends: a folded boundary is found. */
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  if (*p == '\0') return nullptr;
  p = mimeSkipBlanks(p);
  if (!MIME_HAS(p, "boundary=\"")) return nullptr;
  const char *start = p + 10;
  const char *quote = strchr(start, '"');
  size_t n = quote ? (size_t)(quote - start) : strlen(start);
  /* A longer value would not fit the delimiter with its "--" and NUL. */
  if (n > MIME_BOUNDARY_MAX) n = MIME_BOUNDARY_MAX;
  ctx->delimiter[0] = '-';
  ctx->delimiter[1] = '-';
  memcpy(ctx->delimiter + 2, start, n);
  ctx->delimiter[n + 2] = '\0';
  ctx->delimiterLen = (int32_t)n + 2;
  return start;
}

/* A "Content-Type:" line.  Returns where line scanning goes on, or null
 * for a multipart type without a quoted boundary. */
static const char *mimeContentType(MimeContext *ctx, const char *line) {
  ctx->partHeader = (int32_t)(line - ctx->chunk);
  ctx->mimeState = (int32_t)((uint32_t)ctx->mimeState + 2u);
  const char *v = mimeSkipBlanks(line + 13);
  if (MIME_HAS(v, "text/plain") || MIME_HAS(v, "text/plane")) {
    ctx->partType = PT_TEXT;
    ctx->showText = 1;
  } else if (MIME_HAS(v, "mime/tiff")) {
    ctx->partType = PT_TIFF;
  } else if (MIME_HAS(v, "text/html")) {
    ctx->partType = PT_HTML;
  } else if (MIME_HAS(v, "application/octet-stream")) {
    ctx->partType = PT_OCTET;
  } else if (MIME_HAS(v, "application/mac-binhex40")) {
    ctx->partType = PT_BINHEX;
  } else if (MIME_HAS(v, "multipart/mixed") || MIME_HAS(v, "multipart/alter")) {
    return mimeTakeBoundary(ctx, v);
  }
  return line;
}

static void mimeTransferEncoding(MimeContext *ctx, const char *line) {
  const char *v = mimeSkipBlanks(line + 26);
  if (MIME_HAS(v, "7bit")) {
    ctx->partEncoding = ENC_7BIT;
  } else if (MIME_HAS(v, "8bit")) {
    ctx->partEncoding = ENC_8BIT;
  } else if (MIME_HAS(v, "quot")) {
    ctx->partEncoding = ENC_QP;
  } else if (MIME_HAS(v, "base64")) {
    ctx->partEncoding = ENC_BASE64;
    ctx->showText = 0;
  }
}

int mimeParseHeaders(MimeContext *ctx, const char **cursor) {
  ctx->partType = PT_NONE;
  ctx->partEncoding = ENC_NONE;
  ctx->showText = 0;
  const char eol = ctx->eol[0];
  const char *p = *cursor;
  for (;;) {
    if (MIME_IS_NAME(p, "Mime-Version:")) {
      ctx->mimeState = 1;
    } else if (MIME_IS_NAME(p, "Content-Type:")) {
      p = mimeContentType(ctx, p);
      if (p == nullptr) return 1;
    } else if (MIME_IS_NAME(p, "Content-Transfer-Encoding:")) {
      mimeTransferEncoding(ctx, p);
    } else if (MIME_IS_NAME(p, "Content-Disposition:")) {
      ctx->showText = 0;
    }
    p = mimeNextLine(ctx, p);
    if (*p == '\0' || *p == eol) break; /* end of text, or the empty line */
  }
  if (*p != '\0') p = mimeNextLine(ctx, p); /* the empty line's terminator */
  *cursor = p;
  if (ctx->partType == PT_NONE) {
    ctx->partType = PT_TEXT;
    ctx->showText = 1;
  }
  return 0;
}
