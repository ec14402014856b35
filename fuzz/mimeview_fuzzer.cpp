/*
 * mimeview's side of the token stream: its parser, label collection,
 * renderers and attachment file names, on arbitrary bytes (what a broken or
 * hostile reader library could hand it).
 *
 * Input: the token bytes, no control bytes.  A well-formed prefix may be
 * followed by anything: the parser must stop at the first byte that is no
 * whole token, every renderer must cope with what it got, and every file
 * name made from a label must stay inside the target directory.
 */
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "charset.h"
#include "fuzzhost.h"
#include "host.h"
#include "names.h"
#include "render.h"
#include "tokens.h"

extern "C" const size_t mimeFuzzControlBytes = 0;

namespace {

void checkName(const std::string &name) {
  FZ_CHECK(!name.empty(), "an empty file name");
  FZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos,
           "a directory in the name " + name);
  FZ_CHECK(name != "." && name != "..", name);
  FZ_CHECK(name[0] != '.' && name[0] != ' ', "a leading dot or space: " + name);
  for (unsigned char c : name) FZ_CHECK(c >= 0x20 && c != 0x7F, "a control byte in " + name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Input input(data, size);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.bytes);
  mv::TokenStream stream = mv::parseTokens(bytes, size);
  size_t end = 0;
  for (const mv::Token &t : stream.tokens) {
    FZ_CHECK(t.offset == end && t.size > 0, "tokens do not follow each other");
    end += t.size;
    FZ_CHECK(end <= size, "a token runs past the bytes");
    if (t.kind == mv::TokenKind::Text)
      FZ_CHECK(t.text.data() >= input.bytes && t.text.data() + t.text.size() <= input.bytes + size);
  }
  if (stream.complete) FZ_CHECK(end == size, "complete, yet bytes are left");
  else FZ_CHECK(stream.errorOffset == end && end < size, "the error is not where parsing stopped");

  std::vector<mv::Label> labels = mv::collectLabels(stream);
  std::vector<std::string> files;
  std::set<std::string> taken;
  for (const mv::Label &label : labels) {
    std::string name = mv::uniqueName(mv::safeName(label), &taken);
    checkName(name);
    files.push_back(name);
  }
  for (const mv::PlannedSave &save : mv::planSaves(labels)) checkName(save.name);

  mv::renderText(stream, false);
  mv::renderText(stream, true);
  /* For a UTF-8 terminal every byte is made UTF-8: runs read as
   * windows-1252, encoded words decoded in any charset. */
  FZ_CHECK(mv::isUtf8(mv::renderText(stream, true, true, true)), "text for UTF-8 is not UTF-8");
  for (const mv::Label &label : labels)
    FZ_CHECK(mv::isUtf8(mv::decodeName(label.name)), "a decoded name is not UTF-8");
  mv::renderHtml(stream, labels, files, "fuzz", "mimeview fuzz");
  mv::Conversion conversion;
  conversion.bytes.assign(bytes, bytes + size);
  mv::renderListing(stream, conversion, "fuzz");
  return 0;
}
