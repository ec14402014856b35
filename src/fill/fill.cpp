/*
 * The buffer fill driver: reads chunks, searches each for the current
 * delimiter, shows the text between delimiters, hands each match to the
 * header parser (boundary mode) or the uuencode recogniser (uuencode mode)
 * and lists every part that is not shown as a numbered attachment.
 *
 * The loop is a state machine over the steps below; every state names the
 * step it performs.  Nothing of a chunk survives the call except the
 * carried tail; all other state lives in the context.
 *
 * Within a call (-> the next step; "|" the choices):
 *   NEXT_CHUNK    -> MESSAGE_BLOCK (header mode) | SEARCH; the end of the
 *                    document finishes the call
 *   MESSAGE_BLOCK -> CHUNK_DONE (the block goes on) | SEARCH (it ended)
 *   SEARCH        -> SNIFF (sniffing) | MATCHED | SHOW (a "--" line that
 *                    counts) | NOT_FOUND
 *   SNIFF         -> MATCHED | SEARCH | NOT_FOUND
 *   MATCHED       -> SHOW | SEARCH (a rejected begin line) | NOT_FOUND
 *   NOT_FOUND     -> SHOW
 *   SHOW          -> AT_MATCH | OPEN_ROW (a hidden body) | CHUNK_DONE
 *   AT_MATCH      -> RESUME | OPEN_ROW | CHUNK_DONE (a block carried over)
 *   OPEN_ROW      -> RESUME; no memory finishes the call
 *   RESUME        -> SEARCH | CHUNK_DONE
 *   CHUNK_DONE    -> NEXT_CHUNK; enough output finishes the call
 * Across calls the state is the context's mode (reader/mode.h: header,
 * sniffing, boundary, uuencode, done, failed), which only this driver
 * writes; the uuencode recogniser's step inside uuencode mode is uuState
 * (MIME_UU_).
 */
#include <stddef.h>
#include <string.h>

#include "fill.h"

#include "../attach/rows.h"
#include "../charset/charset.h"
#include "../html/html.h"
#include "../input/chunk.h"
#include "../input/lineend.h"
#include "../mime/boundary.h"
#include "../mime/match.h"
#include "../mime/mime.h"
#include "../reader/context.h"
#include "../tokens/text.h"
#include "../tokens/writer.h"

namespace {

enum { MIME_FILL_ENDED = 1, MIME_FILL_FAILED = 2 };

enum FillStep {
  NEXT_CHUNK, /* read a chunk; on the first, the prologue */
  MESSAGE_BLOCK, /* the message's own header block, over one chunk or more */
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
  /* The chunk's end, until a search has met the NUL that ends the chunk
   * text: then that NUL.  A position in the text is at its end exactly when
   * it holds the NUL. */
  const char *textEnd;
  /* The run ends listed by the searches since the text to show began. */
  MimeRunEnds *ends;
  int32_t chunkLen;
  int full;            /* the read delivered all it was asked for */
  int uuRow;           /* the row to open is for a uuencoded block */
  int error;           /* the call ends with result 0: MIME_FILL_ENDED, or
                          MIME_FILL_FAILED */
};

/* The search mode, fixed once the message's header block has been read:
 * one Content-Type line without Mime-Version is uuencode mode, unless it
 * declared a boundary. */
void mimeChooseMode(MimeContext *ctx) {
  if (mimeOneTypeNoVersion(ctx) && !mimeBoundaryDeclared(ctx)) {
    mimeBoundarySetEol(ctx, "begin ", 0);
    ctx->mode = MIME_MODE_UUENCODE;
  } else if (!mimeSawMime(ctx) || !mimeBoundaryDeclared(ctx)) {
    mimeBoundarySetEol(ctx, "--", ctx->input.eolLen + 2);
    ctx->mode = mimeSawMime(ctx) ? MIME_MODE_BOUNDARY : MIME_MODE_SNIFFING;
  } else {
    ctx->mode = MIME_MODE_BOUNDARY;
  }
}

/* A part's header block was read: the shown text's decoding starts anew,
 * and the first block with a MIME line ends sniffing. */
void mimeBlockRead(MimeContext *ctx) {
  mimeTextDecoderReset(ctx);
  if (ctx->mode == MIME_MODE_SNIFFING && mimeSawMime(ctx)) ctx->mode = MIME_MODE_BOUNDARY;
}

/* The start of the line after a "--" delimiter line that begins with the
 * line end at match: past the first byte after that line end that ends a
 * line end (an LF, or the terminator's last byte where lines end at the
 * terminator alone).  Null when the chunk text ends first.  *lineEnd is
 * set to the start of the line end that ends the "--" line. */
const char *mimeAfterDashLine(const MimeContext *ctx, const char *match, const char **lineEnd) {
  const char *text = match + mimeLineEndAtMatch(ctx, match);
  const char *last = strchr(text, mimeLineEndLeadBytes(ctx)[0]);
  if (last == nullptr) return nullptr;
  *lineEnd = last - (ctx->input.lineEnds == MIME_ENDS_TERMINATOR ? ctx->input.eolLen - 1
                     : last > text && last[-1] == '\r' ? 1 : 0);
  return last + 1;
}

/* 1 when the current delimiter is the terminator followed by "--" alone:
 * no boundary was declared. */
int mimeIsBareDashDelimiter(MimeContext *ctx) {
  const MimeLevel *now = mimeBoundaryCurrent(ctx);
  const int32_t lead = mimeLineEndLeadLen(ctx);
  return mimeSawMime(ctx) && !mimeIsBoundaryDelimiter(ctx) && now->delimiterSize == lead + 2 &&
         mimeBeginsWithLineEnd(ctx, now->delimiter, (size_t)now->delimiterSize) &&
         now->delimiter[lead] == '-' && now->delimiter[lead + 1] == '-';
}

/* Sniffing: the match at cursor is a "--" line.  When the next line is a
 * Content-Type line, the "--" line (with the terminator in front) becomes
 * the delimiter.  Returns the step to take next. */
FillStep mimeSniff(MimeContext *ctx, FillCall *call) {
  const char *match = call->cursor, *lineEnd;
  const char *next = mimeAfterDashLine(ctx, match, &lineEnd);
  if (next == nullptr) return NOT_FOUND;
  size_t n = (size_t)(lineEnd - match);
  if (!mimeStartsWithNoCase(next, "Content-Type:", 13) ||
      n > MIME_DELIMITER_MAX) { /* a longer line would not fit: plain text */
    call->cursor = next;
    return SEARCH;
  }
  /* Copied from the match with the line end found there; where lines end
   * at LF it is kept as an LF and the rest, the way it is searched. */
  size_t skip = (size_t)(mimeLineEndAtMatch(ctx, match) - mimeLineEndLeadLen(ctx));
  mimeBoundarySet(ctx, match + skip, n - skip, (int32_t)n + ctx->input.eolLen);
  return MATCHED;
}

/* Without a declared boundary a "--" line is a delimiter only when a
 * Content-Type line follows it; otherwise the search goes on from the
 * terminator that ends it, so that a "--" line right after it can match. */
FillStep mimeCheckDashLine(MimeContext *ctx, FillCall *call) {
  const char *lineEnd;
  const char *next = mimeAfterDashLine(ctx, call->cursor, &lineEnd);
  if (next == nullptr) return NOT_FOUND;
  if (mimeStartsWithNoCase(next, "Content-Type:", 13)) return SHOW;
  call->cursor = lineEnd;
  return SEARCH;
}

/* The closing delimiter of an inner multipart ("--" after the current
 * delimiter, with an enclosing level saved): the row open closes here, the
 * enclosing delimiter becomes current again and the text up to its next
 * match is neither shown nor listed.  Returns 1 when it was one. */
int mimeCloseInner(MimeContext *ctx, FillCall *call) {
  const char *after = mimeAfterDelimiter(ctx, call->cursor);
  if (mimeBoundarySaved(ctx) == 0 || after[0] != '-' || after[1] != '-') return 0;
  if (mimeRowIsOpen(ctx)) mimeRowClose(ctx, mimeOffsetOf(ctx, call->cursor));
  mimeBoundaryRestore(ctx);
  call->cursor = mimeNextLine(ctx, after);
  mimeHidePart(ctx);
  return 1;
}

/* The line after the delimiter line at match when it is neither empty, nor
 * a continuation, nor a header line: the part has no header block, and
 * that line is the first of its body.  Null otherwise. */
const char *mimeHeaderlessNext(const MimeContext *ctx, const char *match) {
  const char *line = match;
  if (!mimeIsBoundaryDelimiter(ctx)) line += mimeLineEndAtMatch(ctx, match); /* past the line end */
  const char *next = mimeNextLine(ctx, line);
  if (*next == '\0' || mimeIsLineEnd(ctx, next) || *next == ' ' || *next == '\t' ||
      mimeIsHeaderLine(next))
    return nullptr;
  return next;
}

/* A part without header lines: it is text, shown as it stands.  Returns 1
 * when the part at the match is one. */
int mimeHeaderlessPart(MimeContext *ctx, FillCall *call) {
  const char *next = mimeHeaderlessNext(ctx, call->cursor);
  if (next == nullptr) return 0;
  mimeStartHeaderlessPart(ctx); /* nothing of the last part holds */
  mimeTextDecoderReset(ctx);
  call->cursor = next;
  return 1;
}

/* A shown message/rfc822 part whose body begins with a header line: that
 * block, the forwarded message's own, is shown as text and read like a
 * part's header block, and so on for a message forwarded in it.  Writes
 * the shown blocks and leaves the cursor after the last. */
void mimeReadForwarded(MimeContext *ctx, FillCall *call) {
  const char *from = call->cursor;
  while (mimeIsShownMessage(&ctx->part) && mimeBeginsForwardedBlock(ctx, call->cursor))
    mimeParseHeaders(ctx, &call->cursor);
  mimeShowHeaderText(ctx, &call->out, from, call->cursor);
}

/* 1 when the part's block, read from match, or a message forwarded in it
 * (or in that one) does not end within the chunk text, or ends exactly at
 * its end where the line after it cannot be seen.  Read into a copy of the
 * part record, so that nothing of the context changes. */
int mimeForwardedBlockCut(const MimeContext *ctx, const char *match) {
  if (!mimeMayBeForwarded(ctx, match)) return 0;
  if (mimeHeaderlessNext(ctx, match) != nullptr) return 0;
  MimePart part = ctx->part;
  const char *p = match;
  mimeParseHeadersInto(ctx, &part, &p);
  while (mimeIsShownMessage(&part)) {
    if (*p == '\0') return 1; /* the line after the block is not in the chunk */
    if (mimeStartsFromLine(p) && *mimeNextLine(ctx, p) == '\0') return 1;
    if (!mimeBeginsForwardedBlock(ctx, p)) return 0;
    if (*mimeBlockEnd(ctx, p) == '\0') return 1;
    mimeParseHeadersInto(ctx, &part, &p);
  }
  return 0;
}

/* A part's header block that the chunk end cuts in two (a full read, the
 * match not at the chunk's start, no empty line after it, no NUL in the
 * text), or a forwarded block after it that the chunk end cuts: the chunk
 * ends at the match and the bytes from it go in front of the carried tail,
 * to begin the next chunk, when both fit.  Returns 1 then. */
int mimeCarryCutBlock(MimeContext *ctx, FillCall *call) {
  const char *match = call->cursor;
  if (!call->full || match == ctx->input.chunk) return 0;
  const char *blockEnd = mimeBlockEnd(ctx, match); /* at the text's NUL, or a line */
  const char *chunkEnd = ctx->input.chunk + call->chunkLen;
  if (*blockEnd == '\0') {
    if (blockEnd != chunkEnd) return 0;
  } else if (!mimeForwardedBlockCut(ctx, match) || blockEnd + strlen(blockEnd) != chunkEnd) {
    return 0;
  }
  return mimeCarryFrom(ctx, (int32_t)(match - ctx->input.chunk), &call->chunkLen);
}

/* An html part shown as text is listed too: its row opens where it
 * starts, its label follows its text.  Returns 1 when there is no memory. */
int mimeOpenHtmlRow(MimeContext *ctx) {
  if (!ctx->html.shown) return 0;
  return mimeRowOpen(ctx, ctx->part.partHeader, ctx->part.partEncoding);
}

/* Progress after a chunk, in whole percent, without overflow. */
int32_t mimePercent(const MimeContext *ctx) {
  if (ctx->input.chunkPos >= ctx->binding.docSize) return 100;
  int64_t percent = (int64_t)ctx->input.chunkPos * 100 / ctx->binding.docSize;
  return percent < 0 ? 0 : percent > 100 ? 100 : (int32_t)percent;
}

int32_t mimeWritten(const FillCall *call) {
  return (int32_t)(call->out - call->start);
}

/* 1 when the text from segStart on is written out, and so is listed by
 * the search that passes it: shown text, or a header block in grey. */
int mimeTextIsShown(const MimeContext *ctx) {
  return (ctx->part.showText && !ctx->uu.afterUuEnd) || ctx->shown.inHeaderBlock;
}

} // namespace

/* Runs the steps until the call finishes. */
static void mimeFill(MimeContext *ctx, FillCall *call, int32_t *percent) {
  FillStep step = NEXT_CHUNK;
  for (;;) switch (step) {
  case NEXT_CHUNK: {
    const int first = mimeFirstFill(ctx);
    if (mimeReadChunk(ctx, &call->chunkLen, &call->full) != 0) {
      mimeShowTextEnd(ctx, &call->out); /* the document ends the part */
      mimeRowCloseAtEnd(ctx);
      call->error = MIME_FILL_ENDED;
      return;
    }
    call->cursor = call->segStart = call->uuStart = ctx->input.chunk;
    call->textEnd = ctx->input.chunk + call->chunkLen;
    mimeRunEndsReset(call->ends, nullptr);
    if (first) {
      mimeWritePrologue(ctx, &call->out);
      mimeParseHeadersBegin(ctx);
      mimeTextDecoderReset(ctx);
    }
    step = ctx->mode == MIME_MODE_HEADER ? MESSAGE_BLOCK : SEARCH;
    break;
  }

  case MESSAGE_BLOCK: {
    /* Every chunk of the block after the document's first begins inside
     * it. */
    const int goingOn = ctx->input.chunkPos != 0;
    if (mimeHeaderGoesOn(ctx, call->chunkLen, call->full, goingOn)) {
      /* It goes on in the next chunk: this one ends before its last
       * field, is shown grey without a separator, and opens no row. */
      mimeCutBeforeLastField(ctx, &call->chunkLen);
      mimeParseHeaderLines(ctx, &call->cursor, goingOn);
      mimeBoundaryKeepAside(ctx);
      mimeShowHeaderText(ctx, &call->out, ctx->input.chunk, ctx->input.chunk + call->chunkLen);
      step = CHUNK_DONE;
      break;
    }
    mimeParseHeaderLines(ctx, &call->cursor, goingOn);
    mimeParseHeadersEnd(ctx, &call->cursor);
    mimeBoundaryTakeAside(ctx);
    mimeChooseMode(ctx);
    mimeHtmlSettlePart(ctx);
    if (mimeOpenHtmlRow(ctx) != 0) {
      call->error = MIME_FILL_FAILED;
      return;
    }
    step = SEARCH;
    break;
  }

  case SEARCH: {
    /* Text about to be shown as it stands has its run ends listed by the
     * search, which passes it anyway; the list goes on where the last
     * search stopped.  Decoded or converted text finds its own, and html
     * text has no use for them. */
    MimeRunEnds *ends = nullptr;
    if (mimeTextIsShown(ctx) &&
        (ctx->shown.inHeaderBlock ||
         (ctx->part.showDecoding == MIME_SHOW_RAW && !ctx->html.shown &&
          !mimeCharsetConvertsEverySpan(ctx)))) {
      ends = call->ends;
      if (ends->to != call->cursor) mimeRunEndsReset(ends, call->cursor);
    }
    int32_t level;
    call->cursor = mimeFindMatch(ctx, call->cursor, &call->textEnd, &level, ends);
    /* An enclosing level's delimiter line closes every level inside it. */
    while (mimeBoundarySaved(ctx) > level) mimeBoundaryRestore(ctx);
    step = ctx->mode == MIME_MODE_SNIFFING ? SNIFF : MATCHED;
    if (call->cursor != nullptr && mimeIsBareDashDelimiter(ctx))
      step = mimeCheckDashLine(ctx, call);
    break;
  }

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
        if (ctx->uu.afterUuEnd) {
          /* The end line: its row closes, and the text after it shows. */
          mimeRowClose(ctx, mimeOffsetOf(ctx, call->cursor));
          mimeUuEndTaken(ctx);
          call->segStart = call->cursor;
        }
        step = SHOW;
      }
    }
    break;

  case NOT_FOUND:
    /* After a failed search textEnd is the text's NUL; a "--" line cut by
     * it leaves the cursor on that line, before the NUL. */
    if (call->cursor != nullptr) call->textEnd = call->cursor + strlen(call->cursor);
    call->cursor = call->textEnd;
    step = SHOW;
    break;

  case SHOW: {
    step = AT_MATCH;
    const char *end = ctx->uu.uuState != MIME_UU_SEEK_BEGIN ? call->uuStart : call->cursor;
    if (mimeTextIsShown(ctx) &&
        mimeShowText(ctx, &call->out, call->segStart, end, call->ends) != MIME_EMIT_DONE) {
      call->uuRow = 0; /* the message's body, not shown */
      step = OPEN_ROW;
    }
    /* A match ends the part's text. */
    if (step == AT_MATCH && *end != '\0') mimeShowTextEnd(ctx, &call->out);
    /* A begin line accepted as the chunk's last line still needs its step. */
    if (step == AT_MATCH && *call->cursor == '\0' &&
        !(mimeIsUuMode(ctx) && ctx->uu.uuState == MIME_UU_BEGIN_TAKEN))
      step = CHUNK_DONE;
    break;
  }

  case AT_MATCH:
    call->uuRow = mimeIsUuMode(ctx); /* a begin line's row, in uuencode mode */
    if (!mimeIsUuMode(ctx)) {
      if (mimeCloseInner(ctx, call)) {
        step = RESUME;
        break;
      }
      if (mimeCarryCutBlock(ctx, call)) {
        step = CHUNK_DONE;
        break;
      }
      if (mimeRowIsOpen(ctx)) mimeRowClose(ctx, mimeOffsetOf(ctx, call->cursor));
      if (!mimeHeaderlessPart(ctx, call)) {
        const int32_t level = ctx->levels.level;
        mimeParseHeaders(ctx, &call->cursor);
        mimeReadForwarded(ctx, call);
        mimeBlockRead(ctx);
        mimeHtmlLevelsOpened(ctx, level);
        mimeHtmlSettlePart(ctx);
      }
    } else if (ctx->uu.uuState == MIME_UU_BEGIN_TAKEN) {
      mimeCheckUuLine(ctx, &call->cursor);
    }
    if (mimeOpenHtmlRow(ctx) != 0) {
      call->error = MIME_FILL_FAILED;
      return;
    }
    step = ctx->part.showText ? RESUME : OPEN_ROW;
    break;

  case OPEN_ROW:
    if (mimeRowOpen(ctx, ctx->part.partHeader, ctx->part.partEncoding) != 0) {
      call->error = MIME_FILL_FAILED;
      return;
    }
    mimeEmitAttachment(ctx, &call->out, call->uuRow);
    step = RESUME;
    break;

  case RESUME:
    call->segStart = call->cursor;
    step = *call->cursor != '\0' ? SEARCH : CHUNK_DONE;
    break;

  case CHUNK_DONE:
    mimeChunkDone(ctx, call->chunkLen);
    *percent = mimePercent(ctx);
    if (mimeWritten(call) >= MIME_OUTPUT_PORTION || *percent >= 100) return;
    step = NEXT_CHUNK;
    break;
  }
}

int32_t mimeFillCall(MimeContext *ctx, unsigned char *out, int32_t *outLen, int32_t *percent) {
  if (ctx->mode == MIME_MODE_DONE || ctx->mode == MIME_MODE_FAILED) {
    *outLen = 0; /* the end, or a failure, is for good */
    return 0;
  }
  FillCall call = {};
  MimeRunEnds ends; /* set up by each chunk; its list is not cleared */
  call.ends = &ends;
  call.out = call.start = out;
  mimeFill(ctx, &call, percent);
  *outLen = mimeWritten(&call);
  if (call.error == MIME_FILL_FAILED) ctx->mode = MIME_MODE_FAILED;
  else if (call.error) ctx->mode = MIME_MODE_DONE;
  return call.error ? 0 : 1;
}

void mimeFillReset(MimeContext *ctx) { ctx->mode = MIME_MODE_HEADER; }
