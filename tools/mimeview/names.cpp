/*
 * names.cpp -- safe and unique names for saved attachments.
 */
#include "names.h"

#include <map>

#include "charset.h"

namespace mv {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
  for (char &c : s) c = lower(c);
  return s;
}

bool isWindowsDeviceName(const std::string &name) {
  // Only the part before the first dot counts, and blanks before that dot are dropped:
  // "NUL.tar.gz" and "con .txt" give "nul" and "con", both device names.
  std::string stem = lowered(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char *const kDevices[] = {"con", "prn", "aux", "nul", "conin$",
                                         "conout$"};
  for (const char *device : kDevices)
    if (stem == device) return true;
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 ||
                              stem.compare(0, 3, "lpt") == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

} // namespace

std::string safeName(const Label &label) {
  std::string fallback = "attachment-" + std::to_string(label.number);
  if (!label.hasName) return fallback;

  /* Control characters out first, so that they cannot hide a separator or
   * a dot from the rules below; UTF-8 encoded C1 controls too. */
  const std::string raw = decodeName(label.name);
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
  if (sep != std::string::npos) clean.erase(0, sep + 1);

  for (char &c : clean)
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|')
      c = '_';

  // One dot is erased per pass until no pair is left: "a...b" becomes "a..b", then "a.b".
  size_t dots;
  while ((dots = clean.find("..")) != std::string::npos) clean.erase(dots, 1);
  // The trim comes after the passes above, as removed characters can leave dots or blanks at
  // either end. A name of nothing else, or an empty one, falls back to attachment-N.
  size_t begin = clean.find_first_not_of(". ");
  if (begin == std::string::npos) return fallback;
  size_t end = clean.find_last_not_of(". ");
  clean = clean.substr(begin, end - begin + 1);

  // Tested last, on the finished name: an earlier test would miss " con", which becomes a device
  // name only by the trim.
  if (isWindowsDeviceName(clean)) clean.insert(0, "_");
  return clean;
}

// The set holds lower-case keys, so "A.txt" after "a.txt" counts as taken and becomes "A-2.txt";
// the returned name keeps its own case.
std::string uniqueName(const std::string &name, std::set<std::string> *taken) {
  if (taken->insert(lowered(name)).second) return name;
  size_t dot = name.find_last_of('.');
  // A name with no dot, or only a leading one, has no extension; the number then goes at its end.
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string stem = name.substr(0, dot), ext = name.substr(dot);
  for (int n = 2;; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + ext;
    if (taken->insert(lowered(candidate)).second) return candidate;
  }
}

std::vector<PlannedSave> planSaves(const std::vector<Label> &labels,
                                   const std::string &reserved) {
  // Where several labels share an id, the last one overwrites the others here and is the only one
  // planned. The pointers lead into labels, so the plan must not outlive that vector.
  std::map<uint32_t, const Label *> lastOfId;
  for (const Label &label : labels) lastOfId[label.id] = &label;
  std::vector<PlannedSave> plan;
  std::set<std::string> taken;
  if (!reserved.empty()) taken.insert(lowered(reserved));
  for (const Label &label : labels) {
    if (lastOfId[label.id] != &label) continue;
    plan.push_back({&label, uniqueName(safeName(label), &taken)});
  }
  return plan;
}

} // namespace mv
