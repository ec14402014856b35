/*
 * content.h -- what the reader's display tokens say, kept for the window in
 * a form that does not depend on the font, the zoom or the window's width:
 * the text in UTF-16 cut into pieces at tabs and line breaks, each with its
 * colour, hotspot region and tab stops, and the page margins in twips.  The
 * layout is made from it, and made again when the font or the width
 * changes, without asking the reader again.
 */
#ifndef MIMEVIEWER_CONTENT_H
#define MIMEVIEWER_CONTENT_H

#include <windows.h>

#include <stdint.h>

#include <string_view>
#include <vector>

#include "tokens.h"

namespace viewer {

/* A piece of one line's text: the text between two tabs, or a line break. */
struct Piece {
  uint32_t textOffset; /* into Content::text, in UTF-16 units */
  uint32_t length;
  COLORREF colour;  /* the colour MIME_TK_COLOR asked for */
  int32_t region;   /* index into Content::regions, -1 outside every hotspot */
  uint32_t stops;   /* index into Content::stopSets: the tab stops in force */
  uint16_t tabs;    /* tabs just before the text */
  uint16_t lineBreak; /* 1: the end of a line, no text */
};

/* A hotspot region as its begin token gave it. */
struct Region {
  uint32_t id;
  uint32_t style;
  uint32_t cursor; /* the token's cursor word: an HCURSOR of the reader's */
};

/* A place in the text: a piece and a UTF-16 offset in it.  Places are
 * ordered as the text reads. */
struct Place {
  uint32_t piece = 0;
  uint32_t offset = 0;
};
inline bool operator<(const Place &a, const Place &b) {
  return a.piece != b.piece ? a.piece < b.piece : a.offset < b.offset;
}
inline bool operator==(const Place &a, const Place &b) {
  return a.piece == b.piece && a.offset == b.offset;
}

class Content : public mv::TokenHandler {
public:
  Content();
  void token(const mv::Token &token) override;

  const std::vector<Piece> &pieces() const { return pieces_; }
  const std::vector<Region> &regions() const { return regions_; }
  const wchar_t *text(const Piece &piece) const { return text_.data() + piece.textOffset; }
  /* Stops in twips from the left margin, ascending. */
  const std::vector<uint32_t> &stops(const Piece &piece) const { return stopSets_[piece.stops]; }
  /* Margins in twips: left, right, top, bottom. */
  const uint32_t *margins() const { return margins_; }

private:
  void addText(std::string_view utf8);
  void addPiece(const wchar_t *text, size_t n, uint16_t tabs);

  std::vector<wchar_t> text_;
  std::vector<Piece> pieces_;
  std::vector<Region> regions_;
  std::vector<std::vector<uint32_t>> stopSets_;
  uint32_t margins_[4] = {0, 0, 0, 0};
  COLORREF colour_ = RGB(0, 0, 0);
  int32_t region_ = -1; /* the region being read */
  uint16_t tabs_ = 0;   /* tabs read and not yet followed by text */
  std::wstring wide_;   /* scratch for one run */
};

} // namespace viewer

#endif /* MIMEVIEWER_CONTENT_H */
