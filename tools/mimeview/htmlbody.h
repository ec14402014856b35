/*
 * htmlbody.h -- where an html part takes the place of the text: when the
 * message shows no text of its own but has an html part (most commercial
 * mail), or when the user prefers html, its rendering goes under the
 * header block, before the attachment labels.
 */
#ifndef MIMEVIEW_HTMLBODY_H
#define MIMEVIEW_HTMLBODY_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render.h"
#include "tokens.h"

namespace mv {

/* Writes the html part label names, at the start of a line, into next
 * (as tokens) or beside it (the page's frame). */
using HtmlInsert = std::function<void(Renderer &next, const Label &html)>;

/* Hands the tokens on to next.  Without preferred: the labels that come
 * before any text are held back; at the end, when no text was shown and
 * one of the labels is an html part's, insert renders it, and the held
 * labels follow.  With preferred (an html label of a first conversion):
 * the text after the header block is left out and insert renders that
 * label in its place. */
class HtmlBody : public Renderer {
public:
  HtmlBody(std::unique_ptr<Renderer> next, const Label *preferred, HtmlInsert insert)
      : next_(std::move(next)), preferred_(preferred), insert_(std::move(insert)) {}
  void fillCall(const FillCall &call) override { next_->fillCall(call); }
  void token(const Token &token) override;
  void finish(const StreamEnd &end) override;

private:
  void hold(const Token &token);
  void release();
  void insertOnce(const Label &label);

  std::unique_ptr<Renderer> next_;
  const Label *preferred_;
  HtmlInsert insert_;
  LabelCollector labels_;
  uint32_t color_ = 0;
  bool lineStart_ = true, inLabel_ = false;
  bool afterHeader_ = false; /* the separator under the header block is past */
  bool greyLine_ = false, headerSeen_ = false;
  bool shown_ = false;       /* text of the message's own was shown */
  bool dropping_ = false;    /* the current line is left out (preferred) */
  bool inserted_ = false;
  /* Tokens held back, with the text they point into. */
  std::vector<Token> held_;
  std::vector<std::string> heldText_;
  std::string line_; /* the current line's text so far, to tell a preamble */
};

/* The html part's lines as tokens: a text run and a break for each, then
 * an empty line. */
void insertLines(Renderer &next, const std::vector<std::string> &lines);

} // namespace mv

#endif /* MIMEVIEW_HTMLBODY_H */
