/*
 * names.cpp -- safe and unique names for saved attachments.
 */
#include "names.h"

#include <utility>

#include "ascii.h"
#include "charset.h"
#include "labelview.h"
#include "mimetypes.h"

namespace mv {

namespace {

// Windows takes a device name for the device whatever extension follows, so only the part before
// the first dot is compared: "con.tar.gz" and "aux .txt" both count.
bool isWindowsDeviceName(const std::string &name) {
  std::string stem = lowered(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char *const kDevices[] = {"con", "prn", "aux", "nul", "clock$",
                                         "conin$", "conout$"};
  for (const char *device : kDevices)
    if (stem == device) return true;
  if (stem.size() < 4 || (stem.compare(0, 3, "com") != 0 && stem.compare(0, 3, "lpt") != 0))
    return false;
  /* COM0 to COM9, and COM with a superscript 1, 2 or 3 (UTF-8). */
  std::string number = stem.substr(3);
  // Exactly one digit may follow, so "com1.txt" is a device and "com10.txt" is not.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

} // namespace

std::string nameCandidate(const Label &label) {
  return label.hasName ? decodeName(label.name) : "";
}

FoundName foundFor(const FoundNames &found, uint32_t id) {
  auto names = found.find(id);
  return names != found.end() ? names->second : FoundName{};
}

// With a limit of 63 and a slack of 3, a name of 60 bytes or more may have been cut. The length is
// that of the label's own bytes, not the decoded name, because those are what the limit applies
// to.
bool nameWanting(const Label &label) {
  return safeCandidate(nameCandidate(label)).empty() ||
         label.name.size() + kLabelCutSlack >= kLabelNameMax;
}

namespace {

/* The label's and the header block's names, in the order they are tried. */
std::pair<std::string, std::string> namesInOrder(const Label &label, const FoundName &found) {
  // The label's name is dropped altogether here, even when the header block has none, because it
  // may belong to another part.
  if (found.blockRead) return {found.header, ""};
  if (nameWanting(label)) return {found.header, nameCandidate(label)};
  return {nameCandidate(label), found.header};
}

} // namespace

std::string partName(const Label &label, const FoundName &found) {
  std::pair<std::string, std::string> names = namesInOrder(label, found);
  return names.first.empty() ? names.second : names.first;
}

std::string safeName(const Label &label, const FoundName &found) {
  std::pair<std::string, std::string> names = namesInOrder(label, found);
  // A candidate that is only dots, blanks or control characters comes back empty, and the next one
  // is tried.
  for (const std::string &candidate : {names.first, names.second, found.begin}) {
    std::string safe = safeCandidate(candidate);
    if (!safe.empty()) return safe;
  }
  // The label's number keeps these names apart in one message: the third attachment, a PDF without
  // a name, becomes "attachment-3.pdf".
  std::string fallback = "attachment-" + std::to_string(label.number);
  std::string extension = extensionFor(found.type.empty() ? labelType(label) : found.type);
  return extension.empty() ? fallback : fallback + "." + extension;
}

std::string safeCandidate(const std::string &name) {
  /* Control characters out first, so that they cannot hide a separator or
   * a dot from the rules below; UTF-8 encoded C1 controls too. */
  const std::string &raw = name;
  // The steps from here depend on their order. Were control characters removed later, two dots
  // with one between them would pass the search for ".." and then join.
  std::string clean;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < raw.size() &&
        static_cast<unsigned char>(raw[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(raw[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    clean += static_cast<char>(c);
  }

  /* The last path component, whichever separator the sender used. */
  size_t sep = clean.find_last_of("/\\");
  // "../../etc/passwd" leaves "passwd", and a name that ends in a separator leaves nothing.
  if (sep != std::string::npos) clean.erase(0, sep + 1);

  for (char &c : clean)
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|')
      c = '_';

  // One dot goes at a time until no pair is left: "a...b" becomes "a..b", then "a.b".
  size_t dots;
  while ((dots = clean.find("..")) != std::string::npos) clean.erase(dots, 1);
  size_t begin = clean.find_first_not_of(". ");
  if (begin == std::string::npos) return "";
  size_t end = clean.find_last_not_of(". ");
  clean = clean.substr(begin, end - begin + 1);

  // This comes after the trimming, so that " CON.txt" is seen as "CON.txt" and becomes "_CON.txt".
  if (isWindowsDeviceName(clean)) clean.insert(0, "_");
  return clean;
}

std::string uniqueName(const std::string &name, std::set<std::string> *taken) {
  // The set holds lowered names while the caller gets the name as written, so "A.txt" and "a.txt"
  // cannot overwrite each other where case is ignored.
  if (taken->insert(lowered(name)).second) return name;
  size_t dot = name.find_last_of('.');
  // A dot in first place begins the name, not an extension: ".profile" becomes ".profile-2", while
  // "a.tar.gz" becomes "a.tar-2.gz".
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string stem = name.substr(0, dot), ext = name.substr(dot);
  for (int n = 2;; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + ext;
    if (taken->insert(lowered(candidate)).second) return candidate;
  }
}

// The plan points into labels, so the caller must keep that vector alive and unchanged while it
// uses the plan. Rows come in the order of the last label of each id.
std::vector<PlannedSave> planSaves(const std::vector<Label> &labels,
                                   const FoundNames &found, const std::string &reserved) {
  std::map<uint32_t, const Label *> lastOfId;
  for (const Label &label : labels) lastOfId[label.id] = &label;
  std::vector<PlannedSave> plan;
  std::set<std::string> taken;
  // Taken before any row is named, so an attachment of the same name is the one that gets a
  // number.
  if (!reserved.empty()) taken.insert(lowered(reserved));
  for (const Label &label : labels) {
    if (lastOfId[label.id] != &label) continue;
    plan.push_back({&label, uniqueName(safeName(label, foundFor(found, label.id)), &taken)});
  }
  return plan;
}

} // namespace mv
