/*
 * Which html parts are shown as text, for a host that asked for html as
 * text: an html part that neither a disposition nor an x-/uuencode
 * encoding hides, when no part of its multipart or of one around it was
 * shown as text before it.  So in multipart/alternative a plain part
 * first keeps the html listed only, also when the html sits in a related
 * multipart of its own; an html-only message, or an html body first in a
 * related or mixed multipart, is shown.
 */
#include "../mime/mime.h"
#include "html.h"

void mimeHtmlLevelsOpened(MimeContext *ctx, int32_t before) {
  if (ctx->levels.level > before) ctx->html.textShownLevels &= (2u << before) - 1u;
}

int mimeHtmlSettlePart(MimeContext *ctx) {
  ctx->html.shown = 0;
  if (!(ctx->binding.hostOptions & MIME_OPTION_HTML_TEXT)) return 0;
  MimePart *part = &ctx->part;
  const uint32_t levelBit = 1u << ctx->levels.level;
  if (part->partType == PT_HTML && !part->block.otherHiding &&
      (ctx->html.textShownLevels & ((levelBit << 1) - 1u)) == 0) {
    mimeShowPartAsText(ctx);
    ctx->html.shown = 1;
    mimeHtmlBegin(ctx);
  }
  /* Any part shown as text marks its multipart; a container's preamble
   * and a forwarded message's block do not count. */
  if (part->showText && !part->block.container && !mimeIsShownMessage(part))
    ctx->html.textShownLevels |= levelBit;
  return ctx->html.shown;
}
