/*
 * The whole reader for a host that asked for UTF-8 text and its reading
 * options: short headers, forwarded headers as headers, html as text.
 *
 * Input: 1 control byte, then the message.
 *   0  bits 0-2: the options left out (bit 0 short headers, bit 1 forwarded
 *      headers, bit 2 html as text); all zero asks for all three
 *
 * Every fill call writes into a buffer of exactly the bound for what was
 * asked (MIME_FILL_BUFFER_BOUND_HTML_TEXT with html as text), guarded on
 * both sides, and its bytes are whole tokens (the test host checks both);
 * and the conversion ends.
 */
#include <string>

#include "fuzzhost.h"
#include "testhost.h"

extern "C" const size_t mimeFuzzControlBytes = 1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < mimeFuzzControlBytes) return 0;
  const uint32_t all =
      MIME_OPTION_SHORT_HEADERS | MIME_OPTION_FORWARDED_HEADERS | MIME_OPTION_HTML_TEXT;
  const uint32_t flags = all & ~(uint32_t)(data[0] & 7);
  fz::holdDecoder();
  fz::Input input(data + mimeFuzzControlBytes, size - mimeFuzzControlBytes);
  th::AskCharset ask(th::optionsTag(MIME_CHARSET_TAG_UTF8, flags));
  th::Doc doc(std::string(input.bytes, input.size));
  FZ_CHECK(doc.handle != 0, "no context");
  doc.fillAll();
  return 0;
}
