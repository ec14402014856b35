/* The delimiter search over a chunk, across the open multipart levels. */
#include "match.h"

#include <string.h>

#include "../input/lineend.h"
#include "boundary.h"
#include "mime.h"
#include "../scan/find.h"
#include "../scan/stops.h"

/* 1 when p begins a line: the chunk's first byte, or right after CR or LF. */
static int mimeAtLineStart(MimeContext *ctx, const char *p) {
  return p == ctx->input.chunk || p[-1] == '\r' || p[-1] == '\n';
}

/* 1 when the match of delimiter at p is a whole delimiter line: optionally
 * "--", then only blanks up to the line end or the end of the text. */
static int mimeIsDelimiterLine(const char *p, size_t n) {
  const char *q = p + n;
  if (q[0] == '-' && q[1] == '-') q += 2;
  q = mimeSkipBlanks(q);
  return *q == '\0' || *q == '\r' || *q == '\n';
}

/* The search for needle from p; the run ends it passes are listed on when
 * the list of ends goes on at p. */
static const char *mimeSearchFrom(MimeContext *ctx, const char *p, const char **end,
                                  const char *needle, size_t n, MimeRunEnds *ends) {
  if (ends == nullptr || p != ends->to) return mimeFindText(p, *end, needle, n, end);
  return mimeFindTextListing(mimeStopsWidest(), p, *end, needle, n, end, ctx->input.eol[0],
                             ctx->input.chunk, &ends->end, &ends->to, mimeListKind(ctx),
                             &ends->crlf);
}

/* 1 when the current delimiter is a line end and a marker, searched as an
 * LF and the marker (input/lineend.h). */
static int mimeLeadsWithLf(const MimeContext *ctx) {
  return ctx->input.lineEnds != MIME_ENDS_TERMINATOR && mimeBoundaryCurrent(ctx)->delimiter[0] == '\n';
}

/* The search for a delimiter that begins with an LF: a CR right before the
 * LF, in the text searched, begins the match.  In a CR LF document an LF
 * right after a CR in front of that text is no line end of its own, and
 * the search goes on past it. */
static const char *mimeFindLineLed(MimeContext *ctx, const char *from, const char **end,
                                   const char *needle, size_t n, MimeRunEnds *ends) {
  for (const char *p = from;;) {
    const char *q = mimeSearchFrom(ctx, p, end, needle, n, ends);
    if (q == nullptr) return nullptr;
    if (q > from && q[-1] == '\r') return q - 1;
    if (ctx->input.lineEnds == MIME_ENDS_LF || !mimeCrBefore(ctx, q)) return q;
    p = q + 1;
  }
}

const char *mimeAfterDelimiter(MimeContext *ctx, const char *match) {
  const MimeLevel *now = mimeBoundaryCurrent(ctx);
  if (!mimeLeadsWithLf(ctx)) return match + now->delimiterSize;
  return match + mimeLineEndAtMatch(ctx, match) + now->delimiterSize - 1;
}

/* The first match at or after from: the current delimiter, or the
 * delimiter line of an enclosing multipart level.  A boundary delimiter
 * counts only at a line start.  With enclosing levels one search runs for
 * the prefix that all the delimiters share, and each candidate line is
 * compared with each delimiter.  Stores in *level the level that matched
 * (mimeBoundarySaved for the current one). */
const char *mimeFindMatch(MimeContext *ctx, const char *from, const char **end,
                          int32_t *level, MimeRunEnds *ends) {
  const char *current = mimeBoundaryCurrent(ctx)->delimiter;
  size_t n = (size_t)mimeBoundaryCurrent(ctx)->delimiterSize;
  *level = mimeBoundarySaved(ctx);
  if (mimeLeadsWithLf(ctx)) return mimeFindLineLed(ctx, from, end, current, n, ends);
  if (!mimeIsBoundaryDelimiter(ctx)) return mimeSearchFrom(ctx, from, end, current, n, ends);
  size_t shared = n;
  int enclosing = 0;
  for (int32_t k = 0; k < mimeBoundarySaved(ctx); ++k) {
    const char *outer = mimeBoundaryLevelAt(ctx, k)->delimiter;
    if (outer[0] != '-') continue; /* no boundary of its own */
    enclosing = 1;
    size_t i = 0;
    while (i < shared && outer[i] == current[i]) ++i;
    shared = i;
  }
  for (const char *p = from;; ++p) {
    p = mimeSearchFrom(ctx, p, end, current, enclosing ? shared : n, ends);
    if (p == nullptr) return nullptr;
    if (!mimeAtLineStart(ctx, p)) continue;
    /* *end may still be the chunk's end here: a compare that meets the
     * text's NUL fails there, as no delimiter holds a NUL. */
    if (!enclosing || ((size_t)(*end - p) >= n && memcmp(p, current, n) == 0)) return p;
    for (int32_t k = mimeBoundarySaved(ctx) - 1; k >= 0; --k) {
      const char *outer = mimeBoundaryLevelAt(ctx, k)->delimiter;
      size_t m = (size_t)mimeBoundaryLevelAt(ctx, k)->delimiterSize;
      if (outer[0] == '-' && (size_t)(*end - p) >= m && memcmp(p, outer, m) == 0 &&
          mimeIsDelimiterLine(p, m)) {
        *level = k;
        return p;
      }
    }
  }
}
