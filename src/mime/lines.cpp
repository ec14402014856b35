/* Line helpers shared by the recognisers and the fill driver. */
#include <string.h>

#include "mime.h"

int mimeStartsWithNoCase(const char *text, const char *name, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = (unsigned char)text[i], b = (unsigned char)name[i];
    if (a >= 'A' && a <= 'Z') a = (unsigned char)(a + 32);
    if (b >= 'A' && b <= 'Z') b = (unsigned char)(b + 32);
    if (a != b) return 0; /* also stops at the text's NUL */
  }
  return 1;
}

/* Skips a terminator of eolLen bytes at p, stopping on the NUL. */
static const char *mimeSkipEol(const MimeContext *ctx, const char *p) {
  for (int32_t i = 0; i < ctx->input.eolLen && *p != '\0'; ++i) ++p;
  return p;
}

const char *mimeNextLine(const MimeContext *ctx, const char *p) {
  const char *hit = strchr(p, ctx->input.eol[0]);
  if (hit == nullptr) return p + strlen(p);
  return mimeSkipEol(ctx, hit);
}

const char *mimeBlockEnd(const MimeContext *ctx, const char *p) {
  do p = mimeNextLine(ctx, p);
  while (*p != '\0' && *p != ctx->input.eol[0]);
  return p;
}
