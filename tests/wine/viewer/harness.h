/*
 * harness.h -- what the viewer driver's checks share: starting the test
 * build of the viewer on a message, asking it for its state through
 * WM_COPYDATA, parsing the answer, capturing its pixels, fixtures.
 */
#ifndef VIEWER_DRIVER_HARNESS_H
#define VIEWER_DRIVER_HARNESS_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

extern int failures;
extern std::wstring viewerDir, workDir;

#define CHECK(cond, ...)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      ++failures;                                                                          \
      printf("FAILED %s:%d: %s: ", __FILE__, __LINE__, #cond);                             \
      printf(__VA_ARGS__);                                                                 \
      printf("\n");                                                                        \
    }                                                                                      \
  } while (0)

std::string narrow(const std::wstring &w);
std::wstring widen(const std::string &s);
bool writeFile(const std::wstring &path, const std::string &bytes);
bool readFile(const std::wstring &path, std::string *bytes);

/* n bytes of noise from seed; base64 in 76-column lines; uuencoded lines. */
std::string payload(size_t n, unsigned seed);
std::string base64(const std::string &in);
std::string uuencode(const std::string &in);
/* A message of size bytes of text lines (kBigLine) and then one base64
 * attachment. */
extern const std::string kBigLine;
std::string bigMessage(size_t size, const std::string &name, const std::string &bytes);
/* Writes a fixture into the work directory; its path. */
std::wstring fixture(const std::wstring &name, const std::string &bytes);
bool dirEmpty(const std::wstring &dir);

struct Viewer {
  PROCESS_INFORMATION process{};
  HWND window = nullptr;
  std::wstring log;  /* the viewer's test log */
  std::wstring temp; /* its TEMP */
};

/* Starts the viewer from dir on file, with its own TEMP; false when its
 * window does not appear. */
bool start(Viewer *v, const std::wstring &name, const std::wstring &file,
           const std::wstring &dir = viewerDir, const wchar_t *program = L"mimeviewer-test.exe");
bool alive(const Viewer &v);
/* Sends a test command; the reply, or "" when the window did not answer
 * within timeoutMs. */
std::string ask(const Viewer &v, const std::string &command, UINT timeoutMs = 20000);
/* Ends the viewer as a user does and waits for it; true when it ended well. */
bool closeViewer(Viewer &v);
std::string logOf(const Viewer &v);
/* A dialog or message box of the viewer's on the screen; null if none. */
HWND visibleDialog(const Viewer &v);
/* Lets the viewer handle what was posted to it. */
void settle(const Viewer &v);
void clickAt(const Viewer &v, POINT p);

struct Box {
  long a[5];
  std::string word; /* the cursor (hotspot) */
  long flag = 0;    /* style (hotspot), in a hotspot (run) */
  long length = 0;  /* the run's UTF-16 units */
  std::string text; /* the run's text, UTF-8 */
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

/* A box of client pixels: left, top, right, bottom. */
Box area(long left, long top, long right, long bottom);
State parse(const std::string &text);
/* The hotspot box of the label whose id is given; null if none. */
const Box *hotspot(const State &s, long id);
POINT centre(const Box &b);

struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels; /* 0x00RRGGBB, top row first */
  uint32_t at(long x, long y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    return pixels[static_cast<size_t>(y) * width + x];
  }
};

/* The window (flags 1: its client area) as drawn. */
Capture capture(HWND window, UINT flags);
/* How many pixels of the colour the box holds. */
long count(const Capture &c, const Box &b, uint32_t colour);
bool savePng(const Capture &c, const std::wstring &path);

#endif /* VIEWER_DRIVER_HARNESS_H */
