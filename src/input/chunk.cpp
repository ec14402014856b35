/*
 * The chunk reader.  Each full read is cut after its second-to-last line
 * end (after the third-to-last when the last two lines hold the delimiter)
 * and the rest is carried to the start of the next chunk, so that a
 * delimiter is rarely cut in two.
 */
#include <string.h>

#include "../scan/find.h"
#include "chunk.h"
#include "lineend.h"


/* Detects the document's terminator from its first chunk: the first CR or
 * LF byte; a CR followed by LF is CR LF.  Text without either uses LF.
 * A CR LF or LF found there makes every LF a line end (input/lineend.h);
 * the LF that text without a line end falls back to does not. */
static void mimeDetectEol(MimeContext *ctx, int32_t textLen) {
  const char *text = ctx->input.chunk;
  const char *lf = static_cast<const char *>(memchr(text, '\n', (size_t)textLen));
  size_t before = lf ? (size_t)(lf - text) : (size_t)textLen;
  const char *cr = static_cast<const char *>(memchr(text, '\r', before));
  ctx->input.eol[1] = '\0';
  ctx->input.eolLen = 1;
  ctx->input.lineEnds = MIME_ENDS_TERMINATOR;
  if (cr == nullptr) {
    ctx->input.eol[0] = '\n';
    if (lf != nullptr) ctx->input.lineEnds = MIME_ENDS_LF;
  } else {
    ctx->input.eol[0] = '\r';
    if (cr + 1 < text + textLen && cr[1] == '\n') {
      ctx->input.eol[1] = '\n';
      ctx->input.eolLen = 2;
      ctx->input.lineEnds = MIME_ENDS_CRLF;
    }
  }
}

/* 1 when the delimiter occurs in the chunk text from j (the text ends at
 * its first NUL). */
static int mimeDelimiterFrom(MimeContext *ctx, int32_t j, int32_t total) {
  const char *nul;
  if (mimeFindText(ctx->input.chunk + j, ctx->input.chunk + total, mimeCurrentLevel(ctx)->delimiter,
                   (size_t)mimeCurrentLevel(ctx)->delimiterSize, &nul) == nullptr)
    return 0;
  /* Found before any NUL from j on: the text reaches it unless a NUL lies
   * before j, which is looked for only now that it matters. */
  return memchr(ctx->input.chunk, '\0', (size_t)j) == nullptr;
}

/* Where to cut a full read: returns the cut, or total to use it whole.  i
 * is the last line end's first byte in chunk[1..total - eolLen - 1] and j
 * the one before it (the first byte is never examined): the terminator's
 * first byte, or in a CR LF document also an LF that no CR precedes.
 * Neither matters further back than the longest carry, so only that
 * window is searched. */
static int32_t mimeChooseCut(MimeContext *ctx, int32_t total) {
  int32_t from = total - ctx->input.eolLen - MIME_CARRY_MAX, to = total - ctx->input.eolLen - 1;
  if (from < 1) from = 1;
  if (to < from) return total;
  size_t last, before, n = (size_t)(to - from + 1);
  mimeFindLastTwo(ctx->input.chunk + from, n, ctx->input.eol[0], &last, &before,
                  ctx->input.lineEnds == MIME_ENDS_CRLF);
  /* None in the window: no earlier line end, or one too far to carry. */
  if (last == n) return total;
  int32_t i = from + (int32_t)last;
  int32_t cut = i + mimeLineEndAt(ctx, ctx->input.chunk + i);
  int32_t j = before == n ? 0 : from + (int32_t)before;
  int32_t afterJ = j + (j > 0 ? mimeLineEndAt(ctx, ctx->input.chunk + j) : 0);
  if (j > 0 && total - afterJ <= MIME_CARRY_MAX) {
    /* Carry the last two lines together when they hold the delimiter. */
    if (mimeCurrentLevel(ctx)->delimiter[0] == '\0' || mimeDelimiterFrom(ctx, j, total)) cut = afterJ;
  }
  if (total - cut > MIME_CARRY_MAX) return total; /* too long to carry */
  return cut;
}

/* The length of the chunk text in the first n bytes: up to its first NUL. */
static int32_t mimeTextLength(const char *chunk, int32_t n) {
  const char *nul = static_cast<const char *>(memchr(chunk, '\0', (size_t)n));
  return nul ? (int32_t)(nul - chunk) : n;
}

int mimeReadChunk(MimeContext *ctx, int32_t *chunkLen, int *full) {
  int32_t carried = ctx->input.carryLen;
  ctx->input.crInFront = ctx->input.chunkEndsCr; /* the last chunk's last byte */
  if (carried > 0) memcpy(ctx->input.chunk, ctx->input.carry, (size_t)carried);
  int32_t want = MIME_CHUNK_TEXT - carried;
  MimeHostStream *stream = ctx->binding.stream;
  int32_t got = 0;
  if (stream != nullptr && stream->read != nullptr)
    got = stream->read(stream, ctx->input.chunk + carried, want);
  if (got < 0) got = 0;
  if (got > want) got = want; /* a host that claims more than it may */
  int32_t total = carried + got;
  ctx->input.carryLen = 0;
  if (total == 0) return 1;
  ctx->input.chunk[total] = '\0';
  if (got > 0) {
    if (ctx->input.eolLen == 0) mimeDetectEol(ctx, mimeTextLength(ctx->input.chunk, total));
    if (got == want) {
      int32_t cut = mimeChooseCut(ctx, total);
      ctx->input.carryLen = total - cut;
      memcpy(ctx->input.carry, ctx->input.chunk + cut, (size_t)ctx->input.carryLen);
      total = cut;
      ctx->input.chunk[total] = '\0';
    }
  }
  ctx->input.chunkEndsCr = ctx->input.chunk[total - 1] == '\r';
  *chunkLen = total;
  if (full != nullptr) *full = got > 0 && got == want;
  return 0;
}

void mimeChunkDone(MimeContext *ctx, int32_t chunkLen) {
  ctx->input.chunkPos = (int32_t)((uint32_t)ctx->input.chunkPos + (uint32_t)chunkLen);
}

void mimeInputReset(MimeContext *ctx) { ctx->input = MimeInput{}; }

int mimeCarryFrom(MimeContext *ctx, int32_t at, int32_t *chunkLen) {
  size_t n = (size_t)(*chunkLen - at);
  if (n + (size_t)ctx->input.carryLen > MIME_CARRY_SIZE) return 0;
  memmove(ctx->input.carry + n, ctx->input.carry, (size_t)ctx->input.carryLen);
  memcpy(ctx->input.carry, ctx->input.chunk + at, n);
  ctx->input.carryLen += (int32_t)n;
  *chunkLen = at;
  ctx->input.chunk[at] = '\0';
  ctx->input.chunkEndsCr = at > 0 && ctx->input.chunk[at - 1] == '\r';
  return 1;
}
