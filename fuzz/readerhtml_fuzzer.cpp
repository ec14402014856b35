/*
 * The reader's html text on arbitrary bytes, span by span.
 *
 * Input: kControlBytes control bytes, then the html.
 *   0  the span length pattern: spans of 1 + (byte * k) % 97 bytes
 *   1  bit 0: the host's charset is the ANSI code page (Windows only; UTF-8
 *      elsewhere)
 *
 * Every span's text fits the room MIME_HTML_TEXT_ROOM gives it and holds
 * no control byte but LF; the text is the same whatever the spans; after
 * the part's end the converter's state is a fresh one.
 */
#include <string.h>

#include <string>

#include "fuzzhost.h"
#include "html/html.h"
#include "reader/context.h"

extern "C" const size_t mimeFuzzControlBytes = 2;

namespace {

std::string convert(const char *html, size_t size, uint8_t pattern, int32_t charset) {
  static MimeContext ctx; /* large: kept off the stack */
  memset(&ctx, 0, sizeof ctx);
  ctx.binding.hostCharset = charset;
  mimeHtmlBegin(&ctx);
  std::string all;
  size_t k = 0;
  for (size_t at = 0; at < size; ++k) {
    size_t n = pattern == 0 ? size - at : 1 + (pattern * (k + 1)) % 97;
    if (n > size - at) n = size - at;
    std::string text(MIME_HTML_TEXT_ROOM(n), '\0');
    MimeHtmlSink lines = mimeHtmlTextLines(&text[0]);
    mimeHtmlWrite(&ctx, &lines, reinterpret_cast<const unsigned char *>(html + at), n);
    const size_t written = (size_t)(lines.o - reinterpret_cast<unsigned char *>(&text[0]));
    FZ_CHECK(written <= text.size(), "a span wrote past its room");
    all.append(text, 0, written);
    at += n;
  }
  std::string text(MIME_HTML_TEXT_ROOM(0), '\0');
  MimeHtmlSink lines = mimeHtmlTextLines(&text[0]);
  mimeHtmlEnd(&ctx, &lines);
  const size_t written = (size_t)(lines.o - reinterpret_cast<unsigned char *>(&text[0]));
  FZ_CHECK(written <= text.size(), "the end wrote past its room");
  all.append(text, 0, written);
  const MimeHtmlState fresh{};
  FZ_CHECK(memcmp(&ctx.html.state, &fresh, sizeof fresh) == 0, "state left after the end");
  for (char c : all)
    FZ_CHECK((unsigned char)c >= ' ' || c == '\n', "a control byte in the text");
  return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < mimeFuzzControlBytes) return 0;
  const uint8_t pattern = data[0];
  const int32_t charset = (data[1] & 1) ? MIME_HOST_ACP : MIME_HOST_UTF8;
  fz::Input input(data + mimeFuzzControlBytes, size - mimeFuzzControlBytes);
  const std::string cut = convert(input.bytes, input.size, pattern, charset);
  if (pattern != 0)
    FZ_CHECK(convert(input.bytes, input.size, 0, charset) == cut, "spans changed the text");
  return 0;
}
