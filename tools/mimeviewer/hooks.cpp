/*
 * hooks.cpp -- message boxes and opening files, or the test build's
 * stand-ins for them.
 */
#include "hooks.h"

#include <shellapi.h>

namespace viewer {

Hooks &hooks() {
  // Made at the first call, so a hook can be set even from another file's static initialiser,
  // whatever order those run in.
  static Hooks table;
  return table;
}

int messageBox(HWND owner, const std::wstring &text, UINT flags, int defaultAnswer) {
  // The hook gets neither owner nor flags, so its answer cannot depend on the buttons.
  if (hooks().messageBox != nullptr) return hooks().messageBox(text, defaultAnswer);
  return MessageBoxW(owner, text.c_str(), L"mimeviewer", flags);
}

bool shellOpen(HWND owner, const std::wstring &path, std::wstring *error) {
  if (hooks().open != nullptr) {
    hooks().open(path);
    return true;
  }
  HINSTANCE result = ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // The HINSTANCE is only a number here: above 32 means success, anything else is an error code.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  *error = reinterpret_cast<INT_PTR>(result) == SE_ERR_NOASSOC
               ? L"no program is associated with this kind of file"
               : L"Windows could not open it (error " +
                     std::to_wstring(reinterpret_cast<INT_PTR>(result)) + L")";
  return false;
}

void testLog(const std::string &line) {
  if (hooks().log != nullptr) hooks().log(line);
}

} // namespace viewer
