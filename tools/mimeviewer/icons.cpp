/*
 * icons.cpp -- the shell's icons for kinds of files.
 */
#include "icons.h"

#include <shellapi.h>

namespace viewer {

Icons::~Icons() {
  for (auto &entry : byExtension_)
    if (entry.second != nullptr) DestroyIcon(entry.second);
}

HICON Icons::forName(const std::wstring &name) {
  size_t dot = name.rfind(L'.');
  std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
  CharLowerBuffW(extension.empty() ? nullptr : &extension[0],
                 static_cast<DWORD>(extension.size()));
  auto found = byExtension_.find(extension);
  if (found != byExtension_.end()) return found->second;
  /* Only the name is looked at: nothing is read from the disk. */
  SHFILEINFOW info{};
  std::wstring probe = L"file" + extension;
  HICON icon = nullptr;
  if (SHGetFileInfoW(probe.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                     SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    icon = info.hIcon;
  byExtension_[extension] = icon;
  return icon;
}

} // namespace viewer
