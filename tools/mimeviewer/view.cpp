/*
 * view.cpp -- the open document in the window: opening and closing it,
 * scrolling, the status bar's text, and the layout kept up with the
 * conversion and made again when the font or the width changes.
 */
#include <algorithm>

#include "hooks.h"
#include "viewer.h"

namespace viewer {

namespace {

constexpr DWORD kRelayoutMs = 100; /* laid out at once after a change of font or width */

void clampScroll(Viewer &v) {
  RECT content = contentRect(v);
  SIZE size = documentSize(v);
  v.scrollX = std::max(0, std::min<int>(v.scrollX, size.cx - (content.right - content.left)));
  v.scrollY = std::max(0, std::min<int>(v.scrollY, size.cy - (content.bottom - content.top)));
}

} // namespace

/* The document's size in pixels, margins included. */
SIZE documentSize(const Viewer &v) {
  if (!v.document || !v.layout) return SIZE{0, 0};
  const Layout &layout = *v.layout;
  const int *m = layout.margins();
  return SIZE{m[0] + layout.widest() + m[1],
              m[2] + static_cast<LONG>(layout.lines().size()) * v.fonts.lineHeight + m[3]};
}

void updateScrollBars(Viewer &v) {
  clampScroll(v);
  RECT content = contentRect(v);
  SIZE size = documentSize(v);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMax = std::max<int>(0, size.cy - 1);
  info.nPage = static_cast<UINT>(content.bottom - content.top);
  info.nPos = v.scrollY;
  SetScrollInfo(v.hwnd, SB_VERT, &info, TRUE);
  info.nMax = std::max<int>(0, size.cx - 1);
  info.nPage = static_cast<UINT>(content.right - content.left);
  info.nPos = v.scrollX;
  SetScrollInfo(v.hwnd, SB_HORZ, &info, TRUE);
}

void invalidateStatus(Viewer &v) {
  RECT r;
  GetClientRect(v.hwnd, &r);
  r.top = std::max<LONG>(r.top, r.bottom - statusHeight(v));
  InvalidateRect(v.hwnd, &r, FALSE);
}

/* The width lines are wrapped at: the window's, less the margins. */
int wrapWidth(const Viewer &v) {
  if (!v.wrap || !v.document) return 0;
  RECT content = contentRect(v);
  const uint32_t *m = v.document->content().margins();
  int margins = MulDiv(static_cast<int>(std::min<uint32_t>(m[0], 0x7FFFFFF)), v.fonts.dpiX, 1440) +
                MulDiv(static_cast<int>(std::min<uint32_t>(m[1], 0x7FFFFFF)), v.fonts.dpiX, 1440);
  return std::max(v.fonts.lineHeight * 4, static_cast<int>(content.right) - margins);
}

/* After a relayout: the line that was at the top of the window goes back
 * there once the layout has reached it. */
void restoreTop(Viewer &v) {
  if (!v.keepTop || v.layout->laidOut() <= v.top.piece) return;
  v.keepTop = false;
  size_t line = 0;
  int x = 0;
  if (v.layout->locate(v.document->content(), v.top, &line, &x))
    scrollTo(v, v.scrollX, v.layout->margins()[2] + static_cast<int>(line) * v.fonts.lineHeight);
  invalidateStatus(v);
}

/* Lays out what the conversion brought, or, after a relayout, some more
 * of what it brought before; true when the layout is complete. */
bool extendLayout(Viewer &v, DWORD budgetMs) {
  if (!v.document || !v.layout) return true;
  DWORD start = GetTickCount();
  for (;;) {
    bool done = v.layout->extend(v.document->content(), kLayoutBatch);
    if (done) return true;
    if (GetTickCount() - start >= budgetMs) return false;
  }
}

void closeDocument(Viewer &v) {
  v.document.reset();
  v.layout.reset();
  v.keepTop = false;
  v.top = Place{};
  v.selection = Selection{};
  v.scrollX = v.scrollY = 0;
  v.shownLines = 0;
  v.shownPercent = -1;
  v.note.clear();
  updateScrollBars(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

RECT contentRect(const Viewer &v) {
  RECT r;
  GetClientRect(v.hwnd, &r);
  r.bottom = std::max<LONG>(r.top, r.bottom - statusHeight(v));
  return r;
}

std::wstring statusText(const Viewer &v) {
  if (!v.readerLoaded) return v.readerError;
  if (!v.document) return v.status.empty() ? L"File \u203a Open, or drop a message here" : v.status;
  std::wstring text;
  size_t labels = v.document->labels().size();
  if (v.document->converting())
    text = L"converting " + std::to_wstring(v.document->percent()) + L"%" +
           (v.finishing ? L" before saving all attachments (Esc gives up)" : L"");
  else if (v.keepTop && v.layout)
    text = L"laying out " +
           std::to_wstring(v.layout->laidOut() * 100 /
                           std::max<size_t>(1, v.document->content().pieces().size())) +
           L"%";
  else
    text = L"done";
  text += L" \u2022 " + std::to_wstring(labels) + (labels == 1 ? L" attachment" : L" attachments");
  std::wstring outcome = v.document->outcome();
  if (!outcome.empty() && !v.document->converting()) text += L" \u2022 " + outcome;
  if (!v.note.empty()) text += L" \u2022 " + v.note;
  if (!v.status.empty()) text += L" \u2022 " + v.status;
  return text;
}

void setStatus(Viewer &v, const std::wstring &text) {
  v.status = text;
  invalidateStatus(v);
}

void scrollTo(Viewer &v, int x, int y) {
  v.scrollX = x;
  v.scrollY = y;
  updateScrollBars(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

void scrollIntoView(Viewer &v, size_t line, int x) {
  RECT content = contentRect(v);
  const int *m = v.layout->margins();
  int lh = v.fonts.lineHeight;
  int top = m[2] + static_cast<int>(line) * lh, left = m[0] + x;
  int height = content.bottom - content.top, width = content.right - content.left;
  int y = v.scrollY, sx = v.scrollX;
  if (top < y || top + lh > y + height) y = std::max(0, top - height / 3);
  if (left < sx || left > sx + width - lh) sx = std::max(0, left - width / 3);
  scrollTo(v, sx, y);
}

const HotspotBox *boxAtPoint(const Viewer &v, POINT p) {
  if (!v.document || !v.layout) return nullptr;
  RECT content = contentRect(v);
  if (!PtInRect(&content, p)) return nullptr;
  const int *m = v.layout->margins();
  return v.layout->boxAt(p.x + v.scrollX - m[0], p.y + v.scrollY - m[2]);
}

HCURSOR cursorFor(const Viewer &v, const HotspotBox *box) {
  /* Text may be selected anywhere in a document. */
  if (box == nullptr) return LoadCursor(nullptr, v.document ? IDC_IBEAM : IDC_ARROW);
  uint32_t cursor = v.document->content().regions()[static_cast<size_t>(box->region)].cursor;
  /* 0: the reader could not load its own. */
  return cursor != 0 ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(cursor))
                     : LoadCursor(nullptr, IDC_HAND);
}

void showProgress(Viewer &v) {
  if (!v.document || !v.layout) return;
  size_t lines = v.layout->lines().size();
  if (lines != v.shownLines) {
    RECT content = contentRect(v);
    const int *m = v.layout->margins();
    long firstNew = static_cast<long>(v.shownLines > 0 ? v.shownLines - 1 : 0);
    long lastShown = (v.scrollY - m[2] + content.bottom) / v.fonts.lineHeight + 1;
    if (firstNew <= lastShown) InvalidateRect(v.hwnd, &content, FALSE);
    v.shownLines = lines;
    updateScrollBars(v);
  }
  if (v.document->percent() != v.shownPercent || !v.document->converting()) {
    v.shownPercent = v.document->percent();
    invalidateStatus(v);
  }
}

void relayout(Viewer &v) {
  if (!v.document) {
    InvalidateRect(v.hwnd, nullptr, FALSE);
    return;
  }
  const Content &content = v.document->content();
  if (v.layout && !v.keepTop)
    v.top = v.layout->placeAt(content, 0, v.scrollY - v.layout->margins()[2]);
  v.keepTop = !(v.top == Place{});
  v.layout = std::make_unique<Layout>(v.measure, v.fonts, wrapWidth(v));
  v.shownLines = 0;
  /* As far as a moment allows; the rest while idle, the top line brought
   * back into view when it is reached. */
  extendLayout(v, kRelayoutMs);
  restoreTop(v);
  showProgress(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

void openFile(Viewer &v, const std::wstring &path) {
  closeDocument(v);
  v.status.clear();
  if (!v.readerLoaded) {
    messageBox(v.hwnd, v.readerError, MB_OK | MB_ICONERROR, IDOK);
    return;
  }
  auto document = std::make_unique<Document>(v.reader, v.hwnd);
  std::wstring error;
  if (!document->open(path, v.allHeaders, &error)) {
    document.reset();
    size_t newline = error.find(L'\n');
    setStatus(v, error.substr(0, newline) + L" " +
                     (newline != std::wstring::npos ? error.substr(newline + 1) : L""));
    messageBox(v.hwnd, error, MB_OK | MB_ICONERROR, IDOK);
    return;
  }
  v.document = std::move(document);
  v.layout = std::make_unique<Layout>(v.measure, v.fonts, wrapWidth(v));
  if (!v.document->looksLikeMail()) v.note = L"this file does not look like a mail message";
  v.paints = 0;
  v.firstPaintFills = -1;
  v.firstPaintConverting = -1;
  std::wstring title = path.substr(path.find_last_of(L"\\/") + 1) + L" - mimeviewer";
  SetWindowTextW(v.hwnd, title.c_str());
  /* The first screen comes from the first fill call; the rest while idle. */
  v.document->convertStep();
  v.layout->extend(v.document->content());
  showProgress(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
  UpdateWindow(v.hwnd);
}

} // namespace viewer
