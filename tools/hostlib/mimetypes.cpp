/*
 * mimetypes.cpp -- /etc/mime.types: one type a line, then its extensions,
 * "#" comments.  It is read once, on the first question.
 */
#include "mimetypes.h"

#include <stdio.h>

#include <map>

#include "ascii.h"

namespace mv {

namespace {

constexpr const char kSystemTable[] = "/etc/mime.types";

/* The types the reader's labels name, and a few common ones. */
const std::map<std::string, std::string> &builtIn() {
  static const std::map<std::string, std::string> table = {
      {"application/mac-binhex40", "hqx"}, {"application/octet-stream", "bin"},
      {"application/pdf", "pdf"},          {"application/zip", "zip"},
      {"image/gif", "gif"},                {"image/jpeg", "jpg"},
      {"image/png", "png"},                {"image/tiff", "tiff"},
      {"message/rfc822", "eml"},           {"text/html", "html"},
      {"text/plain", "txt"}};
  return table;
}

std::map<std::string, std::string> readTable(const char *path) {
  std::map<std::string, std::string> table;
  FILE *file = fopen(path, "r");
  if (file == nullptr) return table;
  char line[4096];
  while (fgets(line, sizeof line, file) != nullptr) {
    std::string text = line;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    const char *space = " \t\r\n";
    size_t typeEnd = text.find_first_of(space);
    if (typeEnd == std::string::npos || typeEnd == 0) continue;
    size_t extBegin = text.find_first_not_of(space, typeEnd);
    if (extBegin == std::string::npos) continue;
    size_t extEnd = text.find_first_of(space, extBegin);
    table.emplace(lowered(text.substr(0, typeEnd)),
                  text.substr(extBegin, extEnd == std::string::npos
                                            ? std::string::npos
                                            : extEnd - extBegin));
  }
  fclose(file);
  return table;
}

std::string lookUp(const std::map<std::string, std::string> &table,
                   const std::string &type) {
  auto found = table.find(lowered(type));
  if (found != table.end()) return found->second;
  found = builtIn().find(lowered(type));
  return found != builtIn().end() ? found->second : "";
}

} // namespace

std::string extensionFor(const std::string &type) {
  static const std::map<std::string, std::string> system = readTable(kSystemTable);
  return lookUp(system, type);
}

} // namespace mv
