/*
 * The header block parser.  Names and values are compared ignoring case,
 * values on a fixed number of leading characters; later lines overwrite
 * what earlier ones said.
 */
#include <string.h>

#include "../html/html.h"
#include "boundary.h"
#include "mime.h"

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
static void mimeDeclareBoundary(MimeContext *ctx, MimeHeaderBlock *block,
                                const char *value, size_t n) {
  /* A longer value would not fit the delimiter with its "--" and NUL. */
  if (n > MIME_BOUNDARY_MAX) n = MIME_BOUNDARY_MAX;
  if (!ctx->messageBlock && !block->declared) {
    mimeBoundarySave(ctx);
    /* A new multipart: nothing of it has been shown yet. */
    ctx->textShownLevels &= (1u << ctx->level) - 1u;
  }
  block->declared = 1;
  char delimiter[MIME_DELIMITER_MAX + 1] = {'-', '-'};
  memcpy(delimiter + 2, value, n);
  mimeBoundarySet(ctx, delimiter, n + 2, (int32_t)n + 2);
}

/* Multipart: the boundary parameter anywhere in the field (its line and
 * continuation lines).  Returns where line scanning goes on: the value's
 * first byte, or the line when no boundary is declared. */
static const char *mimeTakeBoundary(MimeContext *ctx, MimeHeaderBlock *block,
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

/* The part's "charset=" parameter anywhere in its Content-Type field (the
 * name in any case, after ';', a blank or a line end byte), quoted or not;
 * a value too long to be a charset's name is kept empty. */
static void mimeTakeCharset(MimeContext *ctx, const char *line, const char *value) {
  ctx->partCharset[0] = '\0';
  const char *end = mimeFieldEnd(ctx, line);
  for (const char *p = value + 1; p + 8 <= end; ++p) {
    char before = p[-1];
    if (p[7] != '=' || !MIME_IS(p, "charset") ||
        !(before == ';' || before == ' ' || before == '\t' || mimeIsLineByte(before)))
      continue;
    const char *v = p + 8;
    size_t n;
    if (v < end && *v == '"') {
      ++v;
      const char *quote = static_cast<const char *>(memchr(v, '"', (size_t)(end - v)));
      n = quote ? (size_t)(quote - v) : 0;
    } else {
      n = 0;
      while (v + n < end && strchr("; \t\"\r\n()", v[n]) == nullptr) ++n;
    }
    if (n <= MIME_CHARSET_NAME_MAX) {
      memcpy(ctx->partCharset, v, n);
      ctx->partCharset[n] = '\0';
    }
    return;
  }
}

/* Keeps the type as written, up to its parameters or the line end. */
static void mimeKeepTypeText(MimeContext *ctx, const char *value, size_t n) {
  if (n > MIME_TYPE_TEXT_MAX) n = MIME_TYPE_TEXT_MAX;
  memcpy(ctx->partTypeText, value, n);
  ctx->partTypeText[n] = '\0';
  ctx->partTypeTextLen = (int32_t)n;
}

/* A line that hides the part, wherever it stands in the block. */
static void mimeHide(MimeContext *ctx, MimeHeaderBlock *block, const char *line) {
  ctx->showText = 0;
  if (block->hidingOffset >= 0) return;
  block->hidingOffset = mimeOffsetOf(ctx, line);
}

/* Text, shown unless a line of the block hid it. */
static void mimeTextType(MimeContext *ctx, MimeHeaderBlock *block) {
  ctx->partType = PT_TEXT;
  block->plainType = 1;
  if (block->hidingOffset < 0) ctx->showText = 1;
}

/* A "Content-Type:" line.  Returns where line scanning goes on. */
static const char *mimeContentType(MimeContext *ctx, MimeHeaderBlock *block,
                                   const char *line) {
  mimeMarkPartHeader(ctx, line);
  mimeStateAddType(ctx);
  block->typed = 1;
  block->plainType = 0;
  const char *v = mimeSkipBlanks(line + 13);
  size_t n = strcspn(v, "; \t\r\n");
  mimeKeepTypeText(ctx, v, n);
  if (ctx->hostCharset != MIME_HOST_BYTES) mimeTakeCharset(ctx, line, v);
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

static void mimeTransferEncoding(MimeContext *ctx, MimeHeaderBlock *block, const char *line) {
  const char *v = mimeSkipBlanks(line + 26);
  if (MIME_IS(v, "7bit")) {
    ctx->partEncoding = ENC_7BIT;
  } else if (MIME_IS(v, "8bit")) {
    ctx->partEncoding = ENC_8BIT;
  } else if (MIME_IS(v, "quot")) {
    ctx->partEncoding = ENC_QP;
  } else if (MIME_IS(v, "base64")) {
    ctx->partEncoding = ENC_BASE64;
    block->base64Line = 1;
    mimeHide(ctx, block, line);
  } else if (MIME_IS(v, "x-") || MIME_IS(v, "uuencode")) {
    /* Not decoded here: listed, and copied raw by a click. */
    ctx->partEncoding = ENC_NONE;
    block->otherHiding = 1;
    mimeHide(ctx, block, line);
  }
}

/* An inline disposition changes nothing; any other hides the part. */
static void mimeDisposition(MimeContext *ctx, MimeHeaderBlock *block, const char *line) {
  if (MIME_IS(mimeSkipBlanks(line + 20), "inline")) return;
  block->otherHiding = 1;
  mimeHide(ctx, block, line);
}

/* Plain text that only its base64 encoding line hides is shown, decoded:
 * its last Content-Type line is text/plain (or it has none), and no
 * disposition or other encoding hides it.  Returns 1 then. */
static int mimeBase64Text(MimeContext *ctx, const MimeHeaderBlock *block) {
  if (!block->base64Line || block->otherHiding || (block->typed && !block->plainType))
    return 0;
  ctx->partType = PT_TEXT;
  ctx->partEncoding = ENC_BASE64;
  ctx->showText = 1;
  return 1;
}

/* A block without a recognised type: a type other than text, message or
 * multipart, or one that a line of the block hides, is listed with its own
 * type text; so is a block without a type that a line hides, as text/plain
 * from that line on.  Any other part and every container is shown as text. */
static void mimeSettleType(MimeContext *ctx, const MimeHeaderBlock *block) {
  if (mimeBase64Text(ctx, block) || ctx->partType != PT_NONE) return;
  const char *t = ctx->partTypeText;
  if (!block->typed && block->hidingOffset >= 0) {
    ctx->partType = PT_OTHER;
    mimeKeepTypeText(ctx, "text/plain", 10);
    ctx->partHeader = block->hidingOffset;
  } else if (block->typed && !block->container &&
             ((!MIME_IS(t, "text/") && !MIME_IS(t, "message/") && !MIME_IS(t, "multipart/")) ||
              block->hidingOffset >= 0)) {
    ctx->partType = PT_OTHER;
    ctx->showText = 0;
  } else {
    ctx->partType = PT_TEXT;
    ctx->showText = 1;
  }
}

/* How the part's shown text is written: a quoted-printable or base64 part
 * decoded, anything else, and a container's preamble, as it stands. */
static int32_t mimeShowDecodingOf(const MimeContext *ctx, const MimeHeaderBlock *block) {
  if (!ctx->showText || block->container) return MIME_SHOW_RAW;
  if (ctx->partEncoding == ENC_QP) return MIME_SHOW_QP;
  if (ctx->partEncoding == ENC_BASE64) return MIME_SHOW_BASE64;
  return MIME_SHOW_RAW;
}

void mimeParseHeadersBegin(MimeContext *ctx) {
  ctx->partType = PT_NONE;
  ctx->partEncoding = ENC_NONE;
  ctx->showText = 0;
  ctx->showDecoding = MIME_SHOW_RAW;
  ctx->htmlShown = 0;
  mimeKeepTypeText(ctx, "", 0);
  ctx->partCharset[0] = '\0';
  ctx->block = MimeHeaderBlock{};
  ctx->block.hidingOffset = -1;
  mimeTextDecoderReset(ctx);
}

int mimeParseHeaderLines(MimeContext *ctx, const char **cursor, int lineFirst) {
  MimeHeaderBlock *block = &ctx->block;
  const char eol = ctx->eol[0];
  const char *p = *cursor;
  if (lineFirst && *p == eol) return 1; /* the empty line opens the chunk */
  for (;;) {
    if (MIME_IS(p, "Mime-Version:")) {
      mimeStateSetVersion(ctx);
    } else if (MIME_IS(p, "Content-Type:")) {
      p = mimeContentType(ctx, block, p);
    } else if (MIME_IS(p, "Content-Transfer-Encoding:")) {
      mimeTransferEncoding(ctx, block, p);
    } else if (MIME_IS(p, "Content-Disposition:")) {
      mimeDisposition(ctx, block, p);
    }
    p = mimeNextLine(ctx, p);
    if (*p == '\0' || *p == eol) break; /* end of text, or the empty line */
  }
  *cursor = p;
  return *p != '\0';
}

/* For a host that asked for html as text: an html part that neither a
 * disposition nor an x-/uuencode encoding hides is shown, when no part of
 * its multipart or of one around it was shown as text before it.  Any
 * part shown as text marks its multipart. */
static void mimeSettleHtmlText(MimeContext *ctx, const MimeHeaderBlock *block) {
  const uint32_t levelBit = 1u << ctx->level;
  if (ctx->partType == PT_HTML && !block->otherHiding &&
      (ctx->textShownLevels & ((levelBit << 1) - 1u)) == 0) {
    ctx->showText = 1;
    ctx->htmlShown = 1;
    mimeHtmlBegin(ctx);
  }
  if (ctx->showText && !block->container && !mimeIsShownMessage(ctx))
    ctx->textShownLevels |= levelBit;
}

void mimeParseHeadersEnd(MimeContext *ctx, const char **cursor) {
  const char *p = *cursor;
  if (*p != '\0') p = mimeNextLine(ctx, p); /* the empty line's terminator */
  *cursor = p;
  mimeSettleType(ctx, &ctx->block);
  if (ctx->hostOptions & MIME_OPTION_HTML_TEXT) mimeSettleHtmlText(ctx, &ctx->block);
  ctx->showDecoding = mimeShowDecodingOf(ctx, &ctx->block);
}

void mimeParseHeaders(MimeContext *ctx, const char **cursor) {
  mimeParseHeadersBegin(ctx);
  mimeParseHeaderLines(ctx, cursor, 0);
  mimeParseHeadersEnd(ctx, cursor);
}
