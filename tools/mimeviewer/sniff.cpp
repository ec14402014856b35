/*
 * sniff.cpp -- a look at the start of a file.
 */
#include "sniff.h"

#include <string.h>

namespace viewer {

bool looksLikeMail(const unsigned char *bytes, size_t n) {
  if (n == 0) return true; /* an empty file is said to be empty */
  /* Text: no NUL, few controls besides tab, CR, LF, FF and ESC (ISO-2022). */
  size_t controls = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (c == 0) return false;
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != 0x1B) || c == 0x7F)
      ++controls;
  }
  if (controls * 64 > n) return false;
  /* The first line that is not blank: a header field or "From ". */
  size_t i = 0;
  while (i < n && (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == ' ' || bytes[i] == '\t'))
    ++i;
  if (n - i >= 5 && memcmp(bytes + i, "From ", 5) == 0) return true;
  size_t name = i;
  while (i < n && bytes[i] > 32 && bytes[i] < 127 && bytes[i] != ':') ++i;
  return i > name && i < n && bytes[i] == ':';
}

} // namespace viewer
