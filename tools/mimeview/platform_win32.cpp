/*
 * platform_win32.cpp -- mimeview's operating-system services on Windows:
 * LoadLibraryA, the module file name, console modes, exclusive creation
 * and MoveFileEx for saved files, a hidden message-only window whose
 * window procedure receives the reader's open-attachment message, and
 * _popen for the pager.
 */
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "mimereader.h"
#include "platform.h"

namespace mv {

const char *const kReaderFileName = "mimereader.dll";
const char *const kDecoderFileName = "zqbase64.dll";

// Turns a Windows error code into one phrase fit for the middle of a message. Callers must fetch
// the code before any other API call can overwrite it.
static std::string lastErrorText(DWORD code) {
  char *text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the buffer argument, hence the cast of &text. LocalFree below has to release it.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char *>(&text),
                           0, nullptr);
  std::string result;
  if (n > 0 && text != nullptr) {
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    result.assign(text, n);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == '.' || result.back() == ' '))
      result.pop_back();
  } else {
    // A code the system has no text for still gives something to report, such as "error 12345".
    result = "error " + std::to_string(code);
  }
  if (text != nullptr) LocalFree(text);
  return result;
}

/* ---- Libraries ----------------------------------------------------------- */

void *libraryOpen(const std::string &path, std::string *error) {
  /* No error boxes for a missing or broken file: we report it ourselves. */
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  // Read before SetErrorMode restores the process-wide mode, since a later call may change the
  // last error.
  DWORD code = GetLastError();
  SetErrorMode(previous);
  if (module == nullptr && error != nullptr) *error = lastErrorText(code);
  return reinterpret_cast<void *>(module);
}

void *librarySymbol(void *library, const char *name) {
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(library), name);
  void *symbol;
  static_assert(sizeof symbol == sizeof proc, "function pointer size");
  // FARPROC is a function pointer, so its bits are copied rather than cast to void *. A name the
  // library does not export comes out as null.
  memcpy(&symbol, &proc, sizeof symbol);
  return symbol;
}

void libraryClose(void *library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

/* ---- Paths ----------------------------------------------------------------- */

std::string executableDirectory(const char *) {
  char buffer[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A return equal to the buffer size means the path was cut short, so it counts as unknown rather
  // than yielding a wrong directory.
  if (n == 0 || n >= MAX_PATH) return "";
  return directoryOf(std::string(buffer, n));
}

std::string joinPath(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  char last = dir.back();
  // No separator is added after a colon: "C:" and "a.txt" give "C:a.txt", which stays relative to
  // the drive's current directory.
  if (last == '\\' || last == '/' || last == ':') return dir + name;
  return dir + "\\" + name;
}

std::string directoryOf(const std::string &path) {
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return ".";
  // A root keeps its separator, because "C:" alone would mean the drive's current directory:
  // "C:\a.txt" gives "C:\" and "\a.txt" gives "\", while "C:\mail\a.txt" gives "C:\mail".
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

PathKind pathKind(const std::string &path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // Any failed query lands here, not just an absent name.
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  // Tested before the directory bit, because a junction or a link to a directory carries both
  // attributes and must count as Other.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
  return PathKind::File;
}

/* ---- Terminals ------------------------------------------------------------- */

bool isTerminal(FILE *stream) { return _isatty(_fileno(stream)) != 0; }

bool enableAnsi(FILE *stream) {
  if (!isTerminal(stream)) return false;
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  // The new bit is added to the current mode so the other console settings survive. A console
  // without escape support refuses it, and the result is false.
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void setBinary(FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }

bool localeIsUtf8() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  // GetConsoleMode succeeds only on a console, so it serves as the test here. When output is
  // redirected, the ANSI code page decides instead.
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode))
    return GetConsoleOutputCP() == CP_UTF8;
  return GetACP() == CP_UTF8;
}

/* ---- Saving ---------------------------------------------------------------- */

static int createExclusive(const std::string &path) {
  // _O_EXCL makes the existence check and the creation one step, failing with EEXIST if the name
  // is taken. _O_BINARY keeps "\n" from being written as "\r\n".
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
               _S_IREAD | _S_IWRITE);
}

CreateResult outputCreate(const std::string &path, bool replace,
                          OutputFile *file, std::string *error) {
  file->path = path;
  if (!replace) {
    int fd = createExclusive(path);
    if (fd < 0) {
      *error = strerror(errno);
      return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    }
    file->fd = fd;
    // Equal paths tell outputCommit that no rename is needed.
    file->workingPath = path;
    return CreateResult::Created;
  }
  if (pathKind(path) == PathKind::Directory) {
    *error = "is a directory";
    return CreateResult::Failed;
  }
  // The process id separates concurrent runs, and the attempt number steps past leftovers: for
  // "out\a.png" in process 4242 the names tried are "out\.mimeview-4242-0", then "-1", up to
  // "-99". Staying in the destination's directory keeps the final rename on one volume.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string working = joinPath(directoryOf(path),
                                   ".mimeview-" + std::to_string(_getpid()) +
                                       "-" + std::to_string(attempt));
    int fd = createExclusive(working);
    if (fd >= 0) {
      file->fd = fd;
      file->workingPath = working;
      return CreateResult::Created;
    }
    // Only a taken name is worth another try; a missing directory or denied access would fail the
    // same way each time.
    if (errno != EEXIST) {
      *error = strerror(errno);
      return CreateResult::Failed;
    }
  }
  *error = "no temporary name is free";
  return CreateResult::Failed;
}

bool outputWrite(OutputFile *file, const void *data, size_t size,
                 std::string *error) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    // _write takes an unsigned count but returns an int, so large data goes in parts of at most
    // 256 MiB: 600 MiB is offered as 256, 256 and 88. A short write just continues from where it
    // stopped.
    unsigned part = size > 0x10000000 ? 0x10000000u : static_cast<unsigned>(size);
    int n = _write(file->fd, p, part);
    if (n < 0) {
      *error = strerror(errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Finishes a file from outputCreate. On failure the working file is deleted; without replace, that
// is the destination itself.
bool outputCommit(OutputFile *file, std::string *error) {
  int fd = file->fd;
  // Cleared before closing so that a later outputAbandon cannot close the descriptor twice.
  file->fd = -1;
  if (_close(fd) != 0) {
    *error = strerror(errno);
    _unlink(file->workingPath.c_str());
    return false;
  }
  if (file->workingPath != file->path &&
      !MoveFileExA(file->workingPath.c_str(), file->path.c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    *error = lastErrorText(GetLastError());
    _unlink(file->workingPath.c_str());
    return false;
  }
  return true;
}

// Takes the place of outputCommit; it must not follow a successful one, since workingPath is still
// set and may name the finished file. After a failed outputCreate on a fresh record workingPath is
// empty, so an existing file is left alone.
void outputAbandon(OutputFile *file) {
  if (file->fd >= 0) _close(file->fd);
  file->fd = -1;
  if (!file->workingPath.empty()) _unlink(file->workingPath.c_str());
}

bool removeFile(const std::string &path) { return _unlink(path.c_str()) == 0; }

bool makeDirectory(const std::string &path, std::string *error) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  *error = lastErrorText(GetLastError());
  return false;
}

/* ---- Window ---------------------------------------------------------------- */

struct Window {
  HWND hwnd;
  OpenHandler handler;
  void *user;
};

static const char kWindowClass[] = "MimeviewHostWindow";

static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  if (message == MIME_MSG_OPEN_ATTACHMENT) {
    Window *self =
        reinterpret_cast<Window *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // self is null for messages that arrive before windowCreate has stored the pointer;
    // CreateWindowExA itself already sends some.
    if (self != nullptr && wParam == MIME_OPEN_ATTACHMENT_WPARAM && lParam != 0)
      self->handler(self->user, reinterpret_cast<const char *>(lParam));
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

Window *windowCreate(OpenHandler handler, void *user, std::string *error) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  // The class stays registered after windowDestroy, so a second window in the same process finds
  // it there and carries on.
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *error = lastErrorText(GetLastError());
    return nullptr;
  }
  HWND hwnd = CreateWindowExA(0, kWindowClass, "mimeview", 0, 0, 0, 0, 0,
                              HWND_MESSAGE, nullptr, instance, nullptr);
  if (hwnd == nullptr) {
    *error = lastErrorText(GetLastError());
    return nullptr;
  }
  Window *window = new Window{hwnd, handler, user};
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  return window;
}

void *windowHandle(Window *window) { return window->hwnd; }

void windowDestroy(Window *window) {
  if (window == nullptr) return;
  // DestroyWindow sends its last messages through windowProc, so the Window is freed only
  // afterwards. Windows requires this call on the thread that created the window.
  DestroyWindow(window->hwnd);
  delete window;
}

/* ---- Pager ----------------------------------------------------------------- */

FILE *pagerOpen(const std::string &command) {
  return _popen(command.c_str(), "w");
}

// _pclose ends the pager's input and then waits for the pager to exit, so this blocks while the
// user is still reading.
void pagerClose(FILE *pager) { _pclose(pager); }
const char *defaultPager() { return "more"; }

bool commandFound(const std::string &command) {
  size_t begin = command.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  size_t end = command.find_first_of(" \t", begin);
  // Takes the first word: "more /e" gives "more". With no blank after it, end is npos and substr
  // runs to the end of the string.
  std::string program = command.substr(begin, end == std::string::npos ? end : end - begin);
  // Quotes and cmd operators mean the first word may not be the program, so the command is given
  // the benefit of the doubt.
  if (program.find_first_of("\"%&|<>^") != std::string::npos) return true;
  if (program.find_first_of("/\\:") != std::string::npos)
    return GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES;
  // The path found is not used. SearchPathA returns a positive length even if the buffer is too
  // small, so a long path still counts as found.
  char found[MAX_PATH];
  /* more and the like are programs; cmd's own commands are not on PATH. */
  return SearchPathA(nullptr, program.c_str(), ".exe", MAX_PATH, found, nullptr) > 0 ||
         SearchPathA(nullptr, program.c_str(), ".com", MAX_PATH, found, nullptr) > 0;
}

} // namespace mv
