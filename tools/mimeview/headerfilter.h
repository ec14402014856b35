/*
 * headerfilter.h -- the header lines a reader of mail wants to see: the
 * tokens of the grey header blocks (the message's, and each forwarded
 * message's) cut down to From, To, Cc, Date and Subject, or to nothing,
 * before the text and html renderers see them.
 */
#ifndef MIMEVIEW_HEADERFILTER_H
#define MIMEVIEW_HEADERFILTER_H

#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "render.h"
#include "tokens.h"

namespace mv {

/* Whether a header line (as the reader shows it, "Name: value") is one of
 * the short set; names in any case. */
bool isShortHeaderField(std::string_view line);

/* Hands every token to next except the text and breaks of the header
 * lines that choice leaves out (a folded line's continuation goes with
 * its field).  A kept field's continuation lines are joined to it with
 * one space, so that it is decoded and wrapped as one line.  With None,
 * the separator line after a header block goes too.  Colour, tab-stop and
 * page tokens always pass, so the renderer's state is the same. */
class HeaderFilter : public Renderer {
public:
  HeaderFilter(std::unique_ptr<Renderer> next, HeaderChoice choice)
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

#endif /* MIMEVIEW_HEADERFILTER_H */
