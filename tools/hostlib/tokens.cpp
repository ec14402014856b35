/*
 * tokens.cpp -- the token parser and label collection.
 */
#include "tokens.h"

#include "mimereader.h"

namespace mv {

namespace {

// A read position over borrowed bytes. u8 and u32 check nothing, so parseOne asks has first for
// operands, and the callers' loops ensure that the code byte exists. As pos never passes size, the
// subtraction in has cannot wrap.
struct Cursor {
  const unsigned char *bytes;
  size_t size;
  size_t pos;

  bool has(size_t n) const { return size - pos >= n; }
  uint8_t u8() { return bytes[pos++]; }
  uint32_t u32() {
    // Least significant byte first: 10 02 00 00 (hex) gives 0x210, which is 528.
    uint32_t v = uint32_t(bytes[pos]) | uint32_t(bytes[pos + 1]) << 8 |
                 uint32_t(bytes[pos + 2]) << 16 | uint32_t(bytes[pos + 3]) << 24;
    pos += 4;
    return v;
  }
};

enum class Parsed { Whole, Short, Bad };

/* Parses one token at c.pos into token.  Short: the bytes end inside it;
 * Bad: no token begins there.  error says why. */
Parsed parseOne(Cursor &c, Token &token, std::string &error) {
  token.offset = c.pos;
  uint8_t code = c.u8();
  switch (code) {
  case MIME_TK_TEXT: {
    token.kind = TokenKind::Text;
    // Each break in this switch leads to the shared "token cut short" ending. c.pos may already
    // have moved by then, so callers go back to the start they saved.
    if (!c.has(4)) break;
    uint32_t n = c.u32();
    if (!c.has(n)) break;
    token.text = std::string_view(reinterpret_cast<const char *>(c.bytes + c.pos), n);
    c.pos += n;
    return Parsed::Whole;
  }
  case MIME_TK_BREAK:
    token.kind = TokenKind::Break;
    return Parsed::Whole;
  case MIME_TK_TABSTOPS: {
    token.kind = TokenKind::TabStops;
    // Two words, a byte and the count: 4 + 4 + 1 + 4.
    if (!c.has(13)) break;
    token.words[0] = c.u32();
    token.words[1] = c.u32();
    token.byte = c.u8();
    uint32_t count = c.u32();
    // Each stop takes 5 bytes. Dividing what is left, rather than multiplying count, cannot
    // overflow, and it bounds the reserve below: with 12 bytes left, a count of 3 is refused as
    // short.
    if (count > (c.size - c.pos) / 5) break;
    token.stops.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      TabStop stop;
      stop.kind = c.u8();
      stop.position = c.u32();
      token.stops.push_back(stop);
    }
    return Parsed::Whole;
  }
  case MIME_TK_PAGE:
    token.kind = TokenKind::Page;
    if (!c.has(1 + 8 * 4)) break;
    token.byte = c.u8();
    for (uint32_t &w : token.words) w = c.u32();
    return Parsed::Whole;
  case MIME_TK_HOTSPOT:
    if (!c.has(1)) {
      token.kind = TokenKind::HotspotEnd;
      break;
    }
    if (c.u8() == 0) {
      token.kind = TokenKind::HotspotEnd;
      return Parsed::Whole;
    }
    token.kind = TokenKind::HotspotBegin;
    if (!c.has(16)) break;
    for (int i = 0; i < 4; ++i) token.words[i] = c.u32();
    return Parsed::Whole;
  case MIME_TK_COLOR:
    token.kind = TokenKind::Color;
    if (!c.has(5)) break;
    token.byte = c.u8();
    token.words[0] = c.u32();
    return Parsed::Whole;
  default:
    error = "unknown token code " + std::to_string(code);
    return Parsed::Bad;
  }
  error = "token cut short";
  return Parsed::Short;
}

} // namespace

// The tokens' text points into bytes, so the caller must keep them alive as long as the stream is
// used.
TokenStream parseTokens(const unsigned char *bytes, size_t size) {
  TokenStream stream;
  Cursor c{bytes, size, 0};
  while (c.pos < size) {
    Token token{};
    size_t start = c.pos;
    if (parseOne(c, token, stream.error) != Parsed::Whole) {
      stream.complete = false;
      stream.errorOffset = start;
      break;
    }
    token.size = c.pos - start;
    stream.tokens.push_back(std::move(token));
  }
  return stream;
}

void TokenReader::feed(const unsigned char *bytes, size_t size, TokenHandler &handler) {
  size_t start = fed_;
  fed_ += size;
  if (failed_) return;
  /* Parse the piece where it is, unless a token from the last one is
   * waiting for its rest. */
  if (!pending_.empty()) {
    pending_.insert(pending_.end(), bytes, bytes + size);
    bytes = pending_.data();
    size = pending_.size();
    // Offsets count from the start of the whole stream. If a 10-byte piece ends inside a token
    // begun at 7, three bytes wait; a next piece of 5 is parsed as 8 bytes starting at offset 7.
    start = pendingOffset_;
  }
  Cursor c{bytes, size, 0};
  std::string error;
  while (c.pos < size) {
    Token token{};
    size_t at = c.pos;
    Parsed parsed = parseOne(c, token, error);
    if (parsed == Parsed::Bad) {
      failed_ = true;
      errorOffset_ = start + at;
      error_ = error;
      pending_.clear();
      return;
    }
    if (parsed == Parsed::Short) {
      // When the bytes parsed are pending_ itself, the finished tokens are erased from its front,
      // because assign may not take a range from its own vector.
      if (bytes == pending_.data())
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(at));
      else
        pending_.assign(bytes + at, bytes + size);
      pendingOffset_ = start + at;
      return;
    }
    token.offset = start + at;
    token.size = c.pos - at;
    handler.token(token);
  }
  pending_.clear();
}

void TokenReader::finish() {
  if (failed_ || pending_.empty()) return;
  failed_ = true;
  errorOffset_ = pendingOffset_;
  error_ = "token cut short";
  pending_.clear();
}

// A label is stored only when its hotspot ends; a second begin before that drops the runs gathered
// so far. Runs are copied, since the token's text does not outlive the call.
void LabelCollector::token(const Token &token) {
  if (token.kind == TokenKind::HotspotBegin) {
    inside_ = true;
    current_ = Label{};
    current_.id = token.words[0];
  } else if (token.kind == TokenKind::Text && inside_) {
    current_.runs.emplace_back(token.text);
    current_.text.append(token.text);
  } else if (token.kind == TokenKind::HotspotEnd && inside_) {
    inside_ = false;
    /* "ATTACHMENT ", "N ", then " : ", name, " ( " when there is a name,
     * or " ( " alone without one (a reader before 1.1 wrote nothing). */
    const auto &r = current_.runs;
    current_.hasName = r.size() >= 5 && r[2] == " : " && r[4] == " ( ";
    if (current_.hasName) current_.name = r[3];
    // The index can equal or pass the number of runs, as when nothing follows " ( ", so check it
    // against runs.size() before use.
    current_.typeRun = current_.hasName ? 5 : r.size() > 2 && r[2] == " ( " ? 3 : 2;
    current_.number = static_cast<int>(labels_.size()) + 1;
    labels_.push_back(std::move(current_));
    current_ = Label{};
  }
}

std::vector<Label> collectLabels(const TokenStream &stream) {
  LabelCollector collector;
  for (const Token &token : stream.tokens) collector.token(token);
  return collector.labels();
}

int nextTabColumn(const std::vector<int> &stops, int column) {
  for (int stop : stops)
    if (stop > column) return stop;
  int last = stops.empty() ? 0 : stops.back();
  // Here column is at or past the last stop. With the last stop at 40, column 45 gives 48 and
  // column 48 gives 56.
  return last + ((column - last) / 8 + 1) * 8;
}

} // namespace mv
