/*
 * host.h -- mimeview as the reader's host: finding and loading the reader
 * library, the document stream, the services, the window that receives
 * the open-attachment message, and the fill and click calls.
 */
#ifndef MIMEVIEW_HOST_H
#define MIMEVIEW_HOST_H

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "mimereader.h"
#include "platform.h"

namespace mv {

/* ---- The reader library ---------------------------------------------------- */

#define MIMEVIEW_TEXT(x) #x
#define MIMEVIEW_NUMBER(x) MIMEVIEW_TEXT(x)
/* mimeview's version is the version of the reader it was built with. */
#define MIMEVIEW_VERSION                                                      \
  MIMEVIEW_NUMBER(MIMEREADER_VERSION_MAJOR)                                   \
  "." MIMEVIEW_NUMBER(MIMEREADER_VERSION_MINOR) "." MIMEVIEW_NUMBER(          \
      MIMEREADER_VERSION_PATCH)

/* The file names of the reader and of the decoder beside it (which the
 * reader asks for as "zqbase64.dll").  On POSIX the runtime name carries
 * the interface's major version, as installed; the plain name, which a
 * build tree and a -dev install have, is looked for after it. */
#ifdef _WIN32
#define MIMEVIEW_READER_FILE "mimereader.dll"
#define MIMEVIEW_DECODER_FILE "zqbase64.dll"
constexpr const char *kReaderFiles[] = {MIMEVIEW_READER_FILE};
constexpr const char *kDecoderFiles[] = {MIMEVIEW_DECODER_FILE};
#else
#define MIMEVIEW_READER_FILE                                                  \
  "libmimereader.so." MIMEVIEW_NUMBER(MIMEREADER_VERSION_MAJOR)
#define MIMEVIEW_DECODER_FILE                                                 \
  "libzqbase64.so." MIMEVIEW_NUMBER(MIMEREADER_VERSION_MAJOR)
constexpr const char *kReaderFiles[] = {MIMEVIEW_READER_FILE, "libmimereader.so"};
constexpr const char *kDecoderFiles[] = {MIMEVIEW_DECODER_FILE, "libzqbase64.so"};
#endif

struct ReaderLibrary {
  void *module = nullptr;
  std::string path; /* the file loaded */
  std::string dir;  /* its directory, where the decoder is looked for */
  MimeReaderInterface table{};
  /* The decoder, loaded with the reader and held until unloadReader, so
   * that a run of many messages maps it and runs its start-up once.  Each
   * context the reader makes is given a reference of its own to this
   * module, which the context frees: the loader only counts it.  Null,
   * with decoderError, when it does not load. */
  void *decoder = nullptr;
  std::string decoderFile; /* where it was looked for (decoderPath) */
  std::string decoderError;
};

/* Loads the reader from the first directory of dirs that holds it.  On
 * failure error says which paths were tried. */
bool loadReader(const std::vector<std::string> &dirs, ReaderLibrary *reader,
                std::string *error);
void unloadReader(ReaderLibrary *reader);
/* The decoder file the reader is given: the first of kDecoderFiles in the
 * reader's directory, or the first name when there is none. */
std::string decoderPath(const ReaderLibrary &reader);

/* ---- The message ----------------------------------------------------------- */

/* The message as a MimeHostStream: over the open file, or over bytes in memory
 * (standard input, or anything that is not a regular file). */
struct Input {
  MimeHostStream host{}; /* first: the reader sees only this */
  FILE *file = nullptr;
  const unsigned char *data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failed = false; /* a read failed */
  /* During a click: where the reader's first seek went (-1: none yet), and
   * for a peek the most bytes it may read from there (0: no limit). */
  bool clicking = false;
  int64_t clickStart = -1;
  size_t clickLimit = 0;
};

struct InputSource {
  Input stream;
  std::vector<unsigned char> memory;
  std::vector<char> fileBuffer; /* the stdio buffer of a message file */
  std::string name; /* as given on the command line, "-" for stdin */
};

/* The most bytes the reader addresses (its offsets are signed 32-bit), and
 * why a message past it is not read. */
constexpr uint64_t kMaxMessageBytes = 0x7FFFFFFF;
constexpr const char *kTooLargeReason = "larger than 2 GiB, more than the reader can address";

enum class OpenInputResult { Ok, Missing, Unreadable, TooLarge };
OpenInputResult openInput(const std::string &name, InputSource *source,
                          std::string *error);
/* The same over bytes the caller holds until closeInput (a small message
 * of a mailbox); name is what reports call it. */
void openInputBytes(const unsigned char *bytes, size_t size, const std::string &name,
                    InputSource *source);
/* The same over a file the caller opened (a viewer opens its own, to tell a
 * locked file from a missing one); it is closed by closeInput, or here on
 * failure. */
OpenInputResult openInputFile(FILE *file, const std::string &name,
                              InputSource *source, std::string *error);
/* The same over the bytes the caller put in source->memory. */
void openMemoryInput(InputSource *source, const std::string &name);
void closeInput(InputSource *source);
/* Back to the first byte, for a second conversion of the same message. */
bool rewindInput(InputSource *source);
/* The message's first bytes, at most n; the stream stays at its start. */
std::string inputHead(InputSource *source, size_t n);

/* ---- Conversion ------------------------------------------------------------ */

struct FillCall {
  int32_t result;
  int32_t outLen;
  int32_t percent;
  size_t offset; /* where its bytes begin in the whole stream */
};

/* A whole conversion held in memory. */
struct Conversion {
  std::vector<unsigned char> bytes; /* every token byte, all calls joined */
  std::vector<FillCall> calls;
  int32_t percent = 0;
  bool stoppedEarly = false; /* the last call returned 0 short of 100% */
  bool overran = false;      /* a call claimed more than the buffer holds */
};

/* What a conversion came to, when its bytes were handed on as they came. */
struct FillSummary {
  size_t bytes = 0; /* token bytes, all calls */
  size_t calls = 0;
  int32_t percent = 0;
  bool stoppedEarly = false; /* the last call returned 0 short of 100% */
  bool overran = false;      /* a call claimed more than the buffer holds */
};

/* Receives each fill call's output as soon as the call returns; bytes hold
 * call.outLen bytes and live until the next call. */
class FillHandler {
public:
  virtual ~FillHandler() = default;
  virtual void fillCall(const FillCall &call, const unsigned char *bytes) = 0;
};

using ProgressFn = void (*)(void *user, int32_t percent);

/* What one click brought. */
struct ClickOutcome {
  /* The file the reader sent, now mimeview's to move or remove; empty when
   * the reader sent none. */
  std::string delivered;
  int messages = 0;     /* open-attachment messages received */
  int64_t rowStart = -1; /* where the reader began reading, -1 when it did not */
  /* When no file came and the click's last failing system call was a
   * write the file system refused (a full disk, a quota): the platform's
   * words for it.  The reader reports nothing, but leaves errno as its
   * failed write set it. */
  std::string writeFailure;
};

class Session;

enum class OpenResult { Ok, LibraryError, Failed };

/* The text a host asks the reader for: the document's bytes as they
 * stand, UTF-8, or (on Windows) the ANSI code page. */
enum class TextCharset { AsIs = 0, Utf8 = 1, AnsiCodePage = 2 };

/* Services record handed to the reader; the owner pointer lets loadLibrary
 * reach the session. */
struct Services {
  MimeHostServices host{}; /* first: the reader sees only this */
  Session *owner = nullptr;
};

class Session {
public:
  explicit Session(const ReaderLibrary &reader);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  /* Creates the context (which loads the decoder through loadLibrary) and
   * binds the document.  The open-attachment message goes to window when
   * one is given (its window procedure hands the path to received), else
   * to a hidden window of the session's own. */
  OpenResult open(InputSource *source, std::string *error, void *window = nullptr);
  /* Asks for text in this charset when the document is bound (call before
   * open; AsIs by default), and with a charset for the reading options
   * (MIME_OPTION_ flags; none by default). */
  void askForText(TextCharset charset, uint32_t options = 0) {
    charset_ = charset;
    options_ = charset == TextCharset::AsIs ? 0 : options;
  }
  /* Calls mimeFillBuffer until it returns 0, handing each call's output to
   * handler before the next call. */
  FillSummary fill(FillHandler &handler, ProgressFn progress, void *user);
  /* One mimeFillBuffer call, its output handed to handler and counted in
   * summary; false when there is no more (the reader returned 0, or its
   * output overran the buffer). */
  bool fillStep(FillHandler &handler, FillSummary *summary);
  /* The path of an open-attachment message the host's own window received. */
  void received(const char *path) { delivered(path); }
  /* Clicks the hotspot id.  With limit, the reader may read no more than
   * limit bytes of the message from where it begins: a cheap look at the
   * start of a raw attachment. */
  ClickOutcome click(uint32_t id, size_t limit = 0);
  /* Reads n bytes of the message at offset, leaving the reader's place as
   * it was; false when they are not all there. */
  bool messageBytes(int64_t offset, unsigned char *into, size_t n);
  /* The message's size in bytes. */
  uint64_t messageSize() const;
  /* The reader library the session converts with. */
  const ReaderLibrary &reader() const { return reader_; }

  /* For the services' loadLibrary. */
  int32_t loadLibrary(const char *fileName, void **module);

private:
  static void onOpen(void *user, const char *path);
  void delivered(const char *path);

  const ReaderLibrary &reader_;
  Services services_;
  Window *window_ = nullptr;
  /* One fill call's output; left unfilled, since the reader writes it and
   * only what it wrote is read. */
  std::unique_ptr<unsigned char[]> out_;
  TextCharset charset_ = TextCharset::AsIs;
  uint32_t options_ = 0;
  /* The most one fill call writes: more for a host that asked for text
   * in a charset, and more for one that asked for html as text. */
  int32_t bound() const {
    if (charset_ == TextCharset::AsIs) return MIME_FILL_BUFFER_BOUND;
    return options_ & MIME_OPTION_HTML_TEXT ? MIME_FILL_BUFFER_BOUND_HTML_TEXT
                                            : MIME_FILL_BUFFER_BOUND_CONVERTED;
  }
  MimeHandle handle_ = 0;
  std::string decoderError_; /* why loadLibrary failed, if it did */
  bool decoderAsked_ = false;
  InputSource *source_ = nullptr;
  /* During a click. */
  bool clicking_ = false;
  ClickOutcome outcome_;
};

} // namespace mv

#endif /* MIMEVIEW_HOST_H */
