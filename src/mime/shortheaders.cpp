/*
 * Short headers: the fields a reader looks at first.  A header line that
 * begins a field decides whether that field is shown; its continuation
 * lines (SP or TAB first) follow the field.
 */
#include <string.h>

#include "mime.h"

namespace {

struct ShortField {
  char name[9]; /* with its ':' */
  size_t size;
};

const ShortField kShortFields[] = {
    {"From:", 5}, {"To:", 3}, {"Cc:", 3}, {"Date:", 5}, {"Subject:", 8},
};

/* 1 when the n bytes at text begin with the name of a shown field, blanks
 * allowed before the colon as RFC 5322's obsolete syntax has them. */
int mimeIsShortField(const char *text, size_t n) {
  for (const ShortField &field : kShortFields) {
    const size_t letters = field.size - 1;
    if (n < field.size || !mimeStartsWithNoCase(text, field.name, letters)) continue;
    size_t k = letters;
    while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (k < n && text[k] == ':') return 1;
  }
  return 0;
}

} // namespace

int mimeHeaderRunShown(MimeContext *ctx, const char *run, size_t n) {
  MimeHeaderFilter *filter = &ctx->shown.headerFilter;
  if (!filter->midLine) {
    const int continued = n > 0 && (run[0] == ' ' || run[0] == '\t');
    if (!continued) filter->fieldShown = mimeIsShortField(run, n);
    filter->midLine = 1;
  }
  return filter->fieldShown;
}

int mimeHeaderBreakShown(MimeContext *ctx) {
  MimeHeaderFilter *filter = &ctx->shown.headerFilter;
  if (!filter->midLine) return 1; /* an empty line: the block's end */
  filter->midLine = 0;
  return filter->fieldShown;
}
