/*
 * terminal.cpp -- the terminal's width, from the console or the tty.
 */
#include "terminal.h"

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "platform.h"

namespace mv {

// Asks the console or tty for its column count and turns to COLUMNS only when that gives none; a
// stream that is no terminal yields 0 whatever COLUMNS says.
int terminalWidth(FILE *stream) {
  if (!isTerminal(stream)) return 0;
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  // Both window edges are inclusive: columns 0 to 79 make 80.
  if (GetConsoleScreenBufferInfo(handle, &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize size;
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  const char *columns = getenv("COLUMNS");
  if (columns != nullptr) {
    int n = atoi(columns);
    if (n > 0 && n < 100000) return n;
  }
  return 0;
}

} // namespace mv
