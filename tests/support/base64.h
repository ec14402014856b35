/*
 * base64.h -- base64 for the tests, the fuzzers, the Windows test host and
 * the benchmark messages: an encoder, and the reference for what the
 * decoder library must write for a part.  Header only, standard library
 * only, so that every build of them can take it.
 */
#ifndef MIME_TEST_BASE64_H
#define MIME_TEST_BASE64_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace th {

inline const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* bytes encoded with "=" padding, cut into lines of lineLength characters,
 * each followed by eol (the last one too). */
inline std::string base64Encode(const std::string &bytes, size_t lineLength = 76,
                                const std::string &eol = "\r\n") {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = (uint32_t)(unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) group |= (uint32_t)(unsigned char)bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) group |= (uint32_t)(unsigned char)bytes[i + 2];
    text += kBase64Alphabet[group >> 18 & 63];
    text += kBase64Alphabet[group >> 12 & 63];
    text += i + 1 < bytes.size() ? kBase64Alphabet[group >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64Alphabet[group & 63] : '=';
  }
  std::string lines;
  for (size_t i = 0; i < text.size(); i += lineLength)
    lines += text.substr(i, lineLength) + eol;
  return lines;
}

/* What the decoder library must write for a part that starts at data: the
 * header lines up to the first empty line are skipped (CR, LF or CR LF);
 * the body is decoded up to a line beginning with "--", the first "=" or
 * the end; bytes outside the alphabet are skipped; a last group of two or
 * three characters gives its whole bytes. */
inline std::string base64ReferenceUnpack(const char *data, size_t size) {
  const unsigned char *d = reinterpret_cast<const unsigned char *>(data);
  size_t i = 0;
  /* Header lines: the first line end met at the start of a line is the
   * empty line; an LF right after a CR belongs to that CR. */
  bool lineStart = true, afterCr = false, inBody = false;
  while (i < size && !inBody) {
    unsigned char c = d[i++];
    if (afterCr && c == '\n') {
      afterCr = false;
      continue;
    }
    afterCr = false;
    if (c == '\r' || c == '\n') {
      if (lineStart) inBody = true;
      lineStart = true;
      afterCr = c == '\r';
    } else {
      lineStart = false;
    }
  }
  std::string out;
  if (!inBody) return out;
  uint32_t bits = 0;
  int count = 0;
  lineStart = true;
  for (; i < size; ++i) {
    unsigned char c = d[i];
    if (lineStart) {
      lineStart = false;
      if (c == '-') {
        if (i + 1 < size && d[i + 1] == '-') break; /* the part ends */
        continue; /* a lone "-" opening a line is no base64 either */
      }
    }
    if (c == '\r' || c == '\n') {
      lineStart = true;
      continue;
    }
    if (c == '=') break;
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    bits = bits << 6 | (uint32_t)v;
    if (++count == 4) {
      out += (char)(bits >> 16);
      out += (char)(bits >> 8);
      out += (char)bits;
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) out += (char)(bits >> 4);
  if (count == 3) {
    out += (char)(bits >> 10);
    out += (char)(bits >> 2);
  }
  return out;
}

inline std::string base64ReferenceUnpack(const std::string &part) {
  return base64ReferenceUnpack(part.data(), part.size());
}

} // namespace th

#endif
