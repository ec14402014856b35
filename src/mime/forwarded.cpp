/*
 * Forwarded messages: the body of a shown message/rfc822 part that begins
 * with a header block (or with an mbox "From " line and then a header
 * line) is the forwarded message's own header block.
 */
#include <string.h>

#include "../input/lineend.h"
#include "mime.h"

int mimeIsShownMessage(const MimePart *part) {
  return part->showText && part->partTypeTextLen == 14 &&
         MIME_IS(part->partTypeText, "message/rfc822");
}

int mimeStartsFromLine(const char *p) { return strncmp(p, "From ", 5) == 0; }

int mimeBeginsForwardedBlock(const MimeContext *ctx, const char *p) {
  if (mimeIsHeaderLine(p)) return 1;
  return mimeStartsFromLine(p) && mimeIsHeaderLine(mimeNextLine(ctx, p));
}

int mimeMayBeForwarded(const MimeContext *ctx, const char *match) {
  const char *p = match;
  do {
    if (MIME_IS(p, "Content-Type:") && MIME_IS(mimeSkipBlanks(p + 13), "message/rfc822"))
      return 1;
    p = mimeNextLine(ctx, p);
  } while (*p != '\0' && !mimeIsLineEnd(ctx, p));
  return 0;
}
