/*
 * The reader's html text on arbitrary bytes, span by span.
 *
 * Input: kControlBytes control bytes, then the html.
 *   0  the span length pattern: spans of 1 + (byte * k) % 97 bytes
 *   1  bit 0: the host's charset is the ANSI code page (Windows only; UTF-8
 *      elsewhere)
 *
 * Every span's tokens parse whole (runs and breaks only), within what the
 * html text bound counts for its bytes (the grey header lines' 21 bytes
 * for 2, a kept address and a held reference); the text they show is the
 * same whatever the spans; after the part's end the converter's state is
 * a fresh one.
 */
#include <string.h>

#include <string>

#include "fuzzhost.h"
#include "html/html.h"
#include "reader/context.h"

extern "C" const size_t mimeFuzzControlBytes = 2;

namespace {

enum { kCarried = MIME_HTML_KEEP_MAX + 64 };

std::string convert(const char *html, size_t size, uint8_t pattern, int32_t charset) {
  static MimeContext ctx; /* large: kept off the stack */
  memset(&ctx, 0, sizeof ctx);
  ctx.hostCharset = charset;
  mimeHtmlBegin(&ctx);
  std::string all;
  std::string buffer(11 * 1024 * 128 + kCarried, '\0');
  size_t k = 0;
  for (size_t at = 0; at < size; ++k) {
    size_t n = pattern == 0 ? size - at : 1 + (pattern * (k + 1)) % 97;
    if (n > size - at) n = size - at;
    if (n > 1024 * 128) n = 1024 * 128;
    unsigned char *start = reinterpret_cast<unsigned char *>(&buffer[0]), *o = start;
    mimeHtmlWrite(&ctx, &o, reinterpret_cast<const unsigned char *>(html + at), n);
    const size_t written = (size_t)(o - start);
    FZ_CHECK(written <= 11 * n + kCarried, "a span wrote more than the bound counts");
    all.append(buffer, 0, written);
    at += n;
  }
  unsigned char *start = reinterpret_cast<unsigned char *>(&buffer[0]), *o = start;
  mimeHtmlEnd(&ctx, &o);
  FZ_CHECK((size_t)(o - start) <= (size_t)kCarried, "the end wrote too much");
  all.append(buffer, 0, (size_t)(o - start));
  const MimeHtmlState fresh{};
  FZ_CHECK(memcmp(&ctx.html, &fresh, sizeof fresh) == 0, "state left after the end");
  return all;
}

/* The text the tokens show: a line may be cut into runs where a span
 * ended, so runs are joined and breaks are line ends. */
std::string shown(const std::string &tokens) {
  std::string error, text;
  for (const th::Token &t : th::parseTokens(tokens, &error)) {
    if (t.code == MIME_TK_TEXT) text += t.text;
    if (t.code == MIME_TK_BREAK) text += '\n';
    FZ_CHECK(t.code == MIME_TK_TEXT || t.code == MIME_TK_BREAK, "a token other than text and break");
  }
  FZ_CHECK(error.empty(), error);
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < mimeFuzzControlBytes) return 0;
  const uint8_t pattern = data[0];
  const int32_t charset = (data[1] & 1) ? MIME_HOST_ACP : MIME_HOST_UTF8;
  fz::Input input(data + mimeFuzzControlBytes, size - mimeFuzzControlBytes);
  const std::string cut = shown(convert(input.bytes, input.size, pattern, charset));
  if (pattern != 0)
    FZ_CHECK(shown(convert(input.bytes, input.size, 0, charset)) == cut, "spans changed the text");
  return 0;
}
