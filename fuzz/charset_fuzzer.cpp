/*
 * The conversion of shown text to UTF-8: for any bytes in any charset the
 * output is valid UTF-8 within its room, and splitting the input in two
 * (a chunk end) changes nothing for a charset the platform converts.
 *
 * The vector check of whole UTF-8 says what the byte-by-byte one says.
 *
 * Input: 2 control bytes, then the text.
 *   0  the charset: an index into the list below
 *   1  where the text is split, as a share of its length (255: not split)
 */
#include <string.h>

#include <string>
#include <vector>

#include "charset/charset.h"
#include "fuzzhost.h"
#include "reader/context.h"

extern "C" const size_t mimeFuzzControlBytes = 2;

namespace {

/* Names as mail writes them; the last ones name no charset the platform
 * converts (read as UTF-8 or windows-1252, run by run), or one whose bad
 * sequences are read up to the span's end (UTF-7's shifts). */
const char *const kCharsets[] = {
    "utf-8",      "iso-8859-1", "iso-8859-2",  "windows-1251", "koi8-r",
    "iso-2022-jp", "shift_jis", "euc-jp",      "gb2312",       "big5",
    "euc-kr",     "utf-16",     "utf-16le",    "gb18030",      "iso-2022-kr",
    "us-ascii",   "windows-1258", "x-mac-cyrillic", "utf-7",   "x-unknown",
    ""};
const size_t kConverted = 18; /* the first kConverted are converted by the platform */

std::string convertPieces(const std::string &charset, const std::vector<std::string> &pieces) {
  MimeContext *ctx = fz::newChunkContext(nullptr, 0);
  ctx->binding.hostCharset = MIME_HOST_UTF8;
  strncpy(ctx->part.partCharset, charset.c_str(), MIME_CHARSET_NAME_MAX);
  ctx->shown.charset.stale = 1;
  std::string out;
  for (const std::string &piece : pieces) {
    size_t room = MIME_CONVERTED_ROOM(piece.size());
    std::vector<unsigned char> buffer(room);
    size_t n = mimeCharsetConvert(ctx, reinterpret_cast<const unsigned char *>(piece.data()),
                                  piece.size(), buffer.data());
    FZ_CHECK(n <= room, std::to_string(n));
    out.append(reinterpret_cast<char *>(buffer.data()), n);
  }
  std::vector<unsigned char> tail(MIME_CONVERTED_ROOM(0));
  out.append(reinterpret_cast<char *>(tail.data()), mimeCharsetFlush(ctx, tail.data()));
  mimeCharsetClose(ctx);
  fz::deleteContext(ctx);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  size_t which = c.next() % (sizeof kCharsets / sizeof kCharsets[0]);
  uint8_t split = c.next();
  std::string text(reinterpret_cast<const char *>(c.rest()), c.restSize());
  size_t at = split == 255 ? text.size() : text.size() * split / 255;
  /* The vector check of whole UTF-8 against the byte-by-byte one. */
  int cut = 0;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
  bool valid = mimeUtf8ValidPrefix(bytes, text.size(), &cut) == text.size();
  FZ_CHECK(mimeUtf8Whole(bytes, text.size()) == (int)valid, "the UTF-8 checks disagree");
  std::string whole = convertPieces(kCharsets[which], {text});
  FZ_CHECK(mimeUtf8ValidPrefix(reinterpret_cast<const unsigned char *>(whole.data()),
                               whole.size(), &cut) == whole.size(),
           "output is not UTF-8");
  std::string parts = convertPieces(kCharsets[which], {text.substr(0, at), text.substr(at)});
  FZ_CHECK(mimeUtf8ValidPrefix(reinterpret_cast<const unsigned char *>(parts.data()),
                               parts.size(), &cut) == parts.size(),
           "split output is not UTF-8");
  if (which < kConverted) FZ_CHECK(parts == whole, "a split changed the text");
  return 0;
}
