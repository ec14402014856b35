/*
 * main.cpp -- mimeviewer: a plain Win32 viewer for mail messages that shows
 * them through mimereader.dll as a document viewer does.
 *
 *   mimeviewer.exe [--test] [--test-log=FILE] [message]
 *
 * --test and --test-log are for the test driver (see testmode.h).
 */
#include <windows.h>

#include <string>

#include "testmode.h"
#include "window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring file;
  viewer::TestMode &test = viewer::testMode();
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--test")
      test.on = true;
    else if (arg.rfind(L"--test-log=", 0) == 0)
      test.logPath = arg.substr(11);
    else if (file.empty())
      file = arg;
  }
  if (argv != nullptr) LocalFree(argv);

  HWND window = viewer::createViewerWindow(instance, show);
  if (window == nullptr) return 1;
  if (!file.empty()) viewer::openInWindow(window, file);

  /* The rest of the message is converted whenever no message is waiting. */
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!viewer::convertWhileIdle(window)) WaitMessage();
  }
}
