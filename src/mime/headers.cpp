/*
 * The header block parser.  Names and values are compared ignoring case,
 * values on a fixed number of leading characters; later lines overwrite
 * what earlier ones said.
 */
#include <string.h>

#include "boundary.h"
#include "mime.h"

#define MIME_IS(text, literal) mimeStartsWithNoCase((text), (literal), sizeof(literal) - 1)

/* What one block said beyond the part fields. */
struct HeaderBlock {
  int typed;          /* a Content-Type line */
  int container;      /* a multipart Content-Type line */
  int declared;       /* a boundary was declared */
  const char *hiding; /* the first line that hides the part, or null */
};

static int mimeIsLineByte(char c) { return c == '\r' || c == '\n'; }

/* The end of the Content-Type field whose line starts at line: the start
 * of the first line after it that is not a continuation (SP or TAB), or
 * the end of the chunk text. */
static const char *mimeFieldEnd(MimeContext *ctx, const char *line) {
  const char *p = mimeNextLine(ctx, line);
  while (*p == ' ' || *p == '\t') p = mimeNextLine(ctx, p);
  return p;
}

/* The first "boundary=" parameter in [from, end): the name in any case,
 * after ';', a blank or a line end byte.  Returns the byte after its '=',
 * or null. */
static const char *mimeFindBoundaryParam(const char *from, const char *end) {
  for (const char *p = from + 1; p + 9 <= end; ++p) {
    char before = p[-1];
    if (p[8] == '=' && MIME_IS(p, "boundary") &&
        (before == ';' || before == ' ' || before == '\t' || mimeIsLineByte(before)))
      return p + 9;
  }
  return nullptr;
}

/* Makes "--" plus the n bytes at value the delimiter: over the message's
 * level, or over the current level of this block, or on a new level saved
 * for a part's multipart. */
static void mimeDeclareBoundary(MimeContext *ctx, HeaderBlock *block,
                                const char *value, size_t n) {
  /* A longer value would not fit the delimiter with its "--" and NUL. */
  if (n > MIME_BOUNDARY_MAX) n = MIME_BOUNDARY_MAX;
  if (!ctx->firstFill && !block->declared) mimeBoundarySave(ctx);
  block->declared = 1;
  char delimiter[MIME_DELIMITER_MAX + 1] = {'-', '-'};
  memcpy(delimiter + 2, value, n);
  mimeBoundarySet(ctx, delimiter, n + 2, (int32_t)n + 2);
}

/* Multipart: the boundary parameter anywhere in the field (its line and
 * continuation lines).  Returns where line scanning goes on: the value's
 * first byte, or the line when no boundary is declared. */
static const char *mimeTakeBoundary(MimeContext *ctx, HeaderBlock *block,
                                    const char *line, const char *value) {
  const char *end = mimeFieldEnd(ctx, line);
  const char *p = mimeFindBoundaryParam(value, end);
  if (p == nullptr) return line;
  size_t n;
  if (*p == '"') {
    ++p;
    const char *quote = strchr(p, '"');
    n = quote ? (size_t)(quote - p) : strlen(p);
  } else {
    n = strcspn(p, "; \t\"\r\n");
    if (n == 0) return line; /* an empty unquoted value declares nothing */
  }
  mimeDeclareBoundary(ctx, block, p, n);
  return p;
}

/* Keeps the type as written, up to its parameters or the line end. */
static void mimeKeepTypeText(MimeContext *ctx, const char *value, size_t n) {
  if (n > MIME_TYPE_TEXT_MAX) n = MIME_TYPE_TEXT_MAX;
  memcpy(ctx->partTypeText, value, n);
  ctx->partTypeText[n] = '\0';
  ctx->partTypeTextLen = (int32_t)n;
}

/* A line that hides the part, wherever it stands in the block. */
static void mimeHide(MimeContext *ctx, HeaderBlock *block, const char *line) {
  ctx->showText = 0;
  if (block->hiding == nullptr) block->hiding = line;
}

/* Text, shown unless a line of the block hid it. */
static void mimeTextType(MimeContext *ctx, const HeaderBlock *block) {
  ctx->partType = PT_TEXT;
  if (block->hiding == nullptr) ctx->showText = 1;
}

/* A "Content-Type:" line.  Returns where line scanning goes on. */
static const char *mimeContentType(MimeContext *ctx, HeaderBlock *block,
                                   const char *line) {
  mimeMarkPartHeader(ctx, line);
  ctx->mimeState = (int32_t)((uint32_t)ctx->mimeState + 2u);
  block->typed = 1;
  const char *v = mimeSkipBlanks(line + 13);
  size_t n = strcspn(v, "; \t\r\n");
  mimeKeepTypeText(ctx, v, n);
  if (MIME_IS(v, "text/plain") || MIME_IS(v, "text/plane") ||
      (n > 0 && memchr(v, '/', n) == nullptr)) { /* no subtype: text/plain */
    mimeTextType(ctx, block);
  } else if (MIME_IS(v, "mime/tiff")) {
    ctx->partType = PT_TIFF;
  } else if (MIME_IS(v, "text/html")) {
    ctx->partType = PT_HTML;
  } else if (MIME_IS(v, "application/octet-stream")) {
    ctx->partType = PT_OCTET;
  } else if (MIME_IS(v, "application/mac-binhex40")) {
    ctx->partType = PT_BINHEX;
  } else if (MIME_IS(v, "multipart/")) {
    block->container = 1;
    return mimeTakeBoundary(ctx, block, line, v);
  }
  return line;
}

static void mimeTransferEncoding(MimeContext *ctx, HeaderBlock *block, const char *line) {
  const char *v = mimeSkipBlanks(line + 26);
  if (MIME_IS(v, "7bit")) {
    ctx->partEncoding = ENC_7BIT;
  } else if (MIME_IS(v, "8bit")) {
    ctx->partEncoding = ENC_8BIT;
  } else if (MIME_IS(v, "quot")) {
    ctx->partEncoding = ENC_QP;
  } else if (MIME_IS(v, "base64")) {
    ctx->partEncoding = ENC_BASE64;
    mimeHide(ctx, block, line);
  } else if (MIME_IS(v, "x-") || MIME_IS(v, "uuencode")) {
    /* Not decoded here: listed, and copied raw by a click. */
    ctx->partEncoding = ENC_NONE;
    mimeHide(ctx, block, line);
  }
}

/* An inline disposition changes nothing; any other hides the part. */
static void mimeDisposition(MimeContext *ctx, HeaderBlock *block, const char *line) {
  if (MIME_IS(mimeSkipBlanks(line + 20), "inline")) return;
  mimeHide(ctx, block, line);
}

/* A block without a recognised type: a type other than text, message or
 * multipart, or one that a line of the block hides, is listed with its own
 * type text; so is a block without a type that a line hides, as text/plain
 * from that line on.  Any other part and every container is shown as text. */
static void mimeSettleType(MimeContext *ctx, const HeaderBlock *block) {
  if (ctx->partType != PT_NONE) return;
  const char *t = ctx->partTypeText;
  if (!block->typed && block->hiding != nullptr) {
    ctx->partType = PT_OTHER;
    mimeKeepTypeText(ctx, "text/plain", 10);
    mimeMarkPartHeader(ctx, block->hiding);
  } else if (block->typed && !block->container &&
             ((!MIME_IS(t, "text/") && !MIME_IS(t, "message/") && !MIME_IS(t, "multipart/")) ||
              block->hiding != nullptr)) {
    ctx->partType = PT_OTHER;
    ctx->showText = 0;
  } else {
    ctx->partType = PT_TEXT;
    ctx->showText = 1;
  }
}

void mimeParseHeaders(MimeContext *ctx, const char **cursor) {
  ctx->partType = PT_NONE;
  ctx->partEncoding = ENC_NONE;
  ctx->showText = 0;
  mimeKeepTypeText(ctx, "", 0);
  HeaderBlock block = {};
  const char eol = ctx->eol[0];
  const char *p = *cursor;
  for (;;) {
    if (MIME_IS(p, "Mime-Version:")) {
      ctx->mimeState = 1;
    } else if (MIME_IS(p, "Content-Type:")) {
      p = mimeContentType(ctx, &block, p);
    } else if (MIME_IS(p, "Content-Transfer-Encoding:")) {
      mimeTransferEncoding(ctx, &block, p);
    } else if (MIME_IS(p, "Content-Disposition:")) {
      mimeDisposition(ctx, &block, p);
    }
    p = mimeNextLine(ctx, p);
    if (*p == '\0' || *p == eol) break; /* end of text, or the empty line */
  }
  if (*p != '\0') p = mimeNextLine(ctx, p); /* the empty line's terminator */
  *cursor = p;
  mimeSettleType(ctx, &block);
}
