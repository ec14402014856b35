/*
 * charset.cpp -- windows-1252, charset conversion (iconv on POSIX systems,
 * MultiByteToWideChar on Windows), RFC 2047 encoded words and RFC 2231
 * values.
 */
#include "charset.h"

#include <string.h>

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

namespace mv {

namespace {

/* Unicode of windows-1252's bytes 0x80 to 0x9F; the rest is Latin-1. */
const unsigned short kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendCodePoint(std::string &out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = lower(c);
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Length of the well-formed UTF-8 sequence at s[i], 0 when there is none. */
size_t utf8Length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : (c & 0xF0) == 0xE0 ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

/* UTF-8 bytes as they are, "_" for each byte that begins no sequence. */
std::string utf8OrUnderscores(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8Length(s, i);
    if (n == 0) {
      out += '_';
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

/* Where the name is the charset of every 8-bit mail text. */
bool isWindows1252(const std::string &name) {
  static const char *const kNames[] = {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1",
                                       "iso_8859-1", "latin1", "l1", "us-ascii", "ascii",
                                       "x-user-defined"};
  for (const char *known : kNames)
    if (name == known) return true;
  return false;
}

#ifdef _WIN32
/* The usual mail charsets and their Windows code pages. */
unsigned codePageOf(const std::string &name) {
  static const struct {
    const char *name;
    unsigned page;
  } kPages[] = {
      {"iso-8859-2", 28592}, {"iso-8859-3", 28593}, {"iso-8859-4", 28594},
      {"iso-8859-5", 28595}, {"iso-8859-6", 28596}, {"iso-8859-7", 28597},
      {"iso-8859-8", 28598}, {"iso-8859-9", 28599}, {"iso-8859-13", 28603},
      {"iso-8859-15", 28605}, {"windows-1250", 1250}, {"windows-1251", 1251},
      {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
      {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
      {"koi8-r", 20866}, {"koi8-u", 21866}, {"shift_jis", 932}, {"sjis", 932},
      {"euc-jp", 20932}, {"iso-2022-jp", 50220}, {"gb2312", 936}, {"gbk", 936},
      {"gb18030", 54936}, {"big5", 950}, {"cp949", 949},
      {"utf-7", 65000}, {"ibm850", 850}, {"cp850", 850}, {"ibm437", 437}};
  for (const auto &entry : kPages)
    if (name == entry.name) return entry.page;
  return 0;
}

bool convert(const std::string &name, std::string_view bytes, std::string *out) {
  unsigned page = codePageOf(name);
  if (page == 0) return false;
  out->clear();
  if (bytes.empty()) return true;
  int wide = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()),
                                 nullptr, 0);
  if (wide <= 0) return false;
  std::vector<wchar_t> text(static_cast<size_t>(wide));
  MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), wide);
  for (wchar_t &c : text)
    if (c == 0xFFFD) c = L'_';
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  out->resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &(*out)[0], n, nullptr, nullptr);
  return true;
}
#else
bool convert(const std::string &name, std::string_view bytes, std::string *out) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::vector<char> input(bytes.begin(), bytes.end());
  char *in = input.data();
  size_t inLeft = input.size();
  bool flushing = false; /* the input is used up; end a stateful charset's shift */
  for (;;) {
    char block[1024];
    char *to = block;
    size_t toLeft = sizeof block;
    size_t r = flushing ? iconv(cd, nullptr, nullptr, &to, &toLeft)
                        : iconv(cd, &in, &inLeft, &to, &toLeft);
    int why = errno;
    result.append(block, static_cast<size_t>(to - block));
    if (r == static_cast<size_t>(-1) && why == E2BIG) continue;
    if (r == static_cast<size_t>(-1) && !flushing && inLeft > 0) {
      /* A byte the charset does not have, or a sequence cut at the end. */
      result += '_';
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (flushing) break;
    flushing = true;
  }
  iconv_close(cd);
  *out = utf8OrUnderscores(result);
  return true;
}
#endif

/* The RFC 2231 language suffix ("utf-8*en") is not part of the name. */
std::string charsetName(std::string_view charset) {
  std::string name = lowered(charset.substr(0, charset.find('*')));
  /* Names mailers write for a charset known under another name, or for
   * its superset (what the sender's system really used). */
  static const struct {
    const char *written, *meant;
  } kAliases[] = {{"utf8", "utf-8"},          {"ks_c_5601-1987", "cp949"},
                  {"euc-kr", "cp949"},        {"gb2312", "gbk"},
                  {"x-gbk", "gbk"},           {"x-sjis", "shift_jis"},
                  {"iso-8859-8-i", "iso-8859-8"}, {"unicode-1-1-utf-7", "utf-7"}};
  for (const auto &alias : kAliases)
    if (name == alias.written) return alias.meant;
  return name;
}

/* Decoded bytes of an encoded word's text; false when it is malformed. */
bool decodeB(std::string_view text, std::string *out) {
  out->clear();
  unsigned bits = 0;
  int count = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    char c = text[i];
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count == 4) {
      out->push_back(static_cast<char>(bits >> 16));
      out->push_back(static_cast<char>(bits >> 8));
      out->push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  for (; i < text.size(); ++i)
    if (text[i] != '=') return false;
  if (count == 1) return false;
  if (count == 2) out->push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out->push_back(static_cast<char>(bits >> 10));
    out->push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

bool decodeQ(std::string_view text, std::string *out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      *out += ' ';
    } else if (c == '=') {
      if (i + 2 >= text.size()) return false;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      *out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      *out += c;
    }
  }
  return true;
}

/* An encoded word at text[at]: its charset and decoded bytes, and where it
 * ends; false when none begins there. */
struct Word {
  std::string charset;
  std::string bytes;
  size_t end;
};

/* A word's parts hold no white space and no "?": each scan below stops at
 * the first of them, so a line full of "=?" is read in linear time. */
bool wordByte(char c) { return c != '?' && c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

/* The head of an encoded word at text[at], "=?charset?B|Q?", and where its
 * encoded text stops (at a "?", white space or the end of text).  q1 is
 * the "?" after the charset, encoding 'b' or 'q'; false when no such head
 * begins there. */
struct WordHead {
  size_t q1;
  char encoding;
  size_t textEnd;
};

bool wordHeadAt(std::string_view text, size_t at, WordHead *head) {
  if (text.compare(at, 2, "=?") != 0) return false;
  size_t q1 = at + 2;
  while (q1 < text.size() && wordByte(text[q1]) && text[q1] != '=') ++q1;
  if (q1 == at + 2 || q1 + 2 >= text.size() || text[q1] != '?' || text[q1 + 2] != '?')
    return false;
  char encoding = lower(text[q1 + 1]);
  if (encoding != 'b' && encoding != 'q') return false;
  size_t end = q1 + 3;
  while (end < text.size() && wordByte(text[end])) ++end;
  *head = WordHead{q1, encoding, end};
  return true;
}

bool wordAt(std::string_view text, size_t at, Word *word) {
  WordHead head;
  if (!wordHeadAt(text, at, &head)) return false;
  size_t close = head.textEnd;
  if (close + 1 >= text.size() || text[close] != '?' || text[close + 1] != '=') return false;
  std::string_view encoded = text.substr(head.q1 + 3, close - head.q1 - 3);
  if (!(head.encoding == 'b' ? decodeB(encoded, &word->bytes)
                             : decodeQ(encoded, &word->bytes)))
    return false;
  word->charset = charsetName(text.substr(at + 2, head.q1 - at - 2));
  word->end = close + 2;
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

bool onlySpace(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

} // namespace

bool isUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string windows1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    appendCodePoint(out, c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : c);
  }
  return out;
}

std::string toUtf8(std::string_view s) {
  return isUtf8(s) ? std::string(s) : windows1252ToUtf8(s);
}

bool charsetToUtf8(std::string_view charset, std::string_view bytes, std::string *out) {
  std::string name = charsetName(charset);
  if (name == "utf-8") {
    *out = utf8OrUnderscores(bytes);
    return true;
  }
  if (isWindows1252(name)) {
    *out = windows1252ToUtf8(bytes);
    return true;
  }
  return convert(name, bytes, out);
}

std::string textInCharset(std::string_view charset, std::string_view bytes) {
  if (charset.empty()) return toUtf8(bytes);
  std::string out;
  if (charsetToUtf8(charset, bytes, &out)) return out;
  for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? c : '_';
  return out;
}

std::string percentDecoded(std::string_view value) {
  std::string bytes;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
        hexValue(value[i + 2]) >= 0) {
      bytes += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  return bytes;
}

std::string decodeHeaderText(std::string_view text) {
  std::string out;
  size_t plainFrom = 0; /* the text not yet written, before the next word */
  size_t at = 0;
  /* Adjacent words of one charset are converted together: a character may
   * be cut between them. */
  std::string pendingCharset, pendingBytes;
  auto flushWords = [&]() {
    if (pendingCharset.empty() && pendingBytes.empty()) return;
    out += textInCharset(pendingCharset, pendingBytes);
    pendingCharset.clear();
    pendingBytes.clear();
  };
  bool afterWord = false;
  while ((at = text.find("=?", at)) != std::string_view::npos) {
    Word word;
    if (!wordAt(text, at, &word)) {
      at += 2;
      continue;
    }
    std::string_view between = text.substr(plainFrom, at - plainFrom);
    if (!(afterWord && onlySpace(between))) {
      flushWords();
      out += toUtf8(between);
    } else if (word.charset != pendingCharset) {
      flushWords();
    }
    if (pendingBytes.empty()) pendingCharset = word.charset;
    pendingBytes += word.bytes;
    afterWord = true;
    plainFrom = at = word.end;
  }
  flushWords();
  out += toUtf8(text.substr(plainFrom));
  return out;
}

std::string decodeName(std::string_view name) {
  /* charset'language'value, the charset one that can be converted. */
  size_t q1 = name.find('\'');
  size_t q2 = q1 == std::string_view::npos ? q1 : name.find('\'', q1 + 1);
  if (q1 != std::string_view::npos && q1 > 0 && q2 != std::string_view::npos &&
      name.find("=?") == std::string_view::npos) {
    std::string_view charset = name.substr(0, q1), language = name.substr(q1 + 1, q2 - q1 - 1);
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
