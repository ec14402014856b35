/*
 * window.h -- the viewer's main window: the message drawn from its layout,
 * scrolling, the cursor over hotspots, clicks, menus, drag and drop, the
 * status bar, and the conversion carried on while the window is idle.
 */
#ifndef MIMEVIEWER_WINDOW_H
#define MIMEVIEWER_WINDOW_H

#include <windows.h>

#include <string>

namespace viewer {

/* Registers the class and creates the window; null on failure. */
HWND createViewerWindow(HINSTANCE instance, int show);
/* Opens a file in the window (the command line's). */
void openInWindow(HWND window, const std::wstring &path);
/* Converts a little more of the open message; false when nothing is left
 * to do, so the message loop may wait. */
bool convertWhileIdle(HWND window);

} // namespace viewer

#endif /* MIMEVIEWER_WINDOW_H */
