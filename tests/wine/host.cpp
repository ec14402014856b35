/*
 * A Windows host for mimereader.dll, run under wine: loads the DLL the way a
 * viewer does, drives every export through the binary interface with real
 * Windows objects (modules, a window, files in TEMP) and prints one line per
 * failed check.  Exits non-zero when any check failed.
 *
 * The DLLs it uses sit next to it: mimereader.dll, zqbase64.dll and
 * nounpack.dll (a library without munpkmain).
 */
#include <windows.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base64.h"
#include "mimereader.h"

namespace {

// Only check() raises this, and main turns any value above zero into exit code 1.
int failures;

// A failed check is printed and counted but does not stop the run. The condition comes back so
// that a caller can skip steps that depend on it, as in "if (!CHECK(h != 0)) return".
bool check(bool ok, const char *what, int line) {
  if (!ok) {
    printf("FAIL (line %d): %s\n", line, what);
    ++failures;
  }
  return ok;
}
// Prints the condition's own source text. Table-driven tests call check() directly instead and
// pass the case's name, since the condition's text would be the same for each row.
#define CHECK(cond) check((cond), #cond, __LINE__)

std::string hereDir; /* this program's directory, with a trailing '\' */

// Copies the pointer's bytes into the wanted function type instead of casting between unrelated
// function types. The assertion holds the two to one size, so the copy neither cuts the pointer
// nor leaves part of it unset.
template <typename F> F asFunction(FARPROC p) {
  F f;
  static_assert(sizeof f == sizeof p, "function pointer size");
  memcpy(&f, &p, sizeof f);
  return f;
}

/* ---- Host objects ------------------------------------------------------- */

std::vector<std::string> events; /* callback and loadLibrary calls, in order */

// Logs the argument only as "ptr" or "0", because an address differs from run to run and could not
// be compared. Cookie 42, code 5 and a null argument give "cb 42 5 0".
int32_t MIME_CALL hostCallback(uint32_t cookie, uint32_t code,
                               uintptr_t argument) {
  char text[64];
  snprintf(text, sizeof text, "cb %u %u %s", cookie, code,
           argument ? "ptr" : "0");
  events.push_back(text);
  return 0;
}

/* Services whose loadLibrary loads libraryFile from this directory, or fails
 * when it is null. */
struct TestServices {
  // Must stay the first member: the reader is handed a pointer to it, and hostLoadLibrary casts
  // that pointer back to the whole TestServices.
  MimeHostServices base;
  const char *libraryFile;
};

// The requested name is logged before anything can fail, so events shows what the reader asked for
// even when the load is refused. The file opened is the test's choice, not that name, and *module
// is written only on success.
int32_t MIME_CALL hostLoadLibrary(MimeHostServices *services, const char *name,
                                  void **module) {
  events.push_back(std::string("load ") + name);
  const char *file = reinterpret_cast<TestServices *>(services)->libraryFile;
  if (file == nullptr) return 0;
  HMODULE loaded = LoadLibraryA((hereDir + file).c_str());
  if (loaded == nullptr) return 0;
  *module = loaded;
  return 1;
}

/* A stream over bytes in memory. */
struct MemStream {
  // Must stay first, as streamRead and streamSeek cast the MimeHostStream pointer back to
  // MemStream.
  MimeHostStream base;
  // Borrowed from the string given to makeStream, which must outlive the stream and stay
  // unchanged.
  const char *data;
  int32_t size;
  int32_t pos;
  int failReads; /* reads return -1 */
  int failSeek;  /* seeks return 0 */
};

// Delivers what is left when that is less than count, and 0 at the end. With size 20, pos 15 and
// count 10, the first call returns 5 and the next returns 0.
int32_t MIME_CALL streamRead(MimeHostStream *stream, void *buffer, int32_t count) {
  MemStream *s = reinterpret_cast<MemStream *>(stream);
  if (s->failReads) return -1;
  int32_t n = s->size - s->pos;
  if (n > count) n = count;
  // A negative count would otherwise become a huge size_t in memcpy.
  if (n < 0) n = 0;
  memcpy(buffer, s->data + s->pos, (size_t)n);
  s->pos += n;
  return n;
}

// Accepts absolute offsets only (origin 0). An offset equal to size is valid and makes the next
// read return 0; a refused seek leaves pos where it was.
int32_t MIME_CALL streamSeek(MimeHostStream *stream, int32_t offset,
                             int32_t origin) {
  MemStream *s = reinterpret_cast<MemStream *>(stream);
  if (s->failSeek || origin != 0 || offset < 0 || offset > s->size) return 0;
  s->pos = offset;
  return 1;
}

// Zeroing the struct starts the stream at position 0 with both faults off. The bytes are not
// copied, so a temporary string must not be passed.
MemStream makeStream(const std::string &bytes) {
  MemStream s;
  memset(&s, 0, sizeof s);
  s.base.read = streamRead;
  s.base.seek = streamSeek;
  s.data = bytes.data();
  s.size = (int32_t)bytes.size();
  return s;
}

/* What the window received with the open-attachment message; the file is
 * read during the call, as a host must. */
struct Received {
  int count;
  WPARAM wParam;
  std::string path;
  std::string bytes;
  bool readable;
};
// Global because windowProc has no other way to reach the test. clickAndExpect clears it before
// each click and leaves it filled afterwards, so that a caller can still look at the path.
Received received;

// Returns false only when the file cannot be opened; an empty file gives true and no bytes. Binary
// mode keeps line ends and ^Z as they are on disk.
bool readFile(const std::string &path, std::string *bytes) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes->append(block, n);
  fclose(f);
  return true;
}

// This program runs no message loop, so a posted message would not arrive here; a sent one calls
// this function directly. The path and the file's bytes are copied before returning, so nothing
// depends on lParam staying valid.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  if (message == MIME_MSG_OPEN_ATTACHMENT) {
    ++received.count;
    received.wParam = wParam;
    received.path = reinterpret_cast<const char *>(lParam);
    received.readable = readFile(received.path, &received.bytes);
    return 1;
  }
  // Window creation sends its own messages through here as well, and CreateWindowExA fails unless
  // they get the default answers.
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND makeWindow() {
  WNDCLASSA cls;
  memset(&cls, 0, sizeof cls);
  cls.lpfnWndProc = windowProc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = "mimewinehost";
  if (RegisterClassA(&cls) == 0) return nullptr;
  /* A message-only window: no display needed. */
  return CreateWindowExA(0, cls.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                         nullptr, cls.hInstance, nullptr);
}

/* ---- The reader ----------------------------------------------------------- */

struct Reader {
  HMODULE module;
  // Entry i is ordinal 26 + i, in the order of kExportNames.
  FARPROC byOrdinal[6]; /* ordinals 26..31 */
  void(MIME_CALL *getInterface)(void **);
  MimeAllocateContextFn allocate;
  MimeFillBufferFn fill;
  MimeFreeContextFn release;
  MimeHotspotHitFn hotspot;
  MimeInitDocFn initDoc;
};

// The order is part of the check: name i must resolve to the same address as ordinal 26 + i.
const char *const kExportNames[6] = {
    "mimeGetReaderInterface", "mimeAllocateContext", "mimeFillBuffer",
    "mimeFreeContext",        "mimeHotspotHit",      "mimeInitDoc"};

// Looks up each export both by ordinal and by name and demands one address for the two. It stops
// at the first mismatch, so the typed pointers below are set only when all six exports are right.
bool loadReader(Reader *r) {
  r->module = LoadLibraryA((hereDir + "mimereader.dll").c_str());
  if (!CHECK(r->module != nullptr)) return false;
  for (int i = 0; i < 6; ++i) {
    FARPROC ordinal = GetProcAddress(r->module, MAKEINTRESOURCEA(26 + i));
    FARPROC named = GetProcAddress(r->module, kExportNames[i]);
    if (!check(ordinal != nullptr && ordinal == named, kExportNames[i],
               __LINE__))
      return false;
    r->byOrdinal[i] = ordinal;
  }
  // The indices follow the ordinals, not the interface table: release is entry 3 (ordinal 29) here
  // but slot 1 in the table.
  r->getInterface = asFunction<void(MIME_CALL *)(void **)>(r->byOrdinal[0]);
  r->allocate = asFunction<MimeAllocateContextFn>(r->byOrdinal[1]);
  r->fill = asFunction<MimeFillBufferFn>(r->byOrdinal[2]);
  r->release = asFunction<MimeFreeContextFn>(r->byOrdinal[3]);
  r->hotspot = asFunction<MimeHotspotHitFn>(r->byOrdinal[4]);
  r->initDoc = asFunction<MimeInitDocFn>(r->byOrdinal[5]);
  return true;
}

void testInterfaceTable(const Reader &r) {
  printf("-- interface table\n");
  void *sentinel = reinterpret_cast<void *>(uintptr_t(0x5A5A5A5A));
  void *table[8];
  // Filling the slots with a known value first shows which ones getInterface writes and which it
  // leaves alone.
  for (void *&slot : table) slot = sentinel;
  r.getInterface(table);
  /* Slots 0..4: allocate, free, initDoc, fill, hotspot (ordinals 27, 29,
   * 31, 28, 30). */
  const int ordinalOfSlot[5] = {27, 29, 31, 28, 30};
  // Slot 1, for example, maps to ordinal 29 and is compared with byOrdinal[3].
  for (int i = 0; i < 5; ++i)
    check(table[i] == reinterpret_cast<void *>(r.byOrdinal[ordinalOfSlot[i] - 26]),
          "table slot matches its export", __LINE__);
  // Slot 5 must be left unwritten, while slots 6 and 7 must be set to null.
  CHECK(table[5] == sentinel);
  CHECK(table[6] == nullptr && table[7] == nullptr);
  r.getInterface(nullptr); /* ignored */
}

/* The cursor resource seen through the system: 32x32, hot spot (16, 16). */
void testResources(const Reader &r) {
  printf("-- resources\n");
  HCURSOR cursor = LoadCursorA(r.module, MAKEINTRESOURCEA(1));
  ICONINFO info;
  // The && matters: info is read only after GetIconInfo has filled it.
  if (CHECK(cursor != nullptr) && CHECK(GetIconInfo(cursor, &info))) {
    CHECK(!info.fIcon && info.xHotspot == 16 && info.yHotspot == 16);
    BITMAP mask;
    if (CHECK(GetObjectA(info.hbmMask, sizeof mask, &mask) != 0)) {
      /* A two-colour cursor keeps its colour plane on top of the mask. */
      CHECK(mask.bmWidth == 32 &&
            mask.bmHeight == (info.hbmColor ? 32 : 64));
    }
    // GetIconInfo makes new bitmaps that the caller must delete. The cursor itself comes from
    // LoadCursorA, is shared, and is not destroyed here.
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  std::string path = hereDir + "mimereader.dll";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  std::vector<char> version(size ? size : 1);
  // fixed and product will point into the version buffer, so they are good only as long as that
  // vector lives.
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT fixedLen = 0;
  char *product = nullptr;
  UINT productLen = 0;
  if (CHECK(size != 0) &&
      CHECK(GetFileVersionInfoA(path.c_str(), 0, size, version.data())) &&
      CHECK(VerQueryValueA(version.data(), "\\",
                           reinterpret_cast<void **>(&fixed), &fixedLen)) &&
      CHECK(VerQueryValueA(version.data(),
                           "\\StringFileInfo\\040904B0\\ProductName",
                           reinterpret_cast<void **>(&product), &productLen))) {
    // The high and low words of each half are the version's parts, so 0x00010000 followed by 0
    // reads as 1.0.0.0.
    CHECK(fixed->dwProductVersionMS == 0x00010000 &&
          fixed->dwProductVersionLS == 0);
    CHECK(strcmp(product, "mimereader") == 0);
  }
}

/* ---- Creation ------------------------------------------------------------- */

void testCreation(const Reader &r) {
  printf("-- creation\n");
  struct Case {
    const char *name;
    const char *libraryFile; /* what loadLibrary loads; null: it fails */
    bool created;
  };
  const Case cases[] = {
      {"decoder loads", "zqbase64.dll", true},
      {"loadLibrary fails", nullptr, false},
      {"library without munpkmain", "nounpack.dll", false},
  };
  for (const Case &c : cases) {
    TestServices services;
    memset(&services, 0, sizeof services);
    services.base.loadLibrary = hostLoadLibrary;
    services.libraryFile = c.libraryFile;
    events.clear();
    // The odd starting value tells "left alone" from "written": success must set the flag to 1,
    // and failure must leave the 7.
    int32_t flag = 7;
    MimeHandle h = r.allocate(42, hostCallback, &flag, &services.base, 0);
    // Exactly two events, in this order, are expected even when creation fails: the callback, then
    // the request for zqbase64.dll. The requested name is the same whichever file the host really
    // loads. The check comes before release, so events of the release do not count.
    bool orderOk = events.size() == 2 && events[0] == "cb 42 5 0" &&
                   events[1] == "load zqbase64.dll";
    check(orderOk, c.name, __LINE__);
    if (c.created) {
      check(h != 0 && flag == 1, c.name, __LINE__);
      r.release(h);
    } else {
      check(h == 0 && flag == 7, c.name, __LINE__);
    }
  }
  /* The library without munpkmain was released again. */
  CHECK(GetModuleHandleA("nounpack.dll") == nullptr);

  /* Each context holds the decoder until it is freed. */
  TestServices services;
  memset(&services, 0, sizeof services);
  services.base.loadLibrary = hostLoadLibrary;
  services.libraryFile = "zqbase64.dll";
  int32_t flag = 0;
  MimeHandle a = r.allocate(1, hostCallback, &flag, &services.base, 0);
  // Each hostLoadLibrary call adds a reference to the DLL, so two contexts bring its count to 2.
  MimeHandle b = r.allocate(2, hostCallback, &flag, &services.base, 0);
  CHECK(a != 0 && b != 0 && a != b);
  r.release(a);
  // One reference is left after the first release, so the DLL must still be loaded; after the
  // second it must be gone. GetModuleHandleA adds no reference of its own and so does not disturb
  // the count.
  CHECK(GetModuleHandleA("zqbase64.dll") != nullptr);
  r.release(b);
  CHECK(GetModuleHandleA("zqbase64.dll") == nullptr);
}

/* ---- A document with two attachments ------------------------------------- */

struct Document {
  std::string message;
  std::string rawRow;  /* bytes of the 7bit row, as the file must hold them */
  std::string decoded; /* the base64 attachment's content */
};

Document makeDocument() {
  Document d;
  /* Longer than a copy block and a chunk; lone LF and ^Z bytes would be
   * altered by a file written in text mode. */
  std::string raw;
  // Each line is 24 bytes, so the loop makes 1920 bytes.
  for (int i = 0; i < 80; ++i) {
    char line[64];
    snprintf(line, sizeof line, "raw attachment line %02d\r\n", i);
    raw += line;
  }
  raw += "lone\nfeed and \x1a control\r\n";
  // Since 7 and 256 share no factor, the first 256 bytes already hold every byte value once; i =
  // 37 gives 259 % 256 = 3. The decoder's output is thus checked for the whole byte range.
  for (int i = 0; i < 700; ++i) d.decoded += (char)(i * 7 % 256);

  std::string m =
      "From: sender@example.org\r\n"
      "To: viewer@example.org\r\n"
      "Subject: two attachments\r\n"
      "Mime-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n"
      "\r\n"
      "--XYZ\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "Hello from the text part.\r\n"
      "--XYZ\r\n";
  // Taken right after the delimiter line, because a row starts at the part's own headers, not at
  // its content.
  size_t rawStart = m.size();
  m += "Content-Type: application/octet-stream; name=\"a.txt\"\r\n"
       "Content-Transfer-Encoding: 7bit\r\n"
       "\r\n" +
       raw;
  // Must be cut before the next delimiter is appended. The row therefore holds the headers, the
  // empty line and the content, with the line end just before the delimiter.
  d.rawRow = m.substr(rawStart);
  m += "--XYZ\r\n"
       "Content-Type: application/octet-stream; name=\"b.bin\"\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "\r\n" +
       th::base64Encode(d.decoded) + "--XYZ--\r\n";
  d.message = m;
  return d;
}

// Reads a little-endian word byte by byte, so p needs no alignment: 01 02 00 00 gives 1 + 2 * 256
// = 513. The top byte is made unsigned before the shift, which could overflow an int from 0x80 on.
uint32_t word(const unsigned char *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

struct Hotspot {
  uint32_t id, style, cursor;
};

/* Walks the token stream; false when a token is unknown or cut short. */
bool parseTokens(const std::vector<unsigned char> &t, std::vector<Hotspot> *hot) {
  size_t i = 0;
  while (i < t.size()) {
    size_t left = t.size() - i;
    switch (t[i]) {
    case MIME_TK_TEXT:
      // The fixed head of five bytes is tested first, so that left - 5 cannot wrap below zero. A
      // text of length 3 takes 5 + 3 = 8 bytes.
      if (left < 5 || left - 5 < word(&t[i + 1])) return false;
      i += 5 + word(&t[i + 1]);
      break;
    case MIME_TK_BREAK: i += 1; break;
    case MIME_TK_TABSTOPS:
      // The count at offset 10 is followed by five bytes for each entry, so a count of 2 makes 14
      // + 10 = 24 bytes.
      if (left < 14 || left - 14 < 5 * (size_t)word(&t[i + 10])) return false;
      i += 14 + 5 * (size_t)word(&t[i + 10]);
      break;
    case MIME_TK_PAGE:
      if (left < 34) return false;
      i += 34;
      break;
    case MIME_TK_HOTSPOT:
      if (left < 2) return false;
      // A zero second byte marks the end of a hotspot, which is two bytes long; any other value
      // begins one of 18 bytes.
      if (t[i + 1] == 0) {
        i += 2;
        break;
      }
      if (left < 18) return false;
      // Only beginnings are collected, in stream order, so position in the list can be compared
      // with the id.
      hot->push_back({word(&t[i + 2]), word(&t[i + 6]), word(&t[i + 10])});
      i += 18;
      break;
    case MIME_TK_COLOR:
      if (left < 6) return false;
      i += 6;
      break;
    default: return false;
    }
  }
  return true;
}

/* The number of zq* files in dir. */
int countTempFiles(const std::string &dir) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\zq*").c_str(), &found);
  // No match and a missing directory both end here and count as zero files.
  if (search == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  // FindFirstFileA has already delivered one file, so the count goes up before the next is asked
  // for.
  do ++n;
  while (FindNextFileA(search, &found));
  FindClose(search);
  return n;
}

void setTemp(const std::string &value) {
  std::string assignment = "TEMP=" + value; /* "TEMP=" removes it */
  _putenv(assignment.c_str());
}

// A null expected means that the click must send nothing. Otherwise exactly one message must
// arrive, with wParam 2 and a readable file holding these bytes.
void clickAndExpect(const Reader &r, MimeHandle h, int32_t index,
                    const std::string *expected, const char *what) {
  // Without the reset, a message from an earlier click would be counted for this one.
  received = Received();
  r.hotspot(h, index, 0);
  if (expected == nullptr) {
    check(received.count == 0, what, __LINE__);
    return;
  }
  if (!check(received.count == 1 && received.wParam == 2 && received.readable,
             what, __LINE__))
    return;
  check(received.bytes == *expected, what, __LINE__);
  // Deleting it also keeps the test directory empty, which the later file count and
  // RemoveDirectoryA rely on.
  DeleteFileA(received.path.c_str()); /* the file is the host's */
}

void testDocument(const Reader &r, HWND window) {
  printf("-- document, fill and attachments\n");
  TestServices services;
  memset(&services, 0, sizeof services);
  // Attachment messages go to this window; testCreation leaves the field null because it never
  // clicks.
  services.base.window = window;
  services.base.loadLibrary = hostLoadLibrary;
  services.libraryFile = "zqbase64.dll";
  int32_t flag = 0;
  MimeHandle h = r.allocate(9, hostCallback, &flag, &services.base, 0);
  if (!CHECK(h != 0)) return;

  Document doc = makeDocument();
  MemStream stream = makeStream(doc.message);
  // Drops the events of the allocation, so that only what initDoc causes is compared below.
  events.clear();
  CHECK(r.initDoc(h, 0, stream.size, &stream.base) == 1);
  CHECK(events.size() == 1 && events[0] == "cb 9 4 ptr");

  std::vector<unsigned char> tokens, out(MIME_FILL_BUFFER_BOUND);
  // percent starts at -1, so the final 100 must have come from the reader.
  int32_t more = 1, calls = 0, percent = -1;
  // The limit keeps a reader that never reports the end from hanging the test; more then stays
  // nonzero and the check after the loop fails.
  while (more && calls < 1000) {
    int32_t len = 0;
    more = r.fill(h, out.data(), &len, &percent, 0);
    // The length is checked before it is used as a range into out, where a bad value would run
    // past the buffer.
    if (!CHECK(len >= 0 && len <= MIME_FILL_BUFFER_BOUND)) break;
    tokens.insert(tokens.end(), out.begin(), out.begin() + len);
    ++calls;
  }
  CHECK(more == 0 && percent == 100);
  std::vector<Hotspot> hot;
  CHECK(parseTokens(tokens, &hot));
  // Loading the same cursor resource again yields the same shared handle, so it can be compared
  // with the one in the tokens.
  HCURSOR cursor = LoadCursorA(r.module, MAKEINTRESOURCEA(1));
  // A token has 32 bits for the cursor, so the handle is cut to that width before comparing.
  uint32_t cursorWord = (uint32_t)(uintptr_t)cursor;
  if (CHECK(hot.size() == 2)) {
    // The ids must be 0 and 1 in order of appearance, the same numbers the clicks below pass as
    // index.
    for (uint32_t i = 0; i < 2; ++i)
      CHECK(hot[i].id == i && hot[i].style == 255 &&
            hot[i].cursor == cursorWord && cursorWord != 0);
  }

  /* Clicks with TEMP pointing at a fresh directory. */
  std::string temp = hereDir + "temp-" + std::to_string(GetCurrentProcessId());
  // The process id in the name keeps runs from sharing a directory, so the count of zq* files sees
  // only this run's.
  CreateDirectoryA(temp.c_str(), nullptr);
  setTemp(temp);
  clickAndExpect(r, h, 0, &doc.rawRow, "7bit attachment copied raw");
  // rfind from position 0 is a test for a prefix. The file is already deleted, but received still
  // holds its path.
  CHECK(received.path.rfind(temp + "\\zq", 0) == 0);
  clickAndExpect(r, h, 1, &doc.decoded, "base64 attachment decoded");
  // The two rows have index 0 and 1, so -1 and 2 are the nearest values outside; the extremes
  // would show overflow in a range check.
  const int32_t outside[] = {-1, 2, INT_MAX, INT_MIN};
  for (int32_t index : outside)
    clickAndExpect(r, h, index, nullptr, "index names no row");

  /* Failures send nothing and leave no file behind. */
  stream.failSeek = 1;
  // The seek fault is tried on the raw row and the read fault on the base64 row, so both ways of
  // writing a file meet a failing stream.
  clickAndExpect(r, h, 0, nullptr, "seek fails");
  stream.failSeek = 0;
  stream.failReads = 1;
  clickAndExpect(r, h, 1, nullptr, "decoder sees a failing stream");
  stream.failReads = 0;
  // Files from the successful clicks were deleted by clickAndExpect, so anything found here was
  // left by a failed one.
  CHECK(countTempFiles(temp) == 0);

  /* Where TEMP points decides where the file goes, or whether one is made. */
  setTemp("");
  char systemTemp[MAX_PATH + 1];
  // Must run after TEMP is removed, because GetTempPathA consults the environment; it then gives
  // the directory expected without TEMP.
  DWORD n = GetTempPathA(sizeof systemTemp, systemTemp);
  clickAndExpect(r, h, 0, &doc.rawRow, "TEMP unset");
  CHECK(n > 0 && received.path.rfind(std::string(systemTemp) + "zq", 0) == 0);
  setTemp(temp + "\\missing");
  clickAndExpect(r, h, 0, nullptr, "TEMP names a missing directory");
  // The directory name alone has 250 characters; with "temp-", a digit and the backslash the path
  // has at least 257, wherever the program stands.
  setTemp(temp + "\\" + std::string(250, 'd'));
  clickAndExpect(r, h, 0, nullptr, "path longer than 255 characters");
  setTemp(temp);
  // Succeeds only on an empty directory, which is why TEMP was pointed elsewhere or the files
  // deleted before.
  RemoveDirectoryA(temp.c_str());

  r.release(h);
  /* A freed handle, and one never issued, are refused without a crash. */
  const MimeHandle refused[] = {h, 0, (MimeHandle)0x12345678, ~(MimeHandle)0};
  for (MimeHandle bad : refused) {
    int32_t len = -1;
    CHECK(r.initDoc(bad, 0, stream.size, &stream.base) == 0);
    CHECK(r.fill(bad, out.data(), &len, &percent, 0) == 0);
    // Cleared for each handle, so that a message caused by one refused handle is not blamed on the
    // next.
    received = Received();
    r.hotspot(bad, 0, 0);
    CHECK(received.count == 0);
    r.release(bad);
  }
}

/* ---- Text in the host's charset ----------------------------------------- */

const char *askedTag = nullptr; /* what askingCallback writes into the block */

// Writes the tag into the block only during the binding call and always copies
// MIME_CHARSET_TAG_SIZE bytes, so askedTag must point to at least that many. With a null tag the
// block stays untouched.
int32_t MIME_CALL askingCallback(uint32_t, uint32_t code, uintptr_t argument) {
  if (code == MIME_CALLBACK_BINDING && askedTag != nullptr)
    memcpy(reinterpret_cast<void *>(argument), askedTag, MIME_CHARSET_TAG_SIZE);
  return 0;
}

/* The body's text (the runs after the separator, "\n" for a break) of a
 * message converted for a host that writes tag. */
std::string bodyText(const Reader &r, const std::string &message, const char *tag) {
  TestServices services;
  memset(&services, 0, sizeof services);
  services.base.loadLibrary = hostLoadLibrary;
  services.libraryFile = "zqbase64.dll";
  int32_t flag = 0;
  MimeHandle h = r.allocate(3, askingCallback, &flag, &services.base, 0);
  if (!CHECK(h != 0)) return {};
  // Set only around initDoc, where the binding callback is made, and cleared afterwards so that no
  // later document inherits the request.
  askedTag = tag;
  MemStream stream = makeStream(message);
  CHECK(r.initDoc(h, 0, stream.size, &stream.base) == 1);
  askedTag = nullptr;
  // Converted output has its own published bound; the buffer and the length check below must both
  // use it.
  std::vector<unsigned char> t, out(MIME_FILL_BUFFER_BOUND_CONVERTED);
  int32_t more = 1, percent = 0;
  for (int calls = 0; more && calls < 100; ++calls) {
    int32_t len = 0;
    more = r.fill(h, out.data(), &len, &percent, 0);
    if (!CHECK(len >= 0 && len <= MIME_FILL_BUFFER_BOUND_CONVERTED)) break;
    t.insert(t.end(), out.begin(), out.begin() + len);
  }
  r.release(h);
  std::vector<Hotspot> hot;
  // The walk below does no bounds checks of its own and relies on this one having accepted the
  // whole stream.
  if (!CHECK(parseTokens(t, &hot))) return {};
  std::string text;
  // Starts after the prologue, because the last branch below knows only the sizes of colour,
  // hotspot and one-byte tokens; a tab stop or page token would throw it out of step.
  for (size_t i = MIME_PROLOGUE_BYTES; i < t.size();) {
    if (t[i] == MIME_TK_TEXT) {
      text.append(reinterpret_cast<const char *>(&t[i + 5]), word(&t[i + 1]));
      i += 5 + word(&t[i + 1]);
    } else if (t[i] == MIME_TK_BREAK) {
      text += "\n";
      ++i;
    } else {
      i += t[i] == MIME_TK_COLOR ? 6 : t[i] == MIME_TK_HOTSPOT ? (t[i + 1] ? 18 : 2) : 1;
    }
  }
  size_t separator = text.find(std::string(60, '='));
  // 62 skips the 60 signs, the break that ends the separator and the break of the empty line after
  // it. Without a separator the whole text is returned, so that a failed comparison shows it.
  return separator == std::string::npos ? text : text.substr(separator + 62);
}

// Adds a line end after body, which is why the expected texts end in "\n". The charset goes in as
// given, so a case can bring its own quotes and blanks.
std::string textMessage(const std::string &charset, const std::string &body,
                        const std::string &encoding = "8bit") {
  return "Subject: t\r\nMime-Version: 1.0\r\nContent-Type: text/plain; charset=" + charset +
         "\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\n" + body + "\r\n";
}

void testCharset(const Reader &r) {
  printf("-- text in the host's charset\n");
  struct Case {
    const char *charset, *encoded, *expected, *encoding;
  } cases[] = {
      {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "8bit"},
      {"iso-8859-2", "P\xf8\xedli\xb9", "P\xc5\x99\xc3\xadli\xc5\xa1", "8bit"},
      {"x-sjis", "\x83\x65\x83\x58\x83\x67", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", "8bit"},
      {"gb2312", "\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87", "8bit"},
      {"utf-16", "//5IAGkA", "Hi", "base64"},
      {"us-ascii", "caf\xe9", "caf\xc3\xa9", "8bit"},
      /* The labels browsers and mail clients follow, and the Mac's. */
      {"shift_jis", "\x87\x40", "\xe2\x91\xa0", "8bit"},
      {"iso-8859-1", "\x93q\x94", "\xe2\x80\x9cq\xe2\x80\x9d", "8bit"},
      {"tis-620", "\xa1", "\xe0\xb8\x81", "8bit"},
      {"iso-8859-9", "\xfd", "\xc4\xb1", "8bit"},
      {"x-mac-cyrillic", "\x8f", "\xd0\x9f", "8bit"},
      {"\" koi8-r\t\"", "\xf0\xd2", "\xd0\x9f\xd1\x80", "8bit"},
  };
  for (const Case &c : cases) {
    // The bytes of expected are UTF-8, so each case asks for that tag whatever charset the message
    // declares.
    std::string got = bodyText(r, textMessage(c.charset, c.encoded, c.encoding), MIME_CHARSET_TAG_UTF8);
    if (!CHECK(got == std::string(c.expected) + "\n")) printf("   %s: [%s]\n", c.charset, got.c_str());
  }
  /* A Shift_JIS character cut by the chunk end reads the same. */
  std::string body, expected;
  while (body.size() < 5000) body += "\x83\x65", expected += "\xe3\x83\x86";
  // The leading "x" puts the two-byte pairs at odd offsets in the body; a pair that is split and
  // not joined again would spoil the comparison.
  CHECK(bodyText(r, textMessage("shift_jis", "x" + body), MIME_CHARSET_TAG_UTF8) ==
        "x" + expected + "\n");
  /* ISO-2022-JP: the escape in the first chunk still holds in the next. */
  std::string jis = "\x1b$B", jisExpected;
  while (jis.size() < 5000) jis += "F|", jisExpected += "\xe6\x97\xa5";
  // One byte of padding moves all pairs by one, so for a given chunk end one of the two runs cuts
  // a pair. The escape's 3 bytes and 2499 pairs make 5001 bytes; with no padding the result is
  // 2499 * 3 + 1 = 7498 bytes.
  for (int pad = 0; pad < 2; ++pad) { /* a pair cut by the chunk end, and not */
    std::string got = bodyText(r, textMessage("iso-2022-jp", std::string(pad, 'x') + jis + "\x1b(B"),
                               MIME_CHARSET_TAG_UTF8);
    if (!CHECK(got == std::string(pad, 'x') + jisExpected + "\n"))
      printf("   iso-2022-jp, pad %d: %zu bytes\n", pad, got.size());
  }
  /* The ANSI code page: windows-1252 in this prefix. */
  if (GetACP() == 1252) {
    // The byte \xe9 is the same letter in both charsets, but \xb9 must become \x9a, so a reader
    // that passed the bytes through would be caught.
    std::string got = bodyText(r, textMessage("iso-8859-2", "caf\xe9 \xb9"), MIME_CHARSET_TAG_ACP);
    if (!CHECK(got == "caf\xe9 \x9a\n")) printf("   ansi: [%s]\n", got.c_str());
  }
  /* A host that does not ask gets the bytes. */
  CHECK(bodyText(r, textMessage("koi8-r", "\xf0\xd2"), nullptr) == "\xf0\xd2\n");
}

} // namespace

// Returns 0 when all checks pass, 1 when one failed or the reader or window is missing, and 2 when
// the program's own path cannot be found.
int main() {
  char self[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  // A path that does not fit is cut and its length reported as the buffer size, so n >= sizeof
  // self means an unusable name.
  if (n == 0 || n >= sizeof self) return 2;
  hereDir.assign(self, n);
  // Keeps the last separator: "C:\t\host.exe" becomes "C:\t\", and file names can be appended
  // directly.
  hereDir.erase(hereDir.find_last_of("\\/") + 1);

  Reader reader;
  if (!loadReader(&reader)) {
    printf("FAILED: mimereader.dll cannot be used\n");
    return 1;
  }
  HWND window = makeWindow();
  if (!CHECK(window != nullptr)) return 1;
  testInterfaceTable(reader);
  testResources(reader);
  // Checks that zqbase64.dll is unloaded at the end, so no context may be alive when it runs.
  testCreation(reader);
  testDocument(reader, window);
  testCharset(reader);
  DestroyWindow(window);
  // Comes last because the function pointers in reader lead into this module and are dead once it
  // is unloaded.
  FreeLibrary(reader.module);
  if (failures != 0) {
    printf("FAILED: %d check(s)\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
