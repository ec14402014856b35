/*
 * content.cpp -- the display tokens kept as pieces of UTF-16 text.
 */
#include "content.h"

#include <algorithm>

namespace viewer {

namespace {

/* The token's 0xRRGGBB as a GDI colour (0x00BBGGRR). */
COLORREF fromTokenColour(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

Content::Content() { stopSets_.emplace_back(); }

void Content::token(const mv::Token &token) {
  switch (token.kind) {
  case mv::TokenKind::Text:
    addText(token.text);
    break;
  case mv::TokenKind::Break:
    if (tabs_ > 0) addPiece(nullptr, 0, tabs_); /* trailing tabs still move on */
    pieces_.push_back(Piece{static_cast<uint32_t>(text_.size()), 0, colour_, region_,
                            static_cast<uint32_t>(stopSets_.size() - 1), 0, 1});
    tabs_ = 0;
    break;
  case mv::TokenKind::TabStops: {
    std::vector<uint32_t> stops;
    /* Held at the page's edge, as every renderer holds them. */
    for (const mv::TabStop &stop : token.stops) stops.push_back(mv::acrossPage(stop.position));
    std::sort(stops.begin(), stops.end());
    if (stops != stopSets_.back()) stopSets_.push_back(std::move(stops));
    break;
  }
  case mv::TokenKind::Page:
    /* words 2 to 5: left, right, top, bottom, held at the page's edge. */
    margins_[0] = mv::acrossPage(token.words[2]);
    margins_[1] = mv::acrossPage(token.words[3]);
    margins_[2] = mv::downPage(token.words[4]);
    margins_[3] = mv::downPage(token.words[5]);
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

/* The reader was asked for UTF-8: each run becomes UTF-16 once, here.  A
 * run the reader cut inside a character loses only that character (it
 * becomes U+FFFD). */
void Content::addText(std::string_view run) {
  size_t start = 0;
  for (size_t i = 0; i <= run.size(); ++i) {
    if (i < run.size() && run[i] != '\t') continue;
    size_t n = i - start;
    wide_.clear();
    if (n > 0) {
      int units = MultiByteToWideChar(CP_UTF8, 0, run.data() + start, static_cast<int>(n),
                                      nullptr, 0);
      wide_.resize(static_cast<size_t>(std::max(units, 0)));
      if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, run.data() + start, static_cast<int>(n), &wide_[0],
                            units);
    }
    /* Inside a hotspot even an empty piece is kept: it gives the box. */
    if (!wide_.empty() || region_ >= 0) {
      addPiece(wide_.data(), wide_.size(), tabs_);
      tabs_ = 0;
    }
    if (i < run.size() && tabs_ < 0xFFFF) ++tabs_;
    start = i + 1;
  }
}

void Content::addPiece(const wchar_t *text, size_t n, uint16_t tabs) {
  pieces_.push_back(Piece{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(n), colour_,
                          region_, static_cast<uint32_t>(stopSets_.size() - 1), tabs, 0});
  if (n > 0) text_.insert(text_.end(), text, text + n);
}

} // namespace viewer
