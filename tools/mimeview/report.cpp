/*
 * report.cpp -- error lines and printable names.
 */
#include "report.h"

#include <stdio.h>

namespace mv {

// The message goes in as an argument, not as the format, so a percent sign in it prints as it
// stands.
void error(const std::string &message) {
  fprintf(stderr, "mimeview: %s\n", message.c_str());
}

void warning(const std::string &message) {
  fprintf(stderr, "mimeview: warning: %s\n", message.c_str());
}

int usageError(const std::string &message) {
  error(message + " (see mimeview --help)");
  return kExitUsage;
}

std::string printable(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      // Adding 0x40 gives the caret letter: a newline, 0x0A, becomes ^J, so the result stays on
      // one line.
      out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?'; /* a C1 control, which a terminal may act on */
      // Skips the second byte too, so C2 9B yields a single "?" and no stray continuation byte.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Zero takes the plural, "0 bytes"; one must form its plural with a plain s.
std::string plural(size_t n, const char *one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

} // namespace mv
