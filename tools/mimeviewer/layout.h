/*
 * layout.h -- the reader's display tokens laid out for the window: lines of
 * positioned text runs, the hotspot boxes over them, the tab stops and the
 * page margins, all in pixels at the window's DPI.  Tokens are laid out as
 * each fill call brings them and kept, so painting and scrolling never ask
 * the reader again.
 */
#ifndef MIMEVIEWER_LAYOUT_H
#define MIMEVIEWER_LAYOUT_H

#include <windows.h>

#include <stdint.h>

#include <vector>

#include "tokens.h"

namespace viewer {

/* A run of text without tabs at one place on its line. */
struct Run {
  uint32_t textOffset; /* into Layout::text */
  uint32_t length;
  int32_t x;      /* pixels from the left margin */
  int32_t width;
  COLORREF colour; /* the colour MIME_TK_COLOR asked for */
  int32_t region;  /* index into Layout::regions, -1 outside every hotspot */
};

struct Line {
  uint32_t firstRun; /* its runs end where the next line's begin */
  int32_t width;
};

/* A hotspot region as its begin token gave it. */
struct Region {
  uint32_t id;
  uint32_t style;
  uint32_t cursor; /* the token's cursor word: an HCURSOR of the reader's */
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
  int dpiX = 96, dpiY = 96;
};

class Layout : public mv::TokenHandler {
public:
  /* measure: a device context that text is measured on. */
  Layout(HDC measure, const Fonts &fonts);
  void token(const mv::Token &token) override;

  const std::vector<Line> &lines() const { return lines_; }
  const std::vector<Run> &runs() const { return runs_; }
  const std::vector<Region> &regions() const { return regions_; }
  const std::vector<HotspotBox> &boxes() const { return boxes_; }
  const char *text(const Run &run) const { return text_.data() + run.textOffset; }
  /* The runs of line i: [first, end). */
  uint32_t runEnd(size_t line) const;

  /* Margins in pixels: left, right, top, bottom. */
  const int *margins() const { return margins_; }
  int widest() const { return widest_; }
  /* The box under the point, in pixels from the margins; null off them. */
  const HotspotBox *boxAt(int x, int y) const;

private:
  int twipsToX(uint32_t twips) const;
  int twipsToY(uint32_t twips) const;
  void text(std::string_view run);
  void piece(const char *bytes, size_t n);
  void lineBreak();
  int nextStop(int x) const;

  HDC measure_;
  Fonts fonts_;
  std::vector<char> text_;
  std::vector<Run> runs_;
  std::vector<Line> lines_;
  std::vector<Region> regions_;
  std::vector<HotspotBox> boxes_;
  std::vector<int> stops_; /* pixels from the left margin, ascending */
  int margins_[4] = {0, 0, 0, 0};
  COLORREF colour_ = RGB(0, 0, 0);
  int32_t region_ = -1; /* the region being laid out */
  int x_ = 0;
  int widest_ = 0;
};

} // namespace viewer

#endif /* MIMEVIEWER_LAYOUT_H */
