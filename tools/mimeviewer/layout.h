/*
 * layout.h -- the content placed for the window: lines of positioned text
 * runs and the hotspot boxes over them, in pixels at the window's DPI and
 * zoom.  A layout is made a piece at a time, as the conversion brings the
 * pieces or, after a change of font or width, while the window is idle,
 * so painting and scrolling never ask the reader again.
 */
#ifndef MIMEVIEWER_LAYOUT_H
#define MIMEVIEWER_LAYOUT_H

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "content.h"
#include "fallback.h"

namespace viewer {

/* A run of one piece's text at one place on its line. */
struct Run {
  uint32_t piece;
  uint32_t offset; /* into the piece's text */
  uint32_t length;
  int32_t x;       /* pixels from the left margin */
  int32_t width;
};

struct Line {
  uint32_t firstRun; /* its runs end where the next line's begin */
  int32_t width;
  Place start;       /* where its text begins */
  bool wrapped;      /* it goes on from the line above */
};

/* The part of a region on one line, in pixels from the margins. */
struct HotspotBox {
  int32_t region;
  int32_t line;
  int32_t left, right;
};

/* The fonts and measures text is laid out and drawn with. */
struct Fonts {
  HFONT text = nullptr;
  HFONT link = nullptr; /* the same face underlined, for hotspots */
  int lineHeight = 16;
  int dpiX = 96, dpiY = 96; /* the window's, times the zoom */
  int icon = 16;            /* the size of a label's icon */
  /* For the characters the text font has no glyph for. */
  FallbackFonts *fallback = nullptr;
};

class Layout {
public:
  /* measure: a device context that text is measured on.  wrapWidth: the
   * width lines are wrapped at, at blanks; 0 keeps the tokens' lines. */
  Layout(HDC measure, const Fonts &fonts, int wrapWidth);

  /* Lays out at most count more pieces of content; true when every piece
   * it holds now is laid out. */
  bool extend(const Content &content, size_t count = SIZE_MAX);
  size_t laidOut() const { return next_; }

  const std::vector<Line> &lines() const { return lines_; }
  const std::vector<Run> &runs() const { return runs_; }
  const std::vector<HotspotBox> &boxes() const { return boxes_; }
  /* The runs of line i: [first, end). */
  uint32_t runEnd(size_t line) const;
  const Fonts &fonts() const { return fonts_; }
  int wrapWidth() const { return wrap_; }

  /* Margins in pixels: left, right, top, bottom. */
  const int *margins() const { return margins_; }
  int widest() const { return widest_; }
  /* The box under the point, in pixels from the margins; null off them. */
  const HotspotBox *boxAt(int x, int y) const;
  /* The place nearest the point, in pixels from the margins. */
  Place placeAt(const Content &content, int x, int y) const;
  /* The line a place is on and its x; false before anything is laid out. */
  bool locate(const Content &content, Place place, size_t *line, int *x) const;
  /* The width of the first n units of run's text. */
  int extent(const Content &content, const Run &run, uint32_t n) const;

private:
  int twipsToX(uint32_t twips) const;
  int twipsToY(uint32_t twips) const;
  void place(const Content &content, uint32_t index);
  void emit(uint32_t piece, uint32_t offset, uint32_t length, int width, int32_t region);
  void newLine(Place start, bool wrapped);
  int nextStop(const std::vector<uint32_t> &stops, int x) const;
  HFONT fontFor(int32_t region) const { return region >= 0 ? fonts_.link : fonts_.text; }

  HDC measure_;
  Fonts fonts_;
  int wrap_;
  std::vector<Run> runs_;
  std::vector<Line> lines_;
  std::vector<HotspotBox> boxes_;
  int margins_[4] = {0, 0, 0, 0};
  size_t next_ = 0;          /* the next piece to lay out */
  int32_t lastRegion_ = -1;  /* the region of the last piece laid out */
  int x_ = 0;
  int widest_ = 0;
};

} // namespace viewer

#endif /* MIMEVIEWER_LAYOUT_H */
