/*
 * names.cpp -- attachment names outside the ANSI code page, the same on
 * every path (a click, Save as, Save all) even when the label cuts the
 * name, and Save all asked for while
 * the message is still converting.
 */
#include <stdlib.h>

#include <set>

#include "checks.h"
#include "harness.h"

namespace {

const std::string kJapaneseName = "\xE5\xB1\xA5\xE6\xAD\xB4\xE6\x9B\xB8_\xE5\xB1\xB1\xE7\x94\xB0"
                                  "\xE5\xA4\xAA\xE9\x83\x8E_2026\xE5\xB9\xB4" "12\xE6\x9C\x88"
                                  "\xE7\x89\x88_\xE6\x9C\x80\xE7\xB5\x82.docx";
const std::string kGermanName = "Lebenslauf_J\xC3\xB6rg_M\xC3\xBCller.pdf";
const std::string kRussianName = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";
/* 81 bytes: longer than a label holds, so the header block's is taken. */
const std::string kLongName =
    "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBB_\xD0\xB7\xD0\xB0\xD1\x81"
    "\xD0\xB5\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x8F_\xD0\xBA\xD0\xBE\xD0\xBC\xD0\xB8\xD1\x81"
    "\xD1\x81\xD0\xB8\xD0\xB8_\xD0\xBF\xD0\xBE_\xD0\xB1\xD1\x8E\xD0\xB4\xD0\xB6\xD0\xB5\xD1\x82"
    "\xD1\x83_2027.pdf";

/* RFC 2231 percent-encoding of a UTF-8 name. */
std::string percent(const std::string &name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string part(const std::string &header, const std::string &bytes) {
  return "--n1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n" +
         header + "\r\n\r\n" + base64(bytes);
}

/* Names in RFC 2231 filename* parameters, the last longer than a label
 * holds. */
std::string namedMessage(const std::string *bodies) {
  return "From: a@example.org\r\nSubject: names\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"n1\"\r\n\r\n"
         "--n1\r\nContent-Type: text/plain\r\n\r\nFour files.\r\n" +
         part("Content-Disposition: attachment; filename*=UTF-8''" + percent(kJapaneseName),
              bodies[0]) +
         part("Content-Disposition: attachment; filename*=UTF-8''" + percent(kGermanName),
              bodies[1]) +
         part("Content-Disposition: attachment; filename*=UTF-8''" + percent(kRussianName),
              bodies[2]) +
         part("Content-Disposition: attachment; filename*=UTF-8''" + percent(kLongName),
              bodies[3]) +
         "--n1--\r\n";
}

bool endsWith(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

void namesKept() {
  const std::string bodies[4] = {payload(1500, 21), payload(900, 22), payload(700, 23),
                                 payload(600, 24)};
  const std::string *names[4] = {&kJapaneseName, &kGermanName, &kRussianName, &kLongName};
  Viewer v;
  if (!start(&v, L"names", fixture(L"names.eml", namedMessage(bodies)))) return ++failures, void();
  State s = parse(ask(v, "finish"));
  CHECK(s.hotspots.size() == 4, "hotspots %zu", s.hotspots.size());
  std::wstring saveAs = workDir + L"\\saveas", all = workDir + L"\\saveall";
  CreateDirectoryW(saveAs.c_str(), nullptr);
  CreateDirectoryW(all.c_str(), nullptr);
  int sizesSeen = 0;
  for (long id = 0; id < 4 && id < static_cast<long>(s.hotspots.size()); ++id) {
    const Box *b = hotspot(s, id);
    if (b == nullptr) continue;
    /* A click opens the copy under its own name. */
    clickAt(v, POINT{(b->a[1] + b->a[3]) / 2, (b->a[2] + b->a[4]) / 2});
    State after = parse(ask(v, "state"));
    std::string got;
    CHECK(!after.files.empty() && endsWith(after.files.back(), "\\" + *names[id]),
          "click %ld opened %s", id, after.files.empty() ? "nothing" : after.files.back().c_str());
    CHECK(!after.files.empty() && readFile(widen(after.files.back()), &got) && got == bodies[id],
          "click %ld: the copy differs", id);
    /* Its size is known now, and shown after the label (when that is in
     * the window). */
    settle(v);
    Capture c = capture(v.window, 1);
    if (b->a[3] + 60 < c.width) {
      ++sizesSeen;
      CHECK(count(c, area(b->a[3], b->a[2], b->a[3] + 60, b->a[4]),
                  strtoul(after.values["graytext"].c_str(), nullptr, 16)) > 0,
            "click %ld: no size after the label", id);
    }
    /* Save as offers the same name. */
    ask(v, "folder " + narrow(saveAs));
    std::string status = ask(v, "saveas " + std::to_string(id));
    CHECK(readFile(saveAs + L"\\" + widen(*names[id]), &got) && got == bodies[id],
          "Save as %ld: %s", id, status.c_str());
  }
  CHECK(sizesSeen > 0, "no label's size was in the window");
  /* Save all writes the same names. */
  ask(v, "folder " + narrow(all));
  std::string status = ask(v, "command 102");
  CHECK(status.find("saved 4 of 4") != std::string::npos, "%s", status.c_str());
  for (int i = 0; i < 4; ++i) {
    std::string got;
    CHECK(readFile(all + L"\\" + widen(*names[i]), &got) && got == bodies[i], "Save all: %s",
          names[i]->c_str());
  }
  CHECK(closeViewer(v), "exit");
}

/* Save all on a message still converting: the window goes on answering,
 * shows the progress, and saves once the conversion is done. */
void saveAllWhileConverting() {
  const std::string last = payload(2000, 31);
  std::string message = bigMessage(16u << 20, "last.bin", last);
  Viewer v;
  if (!start(&v, L"saveall-converting", fixture(L"saveall-big.eml", message)))
    return ++failures, void();
  std::wstring dir = workDir + L"\\saved-converting";
  CreateDirectoryW(dir.c_str(), nullptr);
  ask(v, "folder " + narrow(dir));
  PostMessageW(v.window, WM_COMMAND, 102, 0);
  int answers = 0;
  long lastPercent = -1;
  std::set<long> percents;
  State s;
  for (int i = 0; i < 600; ++i) {
    Sleep(50);
    std::string text = ask(v, "state", 2000);
    if (text.empty()) continue;
    s = parse(text);
    if (s.num("finishing") == 1) {
      ++answers;
      percents.insert(s.num("percent"));
      CHECK(s.values["status"].find("before saving all") != std::string::npos, "status %s",
            s.values["status"].c_str());
    }
    lastPercent = s.num("percent");
    if (s.values["status"].find("saved 1 of 1") != std::string::npos) break;
  }
  printf("save all while converting: %d answers, %zu percentages shown\n", answers,
         percents.size());
  CHECK(answers >= 2 && percents.size() >= 2, "answers %d, percentages %zu", answers,
        percents.size());
  CHECK(s.values["status"].find("saved 1 of 1") != std::string::npos, "status %s (at %ld%%)",
        s.values["status"].c_str(), lastPercent);
  std::string got;
  CHECK(readFile(dir + L"\\last.bin", &got) && got == last, "last.bin");
  CHECK(closeViewer(v), "exit");
  DeleteFileW((workDir + L"\\saveall-big.eml").c_str());
}
