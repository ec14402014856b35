/*
 * platform_posix.cpp -- mimeview's operating-system services on POSIX
 * systems: dlopen, /proc/self/exe, isatty, exclusive creation and
 * rename-over for saved files, a window record and popen for the pager.
 */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mimereader.h"
#include "platform.h"
#include "stop.h"

namespace mv {

/* ---- Libraries ----------------------------------------------------------- */

void *libraryOpen(const std::string &path, std::string *error) {
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) {
    const char *reason = dlerror();
    *error = reason ? reason : "cannot be loaded";
  }
  return library;
}

void *librarySymbol(void *library, const char *name) {
  return dlsym(library, name);
}

void libraryClose(void *library) {
  if (library != nullptr) dlclose(library);
}

/* ---- Paths ----------------------------------------------------------------- */

std::string executableDirectory(const char *argv0) {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    buffer[n] = '\0';
    return directoryOf(buffer);
  }
  /* No /proc: argv[0] names the program when it holds a slash. */
  if (argv0 != nullptr && strchr(argv0, '/') != nullptr &&
      realpath(argv0, buffer) != nullptr)
    return directoryOf(buffer);
  return "";
}

std::string joinPath(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string directoryOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

PathKind pathKind(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  if (S_ISLNK(st.st_mode)) return PathKind::Link;
  return PathKind::Special;
}

/* ---- Terminals ------------------------------------------------------------- */

bool isTerminal(FILE *stream) { return isatty(fileno(stream)) == 1; }
bool enableAnsi(FILE *stream) { return isTerminal(stream); }
void setBinary(FILE *) {}

bool localeIsUtf8() {
  /* Only asked, not kept: the rest of mimeview runs in the C locale. */
  const char *current = setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    const char *codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
  }
  setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

/* ---- Saving ---------------------------------------------------------------- */

bool makeDirectories(const std::string &path, std::string *error) {
  /* Each missing directory from the top down; one that exists already (a
   * link to a directory included) is fine. */
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    std::string part = at == std::string::npos ? path : path.substr(0, at);
    struct stat st;
    if (!part.empty() && stat(part.c_str(), &st) != 0) {
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = strerror(errno);
        return false;
      }
    }
    if (at == std::string::npos) return true;
  }
}

bool makeScratchDirectory(const std::string &parent, std::string *path,
                          std::string *error) {
  std::string buffer = joinPath(parent, ".mimeview-XXXXXX");
  if (mkdtemp(buffer.data()) == nullptr) {
    *error = strerror(errno);
    return false;
  }
  *path = buffer;
  return true;
}

bool removeDirectory(const std::string &path) { return rmdir(path.c_str()) == 0; }
bool removeFile(const std::string &path) { return unlink(path.c_str()) == 0; }

/* Readable by its owner only, and never executable, whatever it holds. */
void markAsDownloaded(const std::string &path) { (void)chmod(path.c_str(), 0600); }

bool removeDownloaded(const std::string &path) { return removeFile(path); }

/* The permissions a new file gets: 0666 less the umask. */
static mode_t usualMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool outputCreateIn(const std::string &dir, OutputFile *file, std::string *error) {
  std::string buffer = joinPath(dir, "part-XXXXXX");
  int fd = mkstemp(buffer.data());
  if (fd < 0) {
    *error = strerror(errno);
    return false;
  }
  (void)fchmod(fd, usualMode());
  file->fd = fd;
  file->path = buffer;
  return true;
}

bool outputOpenExisting(const std::string &path, OutputFile *file,
                        std::string *error) {
  /* No O_CREAT: only what is there already is opened; a FIFO without a
   * reader may block here, as it would for any program. */
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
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
    ssize_t n = write(file->fd, p, size);
    if (n < 0) {
      if (errno == EINTR && !stopRequested()) continue;
      *error = strerror(errno);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool outputClose(OutputFile *file, std::string *error) {
  if (file->fd < 0) return true;
  int fd = file->fd;
  file->fd = -1;
  if (close(fd) != 0) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

PlaceResult placeFile(const std::string &from, const std::string &to,
                      bool replace, std::string *error) {
  if (replace) {
    if (rename(from.c_str(), to.c_str()) == 0) return PlaceResult::Placed;
    *error = strerror(errno);
    return PlaceResult::Failed;
  }
  /* A new link fails on any existing entry, a dangling link included; the
   * working name then goes. */
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return PlaceResult::Placed;
  }
  if (errno == EEXIST) {
    *error = strerror(errno);
    return PlaceResult::Exists;
  }
  if (errno == EXDEV) {
    *error = strerror(errno);
    return PlaceResult::Failed;
  }
  /* A file system without hard links: look, then rename. */
  if (pathKind(to) != PathKind::Missing) {
    *error = strerror(EEXIST);
    return PlaceResult::Exists;
  }
  if (rename(from.c_str(), to.c_str()) == 0) return PlaceResult::Placed;
  *error = strerror(errno);
  return PlaceResult::Failed;
}

void makeUsual(const std::string &path) { (void)chmod(path.c_str(), usualMode()); }

FILE *openForReading(const std::string &path) { return fopen(path.c_str(), "rb"); }

bool fileSize(const std::string &path, uint64_t *size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

namespace {
/* TEMP as the user had it, while it points elsewhere. */
bool tempPointed = false;
bool tempWasSet = false;
std::string tempBefore;
/* The reader's limit: its path buffer holds 255 characters, "/zqXXXXXX"
 * included. */
constexpr size_t kReaderPathRoom = 255 - 9;
} // namespace

/* Set once for threads that click at the same time: the environment is
 * not changed again while they run. */
bool tempFixed = false;

void fixReaderTemp(const std::string &dir) {
  setenv("TEMP", dir.c_str(), 1);
  tempFixed = true;
}

bool pointReaderTemp(const std::string &dir) {
  if (tempFixed) return false;
  if (dir.size() > kReaderPathRoom) return false;
  if (!tempPointed) {
    const char *before = getenv("TEMP");
    tempWasSet = before != nullptr;
    tempBefore = before != nullptr ? before : "";
    tempPointed = true;
  }
  return setenv("TEMP", dir.c_str(), 1) == 0;
}

void restoreReaderTemp() {
  if (tempFixed || !tempPointed) return;
  if (tempWasSet)
    setenv("TEMP", tempBefore.c_str(), 1);
  else
    unsetenv("TEMP");
  tempPointed = false;
}

std::string readerTempDirectory(std::string *variable) {
  for (const char *name : {"TEMP", "TMPDIR"}) {
    const char *dir = getenv(name);
    if (dir != nullptr && *dir != '\0') {
      *variable = name;
      return dir;
    }
  }
  *variable = "";
  return P_tmpdir;
}

std::string readerPath(const char *path) { return path; }

/* ---- Window ---------------------------------------------------------------- */

/* The reader calls the record's first slot as it would SendMessageA. */
struct Window {
  MimeWindow record; /* first: the reader sees only this */
  OpenHandler handler;
  void *user;
};

static intptr_t MIME_CALL windowSend(void *window, uint32_t message,
                                     uintptr_t wParam, intptr_t lParam) {
  Window *self = static_cast<Window *>(window);
  if (message == MIME_MSG_OPEN_ATTACHMENT &&
      wParam == MIME_OPEN_ATTACHMENT_WPARAM && lParam != 0)
    self->handler(self->user, reinterpret_cast<const char *>(lParam));
  return 0;
}

Window *windowCreate(OpenHandler handler, void *user, std::string *) {
  Window *window = new Window;
  window->record.send = windowSend;
  window->handler = handler;
  window->user = user;
  return window;
}

void *windowHandle(Window *window) { return &window->record; }
void windowDestroy(Window *window) { delete window; }

/* ---- Pager ----------------------------------------------------------------- */

FILE *pagerOpen(const std::string &command) {
  /* less shows colours and quits at once on a short text unless the user
   * configured it otherwise. */
  setenv("LESS", "FRX", 0);
  /* Quitting the pager early must not kill us mid-write. */
  signal(SIGPIPE, SIG_IGN);
  return popen(command.c_str(), "w");
}

void pagerClose(FILE *pager) { pclose(pager); }
const char *defaultPager() { return "less"; }

bool commandFound(const std::string &command) {
  size_t begin = command.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  size_t end = command.find_first_of(" \t", begin);
  std::string program = command.substr(begin, end == std::string::npos ? end : end - begin);
  /* Quotes, variables, redirections: the shell's business. */
  if (program.find_first_of("'\"\\$`=;&|<>(){}*?~") != std::string::npos) return true;
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char *path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(at, colon - at);
    if (access(joinPath(dir.empty() ? "." : dir, program).c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

/* ---- Media types ----------------------------------------------------------- */

std::string systemMediaTypes() {
  std::string text;
  FILE *file = fopen("/etc/mime.types", "r");
  if (file == nullptr) return text;
  char block[16384];
  size_t got;
  /* The table is some tens of kilobytes; a file that is not one stops at
   * a megabyte. */
  while (text.size() < (1u << 20) && (got = fread(block, 1, sizeof block, file)) > 0)
    text.append(block, got);
  fclose(file);
  return text;
}

} // namespace mv
