/*
 * selection.h -- text selected with the mouse (or by Find), and copying it
 * to the clipboard as UTF-16: the selected pieces as the tokens draw them,
 * tabs as tabs and line breaks as CR LF.
 */
#ifndef MIMEVIEWER_SELECTION_H
#define MIMEVIEWER_SELECTION_H

#include <windows.h>

#include <string>

#include "content.h"
#include "layout.h"

namespace viewer {

struct Selection {
  Place anchor, caret; /* where the drag began and where it is now */
  bool dragging = false;
  bool empty() const { return anchor == caret; }
  Place from() const { return caret < anchor ? caret : anchor; }
  Place to() const { return caret < anchor ? anchor : caret; }
};

/* The part of run that is selected: [*begin, *end) in its units; false
 * when none of it is. */
bool selectedPart(const Selection &s, const Run &run, uint32_t *begin, uint32_t *end);
/* The selected text. */
std::wstring selectedText(const Selection &s, const Content &content);
/* Puts text on the clipboard as CF_UNICODETEXT; false when it cannot. */
bool copyToClipboard(HWND owner, const std::wstring &text);

} // namespace viewer

#endif /* MIMEVIEWER_SELECTION_H */
