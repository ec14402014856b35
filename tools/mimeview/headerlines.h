/*
 * headerlines.h -- the grey header blocks (the message's, and each
 * forwarded message's) as the text and html renderers get them: every
 * folded field joined into one line, or, with --headers=none, no header
 * line at all.  Which fields a short block shows the reader decides (its
 * short headers), so they are all kept here.
 */
#ifndef MIMEVIEW_HEADERLINES_H
#define MIMEVIEW_HEADERLINES_H

#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "render.h"
#include "tokens.h"

namespace mv {

/* Hands every token to next, except with None the text and breaks of the
 * header lines and the separator line after a header block.  A field's
 * continuation lines, all of them, are joined to it with one space, so
 * that it is decoded and wrapped as one line.  Colour, tab-stop and page
 * tokens always pass, so the renderer's state is the same. */
class HeaderLines : public Renderer {
public:
  HeaderLines(std::unique_ptr<Renderer> next, HeaderChoice choice)
      : next_(std::move(next)), choice_(choice) {}
  void fillCall(const FillCall &call) override { next_->fillCall(call); }
  void token(const Token &token) override;
  void finish(const StreamEnd &end) override;

private:
  void release();

  std::unique_ptr<Renderer> next_;
  HeaderChoice choice_;
  uint32_t color_ = 0;
  bool lineStart_ = true;
  bool dropping_ = false;    /* the current line is left out */
  bool lastKept_ = false;    /* the last header line seen was kept */
  bool sawField_ = false;    /* a header line was seen: the next may go on it */
  bool afterHeader_ = false; /* the previous line was a header line */
  bool afterSeparator_ = false; /* the line before was a separator left out */
  /* The tokens after a kept header line's text, held until the next line
   * says whether it continues that field. */
  std::vector<Token> held_;
  bool holding_ = false;
  int heldBreaks_ = 0;
  std::string joined_;
};

} // namespace mv

#endif /* MIMEVIEW_HEADERLINES_H */
