/*
 * headerlines.cpp -- folded header fields joined, header blocks left out.
 */
#include "headerlines.h"

namespace mv {

namespace {

constexpr uint32_t kGrey = 0x808080;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/* A header field's first line: a name of printable bytes, then ':'. */
bool looksLikeField(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
  return i > 0 && i < line.size() && line[i] == ':';
}

/* A grey line that goes on the field before it: one that begins with a
 * blank, or (when the reader decoded encoded words and dropped the blanks
 * that folded two adjacent words) one that is no field's first line. */
bool continuesField(std::string_view line) {
  return !line.empty() && (isBlank(line[0]) || !looksLikeField(line));
}

/* A line of the separator the reader writes under a header block. */
bool isSeparator(std::string_view text) {
  return text.size() >= 10 && text.find_first_not_of('=') == std::string_view::npos;
}

} // namespace

/* The held tokens go on as they came: the next line is not a
 * continuation. */
void HeaderLines::release() {
  holding_ = false;
  heldBreaks_ = 0;
  for (const Token &held : held_) next_->token(held);
  held_.clear();
}

void HeaderLines::token(const Token &token) {
  if (token.kind == TokenKind::Color) color_ = token.words[0] & 0xFFFFFF;
  if (holding_) {
    bool continues = token.kind == TokenKind::Text && color_ == kGrey && heldBreaks_ == 1 &&
                     continuesField(token.text);
    if (continues) {
      /* The folding (the colour and line break tokens, the blanks after
       * them) becomes one space, and the field stays one grey line; a fold
       * between two encoded words, whose blanks the reader dropped, joins
       * them without one. */
      holding_ = false;
      held_.clear();
      heldBreaks_ = 0;
      std::string_view rest = token.text;
      const bool blank = isBlank(rest[0]);
      while (!rest.empty() && isBlank(rest[0])) rest.remove_prefix(1);
      const size_t lead = blank ? 1 : 0;
      joined_.resize(rest.size() + lead);
      if (blank) joined_[0] = ' ';
      rest.copy(&joined_[lead], rest.size());
      Token text = token;
      text.text = joined_;
      next_->token(text);
      lineStart_ = false;
      /* The next line may go on the same field. */
      holding_ = true;
      return;
    }
    if (token.kind == TokenKind::Text || token.kind == TokenKind::HotspotBegin ||
        heldBreaks_ > 1) {
      release();
    } else {
      held_.push_back(token);
      if (token.kind == TokenKind::Break) {
        lineStart_ = true;
        ++heldBreaks_;
      }
      return;
    }
  }

  switch (token.kind) {
  case TokenKind::Text:
    if (lineStart_) {
      lineStart_ = false;
      if (color_ == kGrey) {
        bool continuation = sawField_ && continuesField(token.text);
        sawField_ = true;
        bool keep = choice_ != HeaderChoice::None && (!continuation || lastKept_);
        if (!continuation) lastKept_ = keep;
        dropping_ = !keep;
        afterHeader_ = true;
      } else {
        dropping_ = choice_ == HeaderChoice::None && afterHeader_ && isSeparator(token.text);
        afterSeparator_ = dropping_;
        afterHeader_ = false;
      }
    }
    if (dropping_) return;
    next_->token(token);
    /* What follows a kept field's text waits for the next line. */
    if (afterHeader_ && color_ == kGrey) holding_ = true;
    return;
  case TokenKind::Break:
    if (lineStart_) {
      afterHeader_ = false; /* an empty line */
      /* With no header lines, the empty line under the separator goes too. */
      bool drop = afterSeparator_;
      afterSeparator_ = false;
      if (drop) return;
    } else if (!dropping_) {
      afterSeparator_ = false;
    }
    lineStart_ = true;
    if (dropping_) {
      dropping_ = false;
      return;
    }
    next_->token(token);
    return;
  case TokenKind::HotspotBegin:
    lineStart_ = false;
    afterHeader_ = false;
    afterSeparator_ = false;
    dropping_ = false;
    next_->token(token);
    return;
  default:
    /* Colour, stops, page, hotspot end: state the renderer must keep. */
    next_->token(token);
    return;
  }
}

void HeaderLines::finish(const StreamEnd &end) {
  if (holding_) release();
  next_->finish(end);
}

} // namespace mv
