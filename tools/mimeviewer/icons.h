/*
 * icons.h -- the shell's icon for a kind of file, by the extension of the
 * attachment's name, as Explorer shows it beside the file (the file need
 * not exist).  Kept for as long as the window lives.
 */
#ifndef MIMEVIEWER_ICONS_H
#define MIMEVIEWER_ICONS_H

#include <windows.h>

#include <map>
#include <string>

namespace viewer {

class Icons {
public:
  Icons() = default;
  ~Icons();
  Icons(const Icons &) = delete;
  Icons &operator=(const Icons &) = delete;
  /* The small icon for files named like name; null when the shell has none. */
  HICON forName(const std::wstring &name);

private:
  std::map<std::wstring, HICON> byExtension_;
};

} // namespace viewer

#endif /* MIMEVIEWER_ICONS_H */
