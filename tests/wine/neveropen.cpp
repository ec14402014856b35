/*
 * neveropen.cpp -- what the hosts never open, under wine: the table of
 * cases the Linux test reads, and the zone mark on a copy handed out.
 *
 *   neveropen.exe CASES_FILE WORK_DIR
 */
#include <windows.h>

#include <stdio.h>

#include "neveropen.h"
#include "neveropencases.h"
#include "platform.h"

namespace {

/* Paths may come as Unix paths from the build; wine maps / to Z:. */
std::string windowsPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char &c : p)
    if (c == '/') c = '\\';
  return p;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    printf("usage: neveropen CASES_FILE WORK_DIR\n");
    return 2;
  }
  int failures = 0;
  std::string work = windowsPath(argv[2]);
  std::vector<NeverOpenCase> cases = readNeverOpenCases(windowsPath(argv[1]));
  if (cases.size() < 300) {
    printf("FAILED: %zu cases read from %s\n", cases.size(), argv[1]);
    ++failures;
  }
  for (const NeverOpenCase &c : cases) {
    mv::Refusal r = mv::refusalFor(c.name, c.type, c.head);
    if (r.hazard != c.verdict || r.reason.empty() != (c.verdict == mv::Hazard::None)) {
      printf("FAILED line %d: %s %s: %d (%s)\n", c.line, c.verdictName.c_str(), c.name.c_str(),
             static_cast<int>(r.hazard), r.reason.c_str());
      ++failures;
    }
  }
  /* The copy's Zone.Identifier stream, and the copy gone with it. */
  std::string copy = mv::joinPath(work, "report.pdf");
  CreateDirectoryA(work.c_str(), nullptr);
  FILE *f = fopen(copy.c_str(), "wb");
  if (f != nullptr) fclose(f);
  mv::markAsDownloaded(copy);
  char zone[64] = {};
  FILE *in = fopen((copy + ":Zone.Identifier").c_str(), "rb");
  size_t got = in != nullptr ? fread(zone, 1, sizeof zone - 1, in) : 0;
  if (in != nullptr) fclose(in);
  if (std::string(zone, got) != "[ZoneTransfer]\r\nZoneId=3\r\n") {
    printf("FAILED: the zone stream holds \"%s\"\n", zone);
    ++failures;
  }
  if (!mv::removeDownloaded(copy) ||
      GetFileAttributesA((copy + ":Zone.Identifier").c_str()) != INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesA(copy.c_str()) != INVALID_FILE_ATTRIBUTES) {
    printf("FAILED: the copy or its zone is left\n");
    ++failures;
  }
  printf("%s: %zu cases\n", failures == 0 ? "ok" : "FAILED", cases.size());
  return failures == 0 ? 0 : 1;
}
