/*
 * harness.cpp -- the viewer driver's shared machinery.
 */
#include "harness.h"

#include <stdlib.h>

#include <sstream>

#include "png.h"

// Builds mail fixtures, runs a viewer process on them, and checks that process from outside
// through window messages and screen pixels. start launches the program and finds its window; ask
// then sends a command as WM_COPYDATA and collects the answer through a hidden driver window, and
// parse turns such text into a State. Boxes from that State feed centre, clickAt and count, so
// reported positions can be clicked or compared with a capture. The directories below must be set
// before start or fixture is used, and closeViewer comes last because it closes the process
// handles.
int failures = 0;
// start and fixture join names to workDir with a backslash. The directory must already exist,
// since CreateDirectoryW makes only the last level of a path.
std::wstring viewerDir, workDir;

std::string narrow(const std::wstring &w) {
  // A length of -1 makes the count include the terminator, so the string gets n - 1 characters.
  // Conversion stops at the first embedded null.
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
  // fclose comes first in the condition so the file is closed even after a short write. Its result
  // matters too, because buffered bytes may fail only when they are flushed.
  return fclose(f) == 0 && ok;
}

bool readFile(const std::wstring &path, std::string *bytes) {
  FILE *f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return false;
  // Cleared only once the file is open, so a failed open leaves the caller's string as it was.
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
    // A linear congruential step with unsigned wraparound: the same seed gives the same bytes on
    // each run. The byte is taken from bit 16 upward because the low bits of such a generator
    // repeat after short periods.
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
    // Three bytes form one 24-bit group, and missing ones count as zero and show as '='. The
    // single byte 0x4D gives 0x4D0000, whose first two sextets are 19 and 16, hence "TQ==".
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? k[v & 63] : '=';
    // 19 groups of 4 characters make the 76-column line, which holds 57 input bytes. Resetting the
    // counter keeps an input of exactly 57 bytes from ending in an extra blank line.
    if (++line == 19) {
      out += "\r\n";
      line = 0;
    }
  }
  if (line) out += "\r\n";
  return out;
}

// Produces the body lines only; a caller that needs the begin and end lines must add them.
std::string uuencode(const std::string &in) {
  std::string out;
  auto c = [](uint32_t v) { return static_cast<char>(v ? (v & 63) + 32 : '`'); };
  for (size_t i = 0; i < in.size(); i += 45) {
    size_t n = in.size() - i < 45 ? in.size() - i : 45;
    // The line starts with its count of real bytes: a full line of 45 gives character 77, 'M'. The
    // count lets a decoder drop the zeros that fill up the last group of three.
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

const std::string kBigLine =
    "0123456789 the quick brown fox jumps over the lazy dog\t0123456789\r\n";

// size is a lower bound for the headers and text together: whole lines are added until it is
// reached, and the attachment comes on top. Each boundary starts a line because the text before it
// ends in CRLF. The name goes into the header unescaped, so it must not contain a quote.
std::string bigMessage(size_t size, const std::string &name, const std::string &bytes) {
  std::string message = "From: big@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                        "Content-Type: text/plain\r\n\r\n";
  message.reserve(size + bytes.size() * 2 + 4096);
  while (message.size() < size) message += kBigLine;
  return message + "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(bytes) + "--b--\r\n";
}

/* ---- The viewer process ------------------------------------------------------ */

static std::string reply;
// Set by driverProc while ask is waiting, and reset by ask before each command.
static bool replied = false;

static LRESULT CALLBACK driverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT *data = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
    if (data->dwData == 0x4D565432) {
      // The sender's data is valid only while this message is being handled, so it is copied out
      // here.
      reply.assign(static_cast<const char *>(data->lpData), data->cbData);
      replied = true;
    }
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Creates the window on the first call and reuses it afterwards. Its messages go to the thread
// that created it, so ask belongs on that one thread.
static HWND driverWindow() {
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


namespace {
/* A top-level window of one process by its class, visible ones only when
 * asked: the viewer's main window, or a dialog box it shows. */
struct WindowSearch {
  DWORD pid;
  const wchar_t *className;
  bool visibleOnly;
  HWND found;
};
} // namespace

static BOOL CALLBACK findWindowOf(HWND hwnd, LPARAM param) {
  WindowSearch *search = reinterpret_cast<WindowSearch *>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Longer class names are cut to fit, so the name searched for must be under 64 characters.
  wchar_t name[64];
  if (pid == search->pid && (!search->visibleOnly || IsWindowVisible(hwnd)) &&
      GetClassNameW(hwnd, name, 64) && wcscmp(name, search->className) == 0) {
    search->found = hwnd;
    // Returning FALSE ends the enumeration, so the first match is the one kept.
    return FALSE;
  }
  return TRUE;
}

static HWND windowOf(DWORD pid, const wchar_t *className, bool visibleOnly) {
  WindowSearch search{pid, className, visibleOnly, nullptr};
  EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

/* Starts the viewer from dir on file, with its own TEMP; false when its
 * window does not appear. */
bool start(Viewer *v, const std::wstring &name, const std::wstring &file,
           const std::wstring &dir, const wchar_t *program) {
  // The name keys both the temp directory and the log, so viewers running at the same time need
  // different names.
  v->temp = workDir + L"\\" + name + L"-temp";
  CreateDirectoryW(v->temp.c_str(), nullptr);
  v->log = workDir + L"\\" + name + L".log";
  // Removes the log of an earlier run under this name, so logOf does not return old lines.
  DeleteFileW(v->log.c_str());
  // Changes the driver's own environment, which the child inherits because CreateProcessW gets no
  // environment block. The values stay set until the next start.
  SetEnvironmentVariableW(L"TEMP", v->temp.c_str());
  SetEnvironmentVariableW(L"TMP", v->temp.c_str());
  std::wstring command = L"\"" + dir + L"\\" + program + L"\"";
  /* Only the test build keeps a log. */
  if (wcscmp(program, L"mimeviewer.exe") != 0) command += L" \"--test-log=" + v->log + L"\"";
  if (!file.empty()) command += L" \"" + file + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // CreateProcessW may write into the command line, so it needs the string's own writable buffer.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &v->process)) {
    printf("cannot start %s\n", narrow(command).c_str());
    return false;
  }
  // Polls up to 400 times at 50 ms, about 20 seconds. Waiting on the process handle instead of
  // sleeping ends the loop at once if the viewer exits early. v->window must be null on entry, or
  // the search is skipped.
  for (int i = 0; i < 400 && v->window == nullptr; ++i) {
    v->window = windowOf(v->process.dwProcessId, L"MimeViewerWindow", false);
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
std::string ask(const Viewer &v, const std::string &command, UINT timeoutMs) {
  // Reset first so that a timeout cannot hand back the answer to an earlier command.
  replied = false;
  reply.clear();
  COPYDATASTRUCT data{0x4D565431, static_cast<DWORD>(command.size()),
                      const_cast<char *>(command.data())};
  DWORD_PTR result = 0;
  // SMTO_NORMAL lets this thread handle incoming sent messages while it waits, which is how
  // driverProc can run inside this call. The driver window goes in wParam as the address for the
  // answer. Only an answer that arrives before the call returns is counted.
  SendMessageTimeoutW(v.window, WM_COPYDATA, reinterpret_cast<WPARAM>(driverWindow()),
                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeoutMs, &result);
  return replied ? reply : std::string();
}

/* Ends the viewer as a user does and waits for it. */
bool closeViewer(Viewer &v) {
  // Posted, not sent, so the driver does not block inside the viewer's close handling and the
  // 20-second limit below applies.
  PostMessageW(v.window, WM_CLOSE, 0, 0);
  bool ended = WaitForSingleObject(v.process.hProcess, 20000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(v.process.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(v.process.hProcess, &code);
  CloseHandle(v.process.hProcess);
  CloseHandle(v.process.hThread);
  // A viewer that had to be terminated counts as a failure, and so does a nonzero exit code. Both
  // handles are closed by now, so v must not be passed to alive or closeViewer again.
  return ended && code == 0;
}

HWND visibleDialog(const Viewer &v) { return windowOf(v.process.dwProcessId, L"#32770", true); }

// Gives an empty string when the log cannot be opened.
std::string logOf(const Viewer &v) {
  std::string text;
  readFile(v.log, &text);
  return text;
}

/* ---- The state report -------------------------------------------------------- */



Box area(long left, long top, long right, long bottom) {
  // Slot 0, the id or line number in parsed boxes, stays zero. The edges use the same slots as
  // there, so count and centre accept either kind.
  Box b{};
  b.a[1] = left;
  b.a[2] = top;
  b.a[3] = right;
  b.a[4] = bottom;
  return b;
}

State parse(const std::string &text) {
  State s;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Without a space, find gives npos, so the whole line becomes the key and the rest is empty.
    std::string key = line.substr(0, line.find(' '));
    std::string rest = line.size() > key.size() ? line.substr(key.size() + 1) : "";
    if (key == "hotspot" || key == "run") {
      // "hotspot 3 10 20 110 40 hand 0 0 Save as" gives id 3, edges 10, 20, 110, 40, word "hand",
      // flag and length 0, and text "Save as".
      Box b{};
      std::istringstream in(rest);
      in >> b.a[0] >> b.a[1] >> b.a[2] >> b.a[3] >> b.a[4] >> b.word >> b.flag >> b.length;
      std::getline(in, b.text);
      // Drops only the separating space, so spaces that begin the text itself survive.
      if (!b.text.empty() && b.text[0] == ' ') b.text.erase(0, 1);
      (key == "hotspot" ? s.hotspots : s.runs).push_back(b);
    } else if (key == "file") {
      s.files.push_back(rest);
    } else {
      // A repeated key keeps its last value, while hotspots, runs and files keep each entry in
      // order.
      s.values[key] = rest;
    }
  }
  return s;
}

/* ---- Pixels ------------------------------------------------------------------ */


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
  // A negative height makes the bitmap top-down, so the first row in memory is the top one, as
  // Capture::at expects.
  info.bmiHeader.biHeight = -c.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PrintWindow(window, dc, flags);
  // GDI may batch drawing calls; they must be finished before the bitmap's memory is read
  // directly.
  GdiFlush();
  /* Wine's PrintWindow from another process draws nothing (the device
   * context is this process's); the window's pixels on the screen are then
   * taken instead. */
  const uint32_t *drawn = static_cast<const uint32_t *>(bits);
  bool blank = true;
  // The top byte is ignored because it holds no colour. A window that really is all black also
  // takes the fallback.
  for (size_t i = 0; blank && i < static_cast<size_t>(c.width) * c.height; ++i)
    blank = (drawn[i] & 0xFFFFFF) == 0;
  if (blank) {
    // The device context must match the rectangle measured above: client area for flag 1,
    // otherwise the whole window with its frame.
    HDC from = (flags & 1) ? GetDC(window) : GetWindowDC(window);
    BitBlt(dc, 0, 0, c.width, c.height, from, 0, 0, SRCCOPY);
    ReleaseDC(window, from);
    GdiFlush();
  }
  const uint32_t *p = static_cast<const uint32_t *>(bits);
  // Copied because the bits are freed with the bitmap. Rows of 32-bit pixels have no padding, so
  // width times height covers them all.
  c.pixels.assign(p, p + static_cast<size_t>(c.width) * c.height);
  for (uint32_t &px : c.pixels) px &= 0xFFFFFF;
  // The bitmap must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return c;
}

// Right and bottom are exclusive: edges 10, 5, 12, 6 cover two pixels. Positions outside the
// capture read as 0xFFFFFFFF, which matches no 24-bit colour.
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
    // Red comes first: 0x00112233 is stored as 0x11, 0x22, 0x33.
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
  // A directory that cannot be listed, such as a missing one, counts as empty.
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..")) {
      printf("left in %s: %s\n", narrow(dir).c_str(), narrow(data.cFileName).c_str());
      // The loop goes on after the first find so that each leftover is printed.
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

// p is in client coordinates, like the boxes centre is used on. settle runs before returning to
// give the viewer time to handle both messages.
void clickAt(const Viewer &v, POINT p) {
  PostMessageW(v.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageW(v.window, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  settle(v);
}

/* The hotspot box of the label whose id is given. */
const Box *hotspot(const State &s, long id) {
  // The first match wins. The pointer refers into s, so the State must outlive it and its hotspots
  // must not change meanwhile.
  for (const Box &b : s.hotspots)
    if (b.a[0] == id) return &b;
  return nullptr;
}

