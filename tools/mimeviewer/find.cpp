/*
 * find.cpp -- searching the content.
 */
#include "find.h"

#include <vector>

namespace viewer {

namespace {

/* Lower case as the user's locale has it, unit for unit. */
std::wstring folded(const std::wstring &text) {
  std::wstring out = text;
  if (!out.empty()) CharLowerBuffW(&out[0], static_cast<DWORD>(out.size()));
  return out;
}

/* One line's text with the place of each unit (tabs included). */
struct LineText {
  std::wstring text;
  std::vector<Place> places;
};

/* The line that begins at piece first; returns the piece after it. */
uint32_t readLine(const Content &content, uint32_t first, LineText *line) {
  const std::vector<Piece> &pieces = content.pieces();
  line->text.clear();
  line->places.clear();
  uint32_t p = first;
  for (; p < pieces.size() && !pieces[p].lineBreak; ++p) {
    const Piece &piece = pieces[p];
    for (uint16_t t = 0; t < piece.tabs; ++t) {
      line->text += L'\t';
      line->places.push_back(Place{p, 0});
    }
    for (uint32_t i = 0; i < piece.length; ++i) line->places.push_back(Place{p, i});
    line->text.append(content.text(piece), piece.length);
  }
  line->places.push_back(Place{p, 0}); /* the end of the line */
  return p + 1;
}

/* The first piece of the line holding piece p. */
uint32_t lineStart(const Content &content, uint32_t p) {
  const std::vector<Piece> &pieces = content.pieces();
  while (p > 0 && !pieces[p - 1].lineBreak) --p;
  return p;
}

} // namespace

bool findNext(const Content &content, const std::wstring &query, Place start, Place *from,
              Place *to) {
  const std::vector<Piece> &pieces = content.pieces();
  if (query.empty() || pieces.empty()) return false;
  std::wstring needle = folded(query);
  uint32_t total = static_cast<uint32_t>(pieces.size());
  uint32_t first = lineStart(content, start.piece < total ? start.piece : 0);
  LineText line;
  /* From the start's line to the end, then from the top to the start. */
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t p = pass == 0 ? first : 0; p < total;) {
      uint32_t next = readLine(content, p, &line);
      std::wstring hay = folded(line.text);
      for (size_t at = hay.find(needle); at != std::wstring::npos; at = hay.find(needle, at + 1)) {
        Place begin = line.places[at];
        if (p == first && pass == 0 && begin < start) continue;
        if (p == first && pass == 1 && !(begin < start)) break;
        *from = begin;
        *to = line.places[at + needle.size()];
        return true;
      }
      if (pass == 1 && p == first) return false;
      p = next;
    }
  }
  return false;
}

UINT findMessage() {
  static UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
  return message;
}

void showFindDialog(HWND owner, FindState *state) {
  if (state->dialog != nullptr) {
    SetFocus(state->dialog);
    return;
  }
  lstrcpynW(state->buffer, state->query.c_str(), 256);
  state->request = FINDREPLACEW{};
  state->request.lStructSize = sizeof state->request;
  state->request.hwndOwner = owner;
  state->request.lpstrFindWhat = state->buffer;
  state->request.wFindWhatLen = 256;
  state->request.Flags = FR_DOWN | FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD;
  state->dialog = FindTextW(&state->request);
}

} // namespace viewer
