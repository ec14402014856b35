/*
 * testmode.cpp -- the test build of the viewer (mimeviewer-test.exe), for
 * its driver under wine: the same window, with message boxes written to a
 * log instead of waiting for a user, opened files recorded instead of
 * started, the folder and file dialogs answered from a folder the driver
 * names, and the window's state told in answer to WM_COPYDATA.
 *
 *   mimeviewer-test.exe [--test-log=FILE] [message]
 */
#include <windows.h>

#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "attach.h"
#include "hooks.h"
#include "text.h"
#include "viewer.h"

namespace viewer {

namespace {

/* WM_COPYDATA's dwData for a command from the driver and for the reply the
 * viewer sends back to the window named by wParam. */
constexpr ULONG_PTR kTestCommand = 0x4D565431; /* "MVT1" */
constexpr ULONG_PTR kTestReply = 0x4D565432;   /* "MVT2" */

// What the hooks record and the driver's commands read or set. There is one for the whole process,
// because the hooks that fill it are plain functions without a context argument.
struct Recorder {
  std::wstring logPath;
  int boxes = 0;
  std::vector<std::string> opened; /* UTF-8 paths shellOpen was given */
  std::wstring folder;             /* what the dialogs answer */
};

Recorder &recorder() {
  static Recorder r;
  return r;
}

// The file is opened and closed for each line, so a line has left the process's buffers as soon as
// the event is over and the driver can read it while the viewer runs. Without a log path, or when
// the file cannot be opened, the line is dropped.
void logLine(const std::string &line) {
  if (recorder().logPath.empty()) return;
  FILE *log = _wfopen(recorder().logPath.c_str(), L"ab");
  if (log == nullptr) return;
  fprintf(log, "%s\n", line.c_str());
  fclose(log);
}

// Answers at once, so no modal loop holds up the driver. Each CR and LF becomes a space to keep
// one box on one log line: "a\r\nb" is logged with two spaces between a and b.
int recordBox(const std::wstring &text, int defaultAnswer) {
  ++recorder().boxes;
  std::string line = utf8(text);
  for (char &c : line)
    if (c == '\n' || c == '\r') c = ' ';
  logLine("box: " + line);
  return defaultAnswer;
}

void recordOpen(const std::wstring &path) {
  recorder().opened.push_back(utf8(path));
  logLine("open: " + utf8(path));
}

std::wstring chosenFolder() { return recorder().folder; }

// Empty until the driver has sent "folder"; after that the proposed name is joined to the folder
// unchanged.
std::wstring chosenFile(const std::wstring &proposed) {
  return recorder().folder.empty() ? L"" : recorder().folder + L"\\" + proposed;
}

// unsigned long has 32 bits on Windows, which is enough for a colour and for the significant part
// of a cursor handle.
std::string hex(uintptr_t value) {
  char buffer[24];
  snprintf(buffer, sizeof buffer, "%lx", static_cast<unsigned long>(value));
  return buffer;
}

// A COLORREF keeps red in its lowest byte, so the channels are swapped into the usual red, green,
// blue order. There is no zero padding: pure red gives ff0000, pure blue just ff.
std::string rgb(COLORREF c) { return hex((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); }

// Builds the report as lines of a key followed by its values. The lines up to "window" are there
// in every report; those after it need both a document and a layout.
std::string stateReport(Viewer &v) {
  std::string s;
  auto line = [&s](const std::string &text) { s += text + "\n"; };
  bool open = static_cast<bool>(v.document);
  line("open " + std::to_string(open ? 1 : 0));
  line("status " + utf8(statusText(v)));
  line("boxes " + std::to_string(recorder().boxes));
  line("link " + rgb(linkColour()));
  line("highlight " + rgb(GetSysColor(COLOR_HIGHLIGHT)));
  line("graytext " + rgb(GetSysColor(COLOR_GRAYTEXT)));
  line("dpi " + std::to_string(v.dpi));
  line("zoom " + std::to_string(v.zoom));
  line("wrap " + std::to_string(v.wrap ? 1 : 0));
  line("finishing " + std::to_string(v.finishing ? 1 : 0));
  RECT frame;
  GetWindowRect(v.hwnd, &frame);
  line("window " + std::to_string(frame.right - frame.left) + " " +
       std::to_string(frame.bottom - frame.top));
  if (!open || !v.layout) return s;
  Document &d = *v.document;
  const Layout &layout = *v.layout;
  const Content &content = d.content();
  const int *m = layout.margins();
  line("lines " + std::to_string(layout.lines().size()));
  line("fills " + std::to_string(d.fillCalls()));
  line("converting " + std::to_string(d.converting() ? 1 : 0));
  line("percent " + std::to_string(d.percent()));
  line("firstpaint " + std::to_string(v.firstPaintFills) + " " +
       std::to_string(v.firstPaintConverting));
  line("messages " + std::to_string(d.messages()));
  line("opened " + std::to_string(recorder().opened.size()));
  line("labels " + std::to_string(d.labels().size()));
  line("lineheight " + std::to_string(v.fonts.lineHeight));
  line("icon " + std::to_string(v.fonts.icon));
  line("widest " + std::to_string(layout.widest()));
  line("margins " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " +
       std::to_string(m[2]) + " " + std::to_string(m[3]));
  /* On one line: line breaks as \n, tabs as \t. */
  std::string selected;
  for (char c : utf8(selectedText(v.selection, content))) {
    if (c == '\n')
      selected += "\\n";
    else if (c == '\t')
      selected += "\\t";
    else if (c != '\r')
      selected += c;
  }
  line("selection " + selected);
  int originX = m[0] - v.scrollX, originY = m[2] - v.scrollY, lh = v.fonts.lineHeight;
  size_t selLine = 0;
  int selX = 0;
  if (!v.selection.empty() && layout.locate(content, v.selection.from(), &selLine, &selX))
    line("selected " + std::to_string(selLine) + " " + std::to_string(originX + selX) + " " +
         std::to_string(originY + static_cast<int>(selLine) * lh));
  RECT view = contentRect(v);
  /* Client rectangles of what is in view: hotspots and coloured runs. */
  for (const HotspotBox &box : layout.boxes()) {
    int top = originY + box.line * lh;
    // Boxes out of view are skipped one by one, so this loop does not depend on their order; the
    // loop over lines below can stop early because its tops only grow.
    if (top >= view.bottom || top + lh <= 0) continue;
    const Region &region = content.regions()[static_cast<size_t>(box.region)];
    line("hotspot " + std::to_string(region.id) + " " + std::to_string(originX + box.left) + " " +
         std::to_string(top) + " " + std::to_string(originX + box.right) + " " +
         std::to_string(top + lh) + " " + hex(region.cursor) + " " + std::to_string(region.style));
  }
  for (size_t i = 0; i < layout.lines().size(); ++i) {
    int top = originY + static_cast<int>(i) * lh;
    if (top >= view.bottom) break;
    if (top + lh <= 0) continue;
    // A line's runs are the indexes from firstRun up to, but not including, runEnd(i).
    for (uint32_t r = layout.lines()[i].firstRun; r < layout.runEnd(i); ++r) {
      const Run &run = layout.runs()[r];
      const Piece &piece = content.pieces()[run.piece];
      // The text goes last because it may contain spaces; the fields before it are single words
      // the driver can split on.
      line("run " + std::to_string(i) + " " + std::to_string(originX + run.x) + " " +
           std::to_string(top) + " " + std::to_string(originX + run.x + run.width) + " " +
           std::to_string(top + lh) + " " + rgb(piece.colour) + " " +
           std::to_string(piece.region >= 0 ? 1 : 0) + " " + std::to_string(run.length) + " " +
           utf8(std::wstring(content.text(piece) + run.offset, run.length)));
    }
  }
  for (const std::string &path : recorder().opened) line("file " + path);
  return s;
}

/* The left edge of every unit of the runs on line i, and the end of the
 * last, in client pixels: where each glyph is drawn. */
std::string cellsReport(Viewer &v, size_t i) {
  // A negative number from the driver turns into a huge size_t and ends here too.
  if (!v.layout || i >= v.layout->lines().size()) return "none\n";
  const Layout &layout = *v.layout;
  const int *m = layout.margins();
  int originX = m[0] - v.scrollX;
  std::string s = "cells";
  for (uint32_t r = layout.lines()[i].firstRun; r < layout.runEnd(i); ++r) {
    const Run &run = layout.runs()[r];
    // The loop includes run.length itself to get the right edge of the last unit, so a run of 3
    // units gives 4 numbers.
    for (uint32_t k = 0; k <= run.length; ++k)
      s += " " + std::to_string(originX + run.x + layout.extent(v.document->content(), run, k));
  }
  return s + "\n";
}

// Reports the cursor now set beside the one cursorFor picks for the mouse position, so the driver
// can compare the two handles.
std::string cursorReport(Viewer &v) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(v.hwnd, &p);
  const HotspotBox *box = boxAtPoint(v, p);
  return "cursor " + hex(reinterpret_cast<uintptr_t>(GetCursor())) + "\nexpected " +
         hex(reinterpret_cast<uintptr_t>(cursorFor(v, box))) + "\narrow " +
         hex(reinterpret_cast<uintptr_t>(LoadCursor(nullptr, IDC_ARROW))) + "\nover " +
         std::to_string(box != nullptr ? 1 : 0) + "\n";
}

// The first word is the verb and the remainder of the line its argument. Only one separating space
// is removed, so "open C:\my mail.eml" keeps the space inside the path.
std::string testCommand(Viewer &v, const std::string &command) {
  std::istringstream in(command);
  std::string verb, rest;
  in >> verb;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (verb == "state") return stateReport(v);
  if (verb == "cursor") return cursorReport(v);
  if (verb == "cells") return cellsReport(v, static_cast<size_t>(atoi(rest.c_str())));
  // Runs without a time budget. The first loop lays out after each conversion step that returns
  // true; the second lays out what is left, including the backlog of an earlier relayout.
  if (verb == "finish") {
    while (v.document && v.document->convertStep()) v.layout->extend(v.document->content());
    while (v.document && v.layout && !v.layout->extend(v.document->content())) {
    }
    showProgress(v);
    return stateReport(v);
  }
  if (verb == "folder") {
    recorder().folder = wide(rest);
    return "ok\n";
  }
  /* The menus' commands, as the user gives them. */
  if (verb == "command") {
    // SendMessageW returns only after the window procedure has handled the command, so v.status
    // can be read right after it.
    SendMessageW(v.hwnd, WM_COMMAND, static_cast<WPARAM>(atoi(rest.c_str())), 0);
    return utf8(v.status) + "\n";
  }
  // Without a document this falls through to "unknown".
  if (verb == "saveas" && v.document) {
    return utf8(saveAttachmentAs(v.hwnd, *v.document, static_cast<uint32_t>(atoi(rest.c_str())))) +
           "\n";
  }
  if (verb == "open") {
    // openFile makes a single conversion step, so this report shows the state after the first
    // fill; "finish" brings the rest.
    openFile(v, wide(rest));
    return stateReport(v);
  }
  return "unknown\n";
}

// Data with another dwData, or without a window to reply to, is ignored.
void onCopyData(Viewer &v, HWND from, const COPYDATASTRUCT *data) {
  if (data->dwData != kTestCommand || from == nullptr) return;
  // The length comes from cbData, so the driver need not send a terminating NUL; the reply is sent
  // without one as well.
  std::string command(static_cast<const char *>(data->lpData), data->cbData);
  std::string reply = testCommand(v, command);
  COPYDATASTRUCT answer{kTestReply, static_cast<DWORD>(reply.size()),
                        const_cast<char *>(reply.data())};
  // The receiver may use the data only during this call, and SendMessageW waits for it, so the
  // local reply string lives long enough.
  SendMessageW(from, WM_COPYDATA, reinterpret_cast<WPARAM>(v.hwnd),
               reinterpret_cast<LPARAM>(&answer));
}

} // namespace

} // namespace viewer

// The log path and the hooks are set before runViewer, so boxes and opened files are recorded from
// the start. The first argument that is not the log option is the message to open; later ones are
// ignored.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring file;
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.rfind(L"--test-log=", 0) == 0)
      viewer::recorder().logPath = arg.substr(11);
    else if (file.empty())
      file = arg;
  }
  // The argument array is one block, freed once; the strings needed from it have been copied by
  // now.
  if (argv != nullptr) LocalFree(argv);
  viewer::Hooks &hooks = viewer::hooks();
  hooks.messageBox = viewer::recordBox;
  hooks.open = viewer::recordOpen;
  hooks.chooseFolder = viewer::chosenFolder;
  hooks.chooseFile = viewer::chosenFile;
  hooks.copyData = viewer::onCopyData;
  hooks.log = viewer::logLine;
  return viewer::runViewer(instance, show, file);
}
