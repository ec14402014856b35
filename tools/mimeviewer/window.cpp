/*
 * window.cpp -- the main window.
 */
#include "window.h"

#include <commdlg.h>
#include <shellapi.h>

#include <stdio.h>

#include <algorithm>
#include <memory>

#include "attach.h"
#include "document.h"
#include "host.h"
#include "layout.h"
#include "testmode.h"
#include "text.h"

namespace viewer {

namespace {

const wchar_t kClassName[] = L"MimeViewerWindow";

enum Command : UINT {
  kOpen = 101,
  kSaveAll = 102,
  kClose = 103,
  kAllHeaders = 104,
  kLabelOpen = 201,
  kLabelSaveAs = 202,
};

/* How long one idle turn converts before looking at the messages again. */
constexpr DWORD kIdleSliceMs = 15;
constexpr int kWheelLines = 3;

struct Viewer {
  HWND hwnd = nullptr;
  mv::ReaderLibrary reader;
  bool readerLoaded = false;
  std::wstring readerError;
  HDC measure = nullptr;
  Fonts fonts;
  std::unique_ptr<Document> document;
  /* View > All header lines: the document is converted without short
   * header blocks. */
  bool allHeaders = false;
  int scrollX = 0, scrollY = 0;
  std::wstring status; /* what the last action came to */
  int shownPercent = -1;
  size_t shownLines = 0;
  /* For the test driver: the first paint of the open document. */
  long paints = 0;
  long firstPaintFills = -1;
  int firstPaintConverting = -1;
};

Viewer *viewerOf(HWND hwnd) {
  return reinterpret_cast<Viewer *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

/* The reader and its decoder are looked for beside the program. */
std::string programDirectory() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(n);
  size_t slash = path.find_last_of(L"\\/");
  return utf8(slash == std::wstring::npos ? L"." : path.substr(0, slash));
}

void makeFonts(Viewer &v) {
  HDC screen = GetDC(nullptr);
  v.fonts.dpiX = GetDeviceCaps(screen, LOGPIXELSX);
  v.fonts.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  v.measure = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  int height = -MulDiv(10, v.fonts.dpiY, 72);
  /* Exact colours on screen and in captures: no smoothing. */
  for (int underline = 0; underline < 2; ++underline) {
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Courier New");
    (underline ? v.fonts.link : v.fonts.text) = font;
  }
  HGDIOBJ old = SelectObject(v.measure, v.fonts.text);
  TEXTMETRICW metrics;
  GetTextMetricsW(v.measure, &metrics);
  SelectObject(v.measure, old);
  v.fonts.lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  if (v.fonts.lineHeight <= 0) v.fonts.lineHeight = 16;
}

/* Links as Windows shows them by default (its hot-tracking colour); the
 * system colour itself is not used, as some themes make it near white. */
COLORREF linkColour() { return RGB(0x00, 0x66, 0xCC); }

int statusHeight(const Viewer &v) { return v.fonts.lineHeight + 8; }

RECT contentRect(const Viewer &v) {
  RECT r;
  GetClientRect(v.hwnd, &r);
  r.bottom = std::max<LONG>(r.top, r.bottom - statusHeight(v));
  return r;
}

/* The document's size in pixels, margins included. */
SIZE documentSize(const Viewer &v) {
  if (!v.document) return SIZE{0, 0};
  const Layout &layout = v.document->layout();
  const int *m = layout.margins();
  return SIZE{m[0] + layout.widest() + m[1],
              m[2] + static_cast<LONG>(layout.lines().size()) * v.fonts.lineHeight + m[3]};
}

void clampScroll(Viewer &v) {
  RECT content = contentRect(v);
  SIZE size = documentSize(v);
  v.scrollX = std::max(0, std::min<int>(v.scrollX, size.cx - (content.right - content.left)));
  v.scrollY = std::max(0, std::min<int>(v.scrollY, size.cy - (content.bottom - content.top)));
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

std::wstring statusText(const Viewer &v) {
  if (!v.readerLoaded) return v.readerError;
  if (!v.document) return v.status.empty() ? L"File \u203a Open, or drop a message here" : v.status;
  std::wstring text;
  size_t labels = v.document->labels().size();
  if (v.document->converting())
    text = L"converting " + std::to_wstring(v.document->percent()) + L"%";
  else
    text = L"done";
  text += L" \u2022 " + std::to_wstring(labels) + (labels == 1 ? L" attachment" : L" attachments");
  std::wstring outcome = v.document->outcome();
  if (!outcome.empty() && !v.document->converting()) text += L" \u2022 " + outcome;
  if (!v.status.empty()) text += L" \u2022 " + v.status;
  return text;
}

void invalidateStatus(Viewer &v) {
  RECT r;
  GetClientRect(v.hwnd, &r);
  r.top = std::max<LONG>(r.top, r.bottom - statusHeight(v));
  InvalidateRect(v.hwnd, &r, FALSE);
}

void setStatus(Viewer &v, const std::wstring &text) {
  v.status = text;
  invalidateStatus(v);
}

void paintDocument(Viewer &v, HDC dc, const RECT &content) {
  const Layout &layout = v.document->layout();
  const int *m = layout.margins();
  int lh = v.fonts.lineHeight;
  int originX = m[0] - v.scrollX, originY = m[2] - v.scrollY;
  const std::vector<Line> &lines = layout.lines();
  long first = std::max(0L, static_cast<long>((v.scrollY - m[2]) / lh));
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
      bool inHotspot = run.region >= 0;
      SelectObject(dc, inHotspot ? v.fonts.link : v.fonts.text);
      SetTextColor(dc, inHotspot ? link : run.colour);
      /* The reader's bytes as they are, in the ANSI code page. */
      TextOutA(dc, x, y, layout.text(run), static_cast<int>(run.length));
    }
  }
}

void paintStatus(Viewer &v, HDC dc, const RECT &client) {
  RECT bar = client;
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
  DrawTextW(dc, status.c_str(), static_cast<int>(status.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

/* Draws the whole client area into dc. */
void paintAll(Viewer &v, HDC dc) {
  RECT client;
  GetClientRect(v.hwnd, &client);
  RECT content = contentRect(v);
  FillRect(dc, &content, GetSysColorBrush(COLOR_WINDOW));
  if (v.document) {
    HRGN clip = CreateRectRgnIndirect(&content);
    SelectClipRgn(dc, clip);
    paintDocument(v, dc, content);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }
  paintStatus(v, dc, client);
  if (v.document && v.paints++ == 0) {
    v.firstPaintFills = static_cast<long>(v.document->fillCalls());
    v.firstPaintConverting = v.document->converting() ? 1 : 0;
  }
}

void onPaint(Viewer &v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(v.hwnd, &ps);
  RECT client;
  GetClientRect(v.hwnd, &client);
  /* Drawn off screen, then copied: no flicker while scrolling. */
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                          std::max<LONG>(1, client.bottom));
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  paintAll(v, memory);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(v.hwnd, &ps);
}

void scrollTo(Viewer &v, int x, int y) {
  v.scrollX = x;
  v.scrollY = y;
  updateScrollBars(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

void onScroll(Viewer &v, int bar, WPARAM wParam) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(v.hwnd, bar, &info);
  int pos = bar == SB_VERT ? v.scrollY : v.scrollX;
  int step = v.fonts.lineHeight; /* a line down, or as far across */
  int page = std::max<int>(step, static_cast<int>(info.nPage) - step);
  switch (LOWORD(wParam)) {
  case SB_LINEUP: pos -= step; break;
  case SB_LINEDOWN: pos += step; break;
  case SB_PAGEUP: pos -= page; break;
  case SB_PAGEDOWN: pos += page; break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: pos = info.nTrackPos; break; /* 32 bits, unlike HIWORD */
  case SB_TOP: pos = 0; break;
  case SB_BOTTOM: pos = info.nMax; break;
  default: return;
  }
  if (bar == SB_VERT)
    scrollTo(v, v.scrollX, pos);
  else
    scrollTo(v, pos, v.scrollY);
}

/* The hotspot box under a client point, or null. */
const HotspotBox *boxAt(const Viewer &v, POINT p) {
  if (!v.document) return nullptr;
  RECT content = contentRect(v);
  if (!PtInRect(&content, p)) return nullptr;
  const Layout &layout = v.document->layout();
  const int *m = layout.margins();
  return layout.boxAt(p.x + v.scrollX - m[0], p.y + v.scrollY - m[2]);
}

HCURSOR cursorFor(const Viewer &v, const HotspotBox *box) {
  if (box == nullptr) return LoadCursor(nullptr, IDC_ARROW);
  uint32_t cursor = v.document->layout().regions()[static_cast<size_t>(box->region)].cursor;
  /* 0: the reader could not load its own. */
  return cursor != 0 ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(cursor))
                     : LoadCursor(nullptr, IDC_HAND);
}

/* Follows the conversion: new lines in view are drawn, the scroll bars and
 * the status bar kept up. */
void showProgress(Viewer &v) {
  if (!v.document) return;
  size_t lines = v.document->layout().lines().size();
  if (lines != v.shownLines) {
    RECT content = contentRect(v);
    const int *m = v.document->layout().margins();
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

void closeDocument(Viewer &v) {
  v.document.reset();
  v.scrollX = v.scrollY = 0;
  v.shownLines = 0;
  v.shownPercent = -1;
  updateScrollBars(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

void openFile(Viewer &v, const std::wstring &path) {
  closeDocument(v);
  v.status.clear();
  if (!v.readerLoaded) {
    messageBox(v.hwnd, v.readerError, MB_OK | MB_ICONERROR, IDOK);
    return;
  }
  auto document = std::make_unique<Document>(v.reader, v.hwnd, v.measure, v.fonts);
  std::wstring error;
  if (!document->open(path, v.allHeaders, &error)) {
    document.reset();
    setStatus(v, error.substr(0, error.find(L'\n')) + L" " +
                     (error.find(L'\n') != std::wstring::npos ? error.substr(error.find(L'\n') + 1)
                                                              : L""));
    messageBox(v.hwnd, error, MB_OK | MB_ICONERROR, IDOK);
    return;
  }
  v.document = std::move(document);
  v.paints = 0;
  v.firstPaintFills = -1;
  v.firstPaintConverting = -1;
  std::wstring title = path.substr(path.find_last_of(L"\\/") + 1) + L" - mimeviewer";
  SetWindowTextW(v.hwnd, title.c_str());
  /* The first screen comes from the first fill call; the rest while idle. */
  v.document->convertStep();
  showProgress(v);
  InvalidateRect(v.hwnd, nullptr, FALSE);
  UpdateWindow(v.hwnd);
}

void chooseFile(Viewer &v) {
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = v.hwnd;
  dialog.lpstrFilter = L"Mail messages (*.eml;*.msg;*.mbx;*.txt)\0*.eml;*.msg;*.mbx;*.txt\0"
                       L"All files\0*.*\0";
  dialog.lpstrFile = &file[0];
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return;
  file.resize(wcslen(file.c_str()));
  openFile(v, file);
}

void labelAction(Viewer &v, const HotspotBox *box, bool saveAs) {
  uint32_t id = v.document->layout().regions()[static_cast<size_t>(box->region)].id;
  std::wstring result = saveAs ? saveAttachmentAs(v.hwnd, *v.document, id)
                               : openAttachment(v.hwnd, *v.document, id);
  if (!result.empty()) setStatus(v, result);
}

void onKey(Viewer &v, WPARAM key) {
  bool control = GetKeyState(VK_CONTROL) < 0;
  RECT content = contentRect(v);
  int lh = v.fonts.lineHeight, page = std::max(lh, static_cast<int>(content.bottom) - lh);
  switch (key) {
  case VK_ESCAPE: PostMessageW(v.hwnd, WM_CLOSE, 0, 0); break;
  case 'W': if (control) PostMessageW(v.hwnd, WM_CLOSE, 0, 0); break;
  case 'O': if (control) chooseFile(v); break;
  case VK_UP: scrollTo(v, v.scrollX, v.scrollY - lh); break;
  case VK_DOWN: scrollTo(v, v.scrollX, v.scrollY + lh); break;
  case VK_LEFT: scrollTo(v, v.scrollX - lh, v.scrollY); break;
  case VK_RIGHT: scrollTo(v, v.scrollX + lh, v.scrollY); break;
  case VK_PRIOR: scrollTo(v, v.scrollX, v.scrollY - page); break;
  case VK_NEXT: scrollTo(v, v.scrollX, v.scrollY + page); break;
  case VK_HOME: scrollTo(v, 0, 0); break;
  case VK_END: scrollTo(v, 0, documentSize(v).cy); break;
  default: break;
  }
}

/* ---- The test driver's questions --------------------------------------------- */

std::string hex(uintptr_t value) {
  char buffer[24];
  snprintf(buffer, sizeof buffer, "%lx", static_cast<unsigned long>(value));
  return buffer;
}

std::string stateReport(Viewer &v) {
  std::string s;
  auto line = [&s](const std::string &text) { s += text + "\n"; };
  bool open = static_cast<bool>(v.document);
  line("open " + std::to_string(open ? 1 : 0));
  line("status " + utf8(statusText(v)));
  line("boxes " + std::to_string(testMode().boxes));
  COLORREF link = linkColour();
  line("link " + hex((GetRValue(link) << 16) | (GetGValue(link) << 8) | GetBValue(link)));
  if (!open) return s;
  Document &d = *v.document;
  const Layout &layout = d.layout();
  const int *m = layout.margins();
  line("lines " + std::to_string(layout.lines().size()));
  line("fills " + std::to_string(d.fillCalls()));
  line("converting " + std::to_string(d.converting() ? 1 : 0));
  line("percent " + std::to_string(d.percent()));
  line("firstpaint " + std::to_string(v.firstPaintFills) + " " +
       std::to_string(v.firstPaintConverting));
  line("messages " + std::to_string(d.messages()));
  line("opened " + std::to_string(testMode().opened.size()));
  line("labels " + std::to_string(d.labels().size()));
  line("lineheight " + std::to_string(v.fonts.lineHeight));
  line("margins " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " +
       std::to_string(m[2]) + " " + std::to_string(m[3]));
  int originX = m[0] - v.scrollX, originY = m[2] - v.scrollY, lh = v.fonts.lineHeight;
  RECT content = contentRect(v);
  /* Client rectangles of what is in view: hotspots and coloured runs. */
  for (const HotspotBox &box : layout.boxes()) {
    int top = originY + box.line * lh;
    if (top >= content.bottom || top + lh <= 0) continue;
    const Region &region = layout.regions()[static_cast<size_t>(box.region)];
    line("hotspot " + std::to_string(region.id) + " " + std::to_string(originX + box.left) + " " +
         std::to_string(top) + " " + std::to_string(originX + box.right) + " " +
         std::to_string(top + lh) + " " + hex(region.cursor) + " " + std::to_string(region.style));
  }
  for (size_t i = 0; i < layout.lines().size(); ++i) {
    int top = originY + static_cast<int>(i) * lh;
    if (top >= content.bottom) break;
    if (top + lh <= 0) continue;
    for (uint32_t r = layout.lines()[i].firstRun; r < layout.runEnd(i); ++r) {
      const Run &run = layout.runs()[r];
      COLORREF c = run.colour;
      line("run " + std::to_string(i) + " " + std::to_string(originX + run.x) + " " +
           std::to_string(top) + " " + std::to_string(originX + run.x + run.width) + " " +
           std::to_string(top + lh) + " " +
           hex((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)) + " " +
           std::to_string(run.region >= 0 ? 1 : 0));
    }
  }
  for (const std::string &path : testMode().opened) line("file " + path);
  return s;
}

std::string cursorReport(Viewer &v) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(v.hwnd, &p);
  const HotspotBox *box = boxAt(v, p);
  return "cursor " + hex(reinterpret_cast<uintptr_t>(GetCursor())) + "\nexpected " +
         hex(reinterpret_cast<uintptr_t>(cursorFor(v, box))) + "\narrow " +
         hex(reinterpret_cast<uintptr_t>(LoadCursor(nullptr, IDC_ARROW))) + "\nover " +
         std::to_string(box != nullptr ? 1 : 0) + "\n";
}

std::string testCommand(Viewer &v, const std::string &command) {
  if (command == "state") return stateReport(v);
  if (command == "cursor") return cursorReport(v);
  if (command == "finish") {
    while (v.document && v.document->convertStep()) {
    }
    showProgress(v);
    return stateReport(v);
  }
  if (command.rfind("saveall ", 0) == 0 && v.document)
    return utf8(saveAllAttachments(v.hwnd, *v.document, command.substr(8))) + "\n";
  if (command.rfind("open ", 0) == 0) {
    openFile(v, wide(command.substr(5)));
    return stateReport(v);
  }
  return "unknown\n";
}

void onCopyData(Viewer &v, HWND from, const COPYDATASTRUCT *data) {
  if (!testMode().on || data->dwData != kTestCommand || from == nullptr) return;
  std::string command(static_cast<const char *>(data->lpData), data->cbData);
  std::string reply = testCommand(v, command);
  COPYDATASTRUCT answer{kTestReply, static_cast<DWORD>(reply.size()),
                        const_cast<char *>(reply.data())};
  SendMessageW(from, WM_COPYDATA, reinterpret_cast<WPARAM>(v.hwnd),
               reinterpret_cast<LPARAM>(&answer));
}

void onDestroy(Viewer &v) {
  closeDocument(v);
  if (v.readerLoaded) mv::unloadReader(&v.reader);
  v.readerLoaded = false;
  testLog(std::string("closed: reader ") +
          (GetModuleHandleW(L"mimereader.dll") != nullptr ? "loaded" : "unloaded") +
          ", decoder " + (GetModuleHandleW(L"zqbase64.dll") != nullptr ? "loaded" : "unloaded"));
  DeleteObject(v.fonts.text);
  DeleteObject(v.fonts.link);
  DeleteDC(v.measure);
  PostQuitMessage(0);
}

HMENU makeMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kOpen, L"&Open...\tCtrl+O");
  AppendMenuW(file, MF_STRING, kSaveAll, L"Save &all attachments...");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, kClose, L"&Close\tCtrl+W");
  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING, kAllHeaders, L"&All header lines");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  return bar;
}

/* View > All header lines: the choice is ticked, and the open document is
 * converted again with it. */
void toggleAllHeaders(Viewer &v) {
  v.allHeaders = !v.allHeaders;
  CheckMenuItem(GetMenu(v.hwnd), kAllHeaders, v.allHeaders ? MF_CHECKED : MF_UNCHECKED);
  if (!v.document) return;
  const std::wstring path = v.document->path();
  openFile(v, path);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Viewer *v = viewerOf(hwnd);
  if (v == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
  case MIME_MSG_OPEN_ATTACHMENT:
    /* Sent by the reader during mimeHotspotHit; the file is ours now. */
    if (wParam == MIME_OPEN_ATTACHMENT_WPARAM && lParam != 0 && v->document)
      v->document->received(reinterpret_cast<const char *>(lParam));
    return 0;
  case WM_PAINT:
    onPaint(*v);
    return 0;
  case WM_PRINTCLIENT:
    paintAll(*v, reinterpret_cast<HDC>(wParam));
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_SIZE:
    updateScrollBars(*v);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  case WM_VSCROLL:
    onScroll(*v, SB_VERT, wParam);
    return 0;
  case WM_HSCROLL:
    onScroll(*v, SB_HORZ, wParam);
    return 0;
  case WM_MOUSEWHEEL:
    scrollTo(*v, v->scrollX,
             v->scrollY - GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines * v->fonts.lineHeight /
                              WHEEL_DELTA);
    return 0;
  case WM_KEYDOWN:
    onKey(*v, wParam);
    return 0;
  case WM_SETCURSOR:
    if (LOWORD(lParam) == HTCLIENT) {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      SetCursor(cursorFor(*v, boxAt(*v, p)));
      return TRUE;
    }
    break;
  case WM_LBUTTONUP: {
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (const HotspotBox *box = boxAt(*v, p)) labelAction(*v, box, false);
    return 0;
  }
  case WM_CONTEXTMENU: {
    POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    const HotspotBox *box = boxAt(*v, p);
    if (box == nullptr) break;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kLabelOpen, L"&Open");
    AppendMenuW(menu, MF_STRING, kLabelSaveAs, L"Save &as...");
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                   screen.x, screen.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen == kLabelOpen || chosen == kLabelSaveAs) labelAction(*v, box, chosen == kLabelSaveAs);
    return 0;
  }
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case kOpen: chooseFile(*v); return 0;
    case kSaveAll:
      if (v->document) setStatus(*v, saveAllAttachments(hwnd, *v->document, ""));
      return 0;
    case kClose: PostMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
    case kAllHeaders: toggleAllHeaders(*v); return 0;
    default: break;
    }
    break;
  case WM_DROPFILES: {
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    UINT n = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(n + 1, L'\0');
    DragQueryFileW(drop, 0, &path[0], n + 1);
    path.resize(n);
    DragFinish(drop);
    if (!path.empty()) openFile(*v, path);
    return 0;
  }
  case WM_COPYDATA:
    onCopyData(*v, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT *>(lParam));
    return TRUE;
  case WM_DESTROY:
    onDestroy(*v);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete v;
    return 0;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

HWND createViewerWindow(HINSTANCE instance, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = nullptr; /* set on every move, by WM_SETCURSOR */
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) return nullptr;
  HWND hwnd = CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, L"mimeviewer",
                              WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, CW_USEDEFAULT,
                              CW_USEDEFAULT, 800, 600, nullptr, makeMenu(), instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  Viewer *v = new Viewer;
  v->hwnd = hwnd;
  makeFonts(*v);
  std::string reason;
  v->readerLoaded = mv::loadReader({programDirectory()}, &v->reader, &reason);
  if (!v->readerLoaded) v->readerError = L"The viewer cannot show messages: " + wide(reason);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
  DragAcceptFiles(hwnd, TRUE);
  updateScrollBars(*v);
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  if (!v->readerLoaded) messageBox(hwnd, v->readerError, MB_OK | MB_ICONERROR, IDOK);
  return hwnd;
}

void openInWindow(HWND window, const std::wstring &path) {
  if (Viewer *v = viewerOf(window)) openFile(*v, path);
}

bool convertWhileIdle(HWND window) {
  Viewer *v = viewerOf(window);
  if (v == nullptr || !v->document || !v->document->converting()) return false;
  DWORD start = GetTickCount();
  while (v->document->convertStep() && GetTickCount() - start < kIdleSliceMs) {
  }
  showProgress(*v);
  return true;
}

} // namespace viewer
