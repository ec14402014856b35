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

/* An attachment label: the text runs of one hotspot region. */
struct Label {
  int number;  /* 1-based, in display order: what --extract=N names */
  uint32_t id; /* the hotspot id, the index to pass to mimeHotspotHit */
  std::vector<std::string_view> runs;
  std::string text; /* the runs joined */
  bool hasName;     /* the runs hold " : ", name, " ( " */
  std::string name; /* as the message gives it, possibly empty */
};

std::vector<Label> collectLabels(const TokenStream &stream);

/* Tab stops are shown at 144 twips to a column (ten columns to the inch). */
constexpr uint32_t kTwipsPerColumn = 144;

/* Column of the next stop after column; stops holds the stops in columns,
 * ascending.  Past the last stop (and with none at all) the stops go on 8
 * columns apart. */
int nextTabColumn(const std::vector<int> &stops, int column);

} // namespace mv

#endif /* MIMEVIEW_TOKENS_H */
