/*
 * mimetypes.cpp -- extensions for content types, from the system's table
 * of media types and a built-in fallback.
 */
#include "mimetypes.h"

#include "ascii.h"
#include "platform.h"

namespace mv {

namespace {

/* The types the reader's labels name, and the common ones of mail: what a
 * system without a table of its own still names. */
const TypeTable &builtIn() {
  // Built on the first call and kept for the life of the program, so extensionIn can hold a
  // pointer to it. Keys must be lower case, since lookups use a lowered key.
  static const TypeTable table = {
      {"application/mac-binhex40", "hqx"}, {"application/msword", "doc"},
      {"application/octet-stream", "bin"}, {"application/pdf", "pdf"},
      {"application/pgp-signature", "asc"}, {"application/zip", "zip"},
      {"audio/mpeg", "mp3"},               {"image/gif", "gif"},
      {"image/jpeg", "jpg"},               {"image/png", "png"},
      {"image/tiff", "tiff"},              {"message/rfc822", "eml"},
      {"text/calendar", "ics"},            {"text/csv", "csv"},
      {"text/html", "html"},               {"text/plain", "txt"}};
  return table;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

} // namespace

TypeTable readTypeTable(std::string_view text) {
  TypeTable table;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The line is taken off before it is parsed, so the continue below cannot loop for ever; a
    // last line without a newline empties the text.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    line = line.substr(0, line.find('#'));
    size_t typeBegin = 0;
    while (typeBegin < line.size() && isBlank(line[typeBegin])) ++typeBegin;
    size_t typeEnd = typeBegin;
    while (typeEnd < line.size() && !isBlank(line[typeEnd])) ++typeEnd;
    size_t extBegin = typeEnd;
    while (extBegin < line.size() && isBlank(line[extBegin])) ++extBegin;
    size_t extEnd = extBegin;
    while (extEnd < line.size() && !isBlank(line[extEnd])) ++extEnd;
    if (typeEnd == typeBegin || extEnd == extBegin) continue;
    // emplace leaves an existing key alone, which is what makes the first line of a type count.
    // "image/jpeg jpeg jpg jpe" gives "jpeg"; the later extensions are not read.
    table.emplace(lowered(std::string(line.substr(typeBegin, typeEnd - typeBegin))),
                  std::string(line.substr(extBegin, extEnd - extBegin)));
  }
  return table;
}

std::string extensionIn(const TypeTable &table, const std::string &type) {
  // "Text/HTML ; charset=utf-8" is cut at the semicolon and lowered to "text/html ", then loses
  // its last blank, to match a key of the table.
  std::string key = lowered(type.substr(0, type.find(';')));
  while (!key.empty() && isBlank(key.back())) key.pop_back();
  // The order is the precedence: the built-in table is asked only when the given one has no entry.
  for (const TypeTable *source : {&table, &builtIn()}) {
    auto found = source->find(key);
    if (found != source->end()) return found->second;
  }
  return "";
}

std::string extensionFor(const std::string &type) {
  // The table stays as first read, so a later change to the system's types is not seen until the
  // program starts again.
  static const TypeTable system = readTypeTable(systemMediaTypes());
  return extensionIn(system, type);
}

} // namespace mv
