/*
 * window.cpp -- the main window: the mouse (labels and selection), keys,
 * menus, drag and drop, the conversion carried on while idle, Save all's
 * wait for it, and the message loop.
 */
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "attach.h"
#include "hooks.h"
#include "text.h"
#include "viewer.h"
#include "zoom.h"

#ifndef WM_DPICHANGED
// Headers set for a Windows before 8.1 leave this message undefined, and windowProc needs it to
// compile there too.
#define WM_DPICHANGED 0x02E0
#endif

namespace viewer {

namespace {

const wchar_t kClassName[] = L"MimeViewerWindow";

/* How long one idle turn converts or lays out before looking at the
 * messages again. */
constexpr DWORD kIdleSliceMs = 15;
// One full notch of the wheel is WHEEL_DELTA, and it moves the text by this many lines.
constexpr int kWheelLines = 3;
constexpr int kFirstWidth = 800, kFirstHeight = 600; /* at 96 DPI */

// Null until createWindow stores the pointer and again once WM_DESTROY has cleared it, so callers
// test the result first.
Viewer *viewerOf(HWND hwnd) {
  return reinterpret_cast<Viewer *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

/* The reader and its decoder are looked for beside the program. */
std::string programDirectory() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(n);
  size_t slash = path.find_last_of(L"\\/");
  // A path with no separator gives the current directory.
  return utf8(slash == std::wstring::npos ? L"." : path.substr(0, slash));
}

/* The window's DPI where the system tells it (Windows 10 and later). */
int windowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
  // Looked up at run time, and only once, so the program still starts where user32.dll lacks the
  // function.
  static auto get = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  // With no window yet, or no such function, the DPI of the whole screen is taken below, and 96 if
  // even that is not positive.
  if (get != nullptr && hwnd != nullptr) {
    UINT dpi = get(hwnd);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

void onPaint(Viewer &v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(v.hwnd, &ps);
  RECT client;
  GetClientRect(v.hwnd, &client);
  /* Drawn off screen, then copied: no flicker while scrolling. */
  HDC memory = CreateCompatibleDC(dc);
  // A minimized window has an empty client area; the bitmap is kept at one pixel or more each way.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                          std::max<LONG>(1, client.bottom));
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  paintAll(v, memory);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(v.hwnd, &ps);
}

// Works out a new position in pixels from the viewer's own scrollX or scrollY and hands it to
// scrollTo. Nothing here bounds it: a line up from 0 asks for a negative position.
void onScroll(Viewer &v, int bar, WPARAM wParam) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(v.hwnd, bar, &info);
  int pos = bar == SB_VERT ? v.scrollY : v.scrollX;
  int step = v.fonts.lineHeight; /* a line down, or as far across */
  // A page keeps one line of the old view: with 600 pixels shown and 16-pixel lines it moves 584.
  // It is never less than a line, however low the window.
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

void chooseFile(Viewer &v) {
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = v.hwnd;
  dialog.lpstrFilter = L"Mail messages (*.eml;*.msg;*.mbx;*.txt)\0*.eml;*.msg;*.mbx;*.txt\0"
                       L"All files\0*.*\0";
  // The buffer is all zeros, so the dialog opens with no file name filled in, and it receives the
  // chosen path here.
  dialog.lpstrFile = &file[0];
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  // Cancelling and failing both end here, and the open message stays as it was.
  if (!GetOpenFileNameW(&dialog)) return;
  // Cuts the buffer at the terminator; otherwise the path would carry thousands of trailing zeros.
  file.resize(wcslen(file.c_str()));
  openFile(v, file);
}

// The box gives an index into the content's regions, and the region gives the id that the
// attachment functions take. An empty result leaves the status text as it was.
void labelAction(Viewer &v, const HotspotBox *box, bool saveAs) {
  uint32_t id = v.document->content().regions()[static_cast<size_t>(box->region)].id;
  std::wstring result = saveAs ? saveAttachmentAs(v.hwnd, *v.document, id)
                               : openAttachment(v.hwnd, *v.document, id);
  if (!result.empty()) setStatus(v, result);
  InvalidateRect(v.hwnd, nullptr, FALSE); /* the size beside the label */
}

void saveAll(Viewer &v) {
  if (!v.document) return;
  // This runs a message loop of its own, in which the window can be closed and v deleted. After
  // false, v must not be touched.
  if (!finishConversion(v)) return;
  setStatus(v, saveAllAttachments(v.hwnd, *v.document));
}

/* Selects the next match of the query after the selection (or the top of
 * the window) and scrolls it into view. */
void findAgain(Viewer &v) {
  if (!v.document || !v.layout) return;
  if (v.find.query.empty()) {
    showFindDialog(v.hwnd, &v.find);
    return;
  }
  Place start = v.selection.empty()
                    ? v.layout->placeAt(v.document->content(), 0, v.scrollY - v.layout->margins()[2])
                    : v.selection.from();
  // Only one position past the start of the match, not past its end, so overlapping matches count:
  // after "aa" at offset 0 of "aaa" the search resumes at 1.
  if (!v.selection.empty()) ++start.offset; /* past the match shown */
  Place from, to;
  if (!findNext(v.document->content(), v.find.query, start, &from, &to)) {
    setStatus(v, L"\u201c" + v.find.query + L"\u201d is not in the message");
    return;
  }
  // The match becomes the selection, which is also where the next search takes its start from.
  v.selection.anchor = from;
  v.selection.caret = to;
  /* A match past what is laid out yet: the layout goes on to it first. */
  while (v.layout->laidOut() <= to.piece && !v.layout->extend(v.document->content(), kLayoutBatch)) {
  }
  size_t line = 0;
  int x = 0;
  if (v.layout->locate(v.document->content(), from, &line, &x)) scrollIntoView(v, line, x);
  setStatus(v, L"found \u201c" + v.find.query + L"\u201d");
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

// Handles the registered message by which the modeless Find dialog reports to its owner.
void onFindMessage(Viewer &v, const FINDREPLACEW *request) {
  if (request->Flags & FR_DIALOGTERM) {
    // The dialog is going away; a handle left here would still be given to IsDialogMessageW by the
    // message loop and to DestroyWindow at the end.
    v.find.dialog = nullptr;
    return;
  }
  if (request->Flags & FR_FINDNEXT) {
    v.find.query = request->lpstrFindWhat;
    findAgain(v);
  }
}

void setZoom(Viewer &v, int zoom) {
  // At either end of the steps zoomStep returns the same zoom, and this spares a needless
  // relayout.
  if (zoom == v.zoom) return;
  v.zoom = zoom;
  // The fonts come before the relayout, which has to measure with the new ones.
  makeFonts(v.measure, v.dpi, v.zoom, &v.fonts);
  relayout(v);
  setStatus(v, L"zoom " + std::to_wstring(v.zoom) + L"%");
}

// The zoom is kept, and makeFonts multiplies the two: 144 DPI at 150% gives fonts for 216 DPI.
void setDpi(Viewer &v, int dpi) {
  v.dpi = dpi;
  makeFonts(v.measure, v.dpi, v.zoom, &v.fonts);
  relayout(v);
}

void copySelection(Viewer &v) {
  if (!v.document || v.selection.empty()) return;
  std::wstring text = selectedText(v.selection, v.document->content());
  setStatus(v, copyToClipboard(v.hwnd, text)
                   ? L"copied " + std::to_wstring(text.size()) + L" characters"
                   : L"the clipboard cannot be opened");
}

void onCommand(Viewer &v, UINT command) {
  switch (command) {
  case kOpen: chooseFile(v); break;
  case kSaveAll: saveAll(v); break;
  // Posted rather than sent, so this handler has returned before the window is destroyed and the
  // Viewer deleted.
  case kClose: PostMessageW(v.hwnd, WM_CLOSE, 0, 0); break;
  case kCopy: copySelection(v); break;
  case kFind: showFindDialog(v.hwnd, &v.find); break;
  case kFindNext: findAgain(v); break;
  case kWrap:
    v.wrap = !v.wrap;
    CheckMenuItem(GetMenu(v.hwnd), kWrap, v.wrap ? MF_CHECKED : MF_UNCHECKED);
    relayout(v);
    break;
  case kZoomIn: setZoom(v, zoomStep(v.zoom, 1)); break;
  case kZoomOut: setZoom(v, zoomStep(v.zoom, -1)); break;
  case kZoomReset: setZoom(v, kZoomDefault); break;
  case kAllHeaders:
    /* Ticked, and the open document converted again with it. */
    v.allHeaders = !v.allHeaders;
    CheckMenuItem(GetMenu(v.hwnd), kAllHeaders, v.allHeaders ? MF_CHECKED : MF_UNCHECKED);
    // The path is copied into a string of its own, so the name does not live inside the document
    // being replaced.
    if (v.document && !v.finishing) openFile(v, std::wstring(v.document->path()));
    break;
  default: break;
  }
}

/* The place under a client point, for the selection. */
Place placeAtPoint(const Viewer &v, POINT p) {
  // Of the margins, [0] is the left and [2] the top. A click at y 30 with scrollY 500 and a top
  // margin of 10 asks for y 520 of the layout.
  const int *m = v.layout->margins();
  return v.layout->placeAt(v.document->content(), p.x + v.scrollX - m[0], p.y + v.scrollY - m[2]);
}

/* A press on a label is a click when released on it without a drag;
 * elsewhere it starts a selection. */
void onButtonDown(Viewer &v, POINT p) {
  if (!v.document || !v.layout) return;
  SetFocus(v.hwnd);
  Place at = placeAtPoint(v, p);
  // With Shift held the anchor stays, so the press extends the selection; without it both ends
  // meet and the selection starts empty.
  if (GetKeyState(VK_SHIFT) < 0)
    v.selection.caret = at;
  else
    v.selection.anchor = v.selection.caret = at;
  v.selection.dragging = true;
  // With the mouse captured, moves and the release arrive even from outside the window, which the
  // scrolling in onMouseMove depends on.
  SetCapture(v.hwnd);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

void onMouseMove(Viewer &v, POINT p) {
  if (!v.selection.dragging || !v.document || !v.layout) return;
  Place at = placeAtPoint(v, p);
  // A small movement within the same place changes nothing, so the press can still count as a
  // click.
  if (at == v.selection.caret) return;
  v.selection.caret = at;
  /* Dragged past the edge: the window follows. */
  RECT content = contentRect(v);
  // One line for each move that changes the caret; no timer keeps the window scrolling while the
  // mouse rests.
  if (p.y < content.top) scrollTo(v, v.scrollX, v.scrollY - v.fonts.lineHeight);
  if (p.y > content.bottom) scrollTo(v, v.scrollX, v.scrollY + v.fonts.lineHeight);
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

void onButtonUp(Viewer &v, POINT p) {
  // The release may lie further on than the last move reported, so it is taken in before deciding
  // between a drag and a click.
  if (v.selection.dragging) onMouseMove(v, p);
  // Anything left selected counts as a drag, also after a press with Shift, and then a label under
  // the mouse is not opened.
  bool dragged = v.selection.dragging && !v.selection.empty();
  v.selection.dragging = false;
  ReleaseCapture();
  if (dragged) return;
  if (const HotspotBox *box = boxAtPoint(v, p)) labelAction(v, box, false);
}

void onKey(Viewer &v, WPARAM key, bool control) {
  RECT content = contentRect(v);
  // As for the scroll bar, a page keeps one line in view and is at least one line: a bottom of 580
  // with 16-pixel lines gives 564.
  int lh = v.fonts.lineHeight, page = std::max(lh, static_cast<int>(content.bottom) - lh);
  switch (key) {
  case VK_ESCAPE: PostMessageW(v.hwnd, WM_CLOSE, 0, 0); break;
  case 'W': if (control) PostMessageW(v.hwnd, WM_CLOSE, 0, 0); break;
  case 'O': if (control) chooseFile(v); break;
  case 'C': if (control) copySelection(v); break;
  case 'A':
    if (control && v.document && !v.document->content().pieces().empty()) {
      v.selection.anchor = Place{};
      // The end is written as the piece after the last, offset 0: with three pieces, 0 to 2, the
      // caret is at piece 3.
      v.selection.caret = Place{static_cast<uint32_t>(v.document->content().pieces().size()), 0};
      InvalidateRect(v.hwnd, nullptr, FALSE);
    }
    break;
  case 'F': if (control) showFindDialog(v.hwnd, &v.find); break;
  case VK_F3: findAgain(v); break;
  case VK_OEM_PLUS: case VK_ADD: if (control) setZoom(v, zoomStep(v.zoom, 1)); break;
  case VK_OEM_MINUS: case VK_SUBTRACT: if (control) setZoom(v, zoomStep(v.zoom, -1)); break;
  case '0': case VK_NUMPAD0: if (control) setZoom(v, kZoomDefault); break;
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

// The text after a tab is only displayed. There is no accelerator table; the keys act through
// onKey, so a shortcut changed here must be changed there as well.
HMENU makeMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kOpen, L"&Open...\tCtrl+O");
  AppendMenuW(file, MF_STRING, kSaveAll, L"Save &all attachments...");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, kClose, L"&Close\tCtrl+W");
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, kCopy, L"&Copy\tCtrl+C");
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, kFind, L"&Find...\tCtrl+F");
  AppendMenuW(edit, MF_STRING, kFindNext, L"Find &next\tF3");
  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING, kWrap, L"&Wrap long lines");
  AppendMenuW(view, MF_STRING, kAllHeaders, L"All &header lines");
  AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(view, MF_STRING, kZoomIn, L"Zoom &in\tCtrl++");
  AppendMenuW(view, MF_STRING, kZoomOut, L"Zoom &out\tCtrl+-");
  AppendMenuW(view, MF_STRING, kZoomReset, L"&Actual size\tCtrl+0");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  return bar;
}

/* Input is set aside while the window finishes converting for Save all;
 * Escape gives up. */
bool setAside(Viewer &v, const MSG &msg) {
  // The mouse range begins at WM_LBUTTONDOWN, just above WM_MOUSEMOVE, so moves still pass while
  // buttons and the wheel are held back.
  bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
               (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MOUSELAST);
  // Clearing the flag ends the loop in finishConversion, which then reports that it was given up.
  if (input && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) v.finishing = false;
  return input;
}

// The order matters: the document is closed while the reader is still loaded, and the log line
// comes after unloading so that it tells what is really left in the process.
void onDestroy(Viewer &v) {
  closeDocument(v);
  if (v.readerLoaded) mv::unloadReader(&v.reader);
  v.readerLoaded = false;
  testLog(std::string("closed: reader ") +
          (GetModuleHandleW(L"mimereader.dll") != nullptr ? "loaded" : "unloaded") +
          ", decoder " + (GetModuleHandleW(L"zqbase64.dll") != nullptr ? "loaded" : "unloaded"));
  freeFonts(&v.fonts);
  DeleteDC(v.measure);
  // Ends the loop in runViewer, by way of finishConversion if that is the loop running.
  PostQuitMessage(0);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Viewer *v = viewerOf(hwnd);
  // Messages sent while the window is being created, and those after WM_DESTROY, find no Viewer
  // and get the default handling.
  if (v == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The number is registered at run time and so cannot be a case of the switch.
  if (message == findMessage()) {
    onFindMessage(*v, reinterpret_cast<const FINDREPLACEW *>(lParam));
    return 0;
  }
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
    // Claims the background is erased; onPaint covers the whole client area, and erasing first
    // would flicker.
    return 1;
  case WM_SIZE:
    // Lines break differently only when the wrap width changes; a change of height alone needs
    // just the bars and a repaint.
    if (v->wrap && v->layout && v->layout->wrapWidth() != wrapWidth(*v)) relayout(*v);
    updateScrollBars(*v);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  case WM_DPICHANGED: {
    // The new fonts are in place before SetWindowPos, so the WM_SIZE it causes already measures
    // with them.
    setDpi(*v, HIWORD(wParam));
    const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  case WM_VSCROLL:
    onScroll(*v, SB_VERT, wParam);
    return 0;
  case WM_HSCROLL:
    onScroll(*v, SB_HORZ, wParam);
    return 0;
  case WM_MOUSEWHEEL:
    if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) {
      setZoom(*v, zoomStep(v->zoom, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1));
      return 0;
    }
    // Multiplied before dividing, so fine wheels still count: with 16-pixel lines a delta of -120
    // scrolls down 48 pixels, and a delta of 30 scrolls up 12.
    scrollTo(*v, v->scrollX,
             v->scrollY - GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines * v->fonts.lineHeight /
                              WHEEL_DELTA);
    return 0;
  case WM_KEYDOWN:
    onKey(*v, wParam, GetKeyState(VK_CONTROL) < 0);
    return 0;
  case WM_SETCURSOR:
    // Over the borders the default procedure sets the sizing cursors.
    if (LOWORD(lParam) == HTCLIENT) {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      const HotspotBox *box = boxAtPoint(*v, p);
      SetCursor(v->finishing ? LoadCursor(nullptr, IDC_WAIT) : cursorFor(*v, box));
      return TRUE;
    }
    break;
  case WM_LBUTTONDOWN:
    // The casts keep the sign: while captured, a point left of or above the window is negative,
    // and 0xFFF6 must be read as -10, not 65526.
    onButtonDown(*v, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    return 0;
  case WM_MOUSEMOVE:
    onMouseMove(*v, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    return 0;
  case WM_LBUTTONUP:
    onButtonUp(*v, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    return 0;
  case WM_CONTEXTMENU: {
    if (v->finishing) return 0;
    // Unlike the button messages, this one carries screen coordinates; the menu needs them as they
    // are, the label test needs client ones.
    POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    const HotspotBox *box = boxAtPoint(*v, p);
    if (box == nullptr) break;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kLabelOpen, L"&Open");
    AppendMenuW(menu, MF_STRING, kLabelSaveAs, L"Save &as...");
    // TPM_RETURNCMD returns the choice instead of sending WM_COMMAND; a dismissed menu returns 0,
    // which matches neither command.
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                   screen.x, screen.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen == kLabelOpen || chosen == kLabelSaveAs) labelAction(*v, box, chosen == kLabelSaveAs);
    return 0;
  }
  case WM_COMMAND:
    // Commands are dropped during Save all's wait, since opening another file would replace the
    // document being converted.
    if (!v->finishing) onCommand(*v, LOWORD(wParam));
    return 0;
  case WM_DROPFILES: {
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    // Only the first of several dropped files is opened. The length excludes the terminator, so 12
    // characters need a buffer of 13.
    UINT n = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(n + 1, L'\0');
    DragQueryFileW(drop, 0, &path[0], n + 1);
    path.resize(n);
    DragFinish(drop);
    if (!path.empty() && !v->finishing) openFile(*v, path);
    return 0;
  }
  case WM_COPYDATA:
    /* Only the test build answers. */
    if (hooks().copyData == nullptr) return FALSE;
    hooks().copyData(*v, reinterpret_cast<HWND>(wParam),
                     reinterpret_cast<const COPYDATASTRUCT *>(lParam));
    return TRUE;
  case WM_CLOSE:
    /* Not while Save all waits for the conversion: it closes after. */
    if (v->finishing) {
      // finishConversion is still running further up the stack and uses the Viewer, so it is told
      // to stop and destroys the window itself.
      v->closeAsked = true;
      v->finishing = false;
      return 0;
    }
    break;
  case WM_DESTROY:
    // The dialog was given a pointer to v->find, so it has to go before the Viewer does.
    if (v->find.dialog != nullptr) DestroyWindow(v->find.dialog);
    onDestroy(*v);
    // Cleared before the delete, as messages such as WM_NCDESTROY still follow and must not find a
    // dangling pointer.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete v;
    return 0;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND createWindow(HINSTANCE instance, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = nullptr; /* set on every move, by WM_SETCURSOR */
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) return nullptr;
  /* The first size in the monitor's pixels: as large to the eye at any DPI. */
  int dpi = windowDpi(nullptr);
  HWND hwnd = CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, L"mimeviewer",
                              WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, CW_USEDEFAULT,
                              CW_USEDEFAULT, MulDiv(kFirstWidth, dpi, 96),
                              MulDiv(kFirstHeight, dpi, 96), nullptr, makeMenu(), instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  Viewer *v = new Viewer;
  v->hwnd = hwnd;
  HDC screen = GetDC(nullptr);
  v->measure = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  // The monitor the window landed on may differ from the DPI its size was reckoned with (800
  // becomes 1200 at 144 DPI), so the fonts use the window's own.
  v->dpi = windowDpi(hwnd);
  makeFonts(v->measure, v->dpi, v->zoom, &v->fonts);
  std::string reason;
  // A failure here is not fatal: the window still opens, and the reason is kept and shown once it
  // is visible.
  v->readerLoaded = mv::loadReader({programDirectory()}, &v->reader, &reason);
  if (!v->readerLoaded) v->readerError = L"The viewer cannot show messages: " + wide(reason);
  // From here on windowProc handles messages itself, so the fonts and the measuring DC must
  // already exist.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
  DragAcceptFiles(hwnd, TRUE);
  updateScrollBars(*v);
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  if (!v->readerLoaded) messageBox(hwnd, v->readerError, MB_OK | MB_ICONERROR, IDOK);
  return hwnd;
}

/* Converts a little more of the open message, or lays out a little more;
 * false when nothing is left to do, so the message loop may wait. */
bool workWhileIdle(HWND window) {
  Viewer *v = viewerOf(window);
  if (v == nullptr || !v->document) return false;
  bool converting = v->document->converting();
  if (!converting && extendLayout(*v, 0)) {
    restoreTop(*v);
    // All is converted, laid out and shown. If the line counts still differ, the turn goes on, so
    // that showProgress runs once more.
    if (v->shownLines == v->layout->lines().size()) return false;
  }
  DWORD start = GetTickCount();
  // At least one step is done on each turn. The unsigned subtraction holds when the tick count
  // wraps: from 0xFFFFFFFA to 4 is 10 ms.
  while (v->document->convertStep() && GetTickCount() - start < kIdleSliceMs) {
    /* Each fill call's lines at once, unless a relayout is catching up. */
    if (!v->keepTop) v->layout->extend(v->document->content());
  }
  // Takes up what the loop left, including lines from its last step, for which the body does not
  // run.
  extendLayout(*v, kIdleSliceMs);
  restoreTop(*v);
  showProgress(*v);
  return true;
}

} // namespace

// True only when the whole message has been converted. Meanwhile it handles messages itself, so
// painting and sizing go on; on false the window and v may no longer exist.
bool finishConversion(Viewer &v) {
  if (!v.document) return false;
  v.finishing = true;
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  invalidateStatus(v);
  HWND hwnd = v.hwnd;
  while (v.finishing && v.document->converting()) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit message has been taken off the queue here, so it is posted again for the loop
        // in runViewer. The Viewer may already be deleted, hence the immediate return.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      if (msg.hwnd == hwnd && setAside(v, msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    workWhileIdle(hwnd);
  }
  // Escape and WM_CLOSE clear the flag, so if it is still set the loop ended because nothing was
  // left to convert.
  bool finished = v.finishing;
  v.finishing = false;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  invalidateStatus(v);
  if (v.closeAsked) {
    // WM_DESTROY deletes the Viewer during this call, so v must not be used after it.
    DestroyWindow(hwnd);
    return false;
  }
  if (!finished) setStatus(v, L"Save all given up");
  return finished;
}

// Returns the process's exit code: 1 if no window could be made, otherwise the one carried by
// WM_QUIT.
int runViewer(HINSTANCE instance, int show, const std::wstring &file) {
  HWND window = createWindow(instance, show);
  if (window == nullptr) return 1;
  if (!file.empty()) {
    if (Viewer *v = viewerOf(window)) openFile(*v, file);
  }
  /* The rest of the message is converted whenever no message is waiting. */
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      // Fetched again for each message, since the one dispatched before may have deleted the
      // Viewer.
      Viewer *v = viewerOf(window);
      // Gives Tab, Enter and Escape their meaning in the modeless Find dialog; a message it has
      // handled must not be dispatched again.
      if (v != nullptr && v->find.dialog != nullptr && IsDialogMessageW(v->find.dialog, &msg))
        continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Sleeps only when no work is left; otherwise the queue is looked at again after each short
    // slice, which keeps the window responsive.
    if (!workWhileIdle(window)) WaitMessage();
  }
}

} // namespace viewer
