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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "deliver.h"
#include "extract.h"
#include "labelview.h"
#include "names.h"
#include "platform.h"
#include "report.h"
#include "stop.h"

namespace mv {

namespace {

std::string lowered(std::string s) {
  for (char &c : s) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return s;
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

std::string whyNotOpened(const std::string &name, const std::string &type,
                         std::string_view start) {
  static const char *const kPrograms[] = {
      ".exe", ".bat", ".cmd", ".com", ".scr", ".js", ".jse", ".vbs", ".vbe", ".wsf", ".wsh",
      ".msi", ".msp", ".ps1", ".psm1", ".jar", ".sh", ".bash", ".csh", ".zsh", ".command",
      ".pif", ".cpl", ".hta", ".lnk", ".reg", ".scf", ".inf", ".desktop", ".appimage", ".run",
      ".app", ".py", ".pl", ".rb", ".php", ".elf", ".bin", ".out", ".so", ".dll", ".sys",
      ".deb", ".rpm", ".apk", ".dmg", ".pkg", ".xpi", ".crx", ".url", ".appref-ms", ".msc"};
  std::string lower = lowered(name);
  /* The last extension, and a trailing dot or space (which Windows
   * drops) does not hide it. */
  while (!lower.empty() && (lower.back() == '.' || lower.back() == ' ')) lower.pop_back();
  for (const char *extension : kPrograms) {
    size_t n = strlen(extension);
    if (lower.size() > n && lower.compare(lower.size() - n, n, extension) == 0)
      return std::string("its name ends in ") + extension + ", a program or script";
  }
  std::string t = lowered(type);
  static const char *const kTypes[] = {"executable", "msdownload", "x-sh", "shellscript",
                                       "java-archive", "x-msi", "portable-executable",
                                       "x-dosexec", "x-elf", "javascript", "vbscript",
                                       "x-python", "x-perl", "hta", "x-desktop"};
  for (const char *word : kTypes)
    if (t.find(word) != std::string::npos) return "its type " + type + " is a program or script";
  if (start.substr(0, 4) == "\x7f" "ELF" || start.substr(0, 2) == "MZ" ||
      start.substr(0, 2) == "#!" || start.substr(0, 4) == "\xca\xfe\xba\xbe" ||
      start.substr(0, 4) == "\xcf\xfa\xed\xfe" || start.substr(0, 4) == "\xce\xfa\xed\xfe")
    return "it begins like a program or a script";
  return "";
}

int openAttachment(Session &session, const std::vector<Label> &labels, const Options &o) {
  if (static_cast<size_t>(o.openNumber) > labels.size()) {
    error("no attachment " + std::to_string(o.openNumber) + ": the message has " +
          plural(labels.size(), "attachment") + " (see --list)");
    return kExitNoAttachment;
  }
  const Label &label = labels[static_cast<size_t>(o.openNumber - 1)];
  FoundName found = foundFor(findNames(session, {label}), label.id);
  std::string name = safeName(label, found);
  std::string type = shownType(label, found);
  std::string why = whyNotOpened(name, type, "");
  if (!why.empty()) {
    error("attachment " + std::to_string(label.number) + " (" + printable(name) +
          ") is not opened: " + why + "; save it with --extract=" +
          std::to_string(label.number) + " if you mean to");
    return kExitSave;
  }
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
    removeFile(path);
    removeDirectory(dir);
  };
  if (saved.result != SaveResult::Saved) {
    error("cannot save attachment " + std::to_string(label.number) + " to open it: " +
          (saved.error.empty() ? workspace.whyNoFile() : saved.error));
    drop();
    return kExitSave;
  }
  /* What the file holds, not only what it is called. */
  char start[8] = {};
  size_t got = 0;
  if (FILE *in = openForReading(path)) {
    got = fread(start, 1, sizeof start, in);
    fclose(in);
  }
  why = whyNotOpened("", "", std::string_view(start, got));
  if (!why.empty()) {
    error("attachment " + std::to_string(label.number) + " (" + printable(name) +
          ") is not opened: " + why + "; save it with --extract=" +
          std::to_string(label.number) + " if you mean to");
    drop();
    return kExitSave;
  }
#ifdef _WIN32
  /* "open" is the file's own default verb; a program is refused above. */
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
  chmod(path.c_str(), 0600); /* never executable, whatever it is */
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
