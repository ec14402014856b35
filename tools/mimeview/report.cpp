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

namespace {

/* The code point of the bidi control (UTF-8) at text[i], 0 when there is
 * none: the marks, embeddings, overrides and isolates, which reorder what
 * a terminal shows around them ("txt.exe" shown as "exe.txt"). */
unsigned bidiControlAt(const std::string &text, size_t i) {
  auto byte = [&](size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  if (byte(0) == 0xD8 && byte(1) == 0x9C) return 0x061C;
  if (byte(0) != 0xE2) return 0;
  unsigned code = 0x2000 + ((byte(1) & 0x3F) << 6) + (byte(2) & 0x3F);
  if ((byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80) return 0;
  bool bidi = code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
              (code >= 0x2066 && code <= 0x2069);
  return bidi ? code : 0;
}

} // namespace

std::string printable(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (unsigned bidi = bidiControlAt(text, i)) {
      char shown[16];
      snprintf(shown, sizeof shown, "^[U+%04X]", bidi);
      out += shown;
      i += bidi == 0x061C ? 1 : 2;
    } else if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?'; /* a C1 control, which a terminal may act on */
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
