/*
 * spool.cpp -- standard input copied to a private temporary file.
 */
#include "spool.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "host.h"
#include "mailbox.h"
#include "platform.h"
#include "stop.h"

namespace mv {

namespace {

#ifdef _WIN32
std::string gSpooled; /* removed at exit */
void removeSpooled() {
  if (!gSpooled.empty()) removeFile(gSpooled);
}
#endif

/* Copies standard input into fd; false with a reason.  A message (not a
 * mailbox, going by mbox and the input's first bytes) stops past the
 * reader's limit. */
bool copyInto(int fd, bool mbox, std::string *error) {
  static char block[65536];
  std::string head; /* the first bytes, to tell a mailbox */
  uint64_t copied = 0;
  while (true) {
#ifdef _WIN32
    int got = _read(0, block, sizeof block);
#else
    ssize_t got = read(0, block, sizeof block);
#endif
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = std::string("reading standard input: ") + strerror(errno);
      return false;
    }
    for (size_t done = 0; done < static_cast<size_t>(got);) {
#ifdef _WIN32
      int put = _write(fd, block + done, static_cast<unsigned>(static_cast<size_t>(got) - done));
#else
      ssize_t put = write(fd, block + done, static_cast<size_t>(got) - done);
#endif
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *error = std::string("writing the temporary copy of standard input: ") + strerror(errno);
        return false;
      }
      done += static_cast<size_t>(put);
    }
    if (head.size() < kMailboxHead)
      head.append(block, std::min(static_cast<size_t>(got), kMailboxHead - head.size()));
    copied += static_cast<uint64_t>(got);
    if (copied > kMaxMessageBytes && !mbox && !beginsMailbox(head)) {
      *error = std::string("cannot read standard input: ") + kTooLargeReason;
      return false;
    }
  }
}

} // namespace

std::string spoolStandardInput(bool mbox, std::string *error) {
#ifdef _WIN32
  _setmode(0, _O_BINARY);
  std::string variable;
  std::string dir = readerTempDirectory(&variable);
  std::string path = joinPath(dir, "mimeview-stdin-" + std::to_string(_getpid()) + ".eml");
  int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *error = "cannot make a temporary copy of standard input in " + dir + ": " + strerror(errno);
    return "";
  }
  gSpooled = path;
  atexit(removeSpooled);
  noteDebris(path, "");
  bool ok = copyInto(fd, mbox, error);
  _close(fd);
  if (!ok) {
    removeFile(path);
    gSpooled.clear();
    return "";
  }
  return path;
#else
  struct stat st;
  if (fstat(0, &st) == 0 && S_ISREG(st.st_mode) && access("/proc/self/fd/0", R_OK) == 0 &&
      lseek(0, 0, SEEK_CUR) == 0)
    return "/proc/self/fd/0"; /* a file already: read where it is */
  std::string variable;
  std::string dir = readerTempDirectory(&variable);
  std::string path = joinPath(dir, ".mimeview-stdin-XXXXXX");
  int fd = mkstemp(&path[0]);
  if (fd < 0) {
    *error = "cannot make a temporary copy of standard input in " + dir + ": " + strerror(errno);
    return "";
  }
  /* Nameless from now on: the open descriptor keeps it until mimeview
   * ends, however it ends. */
  bool named = access("/proc/self/fd", X_OK) != 0;
  if (!named) unlink(path.c_str());
  else noteDebris(path, "");
  if (!copyInto(fd, mbox, error)) {
    close(fd);
    if (named) unlink(path.c_str());
    return "";
  }
  if (!named) return "/proc/self/fd/" + std::to_string(fd);
  /* No /proc: the name stays until exit. */
  static std::string kept;
  kept = path;
  atexit([] { unlink(kept.c_str()); });
  close(fd);
  return path;
#endif
}

} // namespace mv
