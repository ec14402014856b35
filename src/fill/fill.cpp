/*
 * The buffer fill driver: reads chunks, searches each for the current
 * delimiter, shows the text between delimiters, hands each match to the
 * header parser (boundary mode) or the uuencode recogniser (uuencode mode)
 * and lists every part that is not shown as a numbered attachment.
 *
 * The loop is a state machine over the steps below; every state names the
 * step it performs.  Nothing of a chunk survives the call except the
 * carried tail; all other state lives in the context.
 */
#include <string.h>

#include "../input/chunk.h"
#include "../input/search.h"
#include "../mime/mime.h"
#include "../platform/platform.h"
#include "../reader/access.h"
#include "../reader/context.h"
#include "../tokens/text.h"
#include "../tokens/writer.h"

namespace {

enum FillStep {
  NEXT_CHUNK, /* read a chunk; on the first, prologue and message header */
  SEARCH,     /* find the delimiter at or after the cursor */
  SNIFF,      /* no MIME lines: adopt a "--" line followed by Content-Type */
  MATCHED,    /* route a match: boundary mode, or the uuencode recogniser */
  NOT_FOUND,  /* no match: the cursor goes to the end of the chunk text */
  SHOW,       /* show the text since segStart, if the part is shown */
  AT_MATCH,   /* boundary: close the row, parse the part's header block */
  OPEN_ROW,   /* list the part as an attachment */
  RESUME,     /* the text to show starts at the cursor */
  CHUNK_DONE  /* progress; return once enough output was written */
};

/* Per-call values; the chunk they point into lives in the context. */
struct FillCall {
  unsigned char *out;
  unsigned char *start;
  const char *cursor; /* null: no match */
  const char *segStart;
  const char *uuStart;
  const char *textEnd; /* the NUL that ends the chunk text */
  int32_t chunkLen;
  int error;
};

int mimeIsUuMode(MimeContext *ctx) { return ctx->delimiterLen == 0; }

/* The search mode, fixed once the message's header block has been read. */
void mimeChooseMode(MimeContext *ctx) {
  if (ctx->mimeState == 2) {
    mimeSetEolDelimiter(ctx, "begin ");
    ctx->delimiterLen = 0;
  } else if (ctx->mimeState == 0 || ctx->delimiterLen == 0) {
    mimeSetEolDelimiter(ctx, "--");
    ctx->delimiterLen = ctx->eolLen + 2;
  }
}

/* Closes the row at entryCount where the delimiter at cursor begins. */
void mimeCloseRow(MimeContext *ctx, const char *cursor) {
  if (ctx->entries != nullptr && ctx->entryCount < ctx->entryCapacity) {
    AttachmentEntry *row = &ctx->entries[ctx->entryCount];
    uint32_t end = (uint32_t)ctx->chunkPos + (uint32_t)(cursor - ctx->chunk);
    row->length = (int32_t)(end - (uint32_t)row->start);
  }
  ctx->entryCount = (int32_t)((uint32_t)ctx->entryCount + 1u);
  ctx->entryOpen = 0;
}

/* Grows the table by one row and fills row entryCount.  Returns 1 when
 * there is no memory (the table is then gone and clicks are ignored). */
int mimeOpenRow(MimeContext *ctx) {
  if (ctx->entryCount > 0) ++ctx->entryCapacity;
  if (ctx->entryCapacity < ctx->entryCount + 1)
    ctx->entryCapacity = ctx->entryCount + 1;
  if (ctx->entryCount > 0 || ctx->entries == nullptr) {
    void *grown = mimePlatformRealloc(
        ctx->entries, (size_t)ctx->entryCapacity * sizeof(AttachmentEntry));
    if (grown == nullptr) {
      mimePlatformFree(ctx->entries);
      ctx->entries = nullptr;
      return 1;
    }
    ctx->entries = static_cast<AttachmentEntry *>(grown);
  }
  AttachmentEntry *row = &ctx->entries[ctx->entryCount];
  row->start = (int32_t)((uint32_t)ctx->chunkPos + (uint32_t)ctx->partHeader);
  row->length = 0;
  row->encoding = ctx->partEncoding;
  ctx->entryOpen = 1;
  return 0;
}

/* Sniffing: the match at cursor is a "--" line.  When the next line is a
 * Content-Type line, the "--" line (with the terminator in front) becomes
 * the delimiter.  Returns the step to take next. */
FillStep mimeSniff(MimeContext *ctx, FillCall *call) {
  const char *match = call->cursor;
  const char *lineEnd = strchr(match + ctx->eolLen, ctx->eol[ctx->eolLen - 1]);
  if (lineEnd == nullptr) return NOT_FOUND;
  const char *next = lineEnd + 1;
  size_t n = (size_t)(next - ctx->eolLen - match);
  if (!mimeStartsWithNoCase(next, "Content-Type:", 13) ||
      n > MIME_DELIMITER_MAX) { /* a longer line would not fit: plain text */
    call->cursor = next;
    return SEARCH;
  }
  memcpy(ctx->delimiter, match, n);
  ctx->delimiter[n] = '\0';
  ctx->delimiterLen = (int32_t)n + ctx->eolLen;
  return MATCHED;
}

/* Progress after a chunk, in whole percent, without overflow. */
int32_t mimePercent(MimeContext *ctx) {
  if (ctx->chunkPos >= ctx->docSize) return 100;
  int64_t percent = (int64_t)ctx->chunkPos * 100 / ctx->docSize;
  return percent < 0 ? 0 : percent > 100 ? 100 : (int32_t)percent;
}

int32_t mimeWritten(const FillCall *call) {
  return (int32_t)(call->out - call->start);
}

} // namespace

/* Runs the steps until the call finishes. */
static void mimeFill(MimeContext *ctx, FillCall *call, int32_t *percent) {
  FillStep step = NEXT_CHUNK;
  for (;;) switch (step) {
  case NEXT_CHUNK: {
    int32_t textLen;
    if (mimeReadChunk(ctx, &call->chunkLen, &textLen) != 0) {
      call->error = 1;
      return;
    }
    call->cursor = call->segStart = call->uuStart = ctx->chunk;
    call->textEnd = ctx->chunk + textLen;
    if (ctx->firstFill) {
      mimeWritePrologue(ctx, &call->out);
      if (mimeParseHeaders(ctx, &call->cursor) != 0) {
        call->error = 1;
        return;
      }
      mimeChooseMode(ctx);
      ctx->firstFill = 0;
    }
    step = SEARCH;
    break;
  }

  case SEARCH:
    call->cursor = mimeFindText(call->cursor, call->textEnd, ctx->delimiter,
                                strlen(ctx->delimiter));
    step = ctx->mimeState == 0 ? SNIFF : MATCHED;
    break;

  case SNIFF:
    step = call->cursor == nullptr ? NOT_FOUND : mimeSniff(ctx, call);
    break;

  case MATCHED:
    if (call->cursor == nullptr) {
      step = NOT_FOUND;
    } else if (!mimeIsUuMode(ctx)) {
      step = SHOW;
    } else {
      call->uuStart = call->cursor;
      if (mimeCheckUuLine(ctx, &call->cursor) != 0) {
        step = SEARCH; /* rejected: the search goes on from the next line */
      } else {
        if (ctx->afterUuEnd) mimeCloseRow(ctx, call->cursor);
        step = SHOW;
      }
    }
    break;

  case NOT_FOUND:
    call->cursor = call->textEnd;
    step = SHOW;
    break;

  case SHOW:
    step = AT_MATCH;
    if ((ctx->showText && !ctx->afterUuEnd) || ctx->inHeaderBlock) {
      const char *end = ctx->uuState != 0 ? call->uuStart : call->cursor;
      if (mimeEmitText(ctx, &call->out, call->segStart, end) != 0)
        step = OPEN_ROW;
    }
    /* A begin line accepted as the chunk's last line still needs its step. */
    if (step == AT_MATCH && call->cursor == call->textEnd &&
        !(mimeIsUuMode(ctx) && ctx->uuState == 1))
      step = CHUNK_DONE;
    break;

  case AT_MATCH:
    if (!mimeIsUuMode(ctx)) {
      if (ctx->entryOpen) mimeCloseRow(ctx, call->cursor);
      if (mimeParseHeaders(ctx, &call->cursor) != 0) {
        call->error = 1;
        return;
      }
    } else if (ctx->uuState == 1) {
      mimeCheckUuLine(ctx, &call->cursor);
    }
    step = ctx->showText ? RESUME : OPEN_ROW;
    break;

  case OPEN_ROW:
    if (mimeOpenRow(ctx) != 0) {
      call->error = 1;
      return;
    }
    mimeEmitAttachment(ctx, &call->out);
    step = RESUME;
    break;

  case RESUME:
    call->segStart = call->cursor;
    step = call->cursor != call->textEnd ? SEARCH : CHUNK_DONE;
    break;

  case CHUNK_DONE:
    ctx->chunkPos = (int32_t)((uint32_t)ctx->chunkPos + (uint32_t)call->chunkLen);
    *percent = mimePercent(ctx);
    if (mimeWritten(call) >= MIME_OUTPUT_PORTION || *percent >= 100) return;
    step = NEXT_CHUNK;
    break;
  }
}

extern "C" MIME_API int32_t MIME_CALL mimeFillBuffer(MimeHandle handle,
                                                     unsigned char *out,
                                                     int32_t *outLen,
                                                     int32_t *percent,
                                                     uintptr_t) {
  MimeAccess access(handle);
  MimeContext *ctx = access.context();
  if (ctx == nullptr || out == nullptr || outLen == nullptr || percent == nullptr)
    return 0;
  FillCall call = {};
  call.out = call.start = out;
  mimeFill(ctx, &call, percent);
  *outLen = mimeWritten(&call);
  return call.error ? 0 : 1;
}
