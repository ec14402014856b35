/*
 * main.cpp -- mimeviewer: a plain Win32 viewer for mail messages that shows
 * them through mimereader.dll as a document viewer does.
 *
 *   mimeviewer.exe [message]
 */
#include <windows.h>

#include <string>

#include "viewer.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring file = argv != nullptr && argc > 1 ? argv[1] : L"";
  if (argv != nullptr) LocalFree(argv);
  return viewer::runViewer(instance, show, file);
}
