/*
 * wrap.h -- the terminal's lines wrapped at a width: broken at blanks,
 * each wrapped line beginning with the line's prefix (its indent and its
 * quote marks, "> > "), a word cut only when it is longer than the width.  Styled text (ANSI colours) keeps its style across the break,
 * and every line written closes what it opened.
 */
#ifndef MIMEVIEW_WRAP_H
#define MIMEVIEW_WRAP_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "render.h"

namespace mv {

class LineWrapper {
public:
  /* width: columns, at least 2.  utf8: a character is a UTF-8 sequence
   * (else a byte). */
  LineWrapper(Output &out, int width, bool utf8) : out_(out), width_(width), utf8_(utf8) {}
  /* The escape that styles the text that follows; "" for none. */
  void style(const std::string &escape);
  void text(std::string_view text);
  void endLine();

private:
  void add(std::string_view character, bool blank);
  void breakLine();
  void emit(size_t from, size_t to);

  Output &out_;
  int width_;
  bool utf8_;
  std::vector<std::string> styles_{std::string()};
  uint16_t style_ = 0;
  /* The line not yet written: its bytes, where each character begins, and
   * each character's style and whether it is a blank. */
  std::string bytes_;
  std::vector<uint32_t> starts_;
  std::vector<uint16_t> cellStyle_;
  std::vector<bool> blank_;
  /* The cells of the line's prefix, leading blanks and ">" (one byte
   * each), repeated on each wrapped line. */
  size_t indent_ = 0;
  bool inIndent_ = true;
  std::string piece_;
};

} // namespace mv

#endif /* MIMEVIEW_WRAP_H */
