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

// Takes the code as an argument so that callers can read GetLastError before another call replaces
// it. A code without a system message gives text such as "error 1234".
static std::string lastErrorText(DWORD code) {
  char *text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves sequences such as %1 alone, as no
  // arguments are passed for them.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char *>(&text),
                           0, nullptr);
  std::string result;
  if (n > 0 && text != nullptr) {
    result.assign(text, n);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", ready to stand inside a longer message.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == '.' || result.back() == ' '))
      result.pop_back();
  } else {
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
  // Read before SetErrorMode puts the old mode back, since a further system call may change the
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
  // The bytes are copied because a function pointer has no portable cast to void *; the assertion
  // above guarantees that the sizes agree.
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
  // A path that does not fit is cut and reported with the full buffer size, so n >= MAX_PATH means
  // a truncated name; it counts as unknown.
  if (n == 0 || n >= MAX_PATH) return "";
  return directoryOf(std::string(buffer, n));
}

std::string joinPath(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  char last = dir.back();
  // A bare drive gets no separator: "C:" and "x" give "C:x", relative to the current directory of
  // that drive, whereas "C:\x" would start at its root.
  if (last == '\\' || last == '/' || last == ':') return dir + name;
  return dir + "\\" + name;
}

std::string directoryOf(const std::string &path) {
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return ".";
  // A root keeps its separator: "C:\a.txt" has sep == 2 and gives "C:\", because "C:" alone would
  // mean the drive's current directory. "C:\dir\a.txt" gives "C:\dir".
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

/* Paths are UTF-8 here, but the command line arrives in the ANSI code
 * page: each component is read as UTF-8 when it is valid UTF-8, otherwise
 * as ANSI, so a directory typed by the user joins a name from the message. */
static std::wstring widenPart(const char *data, int size) {
  UINT page = CP_UTF8;
  // MB_ERR_INVALID_CHARS makes this call return 0 on malformed UTF-8, which is what selects the
  // ANSI page. A lone byte E9 before an ASCII letter, for example, is not UTF-8 and is read as
  // ANSI. An empty part fails both calls and comes out empty.
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, data, size, nullptr, 0);
  }
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(page, 0, data, size, &wide[0], n);
  return wide;
}

// Splits at both kinds of separator and copies each one unchanged, so every component gets its own
// choice of code page and doubled separators survive.
static std::wstring widen(const std::string &path) {
  std::wstring wide;
  size_t begin = 0;
  while (begin < path.size()) {
    size_t end = path.find_first_of("\\/", begin);
    if (end == std::string::npos) end = path.size();
    wide += widenPart(path.data() + begin, static_cast<int>(end - begin));
    if (end < path.size()) wide += static_cast<wchar_t>(path[end]);
    begin = end + 1;
  }
  return wide;
}

// Converts to the given code page; *exact tells whether every character had a counterpart there.
// Empty input returns before *exact is written, so a caller must set it beforehand:
// pointReaderTemp starts with false and thereby refuses an empty directory.
static std::string narrow(const std::wstring &wide, UINT page, bool *exact) {
  if (wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  BOOL defaulted = FALSE;
  bool utf8 = page == CP_UTF8;
  // Without this flag an unsupported character could silently become a similar one and name
  // another directory. For CP_UTF8 the system rejects a used-default pointer, so null is passed in
  // that case.
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int n = WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, nullptr,
                              utf8 ? nullptr : &defaulted);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(page, flags, wide.data(), size, &text[0], n, nullptr,
                        utf8 ? nullptr : &defaulted);
  if (exact != nullptr) *exact = n > 0 && !defaulted;
  return text;
}

PathKind pathKind(const std::string &path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  // Tested before the directory bit, because a junction or directory link carries both attributes
  // and must be reported as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
  return PathKind::File;
}

/* ---- Terminals ------------------------------------------------------------- */

bool isTerminal(FILE *stream) { return _isatty(_fileno(stream)) != 0; }

bool enableAnsi(FILE *stream) {
  if (!isTerminal(stream)) return false;
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // _isatty is also true for other character devices such as NUL; they have no console mode and
  // end here.
  if (!GetConsoleMode(console, &mode)) return false;
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  // Adds the one bit and keeps the rest of the mode. The setting belongs to the console and is not
  // undone here.
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// In text mode the runtime would write each "\n" as "\r\n" and so alter binary data.
void setBinary(FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }

bool localeIsUtf8() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  // GetConsoleMode succeeds only on a real console. When output is redirected to a file or pipe,
  // the console's code page says nothing about it and the ANSI page decides.
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode))
    return GetConsoleOutputCP() == CP_UTF8;
  return GetACP() == CP_UTF8;
}

/* ---- Saving ---------------------------------------------------------------- */

bool makeDirectories(const std::string &path, std::string *error) {
  std::wstring wide = widen(path);
  /* Each missing directory from the top down, past a drive or share. */
  size_t from = wide.size() >= 2 && wide[1] == L':' ? 3 : 1;
  // For "C:\a\b" the search starts at index 3, so the parts are "C:\a" and then "C:\a\b"; the
  // drive root itself is never created. The last round, with at == npos, takes the whole path.
  for (size_t at = wide.find_first_of(L"\\/", from);; at = wide.find_first_of(L"\\/", at + 1)) {
    std::wstring part = at == std::wstring::npos ? wide : wide.substr(0, at);
    // The condition runs left to right: creation is tried only for a missing part, and
    // ERROR_ALREADY_EXISTS is accepted because another process may have created it in between.
    if (!part.empty() && GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CreateDirectoryW(part.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = lastErrorText(GetLastError());
      return false;
    }
    if (at == std::wstring::npos) return true;
  }
}

/* A name of its own inside dir: the process and a counter. */
static std::string freshName(const std::string &dir, const char *prefix, int attempt) {
  // Shared by both prefixes and raised atomically, so threads of one process get different
  // numbers. Process 4120 asking for its seventh name at the first attempt gets "part-4120-7-0".
  static LONG counter;
  return joinPath(dir, std::string(prefix) + std::to_string(_getpid()) + "-" +
                           std::to_string(InterlockedIncrement(&counter)) + "-" +
                           std::to_string(attempt));
}

bool makeScratchDirectory(const std::string &parent, std::string *path,
                          std::string *error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = freshName(parent, ".mimeview-", attempt);
    // Creation itself is the test for a free name, which leaves no gap between looking and
    // creating. Only a collision leads to another attempt; any other error ends the loop.
    if (CreateDirectoryW(widen(candidate).c_str(), nullptr)) {
      *path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = lastErrorText(GetLastError());
      return false;
    }
  }
  *error = "no temporary name is free";
  return false;
}

bool removeDirectory(const std::string &path) {
  // The system removes only an empty directory, so the files inside have to be moved or deleted
  // first.
  return RemoveDirectoryW(widen(path).c_str()) != 0;
}

bool removeFile(const std::string &path) { return DeleteFileW(widen(path).c_str()) != 0; }

namespace {
/* The stream Windows reads a file's origin from. */
std::wstring zoneStream(const std::string &path) { return widen(path) + L":Zone.Identifier"; }
} // namespace

void markAsDownloaded(const std::string &path) {
  // CREATE_ALWAYS replaces a mark that is already there.
  HANDLE zone = CreateFileW(zoneStream(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (zone == INVALID_HANDLE_VALUE) return;
  static const char kInternet[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
  DWORD written = 0;
  // The size less one leaves the terminating null out of the stream.
  WriteFile(zone, kInternet, sizeof kInternet - 1, &written, nullptr);
  CloseHandle(zone);
}

bool removeDownloaded(const std::string &path) {
  /* Gone with the file on NTFS; a file of its own where streams are
   * emulated (wine). */
  DeleteFileW(zoneStream(path).c_str());
  return removeFile(path);
}

bool outputCreateIn(const std::string &dir, OutputFile *file, std::string *error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = freshName(dir, "part-", attempt);
    // _O_EXCL together with _O_CREAT fails on an existing name, so two writers never share a file.
    // _O_BINARY keeps the runtime from translating line ends.
    int fd = _wopen(widen(candidate).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      file->fd = fd;
      file->path = candidate;
      return true;
    }
    if (errno != EEXIST) {
      *error = strerror(errno);
      return false;
    }
  }
  *error = "no temporary name is free";
  return false;
}

bool outputOpenExisting(const std::string &path, OutputFile *file,
                        std::string *error) {
  // Neither _O_CREAT nor _O_TRUNC: a missing path is an error, and nothing is cut off on opening.
  int fd = _wopen(widen(path).c_str(), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    *error = strerror(errno);
    return false;
  }
  file->fd = fd;
  file->path = path;
  return true;
}

bool outputWrite(OutputFile *file, const void *data, size_t size,
                 std::string *error) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    // _write returns its count as an int, so one call is held to 0x10000000 bytes (256 MiB). A
    // block of 600 MiB goes out as 256, 256 and 88 when each write is complete.
    unsigned part = size > 0x10000000 ? 0x10000000u : static_cast<unsigned>(size);
    int n = _write(file->fd, p, part);
    if (n < 0) {
      *error = strerror(errno);
      return false;
    }
    // A write may take fewer bytes than asked; the loop goes on from the first byte not yet
    // written.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool outputClose(OutputFile *file, std::string *error) {
  if (file->fd < 0) return true;
  int fd = file->fd;
  // Cleared before closing, so that a second call returns true at once, even after a failed close,
  // and cannot close a descriptor number that has since been reused.
  file->fd = -1;
  if (_close(fd) != 0) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

PlaceResult placeFile(const std::string &from, const std::string &to,
                      bool replace, std::string *error) {
  /* Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name. */
  if (MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                  replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return PlaceResult::Placed;
  // Saved first, because building the message makes system calls of its own and the code is needed
  // again to choose the result. Copying is not allowed in the move, so one to another volume ends
  // as Failed with from still in place.
  DWORD code = GetLastError();
  *error = lastErrorText(code);
  return !replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
             ? PlaceResult::Exists
             : PlaceResult::Failed;
}

// There is no umask to apply here; the file keeps the access rights it was created with.
void makeUsual(const std::string &) {}

FILE *openForReading(const std::string &path) {
  return _wfopen(widen(path).c_str(), L"rb");
}

bool fileSize(const std::string &path, uint64_t *size) {
  // The 64-bit variant reports sizes beyond 2 GiB correctly.
  struct _stat64 st;
  if (_wstat64(widen(path).c_str(), &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

namespace {
// True from the first successful pointReaderTemp until restoreReaderTemp; while it is set,
// tempBefore holds the user's value and must not be overwritten.
bool tempPointed = false;
bool tempWasSet = false;
std::string tempBefore;
/* The runtime keeps the string it is given. */
std::string tempSetting;
/* The reader's path buffer holds 255 characters, "\zqXXXXXXXX" included. */
constexpr size_t kReaderPathRoom = 255 - 11;

// An empty value makes _putenv remove the variable, which is how restoreReaderTemp unsets TEMP.
void setTemp(const std::string &value) {
  tempSetting = "TEMP=" + value;
  _putenv(tempSetting.c_str());
}
} // namespace

/* Set once for threads that click at the same time: the environment is
 * not changed again while they run. */
bool tempFixed = false;

// Saves nothing for later: once the flag is set, restoreReaderTemp returns at once, even if a
// value was saved earlier.
void fixReaderTemp(const std::string &dir) {
  setTemp(dir);
  tempFixed = true;
}

bool pointReaderTemp(const std::string &dir) {
  if (tempFixed) return false;
  /* The reader takes TEMP in the ANSI code page. */
  bool exact = false;
  std::string ansi = narrow(widen(dir), CP_ACP, &exact);
  // Both refusals come before any state changes. The length counts ANSI bytes, as the reader sees
  // them: 244 fit, 245 do not.
  if (!exact || ansi.size() > kReaderPathRoom) return false;
  // Only the first of several calls saves TEMP. After pointing to A and then to B, a restore still
  // brings back the user's own value, not A.
  if (!tempPointed) {
    const char *before = getenv("TEMP");
    tempWasSet = before != nullptr;
    tempBefore = before != nullptr ? before : "";
    tempPointed = true;
  }
  setTemp(ansi);
  return true;
}

void restoreReaderTemp() {
  if (tempFixed || !tempPointed) return;
  setTemp(tempWasSet ? tempBefore : "");
  tempPointed = false;
}

std::string readerTempDirectory(std::string *variable) {
  const char *dir = getenv("TEMP");
  // An empty TEMP counts as unset.
  if (dir != nullptr && *dir != '\0') {
    *variable = "TEMP";
    return readerPath(dir);
  }
  *variable = "";
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  // When the buffer is too small, GetTempPathA returns the size it needs, so n must be checked
  // against both ends before the buffer is used.
  return n > 0 && n < sizeof buffer ? readerPath(buffer) : std::string(".");
}

// Goes from ANSI through UTF-16 to UTF-8, the form widen tries first. In code page 1252 the byte
// E9 becomes C3 A9. The path must not be null.
std::string readerPath(const char *path) {
  std::string ansi = path;
  int size = static_cast<int>(ansi.size());
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, &wide[0], n);
  return narrow(wide, CP_UTF8, nullptr);
}

/* ---- Window ---------------------------------------------------------------- */

struct Window {
  HWND hwnd;
  OpenHandler handler;
  void *user;
};

static const char kWindowClass[] = "MimeviewHostWindow";

// Runs inside the sender's SendMessage call, so the handler has finished before the reader
// continues. The path pointer is handed on as it came.
static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  if (message == MIME_MSG_OPEN_ATTACHMENT) {
    // Null until windowCreate has stored the record, which happens after CreateWindowExA has
    // already sent its first messages here.
    Window *self =
        reinterpret_cast<Window *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr && wParam == MIME_OPEN_ATTACHMENT_WPARAM && lParam != 0)
      self->handler(self->user, reinterpret_cast<const char *>(lParam));
    // The message counts as handled even when its parameters do not match and the handler was not
    // called.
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
  // The class stays registered when a window is destroyed, so a second windowCreate in the process
  // finds it there and goes on.
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *error = lastErrorText(GetLastError());
    return nullptr;
  }
  // HWND_MESSAGE as parent makes a message-only window: it is never shown, is not enumerated and
  // receives no broadcasts.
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

// The window handle itself, since the reader sends a real window message here; the POSIX side
// hands out a pointer to a record instead.
void *windowHandle(Window *window) { return window->hwnd; }

void windowDestroy(Window *window) {
  if (window == nullptr) return;
  // The window goes first: DestroyWindow still sends messages to windowProc, which reads the
  // record. The system requires this call on the thread that created the window.
  DestroyWindow(window->hwnd);
  delete window;
}

/* ---- Pager ----------------------------------------------------------------- */

FILE *pagerOpen(const std::string &command) {
  return _popen(command.c_str(), "w");
}

// Waits for the pager to end, so the user can finish reading before mimeview goes on.
void pagerClose(FILE *pager) { _pclose(pager); }
const char *defaultPager() { return "more"; }

bool commandFound(const std::string &command) {
  size_t begin = command.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  size_t end = command.find_first_of(" \t", begin);
  // Cuts out the first word: "less -R" gives "less". A quoted program path starts with a quote and
  // is caught by the next test.
  std::string program = command.substr(begin, end == std::string::npos ? end : end - begin);
  if (program.find_first_of("\"%&|<>^") != std::string::npos) return true;
  if (program.find_first_of("/\\:") != std::string::npos)
    return GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Only receives the result; the return value alone decides, and a path too long for the buffer
  // still counts as found.
  char found[MAX_PATH];
  /* more and the like are programs; cmd's own commands are not on PATH. */
  return SearchPathA(nullptr, program.c_str(), ".exe", MAX_PATH, found, nullptr) > 0 ||
         SearchPathA(nullptr, program.c_str(), ".com", MAX_PATH, found, nullptr) > 0;
}

/* ---- Media types ----------------------------------------------------------- */

/* Each key under MIME\Database\Content Type is a type; its Extension
 * value (".jpg") the extension programs register for it. */
std::string systemMediaTypes() {
  std::string text;
  HKEY types;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type", 0, KEY_READ, &types) !=
      ERROR_SUCCESS)
    return text;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Counted in characters and set anew in each round, because RegEnumKeyExW overwrites it with
    // the length of the name found.
    DWORD nameSize = sizeof name / sizeof name[0];
    LONG status = RegEnumKeyExW(types, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue; /* no type is that long */
    if (status != ERROR_SUCCESS) break;
    HKEY type;
    if (RegOpenKeyExW(types, name, 0, KEY_READ, &type) != ERROR_SUCCESS) continue;
    wchar_t extension[64];
    // Counted in bytes, and one character short of the array: 126 of 128 bytes, leaving room for
    // the null written below.
    DWORD valueType = 0, size = sizeof extension - sizeof extension[0];
    LONG got = RegQueryValueExW(type, L"Extension", nullptr, &valueType,
                                reinterpret_cast<BYTE *>(extension), &size);
    // Closed before the result is looked at, so that no continue below leaves the key open.
    RegCloseKey(type);
    // A type without an Extension value, or with one too long for the array, is passed over.
    if (got != ERROR_SUCCESS || valueType != REG_SZ) continue;
    // Registry strings need not be stored with a terminating null. ".jpg" stored with one has 10
    // bytes, so the extra null goes to index 5 and the copy below ends at the first.
    extension[size / sizeof extension[0]] = L'\0';
    std::wstring value = extension;
    if (!value.empty() && value[0] == L'.') value.erase(0, 1);
    std::string typeName = narrow(std::wstring(name, nameSize), CP_UTF8, nullptr);
    std::string extensionName = narrow(value, CP_UTF8, nullptr);
    /* A line of mime.types: blanks would split it. */
    if (typeName.empty() || extensionName.empty() ||
        (typeName + extensionName).find_first_of(" \t#") != std::string::npos)
      continue;
    // One line per type, such as "image/jpeg jpg", with the leading dot already removed.
    text += typeName + " " + extensionName + "\n";
  }
  RegCloseKey(types);
  return text;
}

} // namespace mv
