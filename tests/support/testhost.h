/*
 * testhost.h -- the one in-memory host used by every test: a stream over
 * bytes with call logs and fault injection, services with a recording
 * loadLibrary and window, a recording callback, and the token parser that
 * checks every output.
 */
#ifndef MIME_TESTHOST_H
#define MIME_TESTHOST_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "mimereader.h"

namespace th {

/* ---- Stream ---------------------------------------------------------- */

struct ReadCall {
  int32_t asked;
  int32_t delivered; /* bytes copied into the buffer; -1: the read failed */
  int32_t claimed;   /* what the read returned */
  bool shortened;    /* cut by the short-read pattern before the end */
};

struct Stream {
  MimeHostStream host{}; /* first: the reader sees only this */
  std::string data;
  size_t pos = 0;
  /* Fault injection.  Read call numbers (0-based) count the logged reads
   * only (see counted). */
  int32_t maxRead = INT32_MAX; /* every read delivers at most this many */
  int failReadAt = -1;         /* read call number that returns -1 */
  int endReadAt = -1;          /* from this read call on, the stream ends */
  int shortReadAt = -1;        /* read call number that delivers at most */
  int32_t shortReadTo = 0;     /* this many bytes */
  bool failSeek = false;       /* every seek returns 0 */
  int failSeekAt = -1;         /* seek call number (0-based) that returns 0 */
  int32_t claimExtra = 0;      /* a lying host: add this to each result */
  /* A short-read pattern: read call k is short when bit k % 8 of shortMask
   * is set; it delivers at most 1 + shortLen * 37 % asked bytes (a read of
   * one byte or less is never cut). */
  uint8_t shortMask = 0;
  uint8_t shortLen = 0;
  /* A lying host of another kind: a read that delivers any byte claims one
   * more than it was asked for (instead of claimExtra). */
  bool claimPastAsked = false;
  /* false: reads are neither logged nor numbered, so that failReadAt,
   * endReadAt and the short-read pattern pass them by (the other faults and
   * onRead still apply). */
  bool counted = true;
  /* Called on every read that does not fail, before its bytes are copied:
   * told is what the result claims, within 0 to what was asked. */
  void (*onRead)(void *user, void *buffer, size_t told) = nullptr;
  void *onReadUser = nullptr;
  /* Logs. */
  std::vector<ReadCall> reads;
  std::vector<int32_t> seeks;

  explicit Stream(std::string bytes = {});
  MimeHostStream *get() { return &host; }
  /* Counts over the read log from read call `from` on. */
  int failedReads(size_t from = 0) const;
  int shortReads(size_t from = 0) const;
  int overclaims(size_t from = 0) const; /* results above what was asked */
};

/* ---- Services, window, callback -------------------------------------- */

enum class Load { Real, Fail, NoEntry };

struct Message {
  uint32_t message;
  uintptr_t wParam;
  std::string path;
  std::string contents; /* the file's bytes, read during the call */
  bool existed;
};

struct Services {
  MimeHostServices host{}; /* first: the reader sees only this */
  MimeWindow window{};
  Load load = Load::Real;
  std::string library; /* Real: this file instead of the decoder */
  std::vector<std::string> loadCalls;
  std::vector<Message> messages;
  bool removeFiles = true; /* the host owns the files it is sent */

  Services();
  MimeHostServices *get() { return &host; }
};

struct CallbackCall {
  uint32_t cookie, code;
  uintptr_t argument;
};
/* Every callback made by the reader, in order, on this thread. */
std::vector<CallbackCall> &callbackLog();
/* The bytes recordCallback writes at the start of the binding block, on
 * this thread (empty: none, the host asks for nothing). */
std::string &bindingTag();
/* Sets bindingTag for a scope. */
struct AskCharset {
  explicit AskCharset(std::string tag) { bindingTag() = std::move(tag); }
  ~AskCharset() { bindingTag().clear(); }
};
/* A binding tag that asks for a charset (its tag) and the reading
 * options flags (MIME_OPTION_). */
std::string optionsTag(const std::string &charsetTag, uint32_t flags);
int32_t MIME_CALL recordCallback(uint32_t cookie, uint32_t code,
                                 uintptr_t argument);

/* Path of the decoder library the Real loadLibrary opens. */
const char *decoderPath();

/* ---- Tokens ------------------------------------------------------------ */

struct Token {
  size_t offset;
  uint8_t code;
  std::string text;       /* MIME_TK_TEXT */
  uint32_t value = 0;     /* MIME_TK_COLOR colour, hotspot id, tab count */
  uint32_t style = 0, cursor = 0;
  bool begin = false;     /* hotspot begin */
};

/* A token where it stands: text points into the bytes scanned. */
struct TokenView {
  size_t offset;
  uint8_t code;
  std::string_view text; /* MIME_TK_TEXT */
  uint32_t value = 0;    /* MIME_TK_COLOR colour, hotspot id, tab count */
  uint32_t style = 0, cursor = 0;
  bool begin = false; /* hotspot begin */
};
using TokenVisit = void (*)(const TokenView &token, void *user);

/* Walks a whole token stream in place, handing each token to visit; on a
 * malformed one sets *error (offset and reason) and returns false after
 * the tokens before it.  Nothing is copied or allocated unless it fails. */
bool scanTokens(std::string_view bytes, TokenVisit visit, void *user, std::string *error);

/* The same, the tokens collected; what parsed before a malformed one. */
std::vector<Token> parseTokens(const std::string &bytes, std::string *error);

/* A readable listing, one token per line: TEXT "..", BREAK, GREY, BLACK,
 * COLOR x, HOT n, END, TABS, PAGE.  Control bytes in text as \xNN. */
std::string listing(const std::string &bytes);

/* Builds expected token bytes with the same vocabulary. */
struct Tokens {
  std::string bytes;
  Tokens &text(const std::string &s);
  Tokens &brk();
  Tokens &color(uint32_t c);
  Tokens &grey(const std::string &line); /* GREY, TEXT, BLACK */
  Tokens &hot(uint32_t id, uint32_t cursor);
  Tokens &end();
  Tokens &prologue();
  Tokens &separator(); /* 60 "=" and a break */
};

/* ---- Whole documents ------------------------------------------------- */

struct FillCall {
  int32_t result;
  int32_t outLen;
  int32_t percent;
  std::string bytes;
};

struct Doc {
  Services services;
  Stream stream;
  MimeHandle handle = 0;
  int32_t flag = 0;
  std::vector<FillCall> calls;
  /* The output bound: the converted one when the host asked (bindingTag
   * set when the document was bound), the html text one when it asked
   * for html as text. */
  int32_t bound = MIME_FILL_BUFFER_BOUND;

  explicit Doc(std::string message, int32_t docSize = -2 /* exact */);
  ~Doc();
  /* One fill call into a buffer of exactly the published bound, guarded
   * on both sides; the output is checked with the token parser. */
  FillCall fill();
  /* Fills until the reader returns 0 (at most maxCalls). */
  void fillAll(int maxCalls = 1 << 20);
  /* All output bytes so far. */
  std::string output() const;
  void click(int32_t index);
};

/* Whole-document helper: the concatenated output of all calls. */
std::string convert(const std::string &message);

/* The token stream after the prologue. */
std::string body(const std::string &output);

/* Reads a file whole (empty when missing). */
std::string readFile(const std::string &path);

} // namespace th

#endif
