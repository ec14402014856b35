/*
 * testmode.h -- what the viewer does differently under its test driver
 * (--test): message boxes are written to the log instead of waiting for a
 * user, opening a file records its path instead of starting a program, and
 * the driver may ask for the window's state with WM_COPYDATA.
 */
#ifndef MIMEVIEWER_TESTMODE_H
#define MIMEVIEWER_TESTMODE_H

#include <windows.h>

#include <string>
#include <vector>

namespace viewer {

/* WM_COPYDATA's dwData for a command from the driver and for the reply the
 * viewer sends back to the window named by wParam. */
constexpr ULONG_PTR kTestCommand = 0x4D565431; /* "MVT1" */
constexpr ULONG_PTR kTestReply = 0x4D565432;   /* "MVT2" */

struct TestMode {
  bool on = false;
  std::wstring logPath; /* --test-log=PATH: one line per event */
  int boxes = 0;
  std::vector<std::string> opened; /* UTF-8 paths shellOpen was given */
};

TestMode &testMode();
/* Appends a line to the test log (nothing outside test mode). */
void testLog(const std::string &line);

/* MessageBoxW, or in test mode a log line "box: text" and defaultAnswer. */
int messageBox(HWND owner, const std::wstring &text, UINT flags, int defaultAnswer);
/* Opens the file with the program the system associates with it; in test
 * mode records it ("open: path") instead.  False with a reason on failure. */
bool shellOpen(HWND owner, const std::string &path, std::wstring *error);

} // namespace viewer

#endif /* MIMEVIEWER_TESTMODE_H */
