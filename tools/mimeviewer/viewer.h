/*
 * viewer.h -- the state of the viewer's window and what its parts (the
 * window procedure, selection, find, zoom, the test build) do with it.
 */
#ifndef MIMEVIEWER_VIEWER_H
#define MIMEVIEWER_VIEWER_H

#include <windows.h>

#include <memory>
#include <string>

#include "document.h"
#include "find.h"
#include "host.h"
#include "icons.h"
#include "layout.h"
#include "selection.h"

namespace viewer {

/* The menus' commands. */
enum Command : UINT {
  kOpen = 101,
  kSaveAll = 102,
  kClose = 103,
  kCopy = 111,
  kFind = 112,
  kFindNext = 113,
  kWrap = 121,
  kZoomIn = 122,
  kZoomOut = 123,
  kZoomReset = 124,
  kAllHeaders = 125,
  kLabelOpen = 201,
  kLabelSaveAs = 202,
};

struct Viewer {
  HWND hwnd = nullptr;
  mv::ReaderLibrary reader;
  bool readerLoaded = false;
  std::wstring readerError;
  HDC measure = nullptr;
  Fonts fonts;
  int dpi = 96;     /* the monitor's */
  int zoom = 100;   /* percent */
  bool wrap = false; /* View > Wrap long lines */
  /* View > All header lines: the document is converted without short
   * header blocks. */
  bool allHeaders = false;
  std::unique_ptr<Document> document;
  std::unique_ptr<Layout> layout;
  int scrollX = 0, scrollY = 0;
  /* After a relayout, until the layout reaches it: the place that was at
   * the top of the window. */
  bool keepTop = false;
  Place top;
  std::wstring status; /* what the last action came to */
  std::wstring note;   /* about the file itself: not a mail message */
  int shownPercent = -1;
  size_t shownLines = 0;
  bool finishing = false; /* converting the rest before saving all */
  bool closeAsked = false; /* while finishing: close when done */
  Selection selection;
  FindState find;
  Icons icons;
  /* For the test build: the first paint of the open document. */
  long paints = 0;
  long firstPaintFills = -1;
  int firstPaintConverting = -1;
};

/* Pieces laid out between looks at the clock. */
constexpr size_t kLayoutBatch = 2000;

/* The document's size in pixels, margins included. */
SIZE documentSize(const Viewer &v);
void updateScrollBars(Viewer &v);
void invalidateStatus(Viewer &v);
/* The width lines are wrapped at (0: not wrapped). */
int wrapWidth(const Viewer &v);
/* Lays out what the conversion brought, or more of a relayout's backlog
 * for at most budgetMs (a batch at least); true when it is complete. */
bool extendLayout(Viewer &v, DWORD budgetMs);
/* After a relayout: the line that was at the top goes back there once the
 * layout has reached it. */
void restoreTop(Viewer &v);
void closeDocument(Viewer &v);

/* Links as Windows shows them by default (its hot-tracking colour). */
COLORREF linkColour();
int statusHeight(const Viewer &v);
RECT contentRect(const Viewer &v);
/* Draws the whole client area into dc. */
void paintAll(Viewer &v, HDC dc);
/* The hotspot box under a client point, or null; the cursor for it. */
const HotspotBox *boxAtPoint(const Viewer &v, POINT p);
HCURSOR cursorFor(const Viewer &v, const HotspotBox *box);
void scrollTo(Viewer &v, int x, int y);
/* Scrolls so that the line and x are in view. */
void scrollIntoView(Viewer &v, size_t line, int x);
void setStatus(Viewer &v, const std::wstring &text);
std::wstring statusText(const Viewer &v);
/* Lays the document out again with the fonts, zoom and wrapping in force,
 * keeping the line at the top of the window in view. */
void relayout(Viewer &v);
/* Follows the conversion or the layout: new lines drawn, the scroll bars
 * and the status bar kept up. */
void showProgress(Viewer &v);
void openFile(Viewer &v, const std::wstring &path);
/* Converts the rest of the message with the progress shown and the window
 * answering, as while idle; false when the window closed meanwhile. */
bool finishConversion(Viewer &v);
/* Runs the viewer: its window on file (may be empty) and the message loop. */
int runViewer(HINSTANCE instance, int show, const std::wstring &file);

} // namespace viewer

#endif /* MIMEVIEWER_VIEWER_H */
