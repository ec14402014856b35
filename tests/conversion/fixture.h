/*
 * fixture.h -- what the conversion tests share: a context whose chunk holds
 * a text, the listing of what an operation writes, and text makers.
 */
#ifndef MIME_TEST_CONVERSION_FIXTURE_H
#define MIME_TEST_CONVERSION_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "reader/context.h"
#include "scan/stops.h"
#include "testhost.h"

namespace conv {

using th::Tokens;

/* A context whose chunk holds text, with the terminator already known, past
 * the message's own header block (boundary mode). */
struct Ctx {
  MimeContext c{};
  explicit Ctx(const std::string &text = {}, const char *eol = "\n") {
    c.mode = MIME_MODE_BOUNDARY;
    c.input.eol[0] = eol[0];
    c.input.eol[1] = eol[1];
    c.input.eolLen = (int32_t)strlen(eol);
    c.host.hotspotStyle = 255;
    c.host.hotspotCursor = 0x99;
    set(text);
  }
  void set(const std::string &text) {
    memset(c.input.chunk, 0, sizeof c.input.chunk);
    memcpy(c.input.chunk, text.data(), text.size() < 3073 ? text.size() : 3073);
  }
  const char *at(size_t i) { return c.input.chunk + i; }
  size_t pos(const char *p) { return (size_t)(p - c.input.chunk); }
};

/* The readable listing of tokens an operation writes. */
template <class F> std::string written(Ctx &x, F write) {
  std::string buffer(MIME_FILL_BUFFER_BOUND, '\0');
  unsigned char *start = reinterpret_cast<unsigned char *>(&buffer[0]);
  unsigned char *out = start;
  write(&x.c, &out);
  return th::listing(buffer.substr(0, (size_t)(out - start)));
}

inline std::string L(const Tokens &t) { return th::listing(t.bytes); }

/* total bytes of lines of lineLen bytes each, the last one cut. */
inline std::string lines(size_t total, size_t lineLen, const char *eol = "\n") {
  std::string s;
  while (s.size() < total) {
    s += std::string(lineLen, 'x');
    s += eol;
  }
  s.resize(total);
  return s;
}

/* The message with every LF made CR LF. */
inline std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

/* A run end of the listing, byte by byte: eol or the stop byte; with
 * loneLf (a CR LF document whose lines also end at LF) an LF that no CR
 * precedes, the first byte's LF always. */
inline bool isListedStop(const char *text, size_t i, char eol, int loneLf) {
  if (text[i] == eol || text[i] == MIME_STOP_BYTE) return true;
  return loneLf && text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
}

/* A fixed pseudo-random sequence. */
inline uint32_t nextRandom(uint32_t *state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

} // namespace conv

#endif
