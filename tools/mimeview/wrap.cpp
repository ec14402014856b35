/*
 * wrap.cpp -- word wrapping for the terminal.
 */
#include "wrap.h"

namespace mv {

void LineWrapper::style(const std::string &escape) {
  for (size_t i = 0; i < styles_.size(); ++i)
    if (styles_[i] == escape) {
      style_ = static_cast<uint16_t>(i);
      return;
    }
  /* Styles are few (grey, the label's two, the colours a message names);
   * past the table's room the text goes unstyled rather than grow it. */
  if (styles_.size() >= 1000) {
    style_ = 0;
    return;
  }
  styles_.push_back(escape);
  style_ = static_cast<uint16_t>(styles_.size() - 1);
}

void LineWrapper::text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 1;
    if (utf8_) {
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    }
    add(text.substr(i, n), text[i] == ' ');
    i += n;
  }
}

void LineWrapper::add(std::string_view character, bool blank) {
  /* The line's prefix: its leading blanks and quote marks ("> > ", ">> "),
   * so that a wrapped quoted line stays quoted at its depth. */
  if (inIndent_ && (blank || character == ">")) {
    /* An indent that leaves no room is no indent. */
    if (indent_ == starts_.size() && static_cast<int>(indent_) + 1 < width_ / 2) ++indent_;
  } else {
    inIndent_ = false;
  }
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  bytes_.append(character);
  cellStyle_.push_back(style_);
  blank_.push_back(blank);
  if (starts_.size() > static_cast<size_t>(width_)) breakLine();
}

/* The line holds one character more than the width: it is written up to
 * its last blank (or cut at the width when a word fills it), and the rest
 * begins the next line behind the indent. */
void LineWrapper::breakLine() {
  size_t cells = starts_.size();
  /* A rule (the separator under the header lines) is cut at the width. */
  if (bytes_.size() == cells && bytes_.find_first_not_of('=') == std::string::npos) {
    bytes_.pop_back();
    starts_.pop_back();
    cellStyle_.pop_back();
    blank_.pop_back();
    return;
  }
  size_t cut = cells;
  for (size_t i = cells; i-- > indent_;) {
    if (blank_[i]) {
      cut = i;
      break;
    }
  }
  size_t end = cut, next = cut;
  if (cut == cells || cut <= indent_) {
    end = next = static_cast<size_t>(width_); /* one word: cut it */
  } else {
    while (end > indent_ && blank_[end - 1]) --end;
    while (next < cells && blank_[next]) ++next;
    if (end == indent_) end = next = static_cast<size_t>(width_);
  }
  emit(0, end);
  /* The rest behind the prefix, which is repeated as it stands. */
  std::string bytes;
  std::vector<uint32_t> starts;
  std::vector<uint16_t> styles;
  std::vector<bool> blanks;
  for (size_t i = 0; i < indent_; ++i) {
    starts.push_back(static_cast<uint32_t>(bytes.size()));
    bytes += bytes_[starts_[i]];
    styles.push_back(cellStyle_[i]);
    blanks.push_back(blank_[i]);
  }
  for (size_t i = next; i < cells; ++i) {
    size_t from = starts_[i], to = i + 1 < cells ? starts_[i + 1] : bytes_.size();
    starts.push_back(static_cast<uint32_t>(bytes.size()));
    bytes.append(bytes_, from, to - from);
    styles.push_back(cellStyle_[i]);
    blanks.push_back(blank_[i]);
  }
  bytes_.swap(bytes);
  starts_.swap(starts);
  cellStyle_.swap(styles);
  blank_.swap(blanks);
}

/* Writes characters [from, to) of the line and a line end, each style
 * opened where it begins and closed where it ends. */
void LineWrapper::emit(size_t from, size_t to) {
  piece_.clear();
  uint16_t open = 0;
  for (size_t i = from; i < to; ++i) {
    uint16_t s = cellStyle_[i];
    if (s != open) {
      if (open != 0) piece_ += "\x1b[0m";
      piece_ += styles_[s];
      open = s;
    }
    size_t begin = starts_[i], end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
    piece_.append(bytes_, begin, end - begin);
  }
  if (open != 0) piece_ += "\x1b[0m";
  piece_ += '\n';
  out_.write(piece_);
}

void LineWrapper::endLine() {
  emit(0, starts_.size());
  bytes_.clear();
  starts_.clear();
  cellStyle_.clear();
  blank_.clear();
  indent_ = 0;
  inIndent_ = true;
}

} // namespace mv
