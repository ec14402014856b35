/*
 * hooks.h -- where a test build of the viewer steps in: instead of message
 * boxes, opening files with their programs and the folder and file
 * dialogs, and for the questions its driver sends with WM_COPYDATA.  The
 * shipped program sets none of them.
 */
#ifndef MIMEVIEWER_HOOKS_H
#define MIMEVIEWER_HOOKS_H

#include <windows.h>

#include <string>

namespace viewer {

struct Viewer;

struct Hooks {
  /* The answer instead of a message box's. */
  int (*messageBox)(const std::wstring &text, int defaultAnswer) = nullptr;
  /* Records the file instead of opening it. */
  void (*open)(const std::wstring &path) = nullptr;
  /* The folder for Save all, or the file for Save as (proposed: the name
   * the dialog would offer); "" as if the user cancelled. */
  std::wstring (*chooseFolder)() = nullptr;
  std::wstring (*chooseFile)(const std::wstring &proposed) = nullptr;
  /* A WM_COPYDATA the window received. */
  void (*copyData)(Viewer &v, HWND from, const COPYDATASTRUCT *data) = nullptr;
  void (*log)(const std::string &line) = nullptr;
};

Hooks &hooks();

/* MessageBoxW, or the hook's answer. */
int messageBox(HWND owner, const std::wstring &text, UINT flags, int defaultAnswer);
/* Opens the file with the program the system associates with it, or hands
 * it to the hook.  False with a reason on failure. */
bool shellOpen(HWND owner, const std::wstring &path, std::wstring *error);
/* A line for the test log; nothing in the shipped program. */
void testLog(const std::string &line);

} // namespace viewer

#endif /* MIMEVIEWER_HOOKS_H */
