/*
 * labelrewriter.h -- a renderer stage that shows every label with its
 * name decoded and its type whole (labelview.h), as each label ends.
 */
#ifndef MIMEVIEW_LABELREWRITER_H
#define MIMEVIEW_LABELREWRITER_H

#include <functional>
#include <memory>
#include <vector>

#include "labelview.h"
#include "render.h"

namespace mv {

/* What the message says beyond a label, asked for as each label ends. */
using LabelLookup = std::function<FoundName(const Label &)>;

/* Hands every token to next, the text runs of each label rewritten as
 * shownRuns gives them (decodeNames: the names decoded to UTF-8). */
class LabelRewriter : public Renderer {
public:
  LabelRewriter(std::unique_ptr<Renderer> next, LabelLookup lookup, bool decodeNames = true)
      : next_(std::move(next)), lookup_(std::move(lookup)), decodeNames_(decodeNames) {}
  void fillCall(const FillCall &call) override { next_->fillCall(call); }
  void token(const Token &token) override;
  void finish(const StreamEnd &end) override { next_->finish(end); }

private:
  std::unique_ptr<Renderer> next_;
  LabelLookup lookup_;
  bool decodeNames_;
  uint32_t color_ = 0; /* the colour in force, put back after a quiet label */
  LabelCollector labels_;
  bool inside_ = false;
  Token firstText_{};
  bool haveText_ = false;
  std::vector<Token> held_; /* the label's other tokens, in order */
};

} // namespace mv

#endif
