/*
 * find.h -- Find (Ctrl+F) and Find next (F3): the text looked for without
 * regard to case, line by line from just after the selection, going round
 * to the top at the end.
 */
#ifndef MIMEVIEWER_FIND_H
#define MIMEVIEWER_FIND_H

#include <windows.h>

#include <commdlg.h>

#include <string>

#include "content.h"

namespace viewer {

struct FindState {
  std::wstring query;
  HWND dialog = nullptr; /* the modeless Find dialog while it is shown */
  FINDREPLACEW request{};
  wchar_t buffer[256] = {};
};

/* Where query (not empty) is next found after start, case aside: its first
 * and last place.  False when it is nowhere. */
bool findNext(const Content &content, const std::wstring &query, Place start, Place *from,
              Place *to);
/* Shows the Find dialog, owned by owner; its messages come as
 * findMessage(). */
void showFindDialog(HWND owner, FindState *state);
UINT findMessage();

} // namespace viewer

#endif /* MIMEVIEWER_FIND_H */
