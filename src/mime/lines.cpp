/* Line helpers shared by the recognisers and the fill driver. */
#include <string.h>

#include "../input/lineend.h"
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

const char *mimeNextLine(const MimeContext *ctx, const char *p) {
  int32_t len;
  const char *hit = mimeFindLineEnd(ctx, p, &len);
  if (hit == nullptr) return p + strlen(p);
  /* Past the line end, stopping on the NUL. */
  for (int32_t i = 0; i < len && *hit != '\0'; ++i) ++hit;
  return hit;
}

const char *mimeBlockEnd(const MimeContext *ctx, const char *p) {
  do p = mimeNextLine(ctx, p);
  while (*p != '\0' && !mimeIsLineEnd(ctx, p));
  return p;
}
