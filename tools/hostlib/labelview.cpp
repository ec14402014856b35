/*
 * labelview.cpp -- labels with decoded names and whole types.
 */
#include "labelview.h"

namespace mv {

// Reads the runs by position, not by search, so it depends on their fixed order. A nameless label
// or one cut short leaves the parts it lacks empty, with their flags false.
LabelParts labelParts(const Label &label) {
  LabelParts parts;
  const std::vector<std::string> &r = label.runs;
  // With a name the type is the sixth run, after the count, " : ", the name and " ( "; without one
  // it is the third, or the fourth when " ( " stands before it.
  size_t k = label.hasName ? 5 : 2;
  if (!label.hasName && k < r.size() && r[k] == " ( ") ++k;
  if (k >= r.size()) return parts;
  if (r[k] == "-- encoding is UUENCODED") {
    parts.encoding = "uuencode";
    parts.hasEncoding = true;
    return parts;
  }
  parts.type = r[k];
  parts.typeRun = k;
  // When no encoding follows, the closing bracket may be part of the type's own run: "image/gif )"
  // becomes "image/gif".
  if (parts.type.size() >= 2 && parts.type.compare(parts.type.size() - 2, 2, " )") == 0)
    parts.type.resize(parts.type.size() - 2);
  parts.hasType = true;
  if (k + 2 < r.size() && r[k + 1] == "; encoding in ") {
    parts.encoding = r[k + 2];
    parts.hasEncoding = true;
  }
  return parts;
}

bool typeWanting(const Label &label) {
  LabelParts parts = labelParts(label);
  // The length is taken after the closing " )" is stripped, so the bracket cannot make a short
  // type look cut.
  return parts.hasType && parts.type.size() >= kLabelTypeMax;
}

namespace {

bool startsWithNoCase(const std::string &text, const std::string &head) {
  if (head.size() > text.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    char a = text[i], b = head[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

} // namespace

std::string labelType(const Label &label) {
  LabelParts parts = labelParts(label);
  if (!parts.hasType) return "";
  static const char *const kReaderTypes[][2] = {{"plain/text", "text/plain"},
                                                {"mime/tiff", "image/tiff"}};
  for (const auto &type : kReaderTypes)
    if (parts.type == type[0]) return type[1];
  return parts.type;
}

bool isHtmlVersion(const Label &label, const FoundName &found) {
  LabelParts parts = labelParts(label);
  // "text/html" is 9 bytes, so the tenth must end the type or begin its parameters; "text/html5"
  // does not pass.
  return found.blockRead && found.header.empty() && !found.attached && parts.hasType &&
         startsWithNoCase(parts.type, "text/html") &&
         (parts.type.size() == 9 || parts.type[9] == ';' || parts.type[9] == ' ');
}

std::string shownType(const Label &label, const FoundName &found) {
  LabelParts parts = labelParts(label);
  // A 71-byte type ending in "wordprocessingml.document" reaches us as its first 63 bytes. The
  // block's type replaces it only when it is longer and starts with those bytes, so another part's
  // type is not taken.
  if (typeWanting(label) && found.type.size() > parts.type.size() &&
      startsWithNoCase(found.type, parts.type))
    return found.type;
  return labelType(label);
}

std::vector<std::string> shownRuns(const Label &label, const FoundName &found, bool decodeName) {
  if (isHtmlVersion(label, found)) return {"html version of this message "}; /* ends as a label does */
  std::vector<std::string> runs = label.runs;
  if (decodeName && label.hasName && runs.size() > 3) {
    std::string name = partName(label, found);
    if (!name.empty()) runs[3] = name;
  }
  LabelParts parts = labelParts(label);
  // typeRun is the largest size_t when there is no type, so this test also keeps a uuencoded
  // label's runs as they are.
  if (parts.typeRun < runs.size()) {
    std::string type = shownType(label, found);
    if (type != parts.type) {
      std::string &run = runs[parts.typeRun];
      // labelParts took the bracket off the type, so it has to be put back when the run is
      // rewritten.
      bool closing = run.size() >= 2 && run.compare(run.size() - 2, 2, " )") == 0;
      run = type + (closing ? " )" : "");
    }
  }
  return runs;
}

std::string shownText(const Label &label, const FoundName &found, bool decodeName) {
  std::string text;
  for (const std::string &run : shownRuns(label, found, decodeName)) text += run;
  return text;
}

} // namespace mv
