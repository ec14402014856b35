/*
 * notmail.cpp -- telling a file that is no message from its first block.
 */
#include "notmail.h"

#include "charset.h"

namespace mv {

namespace {

/* A field's first line: a name of printable characters, then ":". */
bool isHeaderLine(std::string_view line) {
  if (line.compare(0, 5, "From ") == 0) return true;
  size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
  return i > 0 && i < line.size() && line[i] == ':';
}

bool hasHeaderLine(std::string_view head) {
  while (!head.empty()) {
    size_t nl = head.find('\n');
    if (nl == std::string_view::npos) break; /* a line the block cut is not judged */
    if (isHeaderLine(head.substr(0, nl))) return true;
    head.remove_prefix(nl + 1);
  }
  return false;
}

/* The bytes of head that are no text: control characters but the line
 * and page breaks and TAB, and bytes outside valid UTF-8 sequences. */
size_t nonText(std::string_view head) {
  size_t count = 0;
  for (size_t i = 0; i < head.size();) {
    unsigned char c = static_cast<unsigned char>(head[i]);
    if (c >= 0x80) {
      /* The length of the UTF-8 sequence beginning here, 0: none. */
      size_t n = 0;
      for (size_t k = 2; k <= 4 && n == 0 && i + k <= head.size(); ++k)
        if (isUtf8(head.substr(i, k))) n = k;
      if (n == 0) {
        ++count;
        ++i;
      } else {
        i += n;
      }
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) ++count;
    ++i;
  }
  return count;
}

} // namespace

bool notMail(std::string_view head) {
  if (head.empty() || hasHeaderLine(head)) return false;
  return head.find('\0') != std::string_view::npos || nonText(head) * 4 > head.size();
}

} // namespace mv
