/*
 * selection.cpp -- the selected text and the clipboard.
 */
#include "selection.h"

#include <string.h>

#include <algorithm>

namespace viewer {

// Clips a selection to one run, gathers the selected text piece by piece, and hands text to the
// clipboard. Selections are read through from() and to(), so a backward drag gives the same
// result, and the end is exclusive. A run at offset 10 with length 5, selected from 12 to 20 in
// its piece, gives 2 to 5.
bool selectedPart(const Selection &s, const Run &run, uint32_t *begin, uint32_t *end) {
  if (s.empty()) return false;
  Place from = s.from(), to = s.to();
  Place first{run.piece, run.offset}, last{run.piece, run.offset + run.length};
  if (!(from < last) || !(first < to)) return false;
  *begin = from.piece == run.piece && from.offset > run.offset ? from.offset - run.offset : 0;
  *end = to.piece == run.piece && to.offset < run.offset + run.length ? to.offset - run.offset
                                                                      : run.length;
  return *begin < *end;
}

std::wstring selectedText(const Selection &s, const Content &content) {
  std::wstring out;
  if (s.empty()) return out;
  Place from = s.from(), to = s.to();
  const std::vector<Piece> &pieces = content.pieces();
  for (uint32_t p = from.piece; p <= to.piece && p < pieces.size(); ++p) {
    const Piece &piece = pieces[p];
    uint32_t begin = p == from.piece ? from.offset : 0;
    uint32_t end = p == to.piece ? std::min(to.offset, piece.length) : piece.length;
    if (p == to.piece && end == 0) break; /* the selection ends before this piece */
    if (piece.lineBreak) {
      out += L"\r\n";
      continue;
    }
    // Tabs are a count on the piece, not characters of its text, so they are copied only when the
    // selection includes the piece's start.
    if (begin == 0) out.append(piece.tabs, L'\t');
    if (end > begin) out.append(content.text(piece) + begin, end - begin);
  }
  return out;
}

bool copyToClipboard(HWND owner, const std::wstring &text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool ok = false;
  if (memory != nullptr) {
    void *target = GlobalLock(memory);
    memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory);
    ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // After a successful SetClipboardData the system owns the memory; only a refused block is
    // still ours to free.
    if (!ok) GlobalFree(memory);
  }
  CloseClipboard();
  return ok;
}

} // namespace viewer
