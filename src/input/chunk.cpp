/*
 * The chunk reader.  Each full read is cut after its second-to-last line
 * end (after the third-to-last when the last two lines hold the delimiter)
 * and the rest is carried to the start of the next chunk, so that a
 * delimiter is rarely cut in two.
 */
#include <string.h>

#include "../scan/find.h"
#include "chunk.h"

/* The last eol byte in chunk[1..from], or 0: the first byte is never
 * examined. */
static int32_t mimeLastEolAtOrBefore(MimeContext *ctx, int32_t from) {
  if (from <= 0) return 0;
  const void *hit = mimeMemrchr(ctx->chunk + 1, ctx->eol[0], (size_t)from);
  return hit ? (int32_t)(static_cast<const char *>(hit) - ctx->chunk) : 0;
}

/* Detects the document's terminator from its first chunk: the first CR or
 * LF byte; a CR followed by LF is CR LF.  Text without either uses LF. */
static void mimeDetectEol(MimeContext *ctx, int32_t textLen) {
  const char *text = ctx->chunk;
  const char *lf = static_cast<const char *>(memchr(text, '\n', (size_t)textLen));
  size_t before = lf ? (size_t)(lf - text) : (size_t)textLen;
  const char *cr = static_cast<const char *>(memchr(text, '\r', before));
  ctx->eol[1] = '\0';
  ctx->eolLen = 1;
  if (cr == nullptr) {
    ctx->eol[0] = '\n';
  } else {
    ctx->eol[0] = '\r';
    if (cr + 1 < text + textLen && cr[1] == '\n') {
      ctx->eol[1] = '\n';
      ctx->eolLen = 2;
    }
  }
}

/* Where to cut a full read: returns the cut, or total to use it whole. */
static int32_t mimeChooseCut(MimeContext *ctx, int32_t total, int32_t textLen) {
  int32_t i = mimeLastEolAtOrBefore(ctx, total - ctx->eolLen - 1);
  if (i == 0) return total; /* no earlier line end: one line fills it */
  int32_t cut = i + ctx->eolLen;
  int32_t j = mimeLastEolAtOrBefore(ctx, i - 1);
  if (j > 0 && total - (j + ctx->eolLen) <= MIME_CARRY_MAX) {
    /* Carry the last two lines together when they hold the delimiter. */
    if (ctx->delimiter[0] == '\0' ||
        (j < textLen &&
         mimeFindText(ctx->chunk + j, ctx->chunk + textLen, ctx->delimiter,
                      strlen(ctx->delimiter)) != nullptr))
      cut = j + ctx->eolLen;
  }
  if (total - cut > MIME_CARRY_MAX) return total; /* too long to carry */
  return cut;
}

/* The length of the chunk text in the first n bytes: up to its first NUL. */
static int32_t mimeTextLength(const char *chunk, int32_t n) {
  const char *nul = static_cast<const char *>(memchr(chunk, '\0', (size_t)n));
  return nul ? (int32_t)(nul - chunk) : n;
}

int mimeReadChunk(MimeContext *ctx, int32_t *chunkLen, int32_t *textLen, int *full) {
  int32_t carried = ctx->carryLen;
  if (carried > 0) memcpy(ctx->chunk, ctx->carry, (size_t)carried);
  int32_t want = MIME_CHUNK_TEXT - carried;
  HostStream *stream = ctx->stream;
  int32_t got = 0;
  if (stream != nullptr && stream->read != nullptr)
    got = stream->read(stream, ctx->chunk + carried, want);
  if (got < 0) got = 0;
  if (got > want) got = want; /* a host that claims more than it may */
  int32_t total = carried + got;
  ctx->carryLen = 0;
  if (total == 0) return 1;
  ctx->chunk[total] = '\0';
  /* The only pass over the whole chunk for its NUL; the driver is handed
   * the result instead of looking again. */
  int32_t text = mimeTextLength(ctx->chunk, total);
  if (got > 0) {
    if (ctx->eolLen == 0) mimeDetectEol(ctx, text);
    if (got == want) {
      int32_t cut = mimeChooseCut(ctx, total, text);
      ctx->carryLen = total - cut;
      memcpy(ctx->carry, ctx->chunk + cut, (size_t)ctx->carryLen);
      total = cut;
      ctx->chunk[total] = '\0';
      if (text > total) text = total;
    }
  }
  *chunkLen = total;
  if (textLen != nullptr) *textLen = text;
  if (full != nullptr) *full = got > 0 && got == want;
  return 0;
}
