/*
 * ascii.h -- case folding for the ASCII names of mail and of file systems
 * (field names, encodings, types, file names compared as Windows does):
 * bytes outside A-Z, UTF-8 included, stay as they are, whatever the locale.
 */
#ifndef MIMEVIEW_ASCII_H
#define MIMEVIEW_ASCII_H

#include <string>
#include <string_view>

namespace mv {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = lower(c);
  return out;
}

} // namespace mv

#endif /* MIMEVIEW_ASCII_H */
