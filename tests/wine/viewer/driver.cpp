/*
 * driver.cpp -- drives the test build of the viewer (mimeviewer-test.exe)
 * under (headless) wine: starts it on messages written here, finds its
 * window, asks it for its state through WM_COPYDATA, captures it and
 * checks the pixels against the runs and hotspots the tokens laid out,
 * moves the cursor over a label and off it, clicks labels and compares the
 * opened copies with the attachments, and feeds it bad input.
 *
 *   viewer_driver.exe VIEWER_DIR WORK_DIR             every check
 *   viewer_driver.exe VIEWER_DIR WORK_DIR --shot OUT  the screenshot only
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "checks.h"
#include "harness.h"

namespace {

const std::string kBinary = payload(3000, 7);
const std::string kProgram = "MZ" + payload(500, 9);
const std::string kUuText = payload(700, 11);

std::string multipartMessage() {
  return "From: Alice <alice@example.org>\r\n"
         "To: Bob <bob@example.org>\r\n"
         "Subject: The figures\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "Bob,\r\n"
         "\r\n"
         "name\tcount\ttotal\r\n"
         "apples\t3\t1.20\r\n"
         "\r\n"
         "The figures are attached.\r\n"
         "--b1\r\n"
         "Content-Type: application/octet-stream; name=\"figures.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         base64(kBinary) +
         "--b1\r\n"
         "Content-Type: application/octet-stream; name=\"setup.exe\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         base64(kProgram) + "--b1--\r\n";
}

std::string uuMessage(const char *name = "notes.dat", const std::string &bytes = kUuText) {
  return "From: Carol <carol@example.org>\r\n"
         "Subject: notes\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "The notes:\r\n"
         "\r\n"
         "begin 644 " + std::string(name) + "\r\n" +
         uuencode(bytes) + "end\r\n";
}

/* ---- The checks -------------------------------------------------------------- */

/* Where the tokens put things, and the colours they ask for on screen. */
void drawnAsTheTokensSay() {
  Viewer v;
  if (!start(&v, L"drawn", fixture(L"multipart.eml", multipartMessage()))) return ++failures, void();
  State s = parse(ask(v, "finish"));
  CHECK(s.num("converting") == 0, "conversion ended");
  CHECK(s.num("labels") == 2, "labels %ld", s.num("labels"));
  CHECK(s.hotspots.size() == 2, "hotspots %zu", s.hotspots.size());
  /* One inch margins at the window's DPI (96 under wine). */
  CHECK(s.values["margins"] == "96 96 96 96", "margins %s", s.values["margins"].c_str());
  long lh = s.num("lineheight");
  settle(v); /* the repaint after converting */
  std::string link = s.values["link"];
  uint32_t linkColour = static_cast<uint32_t>(strtoul(link.c_str(), nullptr, 16));
  Capture c = capture(v.window, 1);
  int grey = 0, black = 0;
  for (const Box &run : s.runs) {
    if (run.a[3] <= run.a[1]) continue; /* empty run */
    uint32_t colour = static_cast<uint32_t>(strtoul(run.word.c_str(), nullptr, 16));
    if (run.flag) continue; /* hotspot runs are checked below */
    CHECK(run.a[1] >= 96, "a run left of the margin at %ld", run.a[1]);
    CHECK(run.a[2] == 96 + run.a[0] * lh, "line %ld at %ld", run.a[0], run.a[2]);
    long inColour = count(c, run, colour);
    CHECK(inColour > 0, "no pixel of %06x in the run on line %ld", colour, run.a[0]);
    uint32_t other = colour == 0x808080 ? 0 : 0x808080;
    CHECK(count(c, run, other) == 0, "a %06x pixel in a %06x run", other, colour);
    grey += colour == 0x808080;
    black += colour == 0;
  }
  CHECK(grey >= 3, "grey header runs: %d", grey);
  CHECK(black >= 3, "black runs: %d", black);
  /* The header block is grey on lines 0..2 (From, To, Subject). */
  for (const Box &run : s.runs)
    if (run.a[0] <= 2 && run.a[3] > run.a[1])
      CHECK(run.word == "808080", "header line %ld is %s", run.a[0], run.word.c_str());
  /* The tab stops: "count" on the table line starts at the first stop,
   * 1152 twips = 76.8 pixels from the margin. */
  bool tabbed = false;
  for (size_t i = 1; i < s.runs.size(); ++i)
    if (s.runs[i].a[0] == s.runs[i - 1].a[0] && s.runs[i].a[1] == 96 + MulDiv(1152, 96, 1440))
      tabbed = true;
  CHECK(tabbed, "no run at the first tab stop");
  long icon = s.num("icon");
  for (const Box &b : s.hotspots) {
    CHECK(b.a[1] == 96, "hotspot %ld starts at %ld", b.a[0], b.a[1]);
    CHECK(b.flag == 255, "hotspot style %ld", b.flag);
    /* The shell's icon for the type, then the label's text. */
    long top = b.a[2] + (lh - icon) / 2;
    Box square = area(b.a[1], top, b.a[1] + icon, top + icon);
    CHECK(icon > 0 && count(c, square, 0xFFFFFF) < icon * icon, "hotspot %ld has no icon", b.a[0]);
    Box text = b;
    text.a[1] += icon + icon / 4;
    CHECK(count(c, text, linkColour) > 0, "hotspot %ld not in the link colour %06x", b.a[0],
          linkColour);
    CHECK(count(c, text, 0) == 0, "black in hotspot %ld", b.a[0]);
    /* The underline of the link style: the bottom rows hold a line. */
    long underline = 0;
    for (long y = text.a[2]; y < text.a[4]; ++y) {
      long row = 0;
      for (long x = text.a[1]; x < text.a[3]; ++x) row += c.at(x, y) == linkColour;
      if (row > (text.a[3] - text.a[1]) * 9 / 10) underline = 1;
    }
    CHECK(underline, "hotspot %ld is not underlined", b.a[0]);
  }
  savePng(c, workDir + L"\\drawn.png");
  CHECK(closeViewer(v), "exit");
}

/* Moves the mouse to the screen point and reports the viewer's cursor.  A
 * fresh wine session may still show its start-up cursor for a moment, so
 * the move is repeated until the cursor is the one expected (over: the
 * label's, else the text cursor) or a few tries have passed. */
State hover(const Viewer &v, POINT screen, bool over) {
  State s;
  for (int i = 0; i < 10; ++i) {
    SetCursorPos(screen.x, screen.y);
    SendMessageW(v.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(v.window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    s = parse(ask(v, "cursor"));
    if (s.values["cursor"] == s.values["expected"] && (s.values["over"] == "1") == over) break;
    Sleep(200);
  }
  return s;
}

/* The reader's cursor over a label, the arrow off it. */
void cursorOverLabels() {
  Viewer v;
  if (!start(&v, L"cursor", fixture(L"multipart.eml", multipartMessage()))) return ++failures, void();
  State s = parse(ask(v, "finish"));
  const Box *b = hotspot(s, 0);
  CHECK(b != nullptr, "no hotspot 0");
  if (b != nullptr) {
    POINT p = centre(*b);
    ClientToScreen(v.window, &p);
    State over = hover(v, p, true);
    CHECK(over.values["over"] == "1", "not over the label");
    CHECK(over.values["cursor"] == b->word, "cursor %s, the token's %s",
          over.values["cursor"].c_str(), b->word.c_str());
    CHECK(over.values["cursor"] != over.values["arrow"], "the arrow over a label");
    p = POINT{5, 5};
    ClientToScreen(v.window, &p);
    State off = hover(v, p, false);
    CHECK(off.values["over"] == "0", "over a label at 5,5");
    /* The text cursor: text may be selected there. */
    CHECK(off.values["cursor"] == off.values["expected"] && off.values["cursor"] != b->word,
          "cursor %s off a label (expected %s)", off.values["cursor"].c_str(),
          off.values["expected"].c_str());
  }
  CHECK(closeViewer(v), "exit");
}

/* A click: one open-attachment message, and the copy opened is the
 * attachment; a program is never opened. */
void clicksOpenCopies() {
  struct Case {
    const wchar_t *name;
    std::string message;
    long id;
    const std::string *expected; /* null: a program, not to be opened */
    const char *fileName; /* the program's, when expected is null */
  } cases[] = {
      {L"click-base64", multipartMessage(), 0, &kBinary, "figures.bin"},
      {L"click-uuencoded", uuMessage(), 0, &kUuText, "notes.dat"},
      {L"click-program", multipartMessage(), 1, nullptr, "setup.exe"},
      {L"click-uuencoded-program", uuMessage("tool.exe"), 0, nullptr, "tool.exe"},
  };
  for (const Case &k : cases) {
    Viewer v;
    if (!start(&v, k.name, fixture(std::wstring(k.name) + L".eml", k.message))) {
      ++failures;
      continue;
    }
    State s = parse(ask(v, "finish"));
    const Box *b = hotspot(s, k.id);
    CHECK(b != nullptr, "%s: no hotspot %ld", narrow(k.name).c_str(), k.id);
    if (b == nullptr) continue;
    clickAt(v, centre(*b));
    State after = parse(ask(v, "state"));
    std::string log = logOf(v);
    if (k.expected != nullptr) {
      /* The click's, and for a part whose label may lack its name a look
       * at the start of it for the name Save all gives it too. */
      CHECK(after.num("messages") >= 1 && after.num("messages") <= 2, "%s: %ld messages",
            narrow(k.name).c_str(), after.num("messages"));
      CHECK(after.files.size() == 1, "%s: %zu files opened", narrow(k.name).c_str(),
            after.files.size());
      std::string got;
      if (!after.files.empty()) {
        const std::string &path = after.files[0];
        CHECK(path.size() > strlen(k.fileName) &&
                  path.compare(path.size() - strlen(k.fileName), std::string::npos, k.fileName) == 0,
              "opened %s", path.c_str());
        CHECK(readFile(widen(path), &got) && got == *k.expected, "%s: the copy differs (%zu bytes)",
              narrow(k.name).c_str(), got.size());
      }
    } else {
      CHECK(after.files.empty(), "a program was opened");
      CHECK(log.find("box: " + std::string(k.fileName) + " is not opened") != std::string::npos,
            "log: %s", log.c_str());
    }
    CHECK(closeViewer(v), "exit");
    /* The copies and the reader's temporary files go with the document. */
    CHECK(dirEmpty(v.temp), "%s: temporary files left", narrow(k.name).c_str());
  }
}

/* ---- Real clicks ------------------------------------------------------------- */

/* The directory of this program, where the marker and the handler are. */
std::wstring driverDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L'\\'));
}

/* Makes handler the prefix's program for .pdf files. */
bool registerPdfHandler(const std::wstring &handler) {
  auto set = [](const wchar_t *path, const std::wstring &value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    bool ok = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
              ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  };
  return set(L".pdf", L"MimeViewerTest.pdf") &&
         set(L"MimeViewerTest.pdf\\shell\\open\\command", L"\"" + handler + L"\" \"%1\"");
}

std::string oneAttachment(const std::string &name, const std::string &bytes) {
  return "From: Mallory <mallory@example.org>\r\n"
         "Subject: your invoice\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "Please see the attachment.\r\n"
         "--b1\r\n"
         "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "\r\n" +
         base64(bytes) + "--b1--\r\n";
}

/* The middle of the one label, found by its colour on the screen, in
 * screen coordinates: what a user aims at, without asking the viewer. */
bool labelOnScreen(const Viewer &v, POINT *p) {
  for (int i = 0; i < 100; ++i) {
    Capture c = capture(v.window, 1);
    long left = c.width, top = c.height, right = -1, bottom = -1;
    for (long y = 0; y < c.height; ++y)
      for (long x = 0; x < c.width; ++x)
        if (c.at(x, y) == 0x0066CC) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right >= 0) {
      *p = POINT{(left + right) / 2, (top + bottom) / 2};
      ClientToScreen(v.window, p);
      return true;
    }
    Sleep(100);
  }
  return false;
}

/* The left button pressed and released at p through the system's input
 * queue, as a user's mouse does. */
void mouseClick(const Viewer &v, POINT p) {
  SetForegroundWindow(v.window);
  SetCursorPos(p.x, p.y);
  Sleep(100);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

BOOL CALLBACK collectText(HWND hwnd, LPARAM param) {
  wchar_t name[16];
  if (GetClassNameW(hwnd, name, 16) && _wcsicmp(name, L"Static") == 0) {
    wchar_t text[2048];
    int n = GetWindowTextW(hwnd, text, 2048);
    *reinterpret_cast<std::wstring *>(param) += std::wstring(text, static_cast<size_t>(n));
  }
  return TRUE;
}

/* The text of the viewer's message box, answered No; "" when none shows
 * within ms. */
std::string answerBox(const Viewer &v, DWORD ms) {
  DWORD began = GetTickCount();
  do {
    if (HWND box = visibleDialog(v)) {
      std::wstring text;
      EnumChildWindows(box, collectText, reinterpret_cast<LPARAM>(&text));
      HWND no = GetDlgItem(box, IDNO);
      PostMessageW(no != nullptr ? no : box, no != nullptr ? BM_CLICK : WM_CLOSE, 0, 0);
      return narrow(text);
    }
    Sleep(100);
  } while (GetTickCount() - began < ms);
  return "";
}

bool exists(const std::wstring &path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

/* The viewer as shipped, no test mode: a program under each disguise,
 * clicked with the mouse, is refused with its reason and never runs; an
 * active document is refused by name; a real pdf reaches the handler the
 * system has for it, marked as downloaded. */
void realClicks() {
  std::wstring helpers = driverDirectory();
  std::string marker;
  CHECK(readFile(helpers + L"\\viewer_marker.exe", &marker) && marker.size() > 2 &&
            marker.compare(0, 2, "MZ") == 0,
        "no marker program");
  std::wstring ran = workDir + L"\\marker-ran.txt", handled = workDir + L"\\handler.log";
  SetEnvironmentVariableW(L"MIME_TEST_MARKER", ran.c_str());
  SetEnvironmentVariableW(L"MIME_TEST_HANDLER_LOG", handled.c_str());
  CHECK(registerPdfHandler(helpers + L"\\viewer_pdf_handler.exe"), "cannot register the handler");
  struct Case {
    const wchar_t *name;
    std::string message;
    const char *shown; /* in the refusal */
  } cases[] = {
      {L"real-invoice", oneAttachment("invoice.pdf", marker),
       "invoice.pdf is not opened: it holds a program"},
      {L"real-readme", oneAttachment("readme", marker), "readme is not opened: it holds a program"},
      {L"real-blank", oneAttachment("photo.jpg ", marker), "is not opened: it"},
      {L"real-dot", oneAttachment("report.pdf.", marker), "is not opened: it"},
      /* The reader's label keeps ASCII only: the control comes encoded.
       * Where the name reaches the viewer as the code page spells it, the
       * control is lost and the name's end refuses it. */
      {L"real-rlo", oneAttachment("=?UTF-8?Q?invoice=E2=80=AEfdp.exe?=", marker),
       "fdp.exe is not opened: it"},
      {L"real-uuencoded", uuMessage("invoice.pdf", marker),
       "invoice.pdf is not opened: it holds a program"},
      {L"real-addin", oneAttachment("addin.xll", marker), "addin.xll is not opened: it"},
      {L"real-page", oneAttachment("page.html", "<html><script>alert(1)</script></html>"),
       "page.html is not opened: it is an html document: its scripts would run in the browser"},
      {L"real-svg", oneAttachment("pic.svg", "<svg><script>alert(1)</script></svg>"),
       "pic.svg is not opened: it is an svg image"},
  };
  for (const Case &k : cases) {
    std::string name = narrow(k.name);
    Viewer v;
    if (!start(&v, k.name, fixture(std::wstring(k.name) + L".eml", k.message), viewerDir, L"mimeviewer.exe")) {
      ++failures;
      continue;
    }
    POINT p{};
    CHECK(labelOnScreen(v, &p), "%s: no label on the screen", name.c_str());
    mouseClick(v, p);
    std::string box = answerBox(v, 15000);
    CHECK(box.find(k.shown) != std::string::npos, "%s: the box says \"%s\"", name.c_str(),
          box.c_str());
    CHECK(box.find("Save it as a file instead?") != std::string::npos, "%s: no offer to save",
          name.c_str());
    CHECK(box.find("\xe2\x80\xae") == std::string::npos, "%s: a control reverses the box",
          name.c_str());
    Sleep(1000);
    CHECK(!exists(ran), "%s: the marker program ran", name.c_str());
    CHECK(!exists(handled), "%s: handed to the shell", name.c_str());
    DeleteFileW(ran.c_str());
    DeleteFileW(handled.c_str());
    CHECK(closeViewer(v), "%s: exit", name.c_str());
    CHECK(dirEmpty(v.temp), "%s: a copy is left", name.c_str());
  }

  const std::string pdf = "%PDF-1.4\n" + payload(2000, 5) + "\n%%EOF\n";
  Viewer v;
  if (!start(&v, L"real-pdf", fixture(L"real-pdf.eml", oneAttachment("report.pdf", pdf)), viewerDir,
             L"mimeviewer.exe"))
    return ++failures, void();
  POINT p{};
  CHECK(labelOnScreen(v, &p), "pdf: no label on the screen");
  mouseClick(v, p);
  std::string log;
  /* The handler's log appears whole (it is renamed into place). */
  for (int i = 0; i < 150 && !exists(handled); ++i) Sleep(100);
  readFile(handled, &log);
  CHECK(log.find("\nfile " + narrow(v.temp)) != std::string::npos &&
            log.find("\\report.pdf\n") != std::string::npos,
        "the handler was given: %s", log.substr(0, log.find("\nzone")).c_str());
  CHECK(log.find("\nzone [ZoneTransfer]\r\nZoneId=3\r\n\n") != std::string::npos, "zone: %s",
        log.c_str());
  CHECK(log.size() > pdf.size() && log.compare(log.size() - pdf.size(), pdf.size(), pdf) == 0,
        "the handler read other bytes");
  CHECK(answerBox(v, 500).empty(), "a box beside the open pdf");
  CHECK(closeViewer(v), "pdf: exit");
  CHECK(dirEmpty(v.temp), "pdf: the copy or its zone is left");
}

/* Save all attachments: mimeview's names, the decoded bytes. */
void saveAll() {
  Viewer v;
  if (!start(&v, L"saveall", fixture(L"multipart.eml", multipartMessage()))) return ++failures, void();
  std::wstring dir = workDir + L"\\saved";
  CreateDirectoryW(dir.c_str(), nullptr);
  ask(v, "folder " + narrow(dir));
  std::string status = ask(v, "command 102");
  CHECK(status.find("saved 2 of 2") != std::string::npos, "%s", status.c_str());
  std::string got;
  CHECK(readFile(dir + L"\\figures.bin", &got) && got == kBinary, "figures.bin");
  CHECK(readFile(dir + L"\\setup.exe", &got) && got == kProgram, "setup.exe");
  /* Again: the files in the way are kept and reported. */
  status = ask(v, "command 102");
  CHECK(status.find("saved 0 of 2") != std::string::npos, "%s", status.c_str());
  CHECK(closeViewer(v), "exit");
}

/* A large message: drawn after the first fill call, answering while the
 * rest converts; closing frees the context and unloads the DLLs. */
void largeMessage() {
  /* 24 MB keeps the run short; VIEWER_TEST_LARGE_MB asks for more. */
  const char *mb = getenv("VIEWER_TEST_LARGE_MB");
  const size_t size = (mb != nullptr && atoi(mb) > 0 ? static_cast<size_t>(atoi(mb)) : 24u) << 20;
  std::string message = bigMessage(size, "end.bin", kBinary);
  Viewer v;
  if (!start(&v, L"large", fixture(L"large.eml", message))) return ++failures, void();
  State first = parse(ask(v, "state"));
  CHECK(first.num("converting") == 1, "converted before the first answer");
  int answered = 0;
  State s = first;
  DWORD began = GetTickCount();
  for (int i = 0; i < 3000 && s.num("converting") != 0; ++i) {
    Sleep(100);
    std::string text = ask(v, "state", 2000);
    if (text.empty()) continue;
    s = parse(text);
    if (s.num("converting") == 1) ++answered;
  }
  printf("large message: %zu MB converted in %lu ms, %d answers while converting\n", size >> 20,
         static_cast<unsigned long>(GetTickCount() - began), answered);
  CHECK(s.num("converting") == 0 && s.num("percent") == 100, "converting %ld, %ld%%",
        s.num("converting"), s.num("percent"));
  std::istringstream fp(s.values["firstpaint"]);
  long fills = -1, converting = -1;
  fp >> fills >> converting;
  CHECK(fills >= 1 && fills < s.num("fills") && converting == 1,
        "first paint after %ld of %ld fill calls (converting %ld)", fills, s.num("fills"),
        converting);
  CHECK(answered >= 1, "never answered while converting");
  CHECK(s.num("labels") == 1, "labels %ld", s.num("labels"));
  CHECK(s.num("lines") > static_cast<long>(size / kBigLine.size()), "lines %ld", s.num("lines"));
  /* Scrolling to the end asks nothing of the reader. */
  long fillsBefore = s.num("fills");
  PostMessageW(v.window, WM_KEYDOWN, VK_END, 0);
  settle(v);
  State end = parse(ask(v, "state"));
  CHECK(end.num("fills") == fillsBefore, "scrolling called the reader");
  CHECK(end.hotspots.size() == 1, "the label at the end is not in view");
  CHECK(closeViewer(v), "exit");
  std::string log = logOf(v);
  CHECK(log.find("closed: reader unloaded, decoder unloaded") != std::string::npos, "log: %s",
        log.c_str());
  CHECK(dirEmpty(v.temp), "temporary files left");
  DeleteFileW((workDir + L"\\large.eml").c_str());
}

/* Bad input: a message box or a status line, never a crash; a long path
 * and a name outside the ANSI code page open. */
void badInput() {
  std::wstring empty = fixture(L"empty.eml", "");
  std::wstring locked = fixture(L"locked.eml", multipartMessage());
  HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  CHECK(lock != INVALID_HANDLE_VALUE, "cannot lock the fixture");
  /* A path of more than 300 characters, made through the \\?\ form. */
  std::wstring deep = L"\\\\?\\" + workDir;
  for (int i = 0; deep.size() < 300; ++i) {
    deep += L"\\" + std::wstring(40, static_cast<wchar_t>(L'a' + i));
    CreateDirectoryW(deep.c_str(), nullptr);
  }
  std::wstring longPath = deep + L"\\message.eml";
  writeFile(longPath, multipartMessage());
  std::wstring longPlain = longPath.substr(4);
  /* The reader without its decoder. */
  std::wstring bare = workDir + L"\\nodecoder";
  CreateDirectoryW(bare.c_str(), nullptr);
  CopyFileW((viewerDir + L"\\mimeviewer-test.exe").c_str(), (bare + L"\\mimeviewer-test.exe").c_str(),
            FALSE);
  CopyFileW((viewerDir + L"\\mimereader.dll").c_str(), (bare + L"\\mimereader.dll").c_str(), FALSE);
  struct Case {
    const wchar_t *name;
    std::wstring file;
    std::wstring dir;
    const char *box;    /* in the log, or null */
    const char *status; /* in the status line, or null */
    long lines;         /* at least, when it opens */
  } cases[] = {
      {L"bad-empty", empty, viewerDir, nullptr, "the message is empty", 0},
      {L"bad-missing", workDir + L"\\no such file.eml", viewerDir, "the file does not exist", nullptr, 0},
      {L"bad-locked", locked, viewerDir, "locked", nullptr, 0},
      {L"bad-long-path", longPlain, viewerDir, nullptr, "2 attachments", 10},
      {L"unicode-path", fixture(L"d\u00e9j\u00e0 \u65e5\u672c\u8a9e.eml", multipartMessage()),
       viewerDir, nullptr, "2 attachments", 10},
      {L"bad-no-decoder", fixture(L"nodecoder.eml", multipartMessage()), bare, "decoder", nullptr, 0},
      {L"not-mail-png", fixture(L"picture.png", "\x89PNG\r\n\x1a\n" + payload(3000, 41)), viewerDir,
       nullptr, "does not look like a mail message", 0},
      {L"not-mail-noise", fixture(L"noise.eml", payload(3000, 42)), viewerDir, nullptr,
       "does not look like a mail message", 0},
  };
  for (const Case &k : cases) {
    Viewer v;
    if (!start(&v, k.name, k.file, k.dir)) {
      ++failures;
      continue;
    }
    State s = parse(ask(v, "finish"));
    std::string log = logOf(v);
    CHECK(!s.values.empty() && alive(v), "%s: no answer", narrow(k.name).c_str());
    if (k.box != nullptr)
      CHECK(log.find("box: ") != std::string::npos && log.find(k.box) != std::string::npos,
            "%s: log %s", narrow(k.name).c_str(), log.c_str());
    if (k.status != nullptr)
      CHECK(s.values["status"].find(k.status) != std::string::npos, "%s: status %s",
            narrow(k.name).c_str(), s.values["status"].c_str());
    if (k.status != nullptr && strstr(k.status, "look like") == nullptr)
      CHECK(s.values["status"].find("look like") == std::string::npos, "%s: status %s",
            narrow(k.name).c_str(), s.values["status"].c_str());
    if (k.lines > 0)
      CHECK(s.num("lines") >= k.lines, "%s: %ld lines", narrow(k.name).c_str(), s.num("lines"));
    CHECK(closeViewer(v), "%s: exit", narrow(k.name).c_str());
  }
  CloseHandle(lock);
}

/* mimeviewer.exe as shipped opens a message and closes, and does not
 * answer the test build's questions. */
void shippedProgram() {
  Viewer v;
  if (!start(&v, L"shipped", fixture(L"multipart.eml", multipartMessage()), viewerDir,
             L"mimeviewer.exe"))
    return ++failures, void();
  CHECK(ask(v, "state", 3000).empty(), "mimeviewer.exe answers WM_COPYDATA");
  wchar_t title[256] = {};
  for (int i = 0; i < 100 && wcsstr(title, L"multipart.eml") == nullptr; ++i) {
    Sleep(50);
    GetWindowTextW(v.window, title, 256);
  }
  CHECK(wcsstr(title, L"multipart.eml") != nullptr, "title %s", narrow(title).c_str());
  CHECK(closeViewer(v), "exit");
}

/* The screenshot the README shows. */
int screenshot(const std::wstring &out) {
  Viewer v;
  if (!start(&v, L"shot", fixture(L"multipart.eml", multipartMessage()))) return 1;
  ask(v, "finish");
  POINT p{0, 0};
  State s = parse(ask(v, "state"));
  if (const Box *b = hotspot(s, 0)) p = centre(*b);
  ClientToScreen(v.window, &p);
  SetCursorPos(p.x, p.y);
  settle(v);
  Capture whole = capture(v.window, 0);
  /* The menu bar and the client area: without a window manager the frame
   * and the caption are nobody's to draw. */
  RECT frame, client;
  GetWindowRect(v.window, &frame);
  GetClientRect(v.window, &client);
  POINT origin{0, 0};
  ClientToScreen(v.window, &origin);
  long left = origin.x - frame.left;
  long top = std::max<long>(0, origin.y - frame.top - GetSystemMetrics(SM_CYMENU));
  Capture c;
  c.width = client.right;
  c.height = origin.y - frame.top - top + client.bottom;
  for (long y = 0; y < c.height; ++y)
    for (long x = 0; x < c.width; ++x) c.pixels.push_back(whole.at(left + x, top + y));
  bool ok = savePng(c, out);
  closeViewer(v);
  return ok ? 0 : 1;
}

/* Arguments may come as Unix paths from the build; wine maps / to Z:. */
std::wstring windowsPath(std::wstring p) {
  if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
  for (wchar_t &c : p)
    if (c == L'/') c = L'\\';
  return p;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) {
    printf("usage: viewer_driver VIEWER_DIR WORK_DIR [--shot OUT.png]\n");
    return 2;
  }
  viewerDir = windowsPath(argv[1]);
  workDir = windowsPath(argv[2]);
  CreateDirectoryW(workDir.c_str(), nullptr);
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 5 && wcscmp(argv[3], L"--shot") == 0) return screenshot(windowsPath(argv[4]));
  struct {
    const char *name;
    void (*run)();
  } checks[] = {
      {"drawn as the tokens say", drawnAsTheTokensSay},
      {"cursor over labels", cursorOverLabels},
      {"clicks open copies", clicksOpenCopies},
      {"real clicks refuse what would run", realClicks},
      {"save all attachments", saveAll},
      {"large message", largeMessage},
      {"bad input", badInput},
      {"the shipped program has no test mode", shippedProgram},
      {"every script drawn", scriptsDrawn},
      {"selection and copy", selectAndCopy},
      {"find", findText},
      {"wrap long lines", wrapLines},
      {"zoom", zoomText},
      {"144 DPI", highDpi},
      {"names outside the code page", namesKept},
      {"save all while converting", saveAllWhileConverting},
      {"reading options", readingOptions},
  };
  /* VIEWER_TEST_ONLY=words: only the checks whose names hold them. */
  const char *only = getenv("VIEWER_TEST_ONLY");
  for (auto &check : checks) {
    if (only != nullptr && strstr(check.name, only) == nullptr) continue;
    int before = failures;
    check.run();
    printf("%s: %s\n", failures == before ? "ok" : "FAILED", check.name);
  }
  return failures == 0 ? 0 : 1;
}

