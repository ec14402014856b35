/* The in-memory test host. */
#include "testhost.h"

#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace th {

/* An invariant of the reader broke: stop loudly (tests and fuzzers alike). */
[[noreturn]] static void fail(const std::string &what) {
  fprintf(stderr, "test host: %s\n", what.c_str());
  abort();
}

/* ---- Stream ---------------------------------------------------------- */

static Stream *streamOf(MimeHostStream *host) {
  // The cast holds only while host sits at the very start of Stream, so nothing may be placed
  // before it there.
  return reinterpret_cast<Stream *>(host);
}

static int32_t MIME_CALL streamRead(MimeHostStream *host, void *buffer,
                                    int32_t count) {
  Stream *s = streamOf(host);
  // A counted read is numbered by the length of the log. An uncounted one gets -1, which bypasses
  // the planned failures and cuts below and leaves no record.
  int call = s->counted ? (int)s->reads.size() : -1;
  if (call >= 0 && call == s->failReadAt) {
    s->reads.push_back({count, -1, -1, false});
    return -1;
  }
  size_t n = 0;
  bool shortened = false;
  // From call endReadAt onwards n stays 0, so the stream looks finished even though data is left.
  if (call < 0 || s->endReadAt < 0 || call < s->endReadAt) {
    size_t left = s->data.size() - s->pos;
    n = count < 0 ? 0 : (size_t)count;
    // Bit call % 8 of shortMask picks the calls to cut: a mask of 5 cuts calls 0, 2, 8, 10 and so
    // on. The cut lies between 1 and n: with shortLen 10 and n 100, 370 % 100 gives 70, so 71
    // bytes. It counts as shortened only if more than that was left, as otherwise the end of the
    // data is the limit.
    if (call >= 0 && (s->shortMask >> (call % 8) & 1) && n > 1) {
      size_t cut = 1 + (size_t)s->shortLen * 37 % n;
      if (cut < n) {
        shortened = cut < left;
        n = cut;
      }
    }
    if (call >= 0 && call == s->shortReadAt && n > (size_t)s->shortReadTo) {
      n = s->shortReadTo < 0 ? 0 : (size_t)s->shortReadTo;
      shortened = n < left;
    }
    // This clamp, with the one in streamSeek, keeps pos within the data, so that size() - pos
    // above cannot wrap round.
    if (n > left) n = left;
    if (n > (size_t)s->maxRead) n = (size_t)s->maxRead;
  }
  // The return value may differ from what was delivered: claimExtra and claimPastAsked change only
  // the claim, while pos moves by the true n. Asked for 512, claimPastAsked answers 513, and the
  // INT32_MAX test keeps that addition from overflowing.
  int32_t claimed = (int32_t)n + s->claimExtra;
  if (s->claimPastAsked && n > 0) claimed = count < INT32_MAX ? count + 1 : count;
  // Runs before the copy, so the hook sees what the buffer held on entry. The length it is told is
  // kept between 0 and count even when the claim is not.
  if (s->onRead != nullptr) {
    int32_t told = claimed < count ? claimed : count;
    s->onRead(s->onReadUser, buffer, told < 0 ? 0 : (size_t)told);
  }
  if (n > 0) memcpy(buffer, s->data.data() + s->pos, n);
  s->pos += n;
  if (call >= 0) s->reads.push_back({count, (int32_t)n, claimed, shortened});
  return claimed;
}

static int32_t MIME_CALL streamSeek(MimeHostStream *host, int32_t offset,
                                    int32_t origin) {
  Stream *s = streamOf(host);
  // Refused seeks are logged too, so failSeekAt counts attempts, not successes. A refused seek
  // leaves pos alone.
  int call = (int)s->seeks.size();
  s->seeks.push_back(offset);
  if (s->failSeek || call == s->failSeekAt || origin != 0 || offset < 0) return 0;
  // Seeking past the end succeeds but stops at the end: offset 500 in 100 bytes gives pos 100, and
  // the next read delivers nothing.
  s->pos = (size_t)offset > s->data.size() ? s->data.size() : (size_t)offset;
  return 1;
}

Stream::Stream(std::string bytes) : data(std::move(bytes)) {
  host.read = streamRead;
  host.seek = streamSeek;
}

// Passing an earlier reads.size() as from counts only the reads made since then. A planned failure
// is the entry with delivered at -1.
int Stream::failedReads(size_t from) const {
  int n = 0;
  for (size_t i = from; i < reads.size(); ++i) n += reads[i].delivered < 0;
  return n;
}

int Stream::shortReads(size_t from) const {
  int n = 0;
  for (size_t i = from; i < reads.size(); ++i) n += reads[i].shortened;
  return n;
}

int Stream::overclaims(size_t from) const {
  int n = 0;
  for (size_t i = from; i < reads.size(); ++i) n += reads[i].claimed > reads[i].asked;
  return n;
}

/* ---- Services ---------------------------------------------------------- */

static Services *servicesOf(MimeHostServices *host) {
  return reinterpret_cast<Services *>(host);
}

const char *decoderPath() {
  const char *override = getenv("MIME_TEST_DECODER");
  return override ? override : MIME_TEST_DECODER_PATH;
}

static int32_t MIME_CALL loadLibrary(MimeHostServices *host, const char *name,
                                     void **module) {
  Services *s = servicesOf(host);
  // Logged before anything is opened, so refused loads show up as well. A null name is replaced
  // because a std::string cannot be built from one.
  s->loadCalls.push_back(name ? name : "(null)");
  void *handle = nullptr;
  if (s->load == Load::Real)
    handle = dlopen(s->library.empty() ? decoderPath() : s->library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The maths library opens normally but has no decoder entry point, which leads the caller into
  // its missing-symbol path. A load value other than Real or NoEntry leaves handle null, and the
  // load is refused.
  if (s->load == Load::NoEntry) handle = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return 0;
  *module = handle;
  return 1;
}

// A missing file and an empty one both give an empty string; windowSend therefore records
// existence separately.
std::string readFile(const std::string &path) {
  std::string bytes;
  FILE *fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return bytes;
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, fp)) > 0) bytes.append(block, n);
  fclose(fp);
  return bytes;
}

static intptr_t MIME_CALL windowSend(void *window, uint32_t message,
                                     uintptr_t wParam, intptr_t lParam) {
  // The reader hands back only the window pointer, so the owning Services is found by stepping
  // back over the member's offset.
  Services *s = reinterpret_cast<Services *>(
      static_cast<char *>(window) - offsetof(Services, window));
  Message m{message, wParam, reinterpret_cast<const char *>(lParam), {}, false};
  // Existence and contents must be taken before the unlink below, since the message is the only
  // trace of the file afterwards.
  m.existed = access(m.path.c_str(), F_OK) == 0;
  m.contents = readFile(m.path);
  if (s->removeFiles) unlink(m.path.c_str());
  s->messages.push_back(m);
  return 0;
}

Services::Services() {
  window.send = windowSend;
  // host points into this same object, so a Services must stay where it was built: a copy's host
  // would still name the first one's window.
  host.window = &window;
  host.loadLibrary = th::loadLibrary;
}

// One log per thread: callbacks made on another thread do not appear here, and entries stay until
// the caller clears them.
std::vector<CallbackCall> &callbackLog() {
  static thread_local std::vector<CallbackCall> log;
  return log;
}

// Also per thread, and read by the Doc constructor as well as by recordCallback, so it has to be
// set before the Doc is made.
std::string &bindingTag() {
  static thread_local std::string tag;
  return tag;
}

std::string optionsTag(const std::string &charsetTag, uint32_t flags) {
  std::string tag = charsetTag;
  // Pads a short charset with zero bytes and cuts a long one, so the marker lands at its fixed
  // offset. The flags follow lowest byte first: 0x0102 becomes 02 01 00 00.
  tag.resize(MIME_OPTIONS_TAG_OFFSET, '\0');
  tag += MIME_OPTIONS_TAG;
  for (int k = 0; k < 4; ++k) tag += (char)(flags >> (8 * k));
  return tag;
}

/* The flags a binding tag asks for, read as the reader reads them. */
static uint32_t tagOptions(const std::string &tag) {
  // The length test comes first because compare throws when its start lies past the end of the
  // string.
  if (tag.size() < MIME_OPTIONS_FLAGS_OFFSET + 4 ||
      tag.compare(MIME_OPTIONS_TAG_OFFSET, MIME_OPTIONS_TAG_SIZE, MIME_OPTIONS_TAG) != 0)
    return 0;
  uint32_t flags = 0;
  for (int k = 0; k < 4; ++k)
    flags |= (uint32_t)(uint8_t)tag[MIME_OPTIONS_FLAGS_OFFSET + k] << (8 * k);
  return flags;
}

int32_t MIME_CALL recordCallback(uint32_t cookie, uint32_t code,
                                 uintptr_t argument) {
  callbackLog().push_back({cookie, code, argument});
  const std::string &tag = bindingTag();
  // An empty tag leaves the binding block untouched; a longer one is cut to the block's size.
  if (code == MIME_CALLBACK_BINDING && !tag.empty() && argument != 0)
    memcpy(reinterpret_cast<void *>(argument), tag.data(),
           tag.size() < MIME_BINDING_BLOCK_SIZE ? tag.size() : MIME_BINDING_BLOCK_SIZE);
  return 0;
}

/* ---- Tokens ------------------------------------------------------------ */

static uint32_t word(std::string_view b, size_t at) {
  // Does no bounds check: callers must know that four bytes are there. The uint8_t casts stop
  // bytes from 0x80 up from being sign-extended over the higher ones.
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 |
         (uint32_t)(uint8_t)b[at + 2] << 16 | (uint32_t)(uint8_t)b[at + 3] << 24;
}

// Checks and visits in one pass, so tokens ahead of a bad one have already been visited when it
// returns false. Since at moves only once a token has passed, the error gives that token's start.
// Text views point into b and live no longer than it does.
bool scanTokens(std::string_view b, TokenVisit visit, void *user, std::string *error) {
  size_t at = 0;
  bool inHotspot = false;
  auto bad = [&](const char *why) {
    if (error) *error = "offset " + std::to_string(at) + ": " + why;
    return false;
  };
  if (error) error->clear();
  while (at < b.size()) {
    TokenView t;
    t.offset = at;
    t.code = (uint8_t)b[at];
    size_t left = b.size() - at - 1;
    switch (t.code) {
    case MIME_TK_TEXT: {
      if (left < 4) return bad("short text header");
      uint32_t n = word(b, at + 1);
      // Subtracting from left, already known to be at least 4, avoids a sum that a huge n could
      // overflow.
      if (left - 4 < n) return bad("text runs past the end");
      t.text = b.substr(at + 5, n);
      at += 5 + n;
      break;
    }
    case MIME_TK_BREAK: at += 1; break;
    case MIME_TK_TABSTOPS: {
      if (left < 13) return bad("short tab stops");
      if (word(b, at + 1) != 0 || word(b, at + 5) != 12 || (uint8_t)b[at + 9] != 2)
        return bad("tab stop header");
      uint32_t count = word(b, at + 10);
      // The limit of 64 must be tested first: a count of 0x33333334 times 5 would wrap to 4 in 32
      // bits and pass. Nine stops make a token of 14 + 45 = 59 bytes.
      if (count > 64 || left - 13 < count * 5) return bad("tab stop table");
      t.value = count;
      at += 14 + (size_t)count * 5;
      break;
    }
    case MIME_TK_PAGE:
      if (left < 33) return bad("short page");
      // The four words from at + 10 are left unchecked, so any value passes there.
      if ((uint8_t)b[at + 1] != 2 || word(b, at + 2) != 1 || word(b, at + 6) != 2 ||
          word(b, at + 26) != 0xFFFFFFFFu || word(b, at + 30) != 0xFFFFFFFFu)
        return bad("page operands");
      at += 34;
      break;
    case MIME_TK_HOTSPOT:
      if (left < 1) return bad("short hotspot");
      if (b[at + 1] == 1) {
        if (left < 17) return bad("short hotspot begin");
        if (inHotspot) return bad("nested hotspot");
        t.begin = true;
        t.value = word(b, at + 2);
        t.style = word(b, at + 6);
        t.cursor = word(b, at + 10);
        if (word(b, at + 14) != 0) return bad("hotspot last word");
        inHotspot = true;
        at += 18;
      } else if (b[at + 1] == 0) {
        if (!inHotspot) return bad("hotspot end without begin");
        inHotspot = false;
        at += 2;
      } else {
        return bad("hotspot kind");
      }
      break;
    case MIME_TK_COLOR:
      if (left < 5) return bad("short colour");
      if (b[at + 1] != 0) return bad("colour kind");
      t.value = word(b, at + 2);
      at += 6;
      break;
    default:
      return bad("unknown token code");
    }
    visit(t, user);
  }
  // Hotspot state does not outlive one call, so each scanned block must close the hotspots it
  // opens.
  if (inHotspot) return bad("hotspot left open");
  return true;
}

std::vector<Token> parseTokens(const std::string &b, std::string *error) {
  std::vector<Token> tokens;
  scanTokens(
      b,
      [](const TokenView &t, void *user) {
        // The text is copied, so the tokens may outlive the bytes they came from. After an error
        // the tokens before it are still returned.
        static_cast<std::vector<Token> *>(user)->push_back(
            Token{t.offset, t.code, std::string(t.text), t.value, t.style, t.cursor, t.begin});
      },
      &tokens, error);
  return tokens;
}

static std::string quoted(const std::string &text) {
  std::string q = "\"";
  // Taking each char as unsigned sends bytes from 0x80 up to the hex form; a CR shows as \x0D,
  // which keeps a token on one line.
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    } else {
      q += (char)c;
    }
  }
  return q + "\"";
}

std::string listing(const std::string &bytes) {
  std::string error, out;
  for (const Token &t : parseTokens(bytes, &error)) {
    switch (t.code) {
    case MIME_TK_TEXT: out += "TEXT " + quoted(t.text); break;
    case MIME_TK_BREAK: out += "BREAK"; break;
    case MIME_TK_TABSTOPS: out += "TABS"; break;
    case MIME_TK_PAGE: out += "PAGE"; break;
    case MIME_TK_HOTSPOT: out += t.begin ? "HOT " + std::to_string(t.value) : "END"; break;
    case MIME_TK_COLOR:
      out += t.value == 0x808080 ? "GREY" : t.value == 0 ? "BLACK"
                                   : "COLOR " + std::to_string(t.value);
      break;
    }
    out += "\n";
  }
  if (!error.empty()) out += "MALFORMED " + error + "\n";
  return out;
}

static void putWord(std::string &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += (char)(v >> (8 * i));
}

Tokens &Tokens::text(const std::string &s) {
  bytes += (char)MIME_TK_TEXT;
  putWord(bytes, (uint32_t)s.size());
  bytes += s;
  return *this;
}
Tokens &Tokens::brk() { bytes += (char)MIME_TK_BREAK; return *this; }
Tokens &Tokens::color(uint32_t c) {
  bytes += (char)MIME_TK_COLOR;
  // Appended as a char, because a "\0" literal would add nothing.
  bytes += '\0';
  putWord(bytes, c);
  return *this;
}
Tokens &Tokens::grey(const std::string &line) {
  return color(0x808080).text(line).color(0);
}
Tokens &Tokens::hot(uint32_t id, uint32_t cursor) {
  bytes += (char)MIME_TK_HOTSPOT;
  bytes += '\1';
  putWord(bytes, id);
  putWord(bytes, 255);
  putWord(bytes, cursor);
  putWord(bytes, 0);
  return *this;
}
Tokens &Tokens::end() {
  bytes += (char)MIME_TK_HOTSPOT;
  bytes += '\0';
  return *this;
}
// Writes 59 bytes of tab stops and 34 of page, 93 in all, the length body() strips. The count of 9
// must match the list of stops, and a change in size must be carried over to body().
Tokens &Tokens::prologue() {
  bytes += (char)MIME_TK_TABSTOPS;
  putWord(bytes, 0);
  putWord(bytes, 12);
  bytes += '\2';
  putWord(bytes, 9);
  for (uint32_t stop : {1152u, 2304u, 3456u, 4608u, 5760u, 6912u, 8064u, 9216u, 10240u}) {
    bytes += '\0';
    putWord(bytes, stop);
  }
  bytes += (char)MIME_TK_PAGE;
  bytes += '\2';
  putWord(bytes, 1);
  putWord(bytes, 2);
  for (int i = 0; i < 4; ++i) putWord(bytes, 1440);
  putWord(bytes, 0xFFFFFFFFu);
  putWord(bytes, 0xFFFFFFFFu);
  return *this;
}
Tokens &Tokens::separator() { return text(std::string(60, '=')).brk(); }

/* ---- Whole documents ------------------------------------------------- */

Doc::Doc(std::string message, int32_t docSize) : stream(std::move(message)) {
  handle = mimeAllocateContext(7, recordCallback, &flag, services.get(), 0);
  if (handle == 0) return;
  // A docSize of -2 stands for the true size; other values go to the reader as given, so a case
  // can state a wrong one.
  int32_t size = docSize == -2 ? (int32_t)stream.data.size() : docSize;
  if (!bindingTag().empty()) bound = MIME_FILL_BUFFER_BOUND_CONVERTED;
  // Comes second so that the HTML bound replaces the converted one when the tag asks for both.
  // fill() sizes its buffer by the result.
  if (tagOptions(bindingTag()) & MIME_OPTION_HTML_TEXT) bound = MIME_FILL_BUFFER_BOUND_HTML_TEXT;
  if (mimeInitDoc(handle, 0, size, stream.get()) != 1) fail("mimeInitDoc failed");
}

Doc::~Doc() {
  if (handle != 0) mimeFreeContext(handle);
}

FillCall Doc::fill() {
  enum { kGuard = 64 };
  // The reader gets bound bytes with 64 marked bytes on either side; a changed mark shows a write
  // outside.
  std::string buffer((size_t)bound + 2 * kGuard, '\xA5');
  unsigned char *out = reinterpret_cast<unsigned char *>(&buffer[kGuard]);
  // Starting outLen at -1 makes a reader that never sets it fail the range check below.
  FillCall call{0, -1, -1, {}};
  call.result = mimeFillBuffer(handle, out, &call.outLen, &call.percent, 0);
  for (size_t i = 0; i < kGuard; ++i)
    if (buffer[i] != '\xA5' || buffer[buffer.size() - 1 - i] != '\xA5')
      fail("fill wrote outside its buffer");
  if (call.outLen < 0 || call.outLen > bound)
    fail("fill output length " + std::to_string(call.outLen) + " out of bounds");
  call.bytes.assign(reinterpret_cast<char *>(out), (size_t)call.outLen);
  std::string error;
  // Each fill is parsed alone, so a token or an open hotspot may not run over into the next one.
  parseTokens(call.bytes, &error);
  if (!error.empty()) fail("malformed tokens: " + error);
  calls.push_back(call);
  return call;
}

void Doc::fillAll(int maxCalls) {
  // The call that returns 0 is recorded too, so its bytes are part of output(). The limit turns an
  // endless reader into a failure.
  for (int i = 0; i < maxCalls; ++i)
    if (fill().result == 0) return;
  fail("the reader never finished");
}

std::string Doc::output() const {
  std::string all;
  for (const FillCall &c : calls) all += c.bytes;
  return all;
}

void Doc::click(int32_t index) { mimeHotspotHit(handle, index, 0); }

std::string convert(const std::string &message) {
  Doc doc(message);
  doc.fillAll();
  return doc.output();
}

// Drops the 93 bytes that prologue() describes without comparing them; shorter output gives an
// empty string.
std::string body(const std::string &output) {
  return output.size() >= 93 ? output.substr(93) : std::string();
}

} // namespace th
