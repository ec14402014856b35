/*
 * text.h -- UTF-8 and UTF-16 for the viewer: the shared host library speaks
 * UTF-8 paths, the window API wide characters.
 */
#ifndef MIMEVIEWER_TEXT_H
#define MIMEVIEWER_TEXT_H

#include <string>

namespace viewer {

std::wstring wide(const std::string &utf8);
std::string utf8(const std::wstring &wide);

} // namespace viewer

#endif /* MIMEVIEWER_TEXT_H */
