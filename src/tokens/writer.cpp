/* Tokens written once per document or once per label. */
#include "writer.h"

/* Eight stops 0.8 inch apart, then one at 10240 twips (not 10368). */
static const uint32_t kTabStops[9] = {1152, 2304, 3456, 4608, 5760,
                                      6912, 8064, 9216, 10240};

// With four margins this writes 93 bytes: 14 up to the stop count, 45 for the stops, 10 for the
// page head, 16 for the margins and 8 for the last two words. Any change here must keep
// MIME_PROLOGUE_BYTES in step.
void mimeWritePrologue(MimeContext *ctx, unsigned char **out) {
  mimePutByte(out, MIME_TK_TABSTOPS);
  mimePutWord(out, 0);
  mimePutWord(out, 12);
  mimePutByte(out, 2);
  // Must equal the length of kTabStops, as the loop writes one five-byte entry per stop.
  mimePutWord(out, 9);
  for (uint32_t stop : kTabStops) {
    mimePutByte(out, 0);
    mimePutWord(out, stop);
  }
  mimePutByte(out, MIME_TK_PAGE);
  mimePutByte(out, 2);
  mimePutWord(out, 1);
  mimePutWord(out, 2);
  for (int32_t margin : ctx->binding.margins) mimePutWord(out, (uint32_t)margin);
  mimePutWord(out, 0xFFFFFFFFu);
  mimePutWord(out, 0xFFFFFFFFu);
}

// Writes 18 bytes; the second, 1 here and 0 in mimeWriteHotspotEnd, says whether four words
// follow.
void mimeWriteHotspotBegin(MimeContext *ctx, unsigned char **out, int32_t id) {
  mimePutByte(out, MIME_TK_HOTSPOT);
  mimePutByte(out, 1);
  mimePutWord(out, (uint32_t)id);
  mimePutWord(out, (uint32_t)ctx->host.hotspotStyle);
  mimePutWord(out, ctx->host.hotspotCursor);
  mimePutWord(out, 0);
}

void mimeWriteHotspotEnd(MimeContext *, unsigned char **out) {
  mimePutByte(out, MIME_TK_HOTSPOT);
  mimePutByte(out, 0);
}
