/*
 * flowed.cpp -- format=flowed lines joined into paragraphs.
 */
#include "flowed.h"

#include "ascii.h"
#include "partname.h"

namespace mv {

namespace {

constexpr uint32_t kGrey = 0x808080;
constexpr size_t kFormatLook = 64 * 1024;
/* The most of one line held to be joined; a longer one is passed on as
 * it comes (no paragraph is that long a line), so memory stays small. */
constexpr size_t kLineHeld = 64 * 1024;

} // namespace

FlowedFormat flowedFormatIn(std::string_view bytes) {
  FlowedFormat format;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t nl = bytes.find('\n', at);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(at, end - at);
    if (line.size() >= 13 && lowered(line.substr(0, 13)) == "content-type:") {
      std::string_view field = bytes.substr(at);
      std::string type = lowered(headerBlockType(field));
      if (type.compare(0, 5, "text/") == 0 && type != "text/plain") return format;
      if (type == "text/plain") {
        format.flowed = lowered(headerBlockParameter(field, "content-type", "format")) == "flowed";
        format.delsp = lowered(headerBlockParameter(field, "content-type", "delsp")) == "yes";
        return format;
      }
    }
    at = nl == std::string_view::npos ? bytes.size() : nl + 1;
  }
  return format;
}

FlowedFormat flowedFormatOf(Session &session) {
  uint64_t size = session.messageSize();
  std::string bytes(size < kFormatLook ? static_cast<size_t>(size) : kFormatLook, '\0');
  if (bytes.empty() ||
      !session.messageBytes(0, reinterpret_cast<unsigned char *>(&bytes[0]), bytes.size()))
    return {};
  return flowedFormatIn(bytes);
}

void FlowedJoiner::token(const Token &token) {
  switch (token.kind) {
  case TokenKind::Color:
    color_ = token.words[0] & 0xFFFFFF;
    break;
  case TokenKind::HotspotBegin:
    inLabel_ = true;
    break;
  case TokenKind::HotspotEnd:
    inLabel_ = false;
    break;
  case TokenKind::Break:
    if (passing_) {
      passing_ = false;
      greyLine_ = false;
      next_->token(token);
      return;
    }
    endLine(token);
    return;
  default:
    break;
  }
  if (passing_) {
    next_->token(token);
    return;
  }
  /* The reader writes each header line as a grey run followed by the
   * colour of the text, so the colour at the line's break says nothing:
   * what counts is the colour its text was shown in. */
  if (token.kind == TokenKind::Text && color_ == kGrey) greyLine_ = true;
  held_ += token.text.size();
  line_.push_back({token, std::string(token.text)});
  if (held_ > kLineHeld) {
    /* Too long to be a flowed line of a paragraph: it stands alone. */
    flush();
    for (Held &held : line_) {
      held.token.text = held.text;
      next_->token(held.token);
    }
    line_.clear();
    held_ = 0;
    passing_ = true;
  }
}

void FlowedJoiner::finish(const StreamEnd &end) {
  flush();
  for (Held &held : line_) {
    held.token.text = held.text;
    next_->token(held.token);
  }
  line_.clear();
  next_->finish(end);
}

/* The paragraph so far goes out, ended by its break. */
void FlowedJoiner::flush() {
  if (paragraph_.empty() && !open_) return;
  for (Held &held : paragraph_) {
    held.token.text = held.text;
    next_->token(held.token);
  }
  paragraph_.clear();
  next_->token(paragraphBreak_);
  open_ = false;
}

void FlowedJoiner::endLine(const Token &lineBreak) {
  std::string text;
  bool plain = !inLabel_;
  for (const Held &held : line_) {
    if (held.token.kind == TokenKind::Text) text += held.text;
    if (held.token.kind == TokenKind::HotspotBegin || held.token.kind == TokenKind::HotspotEnd)
      plain = false;
  }
  /* Header lines are grey; a line of another colour (a label's tag, a
   * message's own colour) is judged by its text like any. */
  plain = plain && !greyLine_;
  greyLine_ = false;
  size_t depth = 0;
  while (depth < text.size() && text[depth] == '>') ++depth;
  std::string_view content = std::string_view(text).substr(depth);
  bool stuffed = !content.empty() && content[0] == ' ';
  if (stuffed) content.remove_prefix(1);

  bool joins = plain && open_ && depth == depth_;
  if (!joins) {
    flush();
  } else {
    /* The quote marks and the stuffed space go; with delsp the space
     * that ended the line before. */
    size_t drop = depth + (stuffed ? 1 : 0);
    for (Held &held : line_) {
      if (drop == 0) break;
      if (held.token.kind != TokenKind::Text) continue;
      size_t cut = drop < held.text.size() ? drop : held.text.size();
      held.text.erase(0, cut);
      drop -= cut;
    }
    if (format_.delsp) {
      for (size_t i = paragraph_.size(); i-- > 0;) {
        Held &held = paragraph_[i];
        if (held.token.kind != TokenKind::Text || held.text.empty()) continue;
        if (held.text.back() == ' ') held.text.pop_back();
        break;
      }
    }
  }
  if (!joins && plain && depth == 0 && stuffed && format_.flowed) {
    /* A paragraph's first line loses the space stuffed in front of it. */
    for (Held &held : line_) {
      if (held.token.kind != TokenKind::Text || held.text.empty()) continue;
      held.text.erase(0, 1);
      break;
    }
  }
  for (Held &held : line_) paragraph_.push_back(std::move(held));
  line_.clear();
  held_ = 0;
  paragraphBreak_ = lineBreak;
  /* A flowed line ends in a space; the signature line "-- " is fixed. */
  open_ = true;
  bool soft = plain && !content.empty() && content.back() == ' ' && content != "-- ";
  depth_ = depth;
  if (!soft) flush();
}

} // namespace mv
