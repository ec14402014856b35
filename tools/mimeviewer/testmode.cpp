/*
 * testmode.cpp -- the recording stand-ins for message boxes and ShellExecuteW.
 */
#include "testmode.h"

#include <shellapi.h>

#include <stdio.h>

#include "text.h"

namespace viewer {

TestMode &testMode() {
  static TestMode mode;
  return mode;
}

void testLog(const std::string &line) {
  TestMode &mode = testMode();
  if (!mode.on || mode.logPath.empty()) return;
  FILE *log = _wfopen(mode.logPath.c_str(), L"ab");
  if (log == nullptr) return;
  fprintf(log, "%s\n", line.c_str());
  fclose(log);
}

int messageBox(HWND owner, const std::wstring &text, UINT flags, int defaultAnswer) {
  TestMode &mode = testMode();
  if (!mode.on) return MessageBoxW(owner, text.c_str(), L"mimeviewer", flags);
  ++mode.boxes;
  std::string line = utf8(text);
  for (char &c : line)
    if (c == '\n' || c == '\r') c = ' ';
  testLog("box: " + line);
  return defaultAnswer;
}

bool shellOpen(HWND owner, const std::string &path, std::wstring *error) {
  TestMode &mode = testMode();
  if (mode.on) {
    mode.opened.push_back(path);
    testLog("open: " + path);
    return true;
  }
  HINSTANCE result = ShellExecuteW(owner, L"open", wide(path).c_str(), nullptr, nullptr,
                                   SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  *error = reinterpret_cast<INT_PTR>(result) == SE_ERR_NOASSOC
               ? L"no program is associated with this kind of file"
               : L"Windows could not open it (error " +
                     std::to_wstring(reinterpret_cast<INT_PTR>(result)) + L")";
  return false;
}

} // namespace viewer
