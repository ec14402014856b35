/* The text emitter: one run per line, one break per line terminator. */
#include "text.h"

#include "writer.h"

enum { MIME_STOP_BYTE = 0x1A, MIME_SEPARATOR_LEN = 60 };

static const char kSeparator[MIME_SEPARATOR_LEN + 1] =
    "============================================================";

/* Writes one line's run; grey while the header block shows. */
static void mimeEmitRun(MimeContext *ctx, unsigned char **out,
                        const char *run, uint32_t n) {
  if (ctx->inHeaderBlock) {
    mimeWriteColor(ctx, out, MIME_GREY);
    mimeWriteRun(ctx, out, run, n);
    mimeWriteColor(ctx, out, MIME_BLACK);
  } else {
    mimeWriteRun(ctx, out, run, n);
  }
}

int mimeEmitText(MimeContext *ctx, unsigned char **out, const char *begin,
                 const char *end) {
  const char *p = begin;
  const char eol = ctx->eol[0];
  /* 0x1A is rare: look for it once, and again only after passing it. */
  const char *stop = nullptr;
  /* A local output position: stores of text bytes cannot move it, so it
   * stays in a register. */
  unsigned char *o = *out;
  while (p < end) {
    if (stop == nullptr || stop < p) {
      stop = static_cast<const char *>(
          memchr(p, MIME_STOP_BYTE, (size_t)(end - p)));
      if (stop == nullptr) stop = end;
    }
    const char *hit =
        static_cast<const char *>(memchr(p, eol, (size_t)(stop - p)));
    const char *runEnd = hit ? hit : stop;
    uint32_t n = (uint32_t)(runEnd - p);
    if (n == 0 && ctx->inHeaderBlock) {
      mimeWriteLiteral(ctx, &o, kSeparator);
      mimeWriteBreak(ctx, &o);
      ctx->inHeaderBlock = 0;
      if (!ctx->showText) {
        *out = o;
        return 1;
      }
    }
    if (n > 0) mimeEmitRun(ctx, &o, p, n);
    p = runEnd;
    if (p >= end) break;
    if (*p == eol) {
      mimeWriteBreak(ctx, &o);
      p += ctx->eolLen; /* a terminator cut by end passes it by one byte */
    } else {
      ++p; /* the stop byte is dropped; the line goes on as a new run */
    }
  }
  *out = o;
  return 0;
}
