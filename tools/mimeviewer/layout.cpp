/*
 * layout.cpp -- placing the display tokens on lines.
 */
#include "layout.h"

#include <algorithm>

namespace viewer {

namespace {

constexpr int kTwipsPerInch = 1440;

/* The token's 0xRRGGBB as a GDI colour (0x00BBGGRR). */
COLORREF fromTokenColour(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

Layout::Layout(HDC measure, const Fonts &fonts) : measure_(measure), fonts_(fonts) {
  lines_.push_back(Line{0, 0});
}

int Layout::twipsToX(uint32_t twips) const {
  return MulDiv(static_cast<int>(std::min<uint32_t>(twips, 0x7FFFFFF)), fonts_.dpiX,
                kTwipsPerInch);
}

int Layout::twipsToY(uint32_t twips) const {
  return MulDiv(static_cast<int>(std::min<uint32_t>(twips, 0x7FFFFFF)), fonts_.dpiY,
                kTwipsPerInch);
}

uint32_t Layout::runEnd(size_t line) const {
  return line + 1 < lines_.size() ? lines_[line + 1].firstRun
                                  : static_cast<uint32_t>(runs_.size());
}

void Layout::token(const mv::Token &token) {
  switch (token.kind) {
  case mv::TokenKind::Text:
    text(token.text);
    break;
  case mv::TokenKind::Break:
    lineBreak();
    break;
  case mv::TokenKind::TabStops:
    stops_.clear();
    for (const mv::TabStop &stop : token.stops)
      stops_.push_back(twipsToX(mv::acrossPage(stop.position)));
    std::sort(stops_.begin(), stops_.end());
    break;
  case mv::TokenKind::Page:
    /* words 2 to 5: left, right, top, bottom. */
    margins_[0] = twipsToX(mv::acrossPage(token.words[2]));
    margins_[1] = twipsToX(mv::acrossPage(token.words[3]));
    margins_[2] = twipsToY(mv::downPage(token.words[4]));
    margins_[3] = twipsToY(mv::downPage(token.words[5]));
    break;
  case mv::TokenKind::HotspotBegin:
    regions_.push_back(Region{token.words[0], token.words[1], token.words[2]});
    region_ = static_cast<int32_t>(regions_.size() - 1);
    break;
  case mv::TokenKind::HotspotEnd:
    region_ = -1;
    break;
  case mv::TokenKind::Color:
    colour_ = fromTokenColour(token.words[0]);
    break;
  }
}

/* Past the last stop (and with none) stops go on at the distance of the last
 * two, or half an inch. */
int Layout::nextStop(int x) const {
  auto after = std::upper_bound(stops_.begin(), stops_.end(), x);
  if (after != stops_.end()) return *after;
  int last = stops_.empty() ? 0 : stops_.back();
  int step = stops_.size() >= 2 ? stops_.back() - stops_[stops_.size() - 2]
                                : twipsToX(kTwipsPerInch / 2);
  if (step <= 0) step = twipsToX(kTwipsPerInch / 2);
  return last + ((x - last) / step + 1) * step;
}

void Layout::text(std::string_view run) {
  size_t start = 0;
  for (size_t i = 0; i <= run.size(); ++i) {
    if (i < run.size() && run[i] != '\t') continue;
    piece(run.data() + start, i - start);
    if (i < run.size()) x_ = nextStop(x_);
    start = i + 1;
  }
  Line &line = lines_.back();
  line.width = std::max(line.width, x_);
  widest_ = std::max(widest_, x_);
}

void Layout::piece(const char *bytes, size_t n) {
  if (n == 0 && region_ < 0) return;
  SIZE size{0, 0};
  HGDIOBJ old = SelectObject(measure_, region_ >= 0 ? fonts_.link : fonts_.text);
  /* GDI measures at most INT_MAX characters; a run is far shorter. */
  GetTextExtentPoint32A(measure_, bytes, static_cast<int>(n), &size);
  SelectObject(measure_, old);
  Run r{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(n), x_,
        static_cast<int32_t>(size.cx), colour_, region_};
  text_.insert(text_.end(), bytes, bytes + n);
  runs_.push_back(r);
  if (region_ >= 0) {
    int32_t line = static_cast<int32_t>(lines_.size() - 1);
    if (!boxes_.empty() && boxes_.back().region == region_ && boxes_.back().line == line)
      boxes_.back().right = x_ + size.cx;
    else
      boxes_.push_back(HotspotBox{region_, line, x_, x_ + size.cx});
  }
  x_ += size.cx;
}

void Layout::lineBreak() {
  lines_.push_back(Line{static_cast<uint32_t>(runs_.size()), 0});
  x_ = 0;
}

const HotspotBox *Layout::boxAt(int x, int y) const {
  if (y < 0 || fonts_.lineHeight <= 0) return nullptr;
  int32_t line = y / fonts_.lineHeight;
  auto first = std::lower_bound(boxes_.begin(), boxes_.end(), line,
                                [](const HotspotBox &b, int32_t l) { return b.line < l; });
  for (auto it = first; it != boxes_.end() && it->line == line; ++it)
    if (x >= it->left && x < it->right) return &*it;
  return nullptr;
}

} // namespace viewer
