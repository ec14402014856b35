/*
 * charset.cpp -- text from the message made UTF-8 by the reader's own
 * codecs (codec/) and the platform's converters, so that a name reads here
 * as the reader shows it: windows-1252, charset conversion, RFC 2047
 * encoded words and RFC 2231 values.
 */
#include "charset.h"

#include <string.h>

#include "codec/aliases.h"
#include "codec/params.h"
#include "codec/utf8.h"
#include "codec/words.h"
#include "platform/platform.h"

namespace mv {

namespace {

void *openConverter(void *, const char *name, uint32_t codePage) {
  return mimePlatformConverterOpen(name, codePage);
}

void closeConverter(void *, void *converter) { mimePlatformConverterClose(converter); }

/* The platform's converters, one opened for each text. */
const MimeConverters kConverters = {nullptr, openConverter, closeConverter,
                                    mimePlatformConverterRun, mimePlatformConverterFlush};

const unsigned char *bytesOf(std::string_view s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

/* Runs a codec that writes at most room(n) bytes for the n bytes of s. */
template <typename Codec>
std::string written(size_t room, Codec codec) {
  std::string out(room, '\0');
  out.resize(codec(reinterpret_cast<unsigned char *>(&out[0])));
  return out;
}

/* bytes in the charset, by the codec's rules. */
std::string converted(const std::string &charset, std::string_view bytes) {
  return written(MIME_CONVERTED_ROOM(bytes.size()), [&](unsigned char *o) {
    return mimeConvertText(&kConverters, charset.c_str(), bytesOf(bytes), bytes.size(), o);
  });
}

/* A header text of any length, in pieces the codec takes: each cut after
 * a blank outside an encoded word where one can be found. */
std::string headerText(std::string_view text) {
  std::string out;
  MimeWordCarry carry = {};
  carry.foldFollows = 1;
  while (!text.empty()) {
    size_t take = text.size();
    if (take > MIME_HEADER_TEXT_MAX) {
      take = text.find_last_of(" \t", MIME_HEADER_TEXT_MAX - 1);
      take = take == std::string_view::npos || take == 0 ? size_t(MIME_HEADER_TEXT_MAX) : take + 1;
    }
    std::string_view piece = text.substr(0, take);
    out += written(3 * piece.size() + 64, [&](unsigned char *o) {
      return mimeDecodeHeaderText(&kConverters, bytesOf(piece), piece.size(), o, &carry);
    });
    text.remove_prefix(take);
  }
  if (carry.len > 0) out += "\xef\xbf\xbd"; /* a character no word ended */
  return out;
}

/* An encoded word's head at text[at], "=?charset?B|Q?": the "?" after the
 * charset, its encoding and where its text stops (at a "?", white space
 * or the end); false when none begins there. */
struct WordHead {
  size_t q1;
  char encoding;
  size_t textEnd;
};

bool wordByte(char c) { return c != '?' && c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

bool wordHeadAt(std::string_view text, size_t at, WordHead *head) {
  if (text.compare(at, 2, "=?") != 0) return false;
  size_t q1 = at + 2;
  while (q1 < text.size() && wordByte(text[q1]) && text[q1] != '=') ++q1;
  if (q1 == at + 2 || q1 + 2 >= text.size() || text[q1] != '?' || text[q1 + 2] != '?')
    return false;
  char encoding = text[q1 + 1] >= 'A' && text[q1 + 1] <= 'Z' ? char(text[q1 + 1] + 32)
                                                               : text[q1 + 1];
  if (encoding != 'b' && encoding != 'q') return false;
  size_t end = q1 + 3;
  while (end < text.size() && wordByte(text[end])) ++end;
  *head = WordHead{q1, encoding, end};
  return true;
}

/* The reader cuts a long name: an encoded word that runs to the end of the
 * name without its "?=" is closed after its last whole piece (a base64
 * group, a "=XX"), so that what is left of it is decoded. */
std::string closeCutWord(std::string_view name) {
  size_t at = name.rfind("=?");
  WordHead head;
  if (at == std::string_view::npos || !wordHeadAt(name, at, &head)) return std::string(name);
  size_t q1 = head.q1, end = head.textEnd;
  /* Cut inside the text, or between the "?" and "=" that end it. */
  bool cut = end == name.size() || (end + 1 == name.size() && name[end] == '?');
  if (!cut) return std::string(name);
  std::string_view text = name.substr(q1 + 3, end - q1 - 3);
  if (head.encoding == 'b') {
    text = text.substr(0, text.size() - text.size() % 4);
  } else {
    size_t eq = text.rfind('=');
    if (eq != std::string_view::npos && eq + 2 >= text.size()) text = text.substr(0, eq);
  }
  return std::string(name.substr(0, q1 + 3)) + std::string(text) + "?=";
}

} // namespace

bool isUtf8(std::string_view s) {
  int cut = 0;
  return mimeUtf8ValidPrefix(bytesOf(s), s.size(), &cut) == s.size();
}

std::string windows1252ToUtf8(std::string_view s) {
  return written(3 * s.size(), [&](unsigned char *o) {
    return mimeWindows1252ToUtf8(bytesOf(s), s.size(), o);
  });
}

std::string toUtf8(std::string_view s) {
  return isUtf8(s) ? std::string(s) : windows1252ToUtf8(s);
}

bool charsetToUtf8(std::string_view charset, std::string_view bytes, std::string *out) {
  std::string written(charset.substr(0, MIME_CHARSET_NAME_MAX));
  char scratch[MIME_CHARSET_NAME_MAX + 1];
  MimeCharsetName name = mimeCharsetLookup(written.c_str(), scratch, sizeof scratch);
  if (name.name == nullptr) return false;
  if (strcmp(name.name, "UTF-8") != 0) {
    void *converter = mimePlatformConverterOpen(name.name, name.codePage);
    if (converter == nullptr) return false;
    mimePlatformConverterClose(converter);
  }
  *out = converted(written, bytes);
  return true;
}

std::string textInCharset(std::string_view charset, std::string_view bytes) {
  if (charset.empty()) return toUtf8(bytes);
  return converted(std::string(charset.substr(0, MIME_CHARSET_NAME_MAX)), bytes);
}

std::string percentDecoded(std::string_view value) {
  std::string out(value.size(), '\0');
  out.resize(mimePercentDecode(value.data(), value.size(), &out[0], out.size()));
  return out;
}

std::string decodeHeaderText(std::string_view text) { return headerText(text); }

std::string withoutFolds(std::string_view name) {
  std::string out(name.size(), '\0');
  out.resize(mimeUnfoldName(bytesOf(name), name.size(), reinterpret_cast<unsigned char *>(&out[0])));
  return out;
}

std::string decodeName(std::string_view written) {
  std::string name = withoutFolds(written);
  /* charset'language'value, the charset one that can be converted. */
  size_t q1 = name.find('\'');
  size_t q2 = q1 == std::string::npos ? q1 : name.find('\'', q1 + 1);
  if (q1 != std::string::npos && q1 > 0 && q2 != std::string::npos &&
      name.find("=?") == std::string::npos) {
    std::string_view charset = std::string_view(name).substr(0, q1);
    std::string_view language = std::string_view(name).substr(q1 + 1, q2 - q1 - 1);
    bool plausible = true;
    for (char c : charset)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            strchr("-_.:+", c) != nullptr))
        plausible = false;
    for (char c : language)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-'))
        plausible = false;
    std::string decoded;
    if (plausible && charsetToUtf8(charset, percentDecoded(name.substr(q2 + 1)), &decoded))
      return decoded;
  }
  return decodeHeaderText(closeCutWord(name));
}

} // namespace mv
