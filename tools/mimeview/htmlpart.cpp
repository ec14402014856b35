/*
 * htmlpart.cpp -- an html part fetched, decoded and made UTF-8.
 */
#include "htmlpart.h"

#include <stdio.h>

#include "charset.h"
#include "deliver.h"
#include "labelview.h"
#include "partname.h"
#include "platform.h"
#include "stop.h"

namespace mv {

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return out;
}

/* The charset a <meta charset=...> or <meta http-equiv content="...;
 * charset=..."> names within the first bytes; "" when none. */
std::string metaCharset(std::string_view html) {
  // The copy is in lower case, so the charset name returned is too.
  std::string head = lowered(html.substr(0, 4096));
  size_t at = 0;
  while ((at = head.find("<meta", at)) != std::string::npos) {
    size_t end = head.find('>', at);
    if (end == std::string::npos) break;
    std::string_view tag = std::string_view(head).substr(at, end - at);
    // One search serves both forms. In charset="utf-8" the opening quote is skipped and the
    // closing one ends the name; in content="text/html; charset=utf-8" the name starts at once and
    // the attribute's closing quote ends it.
    size_t cs = tag.find("charset=");
    if (cs != std::string_view::npos) {
      std::string_view rest = tag.substr(cs + 8);
      while (!rest.empty() && (rest[0] == '"' || rest[0] == '\'' || rest[0] == ' '))
        rest.remove_prefix(1);
      size_t stop = rest.find_first_of("\"'; />");
      std::string name(rest.substr(0, stop));
      if (!name.empty()) return name;
    }
    at = end;
  }
  return "";
}

} // namespace

bool isHtmlLabel(const Label &label) {
  LabelParts parts = labelParts(label);
  // Compared as a prefix, so anything that follows text/html in the type does not matter.
  return parts.hasType && lowered(parts.type).compare(0, 9, "text/html") == 0;
}

const Label *firstHtmlLabel(const std::vector<Label> &labels) {
  for (const Label &label : labels)
    if (isHtmlLabel(label)) return &label;
  return nullptr;
}

PartBytes partBytes(Session &session, const Label &label, size_t limit) {
  PartBytes part;
  // Read before the steps that can fail, so the block is filled in even when ok stays false.
  part.block = headerBlockOf(session, label);
  std::string variable, dir, reason;
  if (!makeScratchDirectory(readerTempDirectory(&variable), &dir, &reason)) {
    part.error = "cannot make a temporary directory: " + reason;
    return part;
  }
  noteDebrisDirectory(dir);
  std::string path = joinPath(dir, "part");
  {
    // The inner scope destroys the Workspace before the file and directory are removed below.
    Workspace workspace;
    SaveOutcome saved = workspace.save(session, label, path, true, false);
    // On a stop both are removed before endByStop is called, so the cleanup does not depend on its
    // returning.
    if (stopRequested()) {
      removeFile(path);
      removeDirectory(dir);
      workspace.endByStop();
    }
    if (saved.result != SaveResult::Saved) {
      part.error = saved.error.empty() ? "the reader delivered nothing" : saved.error;
    } else if (FILE *in = openForReading(path)) {
      part.bytes.resize(limit);
      size_t got = fread(&part.bytes[0], 1, limit, in);
      part.bytes.resize(got);
      // A part of exactly limit bytes is not cut; trying for one byte more tells it from a longer
      // one.
      part.cut = got == limit && fgetc(in) != EOF;
      fclose(in);
      part.ok = true;
    } else {
      part.error = "cannot read it back";
    }
  }
  removeFile(path);
  removeDirectory(dir);
  noteDebrisDirectory("");
  return part;
}

std::string htmlInUtf8(const PartBytes &part) {
  // The header block's charset wins. If it cannot be converted, the text goes straight to toUtf8
  // and the <meta> is not consulted.
  std::string charset = headerBlockParameter(part.block, "content-type", "charset");
  if (charset.empty()) charset = metaCharset(part.bytes);
  std::string text;
  if (!charset.empty() && charsetToUtf8(charset, part.bytes, &text)) return text;
  return toUtf8(part.bytes);
}

} // namespace mv
