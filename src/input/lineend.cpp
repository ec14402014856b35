/* The search for the next line end (input/lineend.h). */
#include "lineend.h"

#include <string.h>

const char *mimeFindLineEnd(const MimeContext *ctx, const char *p, int32_t *len) {
  switch (ctx->input.lineEnds) {
  case MIME_ENDS_LF: {
    const char *lf = strchr(p, '\n');
    if (lf == nullptr) return nullptr;
    if (lf > p && lf[-1] == '\r') {
      *len = 2;
      return lf - 1;
    }
    *len = 1;
    return lf;
  }
  case MIME_ENDS_CRLF:
    for (const char *q = p; (q = strpbrk(q, "\r\n")) != nullptr; ++q) {
      /* An LF after a CR is found first only when that CR lies before p. */
      int32_t n = mimeLineEndAt(ctx, q);
      if (n != 0) {
        *len = n;
        return q;
      }
    }
    return nullptr;
  default: {
    const char *hit = strchr(p, ctx->input.eol[0]);
    *len = ctx->input.eolLen;
    return hit;
  }
  }
}
