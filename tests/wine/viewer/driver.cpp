/*
 * driver.cpp -- drives mimeviewer.exe under (headless) wine: starts it on
 * messages written here, finds its window, asks it for its state through
 * its test-mode WM_COPYDATA commands, captures it with PrintWindow and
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

#include "png.h"

namespace {

int failures = 0;
std::wstring viewerDir, workDir;

#define CHECK(cond, ...)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      ++failures;                                                                          \
      printf("FAILED %s:%d: %s: ", __FILE__, __LINE__, #cond);                             \
      printf(__VA_ARGS__);                                                                 \
      printf("\n");                                                                        \
    }                                                                                      \
  } while (0)

std::string narrow(const std::wstring &w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring widen(const std::string &s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  return w;
}

bool writeFile(const std::wstring &path, const std::string &bytes) {
  FILE *f = _wfopen(path.c_str(), L"wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool readFile(const std::wstring &path, std::string *bytes) {
  FILE *f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return false;
  bytes->clear();
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes->append(block, n);
  fclose(f);
  return true;
}

/* ---- Fixtures ---------------------------------------------------------------- */

std::string payload(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

std::string base64(const std::string &in) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t line = 0;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? k[v & 63] : '=';
    if (++line == 19) {
      out += "\r\n";
      line = 0;
    }
  }
  if (line) out += "\r\n";
  return out;
}

std::string uuencode(const std::string &in) {
  std::string out;
  auto c = [](uint32_t v) { return static_cast<char>(v ? (v & 63) + 32 : '`'); };
  for (size_t i = 0; i < in.size(); i += 45) {
    size_t n = in.size() - i < 45 ? in.size() - i : 45;
    out += c(static_cast<uint32_t>(n));
    for (size_t j = 0; j < n; j += 3) {
      uint32_t v = 0;
      for (size_t k = 0; k < 3; ++k)
        v = v << 8 | (j + k < n ? static_cast<uint8_t>(in[i + j + k]) : 0);
      out += c(v >> 18);
      out += c(v >> 12);
      out += c(v >> 6);
      out += c(v);
    }
    out += "\r\n";
  }
  return out + "`\r\n";
}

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

/* Mail as delivered: trace lines before the fields a reader looks at, and
 * a forwarded message with trace lines of its own. */
std::string deliveredMessage() {
  return "Received: from relay1.example.net\r\n"
         "Received: from relay2.example.net\r\n"
         "DKIM-Signature: v=1; a=rsa-sha256;\r\n"
         " b=AAAAB3NzaC1yc2E\r\n"
         "From: Alice <alice@example.org>\r\n"
         "To: Bob <bob@example.org>\r\n"
         "Subject: Fwd: the plan\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "See below.\r\n"
         "--b1\r\n"
         "Content-Type: message/rfc822\r\n"
         "\r\n"
         "Received: from relay3.example.net\r\n"
         "From: Carol <carol@example.org>\r\n"
         "Subject: the plan\r\n"
         "\r\n"
         "The plan itself.\r\n"
         "--b1--\r\n";
}

std::string htmlOnlyMessage() {
  return "From: Shop <news@shop.example>\r\n"
         "Subject: Sale\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/html\r\n"
         "\r\n"
         "<html><head><style>p{color:red}</style></head><body>"
         "<p>Hello <b>reader</b></p><p>Second paragraph</p></body></html>\r\n";
}

/* ---- The viewer process ------------------------------------------------------ */

std::string reply;
bool replied = false;

LRESULT CALLBACK driverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT *data = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
    if (data->dwData == 0x4D565432) {
      reply.assign(static_cast<const char *>(data->lpData), data->cbData);
      replied = true;
    }
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND driverWindow() {
  static HWND hwnd = nullptr;
  if (hwnd == nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = driverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MimeViewerDriver";
    RegisterClassW(&wc);
    hwnd = CreateWindowW(L"MimeViewerDriver", L"driver", 0, 0, 0, 0, 0, nullptr, nullptr,
                         wc.hInstance, nullptr);
  }
  return hwnd;
}

struct Viewer {
  PROCESS_INFORMATION process{};
  HWND window = nullptr;
  std::wstring log;  /* the viewer's test log */
  std::wstring temp; /* its TEMP */
};

struct FindWindowArgs {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK findViewer(HWND hwnd, LPARAM param) {
  FindWindowArgs *args = reinterpret_cast<FindWindowArgs *>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t name[64];
  if (pid == args->pid && GetClassNameW(hwnd, name, 64) && wcscmp(name, L"MimeViewerWindow") == 0) {
    args->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

/* Starts the viewer from dir on file, with its own TEMP; false when its
 * window does not appear. */
bool start(Viewer *v, const std::wstring &name, const std::wstring &file,
           const std::wstring &dir = viewerDir, bool testMode = true) {
  v->temp = workDir + L"\\" + name + L"-temp";
  CreateDirectoryW(v->temp.c_str(), nullptr);
  v->log = workDir + L"\\" + name + L".log";
  DeleteFileW(v->log.c_str());
  SetEnvironmentVariableW(L"TEMP", v->temp.c_str());
  SetEnvironmentVariableW(L"TMP", v->temp.c_str());
  std::wstring command = L"\"" + dir + L"\\mimeviewer.exe\"";
  if (testMode) command += L" --test \"--test-log=" + v->log + L"\"";
  if (!file.empty()) command += L" \"" + file + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &v->process)) {
    printf("cannot start %s\n", narrow(command).c_str());
    return false;
  }
  for (int i = 0; i < 400 && v->window == nullptr; ++i) {
    FindWindowArgs args{v->process.dwProcessId, nullptr};
    EnumWindows(findViewer, reinterpret_cast<LPARAM>(&args));
    v->window = args.found;
    if (v->window == nullptr) {
      if (WaitForSingleObject(v->process.hProcess, 50) == WAIT_OBJECT_0) break;
    }
  }
  if (v->window == nullptr) printf("no viewer window for %s\n", narrow(name).c_str());
  return v->window != nullptr;
}

bool alive(const Viewer &v) { return WaitForSingleObject(v.process.hProcess, 0) == WAIT_TIMEOUT; }

/* Sends a test command; the reply, or "" when the window did not answer
 * within timeoutMs. */
std::string ask(const Viewer &v, const std::string &command, UINT timeoutMs = 20000) {
  replied = false;
  reply.clear();
  COPYDATASTRUCT data{0x4D565431, static_cast<DWORD>(command.size()),
                      const_cast<char *>(command.data())};
  DWORD_PTR result = 0;
  SendMessageTimeoutW(v.window, WM_COPYDATA, reinterpret_cast<WPARAM>(driverWindow()),
                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeoutMs, &result);
  return replied ? reply : std::string();
}

/* Ends the viewer as a user does and waits for it. */
bool closeViewer(Viewer &v) {
  PostMessageW(v.window, WM_CLOSE, 0, 0);
  bool ended = WaitForSingleObject(v.process.hProcess, 20000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(v.process.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(v.process.hProcess, &code);
  CloseHandle(v.process.hProcess);
  CloseHandle(v.process.hThread);
  return ended && code == 0;
}

std::string logOf(const Viewer &v) {
  std::string text;
  readFile(v.log, &text);
  return text;
}

/* ---- The state report -------------------------------------------------------- */

struct Box {
  long a[5];
  std::string word; /* the cursor (hotspot) */
  long flag = 0;    /* style (hotspot), in a hotspot (run) */
};

struct State {
  std::map<std::string, std::string> values;
  std::vector<Box> hotspots; /* id left top right bottom */
  std::vector<Box> runs;     /* line left top right bottom, word colour */
  std::vector<std::string> files;
  long num(const std::string &key) const {
    auto it = values.find(key);
    return it == values.end() ? -1 : strtol(it->second.c_str(), nullptr, 10);
  }
};

State parse(const std::string &text) {
  State s;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string key = line.substr(0, line.find(' '));
    std::string rest = line.size() > key.size() ? line.substr(key.size() + 1) : "";
    if (key == "hotspot" || key == "run") {
      Box b{};
      std::istringstream in(rest);
      in >> b.a[0] >> b.a[1] >> b.a[2] >> b.a[3] >> b.a[4] >> b.word >> b.flag;
      (key == "hotspot" ? s.hotspots : s.runs).push_back(b);
    } else if (key == "file") {
      s.files.push_back(rest);
    } else {
      s.values[key] = rest;
    }
  }
  return s;
}

/* ---- Pixels ------------------------------------------------------------------ */

struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels; /* 0x00RRGGBB, top row first */
  uint32_t at(long x, long y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    return pixels[static_cast<size_t>(y) * width + x];
  }
};

Capture capture(HWND window, UINT flags) {
  Capture c;
  RECT r;
  if (flags & 1 /* PW_CLIENTONLY */)
    GetClientRect(window, &r);
  else
    GetWindowRect(window, &r);
  c.width = r.right - r.left;
  c.height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = c.width;
  info.bmiHeader.biHeight = -c.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PrintWindow(window, dc, flags);
  GdiFlush();
  /* Wine's PrintWindow from another process draws nothing (the device
   * context is this process's); the window's pixels on the screen are then
   * taken instead. */
  const uint32_t *drawn = static_cast<const uint32_t *>(bits);
  bool blank = true;
  for (size_t i = 0; blank && i < static_cast<size_t>(c.width) * c.height; ++i)
    blank = (drawn[i] & 0xFFFFFF) == 0;
  if (blank) {
    HDC from = (flags & 1) ? GetDC(window) : GetWindowDC(window);
    BitBlt(dc, 0, 0, c.width, c.height, from, 0, 0, SRCCOPY);
    ReleaseDC(window, from);
    GdiFlush();
  }
  const uint32_t *p = static_cast<const uint32_t *>(bits);
  c.pixels.assign(p, p + static_cast<size_t>(c.width) * c.height);
  for (uint32_t &px : c.pixels) px &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return c;
}

long count(const Capture &c, const Box &b, uint32_t colour) {
  long n = 0;
  for (long y = b.a[2]; y < b.a[4]; ++y)
    for (long x = b.a[1]; x < b.a[3]; ++x) n += c.at(x, y) == colour;
  return n;
}

bool savePng(const Capture &c, const std::wstring &path) {
  std::vector<uint8_t> rgb;
  rgb.reserve(c.pixels.size() * 3);
  for (uint32_t px : c.pixels) {
    rgb.push_back(static_cast<uint8_t>(px >> 16));
    rgb.push_back(static_cast<uint8_t>(px >> 8));
    rgb.push_back(static_cast<uint8_t>(px));
  }
  return writePng(path, c.width, c.height, rgb);
}

std::wstring fixture(const std::wstring &name, const std::string &bytes) {
  std::wstring path = workDir + L"\\" + name;
  writeFile(path, bytes);
  return path;
}

bool dirEmpty(const std::wstring &dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..")) {
      printf("left in %s: %s\n", narrow(dir).c_str(), narrow(data.cFileName).c_str());
      empty = false;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return empty;
}

POINT centre(const Box &b) { return POINT{(b.a[1] + b.a[3]) / 2, (b.a[2] + b.a[4]) / 2}; }

/* Input is posted, as the system posts it; the driver's questions are
 * sent, and a sent message is handled before posted ones, so the next
 * question waits until the viewer has emptied its queue. */
void settle(const Viewer &v) {
  for (int i = 0; i < 20; ++i) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(v.window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    Sleep(50);
    if (GetQueueStatus(QS_ALLINPUT) == 0) break;
  }
  WaitForInputIdle(v.process.hProcess, 5000);
}

void clickAt(const Viewer &v, POINT p) {
  PostMessageW(v.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageW(v.window, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  settle(v);
}

/* The hotspot box of the label whose id is given. */
const Box *hotspot(const State &s, long id) {
  for (const Box &b : s.hotspots)
    if (b.a[0] == id) return &b;
  return nullptr;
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
  for (const Box &b : s.hotspots) {
    CHECK(b.a[1] == 96, "hotspot %ld starts at %ld", b.a[0], b.a[1]);
    CHECK(b.flag == 255, "hotspot style %ld", b.flag);
    CHECK(count(c, b, linkColour) > 0, "hotspot %ld not in the link colour %06x", b.a[0],
          linkColour);
    CHECK(count(c, b, 0) == 0, "black in hotspot %ld", b.a[0]);
    /* The underline of the link style: the bottom rows hold a line. */
    long underline = 0;
    for (long y = b.a[2]; y < b.a[4]; ++y) {
      long row = 0;
      for (long x = b.a[1]; x < b.a[3]; ++x) row += c.at(x, y) == linkColour;
      if (row > (b.a[3] - b.a[1]) * 9 / 10) underline = 1;
    }
    CHECK(underline, "hotspot %ld is not underlined", b.a[0]);
  }
  savePng(c, workDir + L"\\drawn.png");
  CHECK(closeViewer(v), "exit");
}

/* The lines whose runs are drawn in colour, in line order, each run's
 * pixels checked: some of its colour, none of the other text colour. */
std::vector<long> linesIn(const State &s, const Capture &c, uint32_t colour) {
  std::vector<long> lines;
  for (const Box &run : s.runs) {
    if (run.a[3] <= run.a[1] || run.flag) continue;
    if (strtoul(run.word.c_str(), nullptr, 16) != colour) continue;
    CHECK(count(c, run, colour) > 0, "no pixel of %06x on line %ld", colour, run.a[0]);
    CHECK(count(c, run, colour == 0 ? 0x808080 : 0) == 0, "a pixel of the other colour on line %ld",
          run.a[0]);
    if (lines.empty() || lines.back() != run.a[0]) lines.push_back(run.a[0]);
  }
  return lines;
}

/* What the viewer asks the reader for: the short header block, forwarded
 * blocks grey, html-only mail as text; View > All header lines converts
 * the document again with every line. */
void readingOptions() {
  Viewer v;
  if (!start(&v, L"options", fixture(L"delivered.eml", deliveredMessage()))) return ++failures, void();
  State s = parse(ask(v, "finish"));
  settle(v);
  Capture c = capture(v.window, 1);
  std::vector<long> grey = linesIn(s, c, 0x808080), black = linesIn(s, c, 0);
  /* From, To, Subject; the forwarded From and Subject after the text. */
  CHECK(grey.size() == 5, "grey lines %zu", grey.size());
  CHECK(grey.size() == 5 && grey[0] == 0 && grey[1] == 1 && grey[2] == 2, "short block lines");
  CHECK(!black.empty() && grey.size() == 5 && grey[3] > black[1] && grey[4] == grey[3] + 1,
        "the forwarded block is grey, after the text");
  savePng(c, workDir + L"\\options-short.png");
  SendMessageW(v.window, WM_COMMAND, 104, 0); /* View > All header lines */
  s = parse(ask(v, "finish"));
  settle(v);
  c = capture(v.window, 1);
  grey = linesIn(s, c, 0x808080);
  /* Every line of both blocks: nine (the MIME lines too), and three. */
  CHECK(grey.size() == 12, "all header lines: grey lines %zu", grey.size());
  CHECK(grey.size() == 12 && grey[8] == 8, "the message's nine lines first");
  savePng(c, workDir + L"\\options-all.png");
  CHECK(closeViewer(v), "exit");

  Viewer h;
  if (!start(&h, L"html", fixture(L"html-only.eml", htmlOnlyMessage()))) return ++failures, void();
  s = parse(ask(h, "finish"));
  settle(h);
  c = capture(h.window, 1);
  grey = linesIn(s, c, 0x808080);
  black = linesIn(s, c, 0);
  CHECK(s.hotspots.size() == 1, "the html part's label: %zu", s.hotspots.size());
  /* From, Subject, the separator, an empty line, the two paragraphs with
   * an empty line between them, then the label. */
  CHECK(grey.size() == 2, "grey lines %zu", grey.size());
  CHECK(black.size() == 3 && black[1] == 4 && black[2] == 6, "the html text's lines");
  const long lh = s.num("lineheight");
  CHECK(!s.hotspots.empty() && s.hotspots[0].a[2] >= 96 + 7 * lh, "the label follows the text");
  savePng(c, workDir + L"\\options-html.png");
  CHECK(closeViewer(h), "exit");
}

/* Moves the mouse to the screen point and reports the viewer's cursor.  A
 * fresh wine session may still show its start-up cursor for a moment, so
 * the move is repeated until the cursor is the one expected (over: the
 * label's, else the arrow) or a few tries have passed. */
State hover(const Viewer &v, POINT screen, bool over) {
  State s;
  for (int i = 0; i < 10; ++i) {
    SetCursorPos(screen.x, screen.y);
    SendMessageW(v.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(v.window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    s = parse(ask(v, "cursor"));
    bool arrow = s.values["cursor"] == s.values["arrow"];
    if (s.values["cursor"] == s.values["expected"] && arrow != over) break;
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
    CHECK(off.values["cursor"] == off.values["arrow"], "cursor %s off a label (arrow %s)",
          off.values["cursor"].c_str(), off.values["arrow"].c_str());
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
      CHECK(after.num("messages") == 1, "%s: %ld messages", narrow(k.name).c_str(),
            after.num("messages"));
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

struct BoxSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
  BoxSearch *search = reinterpret_cast<BoxSearch *>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t name[16];
  if (pid == search->pid && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 16) &&
      wcscmp(name, L"#32770") == 0) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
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
    BoxSearch search{v.process.dwProcessId, nullptr};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      std::wstring text;
      EnumChildWindows(search.found, collectText, reinterpret_cast<LPARAM>(&text));
      HWND no = GetDlgItem(search.found, IDNO);
      PostMessageW(no != nullptr ? no : search.found, no != nullptr ? BM_CLICK : WM_CLOSE, 0, 0);
      return narrow(text);
    }
    Sleep(100);
  } while (GetTickCount() - began < ms);
  return "";
}

bool exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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
      {L"real-invoice", oneAttachment("invoice.pdf", marker), "invoice.pdf is not opened: it holds a program"},
      {L"real-readme", oneAttachment("readme", marker), "readme is not opened: it holds a program"},
      {L"real-blank", oneAttachment("photo.jpg ", marker), "is not opened: it"},
      {L"real-dot", oneAttachment("report.pdf.", marker), "is not opened: it"},
      {L"real-rlo", oneAttachment("invoice\xe2\x80\xae" "fdp.exe", marker), "is not opened: it"},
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
    if (!start(&v, k.name, fixture(std::wstring(k.name) + L".eml", k.message), viewerDir, false)) {
      ++failures;
      continue;
    }
    POINT p{};
    CHECK(labelOnScreen(v, &p), "%s: no label on the screen", name.c_str());
    mouseClick(v, p);
    std::string box = answerBox(v, 15000);
    CHECK(box.find(k.shown) != std::string::npos, "%s: the box says \"%s\"", name.c_str(), box.c_str());
    CHECK(box.find("Save it as a file instead?") != std::string::npos, "%s: no offer to save",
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
             false))
    return ++failures, void();
  POINT p{};
  CHECK(labelOnScreen(v, &p), "pdf: no label on the screen");
  mouseClick(v, p);
  std::string log;
  for (int i = 0; i < 150 && !(exists(handled) && readFile(handled, &log) && log.find("\nbytes ") != std::string::npos); ++i)
    Sleep(100);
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
  std::string status = ask(v, "saveall " + narrow(dir));
  CHECK(status.find("saved 2 of 2") != std::string::npos, "%s", status.c_str());
  std::string got;
  CHECK(readFile(dir + L"\\figures.bin", &got) && got == kBinary, "figures.bin");
  CHECK(readFile(dir + L"\\setup.exe", &got) && got == kProgram, "setup.exe");
  /* Again: the files in the way are kept and reported. */
  status = ask(v, "saveall " + narrow(dir));
  CHECK(status.find("saved 0 of 2") != std::string::npos, "%s", status.c_str());
  CHECK(closeViewer(v), "exit");
}

/* A large message: drawn after the first fill call, answering while the
 * rest converts; closing frees the context and unloads the DLLs. */
void largeMessage() {
  std::string message = "From: big@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                        "Content-Type: text/plain\r\n\r\n";
  std::string line = "0123456789 the quick brown fox jumps over the lazy dog\t0123456789\r\n";
  /* 24 MB keeps the run short; VIEWER_TEST_LARGE_MB asks for more. */
  const char *mb = getenv("VIEWER_TEST_LARGE_MB");
  const size_t size = (mb != nullptr && atoi(mb) > 0 ? static_cast<size_t>(atoi(mb)) : 24u) << 20;
  message.reserve(size + 4096);
  while (message.size() < size) message += line;
  message += "--b\r\nContent-Type: application/octet-stream; name=\"end.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" +
             base64(kBinary) + "--b--\r\n";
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
  CHECK(s.num("lines") > static_cast<long>(size / line.size()), "lines %ld", s.num("lines"));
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
  CopyFileW((viewerDir + L"\\mimeviewer.exe").c_str(), (bare + L"\\mimeviewer.exe").c_str(), FALSE);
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
    if (k.lines > 0)
      CHECK(s.num("lines") >= k.lines, "%s: %ld lines", narrow(k.name).c_str(), s.num("lines"));
    CHECK(closeViewer(v), "%s: exit", narrow(k.name).c_str());
  }
  CloseHandle(lock);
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
      {"reading options", readingOptions},
  };
  for (auto &check : checks) {
    int before = failures;
    check.run();
    printf("%s: %s\n", failures == before ? "ok" : "FAILED", check.name);
  }
  return failures == 0 ? 0 : 1;
}
