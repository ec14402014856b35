/*
 * reading.cpp -- what a reader does in the window: text in every script
 * drawn as glyphs, selection and copy, find, wrap, zoom, a high DPI.
 */
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "checks.h"
#include "harness.h"

namespace {

const std::string kRussian = "\xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2"
                             "\xD1\x83\xD0\xB9\xD1\x82\xD0\xB5"; /* Здравствуйте */
const std::string kJapanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"
                              "\xE4\xB8\x96\xE7\x95\x8C"; /* こんにちは世界 */
const std::string kKorean = "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8"
                            "\xEC\x9A\x94"; /* 안녕하세요 */
const std::string kGreek = "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC"; /* Γειά */

std::string scriptsMessage() {
  return "From: a@example.org\r\nSubject: scripts\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "Q: ????????????\r\n"
         "R: " + kRussian + "\r\n"
         "J: " + kJapanese + "\r\n"
         "G: " + kGreek + "\r\n"
         "K: " + kKorean + "\r\n"
         "alpha beta\tgamma\r\n";
}

/* The run whose text begins with prefix; null if none in view. */
const Box *runStarting(const State &s, const std::string &prefix) {
  for (const Box &b : s.runs)
    if (b.text.compare(0, prefix.size(), prefix) == 0) return &b;
  return nullptr;
}

std::vector<long> cells(const Viewer &v, long line) {
  std::istringstream in(ask(v, "cells " + std::to_string(line)));
  std::string word;
  in >> word;
  std::vector<long> xs;
  long x;
  while (in >> x) xs.push_back(x);
  return xs;
}

/* The ink of one glyph cell: where the pixels are not the background. */
std::vector<bool> ink(const Capture &c, long left, long right, long top, long bottom) {
  std::vector<bool> mask;
  uint32_t background = c.at(left, top);
  for (long y = top; y < bottom; ++y)
    for (long x = left; x < right; ++x) mask.push_back(c.at(x, y) != background);
  return mask;
}

long inked(const std::vector<bool> &mask) {
  long n = 0;
  for (bool b : mask) n += b;
  return n;
}

std::string clipboardText() {
  std::string out;
  if (!OpenClipboard(nullptr)) return "(no clipboard)";
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data != nullptr) {
    const wchar_t *text = static_cast<const wchar_t *>(GlobalLock(data));
    if (text != nullptr) out = narrow(text);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return out;
}

/* Keys as the keyboard gives them, to the viewer in the foreground. */
void press(const Viewer &v, WORD key, bool control) {
  SetForegroundWindow(v.window);
  INPUT keys[4] = {};
  int n = 0;
  auto add = [&](WORD vk, bool up) {
    keys[n].type = INPUT_KEYBOARD;
    keys[n].ki.wVk = vk;
    keys[n].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ++n;
  };
  if (control) add(VK_CONTROL, false);
  add(key, false);
  add(key, true);
  if (control) add(VK_CONTROL, true);
  SendInput(static_cast<UINT>(n), keys, sizeof keys[0]);
  settle(v);
}

/* Ctrl+wheel over the window, a notch at a time. */
void controlWheel(const Viewer &v, int notches) {
  SetForegroundWindow(v.window);
  INPUT in[3] = {};
  in[0].type = in[2].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[2].ki.wVk = VK_CONTROL;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[1].type = INPUT_MOUSE;
  in[1].mi.dwFlags = MOUSEEVENTF_WHEEL;
  in[1].mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  SendInput(3, in, sizeof in[0]);
  settle(v);
}

/* Ctrl+F, the text typed into the Find dialog and its Find Next button;
 * the dialog is closed after.  The state then. */
State findWithDialog(const Viewer &v, const std::string &text) {
  press(v, 'F', true);
  HWND dialog = nullptr;
  for (int i = 0; i < 100 && dialog == nullptr; ++i) {
    dialog = visibleDialog(v);
    if (dialog == nullptr) Sleep(50);
  }
  CHECK(dialog != nullptr, "Ctrl+F shows no Find dialog");
  if (dialog == nullptr) return State{};
  SendMessageW(GetDlgItem(dialog, 0x480 /* edt1 */), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(widen(text).c_str()));
  SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  settle(v);
  State s = parse(ask(v, "state"));
  SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  settle(v);
  return s;
}

void drag(const Viewer &v, POINT from, POINT to) {
  PostMessageW(v.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  PostMessageW(v.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, to.y));
  PostMessageW(v.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  PostMessageW(v.window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  settle(v);
}

} // namespace

/* Russian, Japanese and Korean drawn as glyphs, not as the "?" of a
 * missing character: each cell has ink, none is the "?" glyph, and they
 * differ from each other (a box for every missing glyph would not).  The
 * CJK font is only on the system: the viewer finds it by itself, without
 * any font linking of the prefix. */
void scriptsDrawn() {
  const char *font = getenv("MIME_TEST_CJK_FONT");
  CHECK(font != nullptr && *font != '\0', "no CJK font on the system (fonts-wqy-microhei)");
  Viewer v;
  if (!start(&v, L"scripts", fixture(L"scripts.eml", scriptsMessage()))) return ++failures, void();
  State s = parse(ask(v, "finish"));
  settle(v);
  const Box *question = runStarting(s, "Q: ");
  CHECK(question != nullptr, "no line of question marks");
  const std::string *texts[3] = {&kRussian, &kJapanese, &kKorean};
  const char *prefixes[3] = {"R: ", "J: ", "K: "};
  Capture c = capture(v.window, 1);
  savePng(c, workDir + L"\\scripts.png");
  std::vector<bool> mark;
  if (question != nullptr) {
    std::vector<long> xs = cells(v, question->a[0]);
    if (xs.size() > 5) mark = ink(c, xs[3], xs[4], question->a[2], question->a[4]);
    CHECK(inked(mark) > 0, "the ? glyph has no ink");
  }
  for (int k = 0; k < 3; ++k) {
    const Box *run = runStarting(s, prefixes[k]);
    CHECK(run != nullptr && run->text == prefixes[k] + *texts[k], "line %s: %s", prefixes[k],
          run != nullptr ? run->text.c_str() : "none");
    if (run == nullptr || mark.empty()) continue;
    std::vector<long> xs = cells(v, run->a[0]);
    std::set<std::vector<bool>> distinct;
    long glyphs = 0;
    for (size_t i = 3; i + 1 < xs.size(); ++i) {
      std::vector<bool> cell = ink(c, xs[i], xs[i + 1], run->a[2], run->a[4]);
      CHECK(inked(cell) > 0, "%s: cell %zu has no ink", prefixes[k], i);
      CHECK(cell != mark, "%s: cell %zu is the ? glyph", prefixes[k], i);
      distinct.insert(cell);
      ++glyphs;
    }
    CHECK(glyphs >= 5 && static_cast<long>(distinct.size()) * 2 > glyphs,
          "%s: %zu different glyphs of %ld", prefixes[k], distinct.size(), glyphs);
  }
  const Box *greek = runStarting(s, "G: ");
  CHECK(greek != nullptr && greek->text == "G: " + kGreek, "Greek: %s",
        greek != nullptr ? greek->text.c_str() : "none");
  CHECK(closeViewer(v), "exit");
}

/* A drag from the Russian line into the Japanese one selects what is
 * drawn between; Ctrl+C puts it on the clipboard as UTF-16. */
void selectAndCopy() {
  Viewer v;
  if (!start(&v, L"select", fixture(L"select.eml", scriptsMessage()))) return ++failures, void();
  State s = parse(ask(v, "finish"));
  const Box *from = runStarting(s, "R: ");
  const Box *to = runStarting(s, "J: ");
  const Box *tabbed = runStarting(s, "alpha");
  CHECK(from != nullptr && to != nullptr && tabbed != nullptr, "runs missing");
  if (from == nullptr || to == nullptr || tabbed == nullptr) return ++failures, void();
  long mid = (from->a[2] + from->a[4]) / 2;
  drag(v, POINT{from->a[1], mid}, POINT{to->a[3] + 40, (to->a[2] + to->a[4]) / 2});
  press(v, 'C', true);
  State after = parse(ask(v, "state"));
  std::string expected = "R: " + kRussian + "\r\nJ: " + kJapanese;
  CHECK(after.values["selection"] == "R: " + kRussian + "\\nJ: " + kJapanese, "selection %s",
        after.values["selection"].c_str());
  CHECK(clipboardText() == expected, "clipboard %s", clipboardText().c_str());
  CHECK(after.values["status"].find("copied") != std::string::npos, "status %s",
        after.values["status"].c_str());
  /* The selection is drawn in the highlight colour. */
  uint32_t highlight = static_cast<uint32_t>(strtoul(after.values["highlight"].c_str(), nullptr, 16));
  settle(v);
  Capture c = capture(v.window, 1);
  CHECK(count(c, *from, highlight) > 0, "the selection is not highlighted");
  /* A tab stays a tab on the clipboard; the line is selected up to the end. */
  long y = (tabbed->a[2] + tabbed->a[4]) / 2;
  drag(v, POINT{tabbed->a[1], y}, POINT{tabbed->a[1] + 2000, y});
  press(v, 'C', true);
  CHECK(clipboardText() == "alpha beta\tgamma", "clipboard %s", clipboardText().c_str());
  CHECK(closeViewer(v), "exit");
}

/* Find: case aside, the match scrolled into view and highlighted; F3 goes
 * on to the next and round to the first. */
void findText() {
  std::string message = "From: a@example.org\r\nSubject: find\r\n\r\n";
  for (int i = 0; i < 400; ++i) {
    if (i == 250) message += "here is the Needle in line 250\r\n";
    else if (i == 330) message += "and a NEEDLE in line 330\r\n";
    else message += "line " + std::to_string(i) + " of hay\r\n";
  }
  Viewer v;
  if (!start(&v, L"find", fixture(L"find.eml", message))) return ++failures, void();
  parse(ask(v, "finish"));
  RECT client;
  GetClientRect(v.window, &client);
  long expectLines[3] = {250 + 3, 330 + 3, 250 + 3}; /* after the header lines and the blank */
  const char *found[3] = {"Needle", "NEEDLE", "Needle"};
  for (int k = 0; k < 3; ++k) {
    State s;
    if (k == 0) {
      s = findWithDialog(v, "needle");
    } else {
      press(v, VK_F3, false);
      s = parse(ask(v, "state"));
    }
    CHECK(s.values["selection"] == found[k], "find %d: selection %s", k,
          s.values["selection"].c_str());
    std::istringstream at(s.values["selected"]);
    long line = -1, x = -1, y = -1;
    at >> line >> x >> y;
    CHECK(line >= expectLines[k] - 3 && line <= expectLines[k] + 1, "find %d: line %ld", k, line);
    CHECK(y >= 0 && y + s.num("lineheight") <= client.bottom, "find %d: the match at y %ld", k, y);
    settle(v);
    Capture c = capture(v.window, 1);
    uint32_t highlight = static_cast<uint32_t>(strtoul(s.values["highlight"].c_str(), nullptr, 16));
    CHECK(count(c, area(x, y, x + 40, y + s.num("lineheight")), highlight) > 0, "find %d: the match is not highlighted", k);
  }
  /* Zoomed, the window keeps its place: the match stays in view. */
  press(v, VK_OEM_PLUS, true);
  State zoomed = parse(ask(v, "state"));
  std::istringstream at(zoomed.values["selected"]);
  long line = -1, x = -1, y = -1;
  at >> line >> x >> y;
  CHECK(zoomed.num("zoom") > 100 && y >= 0 && y + zoomed.num("lineheight") <= client.bottom,
        "zoomed: the match at y %ld", y);
  State none = findWithDialog(v, "no such words");
  CHECK(none.values["status"].find("is not in the message") != std::string::npos, "status %s",
        none.values["status"].c_str());
  CHECK(closeViewer(v), "exit");
}

/* View > Wrap long lines: off at first (the tokens' lines), on: no line
 * wider than the window, and every character still there. */
void wrapLines() {
  std::string words;
  for (int i = 0; words.size() < 600; ++i) words += "word" + std::to_string(i) + " ";
  words += "end";
  std::string message = "From: a@example.org\r\nSubject: wrap\r\n\r\n" + words + "\r\nlast\r\n";
  Viewer v;
  if (!start(&v, L"wrap", fixture(L"wrap.eml", message))) return ++failures, void();
  State off = parse(ask(v, "finish"));
  RECT client;
  GetClientRect(v.window, &client);
  std::istringstream m(off.values["margins"]);
  long left = 0, right = 0;
  m >> left >> right;
  CHECK(off.num("wrap") == 0, "wrapping is on at first");
  CHECK(off.num("widest") > client.right, "the long line fits without wrapping: %ld",
        off.num("widest"));
  State on = parse(ask(v, "command 121"));
  ask(v, "finish");
  on = parse(ask(v, "state"));
  CHECK(on.num("wrap") == 1, "wrapping is off");
  CHECK(on.num("widest") <= client.right - left - right, "widest %ld of %ld", on.num("widest"),
        client.right - left - right);
  CHECK(on.num("lines") >= off.num("lines") + 3, "lines %ld, before %ld", on.num("lines"),
        off.num("lines"));
  std::string joined;
  for (const Box &run : on.runs)
    if (run.text.compare(0, 4, "word") == 0 || (!joined.empty() && joined.find("end") == std::string::npos))
      joined += run.text;
  CHECK(joined.compare(0, words.size(), words) == 0, "wrapped text: %s", joined.c_str());
  ask(v, "command 121");
  State back = parse(ask(v, "finish"));
  CHECK(back.num("lines") == off.num("lines"), "lines %ld unwrapped", back.num("lines"));
  CHECK(closeViewer(v), "exit");
}

/* Ctrl+plus, Ctrl+minus, Ctrl+wheel and Ctrl+0. */
void zoomText() {
  Viewer v;
  if (!start(&v, L"zoom", fixture(L"zoom.eml", scriptsMessage()))) return ++failures, void();
  State first = parse(ask(v, "finish"));
  long lh = first.num("lineheight");
  press(v, VK_OEM_PLUS, true);
  State in = parse(ask(v, "state"));
  CHECK(in.num("zoom") > 100 && in.num("lineheight") > lh, "zoom in: %ld%%, line %ld",
        in.num("zoom"), in.num("lineheight"));
  press(v, VK_OEM_MINUS, true);
  State out = parse(ask(v, "state"));
  CHECK(out.num("zoom") == 100 && out.num("lineheight") == lh, "zoom out: %ld%%", out.num("zoom"));
  press(v, VK_OEM_MINUS, true);
  out = parse(ask(v, "state"));
  CHECK(out.num("zoom") < 100 && out.num("lineheight") < lh, "zoom out: %ld%%", out.num("zoom"));
  for (int i = 0; i < 6; ++i) controlWheel(v, 1); /* 90% to 200% */
  State wheel = parse(ask(v, "state"));
  CHECK(wheel.num("zoom") == 200, "Ctrl+wheel: %ld%%", wheel.num("zoom"));
  CHECK(wheel.values["margins"] == "192 192 192 192", "margins at 200%%: %s",
        wheel.values["margins"].c_str());
  const Box *run = runStarting(wheel, "R: ");
  CHECK(run != nullptr && run->a[4] - run->a[2] == wheel.num("lineheight"), "runs at 200%%");
  press(v, '0', true);
  State reset = parse(ask(v, "state"));
  CHECK(reset.num("zoom") == 100 && reset.num("lineheight") == lh, "Ctrl+0: %ld%%",
        reset.num("zoom"));
  CHECK(closeViewer(v), "exit");
}

/* At 144 DPI: the first window half as large again, the text and margins
 * too. */
void highDpi() {
  HKEY desktop = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &desktop, nullptr);
  DWORD dpi = 144;
  RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dpi),
                 sizeof dpi);
  Viewer v;
  bool started = start(&v, L"dpi", fixture(L"dpi.eml", scriptsMessage()));
  RegDeleteValueW(desktop, L"LogPixels");
  RegCloseKey(desktop);
  if (!started) return ++failures, void();
  State s = parse(ask(v, "finish"));
  CHECK(s.num("dpi") == 144, "dpi %ld", s.num("dpi"));
  /* 1200 by 900, or as much of the 1024 by 768 screen as there is. */
  std::istringstream size(s.values["window"]);
  long width = 0, height = 0;
  size >> width >> height;
  CHECK(width >= std::min(1200, GetSystemMetrics(SM_CXSCREEN)) &&
            height >= std::min(900, GetSystemMetrics(SM_CYSCREEN)),
        "window %s", s.values["window"].c_str());
  CHECK(s.values["margins"] == "144 144 144 144", "margins %s", s.values["margins"].c_str());
  CHECK(s.num("lineheight") >= 20, "line height %ld", s.num("lineheight"));
  settle(v);
  Capture c = capture(v.window, 1);
  savePng(c, workDir + L"\\dpi.png");
  const Box *run = runStarting(s, "R: ");
  CHECK(run != nullptr && count(c, *run, 0) > 0, "no text drawn at 144 DPI");
  CHECK(closeViewer(v), "exit");
}
