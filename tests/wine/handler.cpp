/*
 * handler.cpp -- the program the viewer's tests register for .pdf files: it
 * writes to MIME_TEST_HANDLER_LOG the command line it was given, the zone
 * its file was marked with, and the file's bytes, so that a test sees what
 * the shell handed over.
 */
#include <windows.h>

#include <stdio.h>

#include <string>

namespace {

std::string bytesOf(const std::wstring &path) {
  std::string bytes;
  FILE *f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return "(none)";
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  fclose(f);
  return bytes;
}

std::string utf8(const std::wstring &w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  const wchar_t *log = _wgetenv(L"MIME_TEST_HANDLER_LOG");
  if (log == nullptr || argc < 2) return 1;
  std::string text = "command " + utf8(GetCommandLineW()) + "\n";
  text += "file " + utf8(argv[1]) + "\n";
  text += "zone " + bytesOf(std::wstring(argv[1]) + L":Zone.Identifier") + "\n";
  text += "bytes " + bytesOf(argv[1]);
  /* Written aside and renamed, so that the log is whole when it shows. */
  std::wstring part = std::wstring(log) + L".part";
  FILE *f = _wfopen(part.c_str(), L"wb");
  if (f == nullptr) return 1;
  bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !written) return 1;
  return MoveFileExW(part.c_str(), log, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
