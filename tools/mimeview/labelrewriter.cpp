/* Labels shown with their names decoded and their types whole. */
#include "labelrewriter.h"

namespace mv {

namespace {

/* The grey of the header lines, which the quiet label line takes. */
constexpr uint32_t kGrey = 0x808080;

Token colorToken(uint32_t color) {
  Token t{};
  t.kind = TokenKind::Color;
  t.words[0] = color;
  return t;
}

} // namespace

void LabelRewriter::token(const Token &token) {
  labels_.token(token);
  switch (token.kind) {
  case TokenKind::Color:
    color_ = token.words[0] & 0xFFFFFF;
    if (inside_) {
      held_.push_back(token);
      return;
    }
    break;
  case TokenKind::HotspotBegin:
    inside_ = true;
    haveText_ = false;
    held_.clear();
    next_->token(token);
    return;
  case TokenKind::Text:
    if (!inside_) break;
    if (!haveText_) {
      firstText_ = token;
      firstText_.text = {};
      haveText_ = true;
    }
    return; /* the runs are in the collector's label */
  case TokenKind::HotspotEnd: {
    if (!inside_) break;
    inside_ = false;
    const Label &label = labels_.labels().back();
    FoundName found = lookup_ ? lookup_(label) : FoundName{};
    for (const Token &held : held_) next_->token(held);
    held_.clear();
    /* The html alternative is one quiet line, in the header lines' grey. */
    bool quiet = haveText_ && isHtmlVersion(label, found);
    if (quiet) next_->token(colorToken(kGrey));
    if (haveText_) {
      for (const std::string &run : shownRuns(label, found, decodeNames_)) {
        Token text = firstText_;
        text.text = run;
        next_->token(text);
      }
    }
    if (quiet) next_->token(colorToken(color_));
    next_->token(token);
    return;
  }
  default:
    if (inside_) {
      held_.push_back(token);
      return;
    }
    break;
  }
  next_->token(token);
}

} // namespace mv
