/*
 * htmlbody.cpp -- the html part in the text's place.
 */
#include "htmlbody.h"

#include "htmlpart.h"

namespace mv {

namespace {

constexpr uint32_t kGrey = 0x808080;

bool isSeparator(std::string_view text) {
  return text.size() >= 10 && text.find_first_not_of('=') == std::string_view::npos;
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

/* The line a multipart message's preamble says to mail readers that
 * cannot read MIME: no text of the message's own. */
bool isPreamble(std::string line) {
  for (char &c : line) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return line.find("message in mime format") != std::string::npos ||
         line.find("multipart message") != std::string::npos ||
         line.find("multi-part message") != std::string::npos;
}

Token breakToken() {
  Token t{};
  t.kind = TokenKind::Break;
  return t;
}

} // namespace

void insertLines(Renderer &next, const std::vector<std::string> &lines) {
  Token text{};
  text.kind = TokenKind::Text;
  for (const std::string &line : lines) {
    if (!line.empty()) {
      text.text = line;
      next.token(text);
    }
    next.token(breakToken());
  }
  next.token(breakToken());
}

void HtmlBody::hold(const Token &token) {
  held_.push_back(token);
  heldText_.emplace_back(token.text);
}

void HtmlBody::release() {
  for (size_t i = 0; i < held_.size(); ++i) {
    held_[i].text = heldText_[i];
    next_->token(held_[i]);
  }
  held_.clear();
  heldText_.clear();
}

void HtmlBody::insertOnce(const Label &label) {
  if (inserted_) return;
  inserted_ = true;
  /* In the text's place, the text's empty line under the separator. */
  if (preferred_ != nullptr) next_->token(breakToken());
  insert_(*next_, label);
}

void HtmlBody::token(const Token &token) {
  labels_.token(token);
  bool atLineStart = lineStart_;
  switch (token.kind) {
  case TokenKind::Color:
    color_ = token.words[0] & 0xFFFFFF;
    break;
  case TokenKind::HotspotBegin:
    inLabel_ = true;
    lineStart_ = false;
    dropping_ = false;
    if (preferred_ != nullptr && afterHeader_) insertOnce(*preferred_);
    break;
  case TokenKind::HotspotEnd:
    inLabel_ = false;
    break;
  case TokenKind::Text:
    lineStart_ = false;
    if (atLineStart) {
      greyLine_ = color_ == kGrey;
      headerSeen_ = headerSeen_ || greyLine_;
      line_.clear();
      if (!afterHeader_ && headerSeen_ && !greyLine_ && isSeparator(token.text)) {
        afterHeader_ = true;
        break;
      }
      dropping_ = preferred_ != nullptr && afterHeader_ && !inLabel_ && !greyLine_;
    }
    if (!inLabel_ && !greyLine_ && afterHeader_ && line_.size() < 200) line_.append(token.text);
    break;
  case TokenKind::Break:
    lineStart_ = true;
    if (!afterHeader_ && !headerSeen_ && !atLineStart) {
      /* A message with no header block: its text begins at once. */
      afterHeader_ = true;
    }
    if (!line_.empty() && !blank(line_) && !isPreamble(line_) && !isSeparator(line_)) {
      if (!shown_ && !held_.empty() && preferred_ == nullptr) {
        shown_ = true;
        release();
      }
      shown_ = true;
    }
    line_.clear();
    if (dropping_ || (preferred_ != nullptr && afterHeader_ && atLineStart && !inLabel_)) {
      dropping_ = false;
      return; /* a line left out, or an empty line between them */
    }
    break;
  default:
    break;
  }
  if (dropping_) return;
  /* Without a preference, the labels before any text wait. */
  bool waiting = preferred_ == nullptr && !shown_ && afterHeader_ &&
                 (!held_.empty() || token.kind == TokenKind::HotspotBegin);
  if (waiting) {
    hold(token);
    return;
  }
  next_->token(token);
}

void HtmlBody::finish(const StreamEnd &end) {
  if (preferred_ != nullptr) {
    insertOnce(*preferred_);
  } else if (!shown_) {
    const Label *html = firstHtmlLabel(labels_.labels());
    if (html != nullptr) insertOnce(*html);
  }
  release();
  next_->finish(end);
}

} // namespace mv
