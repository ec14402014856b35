/*
 * layout.cpp -- placing the content's pieces on lines.
 */
#include "layout.h"

#include <algorithm>

namespace viewer {

namespace {

constexpr int kTwipsPerInch = 1440;

/* The room before a label for its type's icon. */
int iconRoom(const Fonts &fonts) { return fonts.icon + fonts.icon / 4; }

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c < 0xDC00; }

} // namespace

Layout::Layout(HDC measure, const Fonts &fonts, int wrapWidth)
    : measure_(measure), fonts_(fonts), wrap_(std::max(0, wrapWidth)) {
  // One line exists from the start, so emit can use lines_.back() and placeAt can clamp to a real
  // index.
  lines_.push_back(Line{0, 0, Place{}, false});
}

int Layout::twipsToX(uint32_t twips) const {
  // The cap keeps a huge value from turning negative in the cast. At 96 dpi, 720 twips give 48
  // pixels.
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

bool Layout::extend(const Content &content, size_t count) {
  const uint32_t *m = content.margins();
  margins_[0] = twipsToX(m[0]);
  margins_[1] = twipsToX(m[1]);
  margins_[2] = twipsToY(m[2]);
  margins_[3] = twipsToY(m[3]);
  size_t end = content.pieces().size();
  // Compared with what is left rather than added to next_, as the default count of SIZE_MAX would
  // overflow the sum.
  if (count < end - next_) end = next_ + count;
  for (; next_ < end; ++next_) place(content, static_cast<uint32_t>(next_));
  return next_ == content.pieces().size();
}

/* Past the last stop (and with none) stops go on at the distance of the last
 * two, or half an inch. */
int Layout::nextStop(const std::vector<uint32_t> &twips, int x) const {
  int last = 0, before = 0;
  for (uint32_t stop : twips) {
    int at = twipsToX(stop);
    if (at > x) return at;
    before = last;
    last = at;
  }
  // With stops at 48 and 96 pixels and x at 100, step is 48 and the result 96 + (4 / 48 + 1) * 48
  // = 144.
  int step = twips.size() >= 2 ? last - before : twipsToX(kTwipsPerInch / 2);
  // Equal or falling stops give no usable step, and the division below needs one above zero.
  if (step <= 0) step = twipsToX(kTwipsPerInch / 2);
  if (step <= 0) step = 1;
  return last + ((x - last) / step + 1) * step;
}

void Layout::place(const Content &content, uint32_t index) {
  const Piece &piece = content.pieces()[index];
  if (piece.lineBreak) {
    newLine(Place{index + 1, 0}, false);
    return;
  }
  for (uint16_t i = 0; i < piece.tabs; ++i) x_ = nextStop(content.stops(piece), x_);
  int boxLeft = x_;
  // Room is kept once per region: a label made of several pieces, even across a line break, has
  // one icon.
  if (piece.region >= 0 && piece.region != lastRegion_) x_ += iconRoom(fonts_);
  lastRegion_ = piece.region;
  const wchar_t *text = content.text(piece);
  uint32_t offset = 0, n = piece.length;
  HFONT font = fontFor(piece.region);
  HGDIOBJ old = SelectObject(measure_, font);
  for (;;) {
    int fit = 0;
    int width = textWidth(measure_, fonts_, font, text + offset, n, std::max(0, wrap_ - x_),
                          wrap_ > 0 ? &fit : nullptr);
    // An empty piece still gets a run of length 0, which also ends the loop once a cut has used up
    // the text.
    if (wrap_ == 0 || x_ + width <= wrap_ || n == 0) {
      emit(index, offset, n, width, piece.region);
      if (piece.region >= 0) boxes_.back().left = std::min(boxes_.back().left, boxLeft);
      break;
    }
    /* Wrapped after the last blank that fits; a word wider than the line
     * is cut where the line ends. */
    uint32_t cut = 0;
    uint32_t fits = static_cast<uint32_t>(std::max(fit, 0));
    // The blank at the cut stays on the upper line, even just past the edge. For "hello world", a
    // fit of 5 finds the blank here and a fit of 8 finds it in the loop below; both cut at 6.
    if (fits < n && text[offset + fits] == L' ') cut = fits + 1;
    for (uint32_t i = fits; cut == 0 && i > 0; --i)
      if (text[offset + i - 1] == L' ') cut = i;
    // A word with no blank to cut at first moves whole to a fresh line. There x_ is 0, so this
    // cannot repeat. When icon room was just added, boxLeft differs from x_ and the word is cut
    // here instead, beside its icon.
    if (cut == 0 && x_ > 0 && boxLeft == x_) {
      newLine(Place{index, offset}, true);
      boxLeft = 0;
      continue;
    }
    // At least one unit is taken, or a window narrower than a character would loop forever.
    if (cut == 0) cut = std::max<uint32_t>(fits, 1);
    if (cut < n && cut > 1 && isHighSurrogate(text[offset + cut - 1])) --cut;
    // Measured again, because width covers all the remaining text and not just the part before the
    // cut.
    emit(index, offset, cut, textWidth(measure_, fonts_, font, text + offset, cut), piece.region);
    if (piece.region >= 0) boxes_.back().left = std::min(boxes_.back().left, boxLeft);
    offset += cut;
    n -= cut;
    newLine(Place{index, offset}, true);
    boxLeft = 0;
  }
  SelectObject(measure_, old);
}

void Layout::emit(uint32_t piece, uint32_t offset, uint32_t length, int width, int32_t region) {
  runs_.push_back(Run{piece, offset, length, x_, width});
  if (region >= 0) {
    int32_t line = static_cast<int32_t>(lines_.size() - 1);
    // Neighbouring pieces of one region share a box on a line. Boxes are only added at the end, so
    // they stay sorted by line, as the binary search in boxAt needs.
    if (!boxes_.empty() && boxes_.back().region == region && boxes_.back().line == line)
      boxes_.back().right = x_ + width;
    else
      boxes_.push_back(HotspotBox{region, line, x_, x_ + width});
  }
  x_ += width;
  Line &current = lines_.back();
  current.width = std::max(current.width, x_);
  widest_ = std::max(widest_, x_);
}

void Layout::newLine(Place start, bool wrapped) {
  lines_.push_back(Line{static_cast<uint32_t>(runs_.size()), 0, start, wrapped});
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

int Layout::extent(const Content &content, const Run &run, uint32_t n) const {
  if (n == 0) return 0;
  if (n >= run.length) return run.width;
  const Piece &piece = content.pieces()[run.piece];
  HFONT font = fontFor(piece.region);
  HGDIOBJ old = SelectObject(measure_, font);
  int width = textWidth(measure_, fonts_, font, content.text(piece) + run.offset, n);
  SelectObject(measure_, old);
  return width;
}

Place Layout::placeAt(const Content &content, int x, int y) const {
  if (fonts_.lineHeight <= 0) return Place{};
  long line = y < 0 ? 0 : y / fonts_.lineHeight;
  if (line >= static_cast<long>(lines_.size())) line = static_cast<long>(lines_.size()) - 1;
  size_t i = static_cast<size_t>(line);
  uint32_t first = lines_[i].firstRun, end = runEnd(i);
  // An empty line has no run to aim at, so the start stored with it answers.
  if (first == end) return lines_[i].start;
  for (uint32_t r = first; r < end; ++r) {
    const Run &run = runs_[r];
    if (x >= run.x + run.width) continue;
    if (x <= run.x) return Place{run.piece, run.offset};
    /* The nearest boundary between two units. */
    uint32_t lo = 0, hi = run.length;
    // Finds the most units whose width does not pass x. Rounding mid up matters: with lo 0 and hi
    // 1, a mid of 0 would never move lo.
    while (lo < hi) {
      uint32_t mid = (lo + hi + 1) / 2;
      if (run.x + extent(content, run, mid) <= x)
        lo = mid;
      else
        hi = mid - 1;
    }
    if (lo < run.length) {
      int left = extent(content, run, lo), right = extent(content, run, lo + 1);
      // With units 10 pixels wide and x 27 into the run, lo is 2, the middle of the unit is 25,
      // and the place after it is taken.
      if (x - run.x > (left + right) / 2) ++lo;
    }
    return Place{run.piece, run.offset + lo};
  }
  const Run &last = runs_[end - 1];
  return Place{last.piece, last.offset + last.length};
}

bool Layout::locate(const Content &content, Place place, size_t *line, int *x) const {
  if (runs_.empty()) return false;
  /* The last run that begins at or before the place. */
  auto after = std::upper_bound(runs_.begin(), runs_.end(), place, [](const Place &p, const Run &r) {
    return p < Place{r.piece, r.offset};
  });
  if (after == runs_.begin()) {
    *line = 0;
    *x = runs_.front().x;
    return true;
  }
  const Run &run = *(after - 1);
  uint32_t r = static_cast<uint32_t>(after - 1 - runs_.begin());
  auto next = std::upper_bound(lines_.begin(), lines_.end(), r,
                               [](uint32_t index, const Line &l) { return index < l.firstRun; });
  *line = static_cast<size_t>(next - lines_.begin()) - 1;
  // A place in a later piece that has no run, such as a line break, falls at the end of this run.
  uint32_t within = place.piece == run.piece ? std::min(place.offset - run.offset, run.length)
                                             : run.length;
  *x = run.x + extent(content, run, within);
  return true;
}

} // namespace viewer
