/*
 * open.cpp -- attachments opened with the desktop's handler.
 */
#include "open.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "deliver.h"
#include "extract.h"
#include "labelview.h"
#include "names.h"
#include "neveropen.h"
#include "platform.h"
#include "report.h"
#include "stop.h"

namespace mv {

namespace {

/* Says why the attachment is not opened; the exit status. */
int refuse(const Label &label, const std::string &name, const Refusal &refusal) {
  std::string hint = refusal.hazard == Hazard::WebPage
                         ? ", or read it safely in the page --html-dir=DIR writes"
                         : "";
  error("attachment " + std::to_string(label.number) + " (" + printable(visibleName(name)) +
        ") is not opened: " + refusal.reason + "; save it with --extract=" +
        std::to_string(label.number) + " if you mean to" + hint);
  return kExitSave;
}

#ifndef _WIN32
/* How long the file is kept for the handler, which may read it well
 * after xdg-open returned. */
constexpr unsigned kKeepSeconds = 120;

/* Runs xdg-open on path (absolute, so that no name reads as an option),
 * without a shell; false with a reason. */
bool runOpener(const std::string &path, std::string *reason) {
  pid_t child = fork();
  if (child < 0) {
    *reason = strerror(errno);
    return false;
  }
  if (child == 0) {
    const char *argv[] = {"xdg-open", path.c_str(), nullptr};
    execvp(argv[0], const_cast<char *const *>(argv));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *reason = "xdg-open was not found (install xdg-utils), or could not start";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *reason = "xdg-open failed (status " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
              "): no application for this type?";
    return false;
  }
  return true;
}

/* A child of its own session removes the file and its directory once the
 * handler has had time to read it. */
void removeLater(const std::string &path, const std::string &dir) {
  pid_t child = fork();
  if (child != 0) return;
  setsid();
  signal(SIGHUP, SIG_IGN);
  /* Not holding the terminal's output open. */
  if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr ||
      freopen("/dev/null", "w", stderr) == nullptr) {
    /* Nothing is written either way. */
  }
  sleep(kKeepSeconds);
  unlink(path.c_str());
  rmdir(dir.c_str());
  _exit(0);
}
#endif

} // namespace

int openAttachment(Session &session, const std::vector<Label> &labels, const Options &o) {
  if (static_cast<size_t>(o.openNumber) > labels.size()) {
    error("no attachment " + std::to_string(o.openNumber) + ": the message has " +
          plural(labels.size(), "attachment") + " (see --list)");
    return kExitNoAttachment;
  }
  const Label &label = labels[static_cast<size_t>(o.openNumber - 1)];
  FoundName found = foundFor(findNames(session, {label}), label.id);
  std::string name = safeName(label, found);
  Refusal refusal = refusalForAttachment(label, found);
  if (refusal.hazard != Hazard::None) return refuse(label, name, refusal);
  std::string variable, dir, reason;
  if (!makeScratchDirectory(readerTempDirectory(&variable), &dir, &reason)) {
    error("cannot make a temporary directory: " + reason);
    return kExitSave;
  }
  catchStops();
  std::string path = joinPath(dir, name);
  Workspace workspace;
  SaveOutcome saved = workspace.save(session, label, path, false, false);
  workspace.close();
  if (stopRequested()) {
    removeFile(path);
    removeDirectory(dir);
    endByStop();
  }
  auto drop = [&] {
    removeDownloaded(path);
    removeDirectory(dir);
  };
  if (saved.result != SaveResult::Saved) {
    error("cannot save attachment " + std::to_string(label.number) + " to open it: " +
          (saved.error.empty() ? workspace.whyNoFile() : saved.error));
    drop();
    return kExitSave;
  }
  /* What the file holds, not only what it is called. */
  refusal = refusalForAttachment(label, found, path, saved.beginName);
  if (refusal.hazard != Hazard::None) {
    drop();
    return refuse(label, name, refusal);
  }
  markAsDownloaded(path);
#ifdef _WIN32
  /* "open" is the file's own default verb; what would run is refused above. */
  int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<intptr_t>(result) <= 32) {
    error("cannot open " + printable(path) + ": no application for it");
    drop();
    return kExitSave;
  }
  /* Kept in the temporary directory: the application may hold it open. */
  if (!o.quiet) printf("opened attachment %d (%s)\n", label.number, printable(path).c_str());
#else
  if (!runOpener(path, &reason)) {
    error("cannot open attachment " + std::to_string(label.number) + ": " + reason);
    drop();
    return kExitSave;
  }
  if (!o.quiet)
    printf("opened attachment %d (%s); it is removed in %u seconds\n", label.number,
           printable(path).c_str(), kKeepSeconds);
  fflush(stdout);
  removeLater(path, dir);
#endif
  return kExitOk;
}

} // namespace mv
