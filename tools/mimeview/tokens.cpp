/*
 * tokens.cpp -- the token parser and label collection.
 */
#include "tokens.h"

#include "mimereader.h"

namespace mv {

namespace {

// Cuts a byte buffer into tokens, each a code byte followed by little-endian operands, and builds
// the labels from the result. The cursor's reads do no bounds check, so parseOne asks has() before
// taking operands. The first bad token ends parsing: parseTokens keeps the tokens before it and
// records where it began. collectLabels then pairs hotspot begins and ends over whatever was kept.
struct Cursor {
  const unsigned char *bytes;
  size_t size;
  size_t pos;

  // Subtracting keeps a huge n from wrapping the sum pos + n; this relies on pos never passing
  // size.
  bool has(size_t n) const { return size - pos >= n; }
  uint8_t u8() { return bytes[pos++]; }
  uint32_t u32() {
    uint32_t v = uint32_t(bytes[pos]) | uint32_t(bytes[pos + 1]) << 8 |
                 uint32_t(bytes[pos + 2]) << 16 | uint32_t(bytes[pos + 3]) << 24;
    pos += 4;
    return v;
  }
};

/* Parses one token at c.pos into token; false when the bytes there are not
 * a whole token (error says why). */
bool parseOne(Cursor &c, Token &token, std::string &error) {
  token.offset = c.pos;
  uint8_t code = c.u8();
  switch (code) {
  case TK_TEXT: {
    token.kind = TokenKind::Text;
    if (!c.has(4)) break;
    uint32_t n = c.u32();
    if (!c.has(n)) break;
    token.text = std::string_view(reinterpret_cast<const char *>(c.bytes + c.pos), n);
    c.pos += n;
    return true;
  }
  case TK_BREAK:
    token.kind = TokenKind::Break;
    return true;
  case TK_TABSTOPS: {
    token.kind = TokenKind::TabStops;
    // Two words, a byte and the stop count: 8 + 1 + 4 bytes.
    if (!c.has(13)) break;
    token.words[0] = c.u32();
    token.words[1] = c.u32();
    token.byte = c.u8();
    uint32_t count = c.u32();
    // A stop takes 5 bytes, so 12 bytes left allow at most 2. Checking before reserve() keeps a
    // bogus count from asking for a huge allocation, and dividing avoids overflow in count * 5.
    if (count > (c.size - c.pos) / 5) break;
    token.stops.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      TabStop stop;
      stop.kind = c.u8();
      stop.position = c.u32();
      token.stops.push_back(stop);
    }
    return true;
  }
  case TK_PAGE:
    token.kind = TokenKind::Page;
    if (!c.has(1 + 8 * 4)) break;
    token.byte = c.u8();
    for (uint32_t &w : token.words) w = c.u32();
    return true;
  case TK_HOTSPOT:
    if (!c.has(1)) {
      token.kind = TokenKind::HotspotEnd;
      break;
    }
    if (c.u8() == 0) {
      token.kind = TokenKind::HotspotEnd;
      return true;
    }
    token.kind = TokenKind::HotspotBegin;
    if (!c.has(16)) break;
    for (int i = 0; i < 4; ++i) token.words[i] = c.u32();
    return true;
  case TK_COLOR:
    token.kind = TokenKind::Color;
    if (!c.has(5)) break;
    token.byte = c.u8();
    token.words[0] = c.u32();
    return true;
  default:
    error = "unknown token code " + std::to_string(code);
    return false;
  }
  error = "token cut short";
  return false;
}

} // namespace

TokenStream parseTokens(const unsigned char *bytes, size_t size) {
  TokenStream stream;
  Cursor c{bytes, size, 0};
  while (c.pos < size) {
    Token token{};
    size_t start = c.pos;
    if (!parseOne(c, token, stream.error)) {
      stream.complete = false;
      stream.errorOffset = start;
      break;
    }
    token.size = c.pos - start;
    stream.tokens.push_back(std::move(token));
  }
  return stream;
}

std::vector<Label> collectLabels(const TokenStream &stream) {
  std::vector<Label> labels;
  bool inside = false;
  Label current{};
  for (const Token &token : stream.tokens) {
    // A begin inside an open label drops the text gathered so far; a label still open at the
    // stream's end is not returned.
    if (token.kind == TokenKind::HotspotBegin) {
      inside = true;
      current = Label{};
      current.id = token.words[0];
    } else if (token.kind == TokenKind::Text && inside) {
      current.runs.push_back(token.text);
      current.text.append(token.text);
    } else if (token.kind == TokenKind::HotspotEnd && inside) {
      inside = false;
      /* "ATTACHMENT ", "N ", then " : ", name, " ( " when there is a name. */
      const auto &r = current.runs;
      current.hasName = r.size() >= 5 && r[2] == " : " && r[4] == " ( ";
      if (current.hasName) current.name = std::string(r[3]);
      // Numbers run from 1 in stream order and count nameless labels too.
      current.number = static_cast<int>(labels.size()) + 1;
      labels.push_back(std::move(current));
    }
  }
  return labels;
}

// Takes the first stop beyond column, so stops must ascend. Past the last one, stops follow every
// 8 columns from it: with {4, 20}, column 20 gives 28; with no stops, column 10 gives 16.
int nextTabColumn(const std::vector<int> &stops, int column) {
  for (int stop : stops)
    if (stop > column) return stop;
  int last = stops.empty() ? 0 : stops.back();
  return last + ((column - last) / 8 + 1) * 8;
}

} // namespace mv
