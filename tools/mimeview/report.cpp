/*
 * report.cpp -- error lines and printable names.
 */
#include "report.h"

#include <stdio.h>

namespace mv {

void error(const std::string &message) {
  fprintf(stderr, "mimeview: %s\n", message.c_str());
}

std::string printable(const std::string &text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string plural(size_t n, const char *one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

} // namespace mv
