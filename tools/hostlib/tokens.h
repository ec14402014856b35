/*
 * tokens.h -- mimeview's parser of the reader's display token stream and
 * the attachment labels found in it.
 */
#ifndef MIMEVIEW_TOKENS_H
#define MIMEVIEW_TOKENS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace mv {

enum class TokenKind { Text, Break, TabStops, Page, HotspotBegin, HotspotEnd, Color };

struct TabStop {
  uint8_t kind;
  uint32_t position; /* twips */
};

struct Token {
  TokenKind kind;
  size_t offset; /* of the code byte in the stream */
  size_t size;   /* code byte and operands */
  /* Text: the run, pointing into the parsed bytes. */
  std::string_view text;
  /* TabStops: words 0 and 12 and the byte 2, then the stops.
   * Page: byte 2, words 1 and 2, four margins, two words of all ones.
   * Hotspot begin: id, style, cursor, last word.  Color: byte, colour. */
  uint8_t byte = 0;
  uint32_t words[8] = {};
  std::vector<TabStop> stops;
};

struct TokenStream {
  std::vector<Token> tokens;
  bool complete = true; /* false: bytes at errorOffset are not a token */
  size_t errorOffset = 0;
  std::string error;
};

/* Splits bytes into tokens; stops at the first byte that does not begin a
 * whole token. */
TokenStream parseTokens(const unsigned char *bytes, size_t size);

/* Receives tokens one at a time, in stream order.  A token's text points
 * into bytes that live only until the call returns. */
class TokenHandler {
public:
  virtual ~TokenHandler() = default;
  virtual void token(const Token &token) = 0;
};

/* The parser for a stream that arrives in pieces (one per fill call).  The
 * tokens and the error are those parseTokens finds in all the pieces
 * joined: a token cut by the end of a piece is kept until the next one
 * completes it, and nothing is parsed after a byte that begins no token. */
class TokenReader {
public:
  void feed(const unsigned char *bytes, size_t size, TokenHandler &handler);
  /* The end of the stream: a token still waiting is cut short. */
  void finish();

  bool complete() const { return !failed_; }
  size_t errorOffset() const { return errorOffset_; }
  const std::string &error() const { return error_; }

private:
  std::vector<unsigned char> pending_; /* the start of a token not yet whole */
  size_t pendingOffset_ = 0;
  size_t fed_ = 0;
  bool failed_ = false;
  size_t errorOffset_ = 0;
  std::string error_;
};

/* An attachment label: the text runs of one hotspot region. */
struct Label {
  int number;  /* 1-based, in display order: what --extract=N names */
  uint32_t id; /* the hotspot id, the index to pass to mimeHotspotHit */
  std::vector<std::string> runs;
  std::string text; /* the runs joined */
  bool hasName;     /* the runs hold " : ", name, " ( " */
  std::string name; /* as the message gives it, possibly empty */
  size_t typeRun;   /* the index of the run after the name or the " ( " */
};

std::vector<Label> collectLabels(const TokenStream &stream);

/* The same, a token at a time. */
class LabelCollector : public TokenHandler {
public:
  void token(const Token &token) override;
  const std::vector<Label> &labels() const { return labels_; }

private:
  std::vector<Label> labels_;
  bool inside_ = false;
  Label current_{};
};

/* Tab stops are shown at 144 twips to a column (ten columns to the inch). */
constexpr uint32_t kTwipsPerColumn = 144;

/* The page a host lays a document out on: 8.5 by 11 inches.  A tab stop or
 * margin past the page's edge is held at the edge, so that a foreign or
 * damaged reader cannot make one TAB or margin millions of columns wide;
 * the shipped reader's stops (at most 10240) and margins (1440) lie well
 * inside. */
constexpr uint32_t kPageWidthTwips = 12240;
constexpr uint32_t kPageHeightTwips = 15840;

/* A stop, or a left or right margin, as a host may use it. */
inline uint32_t acrossPage(uint32_t twips) {
  return twips < kPageWidthTwips ? twips : kPageWidthTwips;
}

/* A top or bottom margin, as a host may use it. */
inline uint32_t downPage(uint32_t twips) {
  return twips < kPageHeightTwips ? twips : kPageHeightTwips;
}

/* Column of the next stop after column; stops holds the stops in columns,
 * ascending.  Past the last stop (and with none at all) the stops go on 8
 * columns apart. */
int nextTabColumn(const std::vector<int> &stops, int column);

} // namespace mv

#endif /* MIMEVIEW_TOKENS_H */
