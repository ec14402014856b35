/*
 * The header block parser.  Names and values are compared ignoring case,
 * values on a fixed number of leading characters; later lines overwrite
 * what earlier ones said.  The parser owns the part record of the context
 * (the uuencode recogniser writes its visibility too); a boundary a block
 * declares is handed to the levels (boundary.h).
 */
#include <string.h>

#include "../codec/params.h"
#include "../input/lineend.h"
#include "boundary.h"
#include "mime.h"

/* The end of the Content-Type field whose line starts at line: the start
 * of the first line after it that is not a continuation (SP or TAB), or
 * the end of the chunk text. */
static const char *mimeFieldEnd(const MimeContext *ctx, const char *line) {
  const char *p = mimeNextLine(ctx, line);
  while (*p == ' ' || *p == '\t') p = mimeNextLine(ctx, p);
  return p;
}

/* Notes the n bytes at value as the boundary the block declares; the
 * levels take the last one noted once the lines are read
 * (mimeTakeDeclaredBoundary). */
static void mimeDeclareBoundary(const MimeContext *ctx, MimeHeaderBlock *block,
                                const char *value, size_t n) {
  /* A longer value would not fit the delimiter with its "--" and NUL. */
  if (n > MIME_BOUNDARY_MAX) n = MIME_BOUNDARY_MAX;
  block->boundaryAt = (int32_t)(value - ctx->input.chunk);
  block->boundaryLen = (int32_t)n;
}

/* Makes "--" plus the boundary the lines just read declared the delimiter:
 * over the message's level, or over the current level of this block, or
 * on a new level saved for a part's multipart. */
static void mimeTakeDeclaredBoundary(MimeContext *ctx) {
  MimeHeaderBlock *block = &ctx->part.block;
  if (block->boundaryAt < 0) return;
  if (ctx->mode != MIME_MODE_HEADER && !block->declared) mimeBoundarySave(ctx);
  block->declared = 1;
  char delimiter[MIME_DELIMITER_MAX + 1] = {'-', '-'};
  size_t n = (size_t)block->boundaryLen;
  memcpy(delimiter + 2, ctx->input.chunk + block->boundaryAt, n);
  mimeBoundarySet(ctx, delimiter, n + 2, (int32_t)n + 2);
  block->boundaryAt = -1;
}

/* Multipart: the boundary parameter anywhere in the field (its line and
 * continuation lines).  Returns where line scanning goes on: the value's
 * first byte, or the line when no boundary is declared. */
static const char *mimeTakeBoundary(const MimeContext *ctx, MimeHeaderBlock *block,
                                    const char *line, const char *value) {
  const char *end = mimeFieldEnd(ctx, line);
  /* "boundary=" after ';', a blank or a line end byte, the name in any
   * case. */
  const char *p = mimeFindParam(value + 1, end, "boundary", 8, 0, nullptr);
  if (p == nullptr) return line;
  /* A quote that does not close runs to the text's end. */
  MimeParamText v = mimeReadParamValue(p, p + strlen(p), "; \t\"\r\n");
  if (!v.quoted && v.n == 0) return line; /* an empty unquoted value declares nothing */
  mimeDeclareBoundary(ctx, block, v.text, v.n);
  return v.text;
}

/* The part's "charset=" parameter anywhere in its Content-Type field (the
 * name in any case, after ';', a blank or a line end byte), quoted or not,
 * blanks around its "=" and inside its quotes aside; or its RFC 2231 form
 * "charset*=charset'language'name".  A value too long to be a charset's
 * name is kept empty. */
static void mimeTakeCharset(const MimeContext *ctx, MimePart *part, const char *line,
                            const char *value) {
  part->partCharset[0] = '\0';
  const char *end = mimeFieldEnd(ctx, line);
  int extended = 0;
  const char *v = mimeFindParam(value + 1, end, "charset", 7, 1, &extended);
  if (v == nullptr) return;
  MimeParamText text = mimeReadParamValue(v, end, "; \t\"\r\n()");
  if (text.quoted && !text.closed) return;
  const char *t = text.text;
  size_t n = text.n;
  while (n > 0 && (*t == ' ' || *t == '\t')) ++t, --n;
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t')) --n;
  char decoded[MIME_CHARSET_NAME_MAX + 1];
  if (extended) {
    char unused[MIME_CHARSET_NAME_MAX + 1];
    t = mimeExtendedValue(t, &n, unused, MIME_CHARSET_NAME_MAX);
    n = mimePercentDecode(t, n, decoded, sizeof decoded);
    t = decoded;
  }
  if (n <= MIME_CHARSET_NAME_MAX) {
    memcpy(part->partCharset, t, n);
    part->partCharset[n] = '\0';
  }
}

/* Keeps the type as written, up to its parameters or the line end. */
static void mimeKeepTypeText(MimePart *part, const char *value, size_t n) {
  if (n > MIME_TYPE_TEXT_MAX) n = MIME_TYPE_TEXT_MAX;
  memcpy(part->partTypeText, value, n);
  part->partTypeText[n] = '\0';
  part->partTypeTextLen = (int32_t)n;
}

/* A line that hides the part, wherever it stands in the block. */
static void mimeHide(const MimeContext *ctx, MimePart *part, MimeHeaderBlock *block, const char *line) {
  part->showText = 0;
  block->shownByOrder = 0;
  if (block->hidingOffset >= 0) return;
  block->hidingOffset = mimeOffsetOf(ctx, line);
}

/* Text, shown unless a line of the block hid it. */
static void mimeTextType(MimePart *part, MimeHeaderBlock *block) {
  part->partType = PT_TEXT;
  block->plainType = 1;
  block->shownByOrder = 1;
  if (block->hidingOffset < 0) part->showText = 1;
}

/* A "Content-Type:" line.  Returns where line scanning goes on. */
static const char *mimeContentType(const MimeContext *ctx, MimePart *part, MimeHeaderBlock *block,
                                   const char *line) {
  mimeMarkPartHeader(ctx, part, line);
  part->mimeState = (int32_t)((uint32_t)part->mimeState + MIME_STATE_TYPE);
  block->typed = 1;
  block->plainType = 0;
  const char *v = mimeSkipBlanks(line + 13);
  size_t n = strcspn(v, "; \t\r\n");
  mimeKeepTypeText(part, v, n);
  if (ctx->binding.hostCharset != MIME_HOST_BYTES) mimeTakeCharset(ctx, part, line, v);
  if (MIME_IS(v, "text/plain") || MIME_IS(v, "text/plane") ||
      (n > 0 && memchr(v, '/', n) == nullptr)) { /* no subtype: text/plain */
    mimeTextType(part, block);
  } else if (MIME_IS(v, "mime/tiff")) {
    part->partType = PT_TIFF;
  } else if (MIME_IS(v, "text/html")) {
    part->partType = PT_HTML;
  } else if (MIME_IS(v, "application/octet-stream")) {
    part->partType = PT_OCTET;
  } else if (MIME_IS(v, "application/mac-binhex40")) {
    part->partType = PT_BINHEX;
  } else if (MIME_IS(v, "multipart/")) {
    block->container = 1;
    return mimeTakeBoundary(ctx, block, line, v);
  }
  return line;
}

static void mimeTransferEncoding(const MimeContext *ctx, MimePart *part, MimeHeaderBlock *block, const char *line) {
  const char *v = mimeSkipBlanks(line + 26);
  if (MIME_IS(v, "7bit")) {
    part->partEncoding = ENC_7BIT;
  } else if (MIME_IS(v, "8bit")) {
    part->partEncoding = ENC_8BIT;
  } else if (MIME_IS(v, "quot")) {
    part->partEncoding = ENC_QP;
  } else if (MIME_IS(v, "base64")) {
    part->partEncoding = ENC_BASE64;
    block->base64Line = 1;
    mimeHide(ctx, part, block, line);
  } else if (MIME_IS(v, "x-") || MIME_IS(v, "uuencode")) {
    /* Not decoded here: listed, and copied raw by a click. */
    part->partEncoding = ENC_NONE;
    block->otherHiding = 1;
    mimeHide(ctx, part, block, line);
  }
}

/* An inline disposition changes nothing; any other hides the part. */
static void mimeDisposition(const MimeContext *ctx, MimePart *part, MimeHeaderBlock *block, const char *line) {
  if (MIME_IS(mimeSkipBlanks(line + 20), "inline")) return;
  block->otherHiding = 1;
  mimeHide(ctx, part, block, line);
}

/* Plain text that only its base64 encoding line hides is shown, decoded:
 * its last Content-Type line is text/plain (or it has none), and no
 * disposition or other encoding hides it.  Returns 1 then. */
static int mimeBase64Text(MimePart *part, const MimeHeaderBlock *block) {
  if (!block->base64Line || block->otherHiding || (block->typed && !block->plainType))
    return 0;
  part->partType = PT_TEXT;
  part->partEncoding = ENC_BASE64;
  part->showText = 1;
  return 1;
}

/* A block without a recognised type: a type other than text, message or
 * multipart, or one that a line of the block hides, is listed with its own
 * type text; so is a block without a type that a line hides, as text/plain
 * from that line on.  Any other part, and every container with no other
 * type line, is shown as text. */
static void mimeSettleType(MimePart *part, const MimeHeaderBlock *block) {
  if (block->container && part->partType != PT_NONE) {
    /* A container's other type lines and hiding lines count in their
     * order: the last of them decides, and its preamble is never decoded. */
    part->showText = block->shownByOrder;
    return;
  }
  if (mimeBase64Text(part, block) || part->partType != PT_NONE) return;
  const char *t = part->partTypeText;
  if (!block->typed && block->hidingOffset >= 0) {
    part->partType = PT_OTHER;
    mimeKeepTypeText(part, "text/plain", 10);
    part->partHeader = block->hidingOffset;
  } else if (block->typed && !block->container &&
             ((!MIME_IS(t, "text/") && !MIME_IS(t, "message/") && !MIME_IS(t, "multipart/")) ||
              block->hidingOffset >= 0)) {
    part->partType = PT_OTHER;
    part->showText = 0;
  } else {
    part->partType = PT_TEXT;
    part->showText = 1;
  }
}

/* How the part's shown text is written: a quoted-printable or base64 part
 * decoded, anything else, and a container's preamble, as it stands. */
static int32_t mimeShowDecodingOf(const MimePart *part, const MimeHeaderBlock *block) {
  if (!part->showText || block->container) return MIME_SHOW_RAW;
  if (part->partEncoding == ENC_QP) return MIME_SHOW_QP;
  if (part->partEncoding == ENC_BASE64) return MIME_SHOW_BASE64;
  return MIME_SHOW_RAW;
}

/* The settings made at a block's first line. */
static void mimeBlockBegin(MimePart *part) {
  part->partType = PT_NONE;
  part->partEncoding = ENC_NONE;
  part->showText = 0;
  part->showDecoding = MIME_SHOW_RAW;
  mimeKeepTypeText(part, "", 0);
  part->partCharset[0] = '\0';
  part->block = MimeHeaderBlock{};
  part->block.hidingOffset = -1;
  part->block.boundaryAt = -1;
}

/* The block's lines from *cursor; see mimeParseHeaderLines. */
static int mimeBlockLines(const MimeContext *ctx, MimePart *part, const char **cursor,
                          int lineFirst) {
  MimeHeaderBlock *block = &part->block;
  const char *p = *cursor;
  if (lineFirst && mimeIsLineEnd(ctx, p)) return 1; /* the empty line opens the chunk */
  for (;;) {
    if (MIME_IS(p, "Mime-Version:")) {
      part->mimeState = MIME_STATE_VERSION;
    } else if (MIME_IS(p, "Content-Type:")) {
      p = mimeContentType(ctx, part, block, p);
    } else if (MIME_IS(p, "Content-Transfer-Encoding:")) {
      mimeTransferEncoding(ctx, part, block, p);
    } else if (MIME_IS(p, "Content-Disposition:")) {
      mimeDisposition(ctx, part, block, p);
    }
    p = mimeNextLine(ctx, p);
    if (*p == '\0' || mimeIsLineEnd(ctx, p)) break; /* end of text, or the empty line */
  }
  *cursor = p;
  return *p != '\0';
}

/* The block's end: past the empty line, the type settled. */
static void mimeBlockFinish(const MimeContext *ctx, MimePart *part, const char **cursor) {
  const char *p = *cursor;
  if (*p != '\0') p = mimeNextLine(ctx, p); /* the empty line's terminator */
  *cursor = p;
  mimeSettleType(part, &part->block);
  part->showDecoding = mimeShowDecodingOf(part, &part->block);
}

void mimePartReset(MimeContext *ctx) { ctx->part = MimePart{}; }

void mimeParseHeadersBegin(MimeContext *ctx) { mimeBlockBegin(&ctx->part); }

int mimeParseHeaderLines(MimeContext *ctx, const char **cursor, int lineFirst) {
  int ended = mimeBlockLines(ctx, &ctx->part, cursor, lineFirst);
  mimeTakeDeclaredBoundary(ctx);
  return ended;
}

void mimeParseHeadersEnd(MimeContext *ctx, const char **cursor) {
  mimeBlockFinish(ctx, &ctx->part, cursor);
}

void mimeParseHeaders(MimeContext *ctx, const char **cursor) {
  mimeParseHeadersBegin(ctx);
  mimeParseHeaderLines(ctx, cursor, 0);
  mimeParseHeadersEnd(ctx, cursor);
}

void mimeParseHeadersInto(const MimeContext *ctx, MimePart *part, const char **cursor) {
  mimeBlockBegin(part);
  mimeBlockLines(ctx, part, cursor, 0);
  mimeBlockFinish(ctx, part, cursor);
}

void mimeStartHeaderlessPart(MimeContext *ctx) {
  mimeBlockBegin(&ctx->part);
  ctx->part.partType = PT_TEXT;
  ctx->part.showText = 1;
}

void mimeHidePart(MimeContext *ctx) { ctx->part.showText = 0; }

void mimeShowPartAsText(MimeContext *ctx) {
  ctx->part.showText = 1;
  ctx->part.showDecoding = mimeShowDecodingOf(&ctx->part, &ctx->part.block);
}
