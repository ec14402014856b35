/*
 * paint.cpp -- drawing the window: the laid-out text in UTF-16 with the
 * wide functions, the selection, the labels' icons and sizes, the status
 * bar.
 */
#include <algorithm>

#include "text.h"
#include "viewer.h"

namespace viewer {

namespace {

/* "12 KB" and the like, for a label's size. */
std::wstring sizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_wstring(bytes) + L" bytes";
  // KB are rounded up, so 1025 bytes show as 2 KB, while MB below go to the nearest: 1572864
  // bytes, one and a half, show as 2 MB.
  if (bytes < 1024 * 1024) return std::to_wstring((bytes + 1023) / 1024) + L" KB";
  return std::to_wstring((bytes + (1 << 19)) >> 20) + L" MB";
}

void paintRun(Viewer &v, HDC dc, HFONT font, const Run &run, int x, int y, COLORREF colour) {
  const Content &content = v.document->content();
  const wchar_t *text = content.text(content.pieces()[run.piece]) + run.offset;
  uint32_t begin = 0, end = 0;
  // begin and end count from the start of the run, not of the piece, as text above is already
  // moved on by run.offset.
  if (!selectedPart(v.selection, run, &begin, &end)) {
    SetTextColor(dc, colour);
    drawText(dc, v.fonts, font, x, y, text, run.length);
    return;
  }
  /* Unselected, selected and unselected again, each in its colours. */
  int left = v.layout->extent(content, run, begin), right = v.layout->extent(content, run, end);
  RECT band{x + left, y, x + right, y + v.fonts.lineHeight};
  // The band goes down before the text, which is drawn with a transparent background and would
  // otherwise be covered.
  FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetTextColor(dc, colour);
  if (begin > 0) drawText(dc, v.fonts, font, x, y, text, begin);
  if (end < run.length) drawText(dc, v.fonts, font, x + right, y, text + end, run.length - end);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  drawText(dc, v.fonts, font, x + left, y, text + begin, end - begin);
}

/* The label's icon left of its first box, its size after its last. */
void paintLabelExtras(Viewer &v, HDC dc, int originX, int originY, long first, long last) {
  const std::vector<HotspotBox> &boxes = v.layout->boxes();
  const Content &content = v.document->content();
  int lh = v.fonts.lineHeight;
  // Goes through the boxes of all lines, since a label's first and last box are told by their
  // neighbours, which may be scrolled out of view. A label wrapped over three lines gets its icon
  // on the first and its size on the third.
  for (size_t i = 0; i < boxes.size(); ++i) {
    const HotspotBox &box = boxes[i];
    if (box.line < first || box.line >= last) continue;
    uint32_t id = content.regions()[static_cast<size_t>(box.region)].id;
    const mv::Label *label = v.document->labelFor(id);
    if (label == nullptr) continue;
    int y = originY + box.line * lh;
    bool firstBox = i == 0 || boxes[i - 1].region != box.region;
    bool lastBox = i + 1 == boxes.size() || boxes[i + 1].region != box.region;
    if (firstBox) {
      HICON icon = v.icons.forName(wide(v.document->knownName(*label)));
      int size = v.fonts.icon;
      if (icon != nullptr)
        DrawIconEx(dc, originX + box.left, y + (lh - size) / 2, icon, size, size, 0, nullptr,
                   DI_NORMAL);
    }
    int64_t bytes = v.document->savedSize(id);
    // A negative size means there is none to show.
    if (lastBox && bytes >= 0) {
      std::wstring text = L"  " + sizeText(bytes);
      // The runs painted before may have left the link font selected, which would underline the
      // size.
      SelectObject(dc, v.fonts.text);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      ExtTextOutW(dc, originX + box.right, y, 0, nullptr, text.c_str(),
                  static_cast<UINT>(text.size()), nullptr);
    }
  }
}

void paintDocument(Viewer &v, HDC dc, const RECT &content) {
  const Layout &layout = *v.layout;
  const Content &text = v.document->content();
  const int *m = layout.margins();
  int lh = v.fonts.lineHeight;
  int originX = m[0] - v.scrollX, originY = m[2] - v.scrollY;
  const std::vector<Line> &lines = layout.lines();
  long first = std::max(0L, static_cast<long>((v.scrollY - m[2]) / lh));
  // last is exclusive; the 2 added takes in the line cut by the bottom edge and one beyond it.
  long last = std::min(static_cast<long>(lines.size()),
                       static_cast<long>((v.scrollY - m[2] + content.bottom) / lh + 2));
  SetBkMode(dc, TRANSPARENT);
  COLORREF link = linkColour();
  for (long i = first; i < last; ++i) {
    int y = originY + static_cast<int>(i) * lh;
    for (uint32_t r = lines[static_cast<size_t>(i)].firstRun; r < layout.runEnd(static_cast<size_t>(i)); ++r) {
      const Run &run = layout.runs()[r];
      int x = originX + run.x;
      if (x > content.right || x + run.width < content.left) continue;
      const Piece &piece = text.pieces()[run.piece];
      bool inHotspot = piece.region >= 0;
      HFONT font = inHotspot ? v.fonts.link : v.fonts.text;
      SelectObject(dc, font);
      paintRun(v, dc, font, run, x, y, inHotspot ? link : piece.colour);
    }
  }
  paintLabelExtras(v, dc, originX, originY, first, last);
}

void paintStatus(Viewer &v, HDC dc, const RECT &client) {
  RECT bar = client;
  // In a window lower than the bar, the bar is cut to the client area instead of starting above
  // it.
  bar.top = std::max<LONG>(client.top, client.bottom - statusHeight(v));
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  RECT edge = bar;
  edge.bottom = edge.top + 1;
  FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT text = bar;
  text.left += 6;
  text.right -= 6;
  std::wstring status = statusText(v);
  // DT_NOPREFIX keeps an ampersand in the text from being taken as an underline mark.
  DrawTextW(dc, status.c_str(), static_cast<int>(status.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

} // namespace

COLORREF linkColour() {
  /* The system colour itself is not used, as some themes make it near white. */
  return RGB(0x00, 0x66, 0xCC);
}

// The two parts are rounded separately: 16 + 8 = 24 pixels at 96 dpi, 24 + 12 = 36 at 144.
int statusHeight(const Viewer &v) { return MulDiv(16, v.dpi, 96) + MulDiv(8, v.dpi, 96); }

void paintAll(Viewer &v, HDC dc) {
  RECT client;
  GetClientRect(v.hwnd, &client);
  RECT content = contentRect(v);
  FillRect(dc, &content, GetSysColorBrush(COLOR_WINDOW));
  if (v.document && v.layout) {
    HRGN clip = CreateRectRgnIndirect(&content);
    // Keeps lines that reach past the content area off the status bar. The device context holds
    // its own copy of the region, and the clip is lifted again before paintStatus draws outside
    // it.
    SelectClipRgn(dc, clip);
    paintDocument(v, dc, content);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }
  paintStatus(v, dc, client);
  // Paints without a document are not counted, so the two figures describe the first paint that
  // had one, and later paints leave them alone.
  if (v.document && v.paints++ == 0) {
    v.firstPaintFills = static_cast<long>(v.document->fillCalls());
    v.firstPaintConverting = v.document->converting() ? 1 : 0;
  }
}

} // namespace viewer
