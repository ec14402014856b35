/*
 * host.cpp -- loading the reader, the message stream, the services and
 * window, and the fill and click calls.
 */
#include "host.h"

#include "stop.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>


namespace mv {

namespace {

// Folds only ASCII A-Z, so the result does not depend on the locale. The loop ends at the first
// terminator, and the last comparison is true only when both strings ended there: "ABC" against
// "abcd" stops at '\0' against 'd' and is false.
bool equalsIgnoringCase(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

/* The name the reader asks its host for. */
constexpr const char kDecoderRequest[] = "zqbase64.dll";

typedef void(MIME_CALL *GetReaderInterfaceFn)(void **table);

/* The library at path; null with the reason, for a message that names
 * what is missing. */
void *openDecoder(const std::string &path, std::string *error) {
  std::string reason;
  // A missing file is not handed to the loader, so reason stays empty, and that emptiness selects
  // the "not found" wording below. On success error is left untouched.
  void *library = pathKind(path) == PathKind::Missing ? nullptr : libraryOpen(path, &reason);
  if (library == nullptr)
    *error = reason.empty() ? "decoder library not found at " + path
                            : "cannot load the decoder library " + path + ": " + reason;
  return library;
}

/* Whether errno names a write the file system refused: what a failed
 * attachment file most likely met. */
bool refusedWrite(int code) {
  switch (code) {
  case ENOSPC:
  case EFBIG:
  case EIO:
#ifdef EDQUOT
  case EDQUOT:
#endif
    return true;
  default:
    return false;
  }
}

/* The first of names present in dir; the first name when none is. */
template <size_t N>
std::string firstPresent(const std::string &dir, const char *const (&names)[N]) {
  // The order of names is the order of preference. The result may name a file that does not exist,
  // so a caller that needs the file checks again.
  for (const char *name : names) {
    std::string path = joinPath(dir, name);
    if (pathKind(path) != PathKind::Missing) return path;
  }
  return joinPath(dir, names[0]);
}

} // namespace

/* ---- The reader library ---------------------------------------------------- */

bool loadReader(const std::vector<std::string> &dirs, ReaderLibrary *reader,
                std::string *error) {
  std::string tried;
  for (const std::string &dir : dirs) {
    std::string path = firstPresent(dir, kReaderFiles);
    // Only a missing file moves the search to the next directory. A file that is present but does
    // not load, or is not a reader, ends the search with an error rather than letting a later
    // directory stand in for it.
    if (pathKind(path) == PathKind::Missing) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    std::string reason;
    void *module = libraryOpen(path, &reason);
    if (module == nullptr) {
      *error = "cannot load the reader library " + path + ": " + reason;
      return false;
    }
    void *symbol = librarySymbol(module, "mimeGetReaderInterface");
    if (symbol == nullptr) {
      libraryClose(module);
      *error = path + " is not the reader library (no mimeGetReaderInterface)";
      return false;
    }
    GetReaderInterfaceFn getInterface;
    static_assert(sizeof getInterface == sizeof symbol, "function pointer size");
    // The symbol arrives as a data pointer; copying its bytes gives the function pointer without a
    // cast between the two kinds, and the assertion above keeps the sizes equal.
    memcpy(&getInterface, &symbol, sizeof getInterface);
    // Zeroed first, so that a slot the reader leaves unwritten is still null when the table is
    // checked below.
    void *slots[8] = {};
    getInterface(slots);
    static_assert(sizeof reader->table == sizeof slots, "eight slots");
    memcpy(&reader->table, slots, sizeof slots);
    const MimeReaderInterface &t = reader->table;
    // These five entries must be present; the other slots are accepted as they come.
    if (!t.allocateContext || !t.freeContext || !t.initDoc || !t.fillBuffer ||
        !t.hotspotHit) {
      libraryClose(module);
      *error = path + " returned an incomplete reader interface table";
      return false;
    }
    reader->module = module;
    reader->path = path;
    reader->dir = dir;
    reader->decoderFile = firstPresent(dir, kDecoderFiles);
    // A decoder that does not load does not fail loadReader: the reason is kept in decoderError,
    // and Session::loadLibrary reports it when a context asks for the decoder.
    reader->decoder = openDecoder(reader->decoderFile, &reader->decoderError);
    return true;
  }
  *error = "reader library not found (tried " + tried + ")";
  return false;
}

// Each Session must be destroyed first, since its destructor calls freeContext through the table,
// whose code lives in the module closed here.
void unloadReader(ReaderLibrary *reader) {
  libraryClose(reader->decoder);
  reader->decoder = nullptr;
  libraryClose(reader->module);
  reader->module = nullptr;
}

std::string decoderPath(const ReaderLibrary &reader) { return reader.decoderFile; }

/* ---- The message ----------------------------------------------------------- */

namespace {

int32_t MIME_CALL streamRead(MimeHostStream *stream, void *buffer, int32_t count) {
  // The cast holds because host is the first member of Input, so both have the same address.
  Input *in = reinterpret_cast<Input *>(stream);
  if (count <= 0 || buffer == nullptr) return 0;
  /* A stop asked for by the user ends what the reader is doing: it drops
   * the file it was writing. */
  if (stopRequested()) return -1;
  // A limited click acts as if the message ended clickLimit bytes after the first seek. With
  // clickStart 1000 and a limit of 4096 the end is 5096: at pos 5000 a request for 3072 bytes is
  // cut to 96, and the next one gets 0. Before any seek there is no start to count from, so no
  // limit applies.
  if (in->clicking && in->clickLimit > 0 && in->clickStart >= 0) {
    uint64_t end = static_cast<uint64_t>(in->clickStart) + in->clickLimit;
    if (in->pos >= end) return 0;
    if (static_cast<uint64_t>(count) > end - in->pos)
      count = static_cast<int32_t>(end - in->pos);
  }
  if (in->file != nullptr) {
    size_t got = fread(buffer, 1, static_cast<size_t>(count), in->file);
    // Zero bytes is either the end of the file or an error, and only the error flag tells them
    // apart. When some bytes came they are handed over first, even if the read was short.
    if (got == 0 && ferror(in->file)) {
      in->failed = true;
      return -1;
    }
    in->pos += got;
    return static_cast<int32_t>(got);
  }
  size_t left = in->size - in->pos;
  size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
  if (n > 0) memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int32_t>(n);
}

// Returns 1 when the move was made and 0 when it was refused, in which case pos is unchanged.
// Origin 0 counts from the start, 1 from pos and 2 from the end; another origin gives base -1 and
// is refused. A target equal to size is allowed, and reading there gives 0 bytes.
int32_t MIME_CALL streamSeek(MimeHostStream *stream, int32_t offset, int32_t origin) {
  Input *in = reinterpret_cast<Input *>(stream);
  int64_t base = origin == 0 ? 0
                 : origin == 1 ? static_cast<int64_t>(in->pos)
                 : origin == 2 ? static_cast<int64_t>(in->size)
                               : -1;
  int64_t target = base + offset;
  if (base < 0 || target < 0 || target > static_cast<int64_t>(in->size)) return 0;
  // A seek to the current place skips fseek. The cast to long fits even where long has 32 bits,
  // because openInputFile takes no file larger than kMaxMessageBytes.
  if (in->file != nullptr && target != static_cast<int64_t>(in->pos)) {
    clearerr(in->file);
    if (fseek(in->file, static_cast<long>(target), SEEK_SET) != 0) return 0;
  }
  in->pos = static_cast<size_t>(target);
  // Only the first seek of a click is recorded. It becomes ClickOutcome::rowStart and the point
  // from which clickLimit is counted.
  if (in->clicking && in->clickStart < 0) in->clickStart = target;
  return 1;
}

// Appends until fread brings nothing, then asks whether that was the end or an error. On false,
// the bytes read before the error remain in into.
bool readAll(FILE *file, std::vector<unsigned char> *into) {
  unsigned char block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0)
    into->insert(into->end(), block, block + got);
  return !ferror(file);
}

} // namespace

OpenInputResult openInput(const std::string &name, InputSource *source,
                          std::string *error) {
  source->name = name;
  FILE *file = nullptr;
  if (name == "-") {
    // In text mode Windows would turn CR LF into LF, and the offsets would no longer match the
    // message's bytes.
    setBinary(stdin);
    file = stdin;
  } else {
    file = fopen(name.c_str(), "rb");
    if (file == nullptr) {
      *error = strerror(errno);
      return errno == ENOENT || errno == ENOTDIR ? OpenInputResult::Missing
                                                 : OpenInputResult::Unreadable;
    }
  }
  return openInputFile(file, name, source, error);
}

// Copies nothing, and leaves file and pos as they are, so source should be newly made: streamRead
// prefers file to data whenever file is set.
void openInputBytes(const unsigned char *bytes, size_t size, const std::string &name,
                    InputSource *source) {
  source->name = name;
  Input &in = source->stream;
  in.host.read = streamRead;
  in.host.seek = streamSeek;
  in.data = bytes;
  in.size = size;
}

OpenInputResult openInputFile(FILE *file, const std::string &name,
                              InputSource *source, std::string *error) {
  source->name = name;
  Input &in = source->stream;
  in.host.read = streamRead;
  in.host.seek = streamSeek;
#ifdef _WIN32
  struct _stat64 st;
  bool statted = _fstat64(_fileno(file), &st) == 0;
#else
  struct stat st;
  bool statted = fstat(fileno(file), &st) == 0;
#endif
  if (statted && (st.st_mode & S_IFMT) == S_IFDIR) {
    if (file != stdin) fclose(file);
    *error = "is a directory";
    return OpenInputResult::Unreadable;
  }
  // A regular file is read in place, and its size is checked before any of it is read. Standard
  // input goes to memory even when redirected from a regular file, and is not closed on any path
  // here.
  if (file != stdin && statted && (st.st_mode & S_IFMT) == S_IFREG) {
    if (static_cast<uint64_t>(st.st_size) > kMaxMessageBytes) {
      fclose(file);
      *error = kTooLargeReason;
      return OpenInputResult::TooLarge;
    }
    /* The reader asks for about 3 KB at a time; one system call brings
     * 64 KB of them.  The buffer is given: glibc ignores the size of one it
     * is to allocate. */
    source->fileBuffer.resize(65536);
    // This has to come before the first read. The stream keeps using fileBuffer until fclose, so
    // the vector must not be resized or destroyed before closeInput.
    setvbuf(file, source->fileBuffer.data(), _IOFBF, source->fileBuffer.size());
    in.file = file;
    in.size = static_cast<size_t>(st.st_size);
    return OpenInputResult::Ok;
  }
  /* Standard input, a pipe or a device: its size is known once read. */
  bool ok = readAll(file, &source->memory);
  // Saved at once, because fclose may change errno.
  int readErrno = errno;
  if (file != stdin) fclose(file);
  if (!ok) {
    *error = strerror(readErrno);
    return OpenInputResult::Unreadable;
  }
  if (source->memory.size() > kMaxMessageBytes) {
    *error = kTooLargeReason;
    return OpenInputResult::TooLarge;
  }
  in.data = source->memory.data();
  in.size = source->memory.size();
  return OpenInputResult::Ok;
}

// data points into source->memory, so the vector must not grow or be reassigned while the stream
// is in use. file must be null, or streamRead would read that instead.
void openMemoryInput(InputSource *source, const std::string &name) {
  source->name = name;
  Input &in = source->stream;
  in.host.read = streamRead;
  in.host.seek = streamSeek;
  in.data = source->memory.data();
  in.size = source->memory.size();
  in.pos = 0;
}

// The error flag and failed are both cleared, so a failure in one conversion is not counted
// against the next. When fseek fails, pos and failed keep their values.
bool rewindInput(InputSource *source) {
  Input &in = source->stream;
  if (in.file != nullptr) {
    clearerr(in.file);
    if (fseek(in.file, 0, SEEK_SET) != 0) return false;
  }
  in.pos = 0;
  in.failed = false;
  return true;
}

std::string inputHead(InputSource *source, size_t n) {
  Input &in = source->stream;
  // Asking for 4096 bytes of a 100-byte message gives 100.
  if (n > in.size) n = in.size;
  std::string head;
  if (in.file == nullptr) {
    head.assign(reinterpret_cast<const char *>(in.data), n);
    return head;
  }
  head.resize(n);
  clearerr(in.file);
  // A failed seek gives an empty head, and a short read one trimmed to what came.
  size_t got = fseek(in.file, 0, SEEK_SET) == 0 ? fread(&head[0], 1, n, in.file) : 0;
  head.resize(got);
  // rewindInput clears failed when it works, so the flag is set only after it reports that the
  // stream could not be put back.
  if (!rewindInput(source)) in.failed = true;
  return head;
}

// Bytes in memory need no closing. Clearing the pointer makes a second call harmless.
void closeInput(InputSource *source) {
  if (source->stream.file != nullptr) fclose(source->stream.file);
  source->stream.file = nullptr;
}

/* ---- Session --------------------------------------------------------------- */

namespace {

/* The cookie is the TextCharset asked for in its low byte and the reading
 * options above it: while a document is bound, their tags go into the
 * block the reader reads. */
uint32_t sessionCookie(TextCharset charset, uint32_t options) {
  // UTF-8 (1) with options 2 gives 0x201, which hostCallback splits again into 1 and 2. Options
  // must fit in 24 bits, as the shift drops higher ones.
  return static_cast<uint32_t>(charset) | options << 8;
}

int32_t MIME_CALL hostCallback(uint32_t cookie, uint32_t code, uintptr_t argument) {
  // Only the binding callback is acted on; other codes get 0 and touch nothing.
  if (code != MIME_CALLBACK_BINDING || argument == 0) return 0;
  unsigned char *block = reinterpret_cast<unsigned char *>(argument);
  const uint32_t charset = cookie & 0xFFu, options = cookie >> 8;
  if (charset == static_cast<uint32_t>(TextCharset::Utf8))
    memcpy(block, MIME_CHARSET_TAG_UTF8, MIME_CHARSET_TAG_SIZE);
  else if (charset == static_cast<uint32_t>(TextCharset::AnsiCodePage))
    memcpy(block, MIME_CHARSET_TAG_ACP, MIME_CHARSET_TAG_SIZE);
  // The flags are written lowest byte first whatever the machine's byte order: options 2 becomes
  // 02 00 00 00. askForText clears options for AsIs, so this tag goes out only together with a
  // charset.
  if (options != 0) {
    memcpy(block + MIME_OPTIONS_TAG_OFFSET, MIME_OPTIONS_TAG, MIME_OPTIONS_TAG_SIZE);
    for (int k = 0; k < 4; ++k)
      block[MIME_OPTIONS_FLAGS_OFFSET + k] = (unsigned char)(options >> (8 * k));
  }
  return 0;
}

int32_t MIME_CALL servicesLoadLibrary(MimeHostServices *services,
                                      const char *fileName, void **module) {
  Services *self = reinterpret_cast<Services *>(services);
  if (fileName == nullptr || module == nullptr) return 0;
  return self->owner->loadLibrary(fileName, module);
}

} // namespace

// reader is kept by reference and must outlive the session. services_ holds this session's
// address, which is why a Session cannot be copied.
Session::Session(const ReaderLibrary &reader) : reader_(reader) {
  services_.owner = this;
  services_.host.loadLibrary = servicesLoadLibrary;
}

Session::~Session() {
  if (handle_ != 0) reader_.table.freeContext(handle_);
  windowDestroy(window_);
}

int32_t Session::loadLibrary(const char *fileName, void **module) {
  decoderAsked_ = true;
  /* The reader names the Windows file; the decoder sits beside the reader
   * under this platform's name.  Anything else is looked for beside the
   * reader as named. */
  bool decoder = equalsIgnoringCase(fileName, kDecoderRequest);
  // The load already failed in loadReader; its reason is repeated here instead of trying the file
  // again for each message.
  if (decoder && reader_.decoder == nullptr) {
    decoderError_ = reader_.decoderError;
    return 0;
  }
  /* The decoder is held for the whole run: opening it again only counts
   * one more reference, which the context's FreeLibrary gives back, without
   * looking for the file, mapping it or running its start-up. */
  std::string reason;
  void *library = decoder ? libraryOpen(reader_.decoderFile, &reason)
                          : openDecoder(joinPath(reader_.dir, fileName), &decoderError_);
  // The other branch needs no such line, since openDecoder writes decoderError_ itself.
  if (library == nullptr && decoder)
    decoderError_ = "cannot load the decoder library " + reader_.decoderFile + ": " + reason;
  if (library == nullptr) return 0;
  *module = library;
  return 1;
}

OpenResult Session::open(InputSource *source, std::string *error, void *window) {
  source_ = source;
  if (window == nullptr) {
    window_ = windowCreate(onOpen, this, error);
    if (window_ == nullptr) {
      *error = "cannot create the host window: " + *error;
      return OpenResult::Failed;
    }
    window = windowHandle(window_);
  }
  services_.host.window = window;
  int32_t flag = 0;
  // allocateContext calls back into loadLibrary before it returns, so services_ must be complete
  // by now, window included.
  handle_ = reader_.table.allocateContext(sessionCookie(charset_, options_), hostCallback,
                                          &flag, &services_.host, 0);
  if (handle_ == 0) {
    // Checked first because a recorded loading error is the most exact reason. Without one, flag 1
    // means out of memory, and what remains is a decoder that loaded but lacks its entry point.
    if (!decoderError_.empty()) {
      *error = decoderError_;
      return OpenResult::LibraryError;
    }
    if (flag == 1) {
      *error = "the reader could not create a context (out of memory)";
      return OpenResult::Failed;
    }
    *error = "the decoder library " + reader_.decoderFile + " has no munpkmain entry point";
    return OpenResult::LibraryError;
  }
  // The size is passed as a signed 32-bit number, so it must not exceed kMaxMessageBytes.
  // openInputFile enforces this; the openers that take bytes leave it to their caller.
  if (!reader_.table.initDoc(handle_, 0, static_cast<int32_t>(source->stream.size),
                             &source->stream.host)) {
    *error = "the reader refused the document";
    return OpenResult::Failed;
  }
  return OpenResult::Ok;
}

FillSummary Session::fill(FillHandler &handler, ProgressFn progress, void *user) {
  FillSummary summary;
  bool more;
  do {
    more = fillStep(handler, &summary);
    // After an overrun summary.percent is still the previous call's, so it is not reported again.
    if (progress != nullptr && !summary.overran) progress(user, summary.percent);
  } while (more);
  return summary;
}

bool Session::fillStep(FillHandler &handler, FillSummary *summary) {
  // Allocated once, at the size bound() gives on the first call. The charset and options must not
  // change afterwards, or bound() would no longer describe this buffer.
  if (!out_) out_.reset(new unsigned char[static_cast<size_t>(bound())]);
  int32_t percent = summary->percent;
  int32_t outLen = 0;
  int32_t result = reader_.table.fillBuffer(handle_, out_.get(), &outLen, &percent, 0);
  // The claimed length is checked before a byte of out_ is used. An overrunning call is neither
  // counted nor handed on, so summary still describes the calls before it.
  if (outLen < 0 || outLen > bound()) {
    summary->overran = true;
    summary->stoppedEarly = true;
    return false;
  }
  // The offset is the total before this call: calls of 100 and 50 bytes get offsets 0 and 100.
  FillCall call{result, outLen, percent, summary->bytes};
  summary->bytes += static_cast<size_t>(outLen);
  ++summary->calls;
  summary->percent = percent;
  handler.fillCall(call, out_.get());
  summary->stoppedEarly = result == 0 && percent < 100;
  return result != 0;
}

ClickOutcome Session::click(uint32_t id, size_t limit) {
  outcome_ = ClickOutcome{};
  Input *in = source_ != nullptr ? &source_->stream : nullptr;
  if (in != nullptr) {
    in->clicking = true;
    in->clickStart = -1;
    in->clickLimit = limit;
  }
  clicking_ = true;
  // Calls that succeed do not reset errno, so a "disk full" left from earlier work would otherwise
  // be taken for this click's.
  errno = 0;
  // The open-attachment message arrives during this call, through onOpen and delivered, which fill
  // outcome_ before it returns.
  reader_.table.hotspotHit(handle_, static_cast<int32_t>(id), 0);
  int code = errno;
  clicking_ = false;
  if (in != nullptr) {
    in->clicking = false;
    outcome_.rowStart = in->clickStart;
  }
  // A file that arrived outweighs whatever errno says.
  if (outcome_.delivered.empty() && refusedWrite(code)) outcome_.writeFailure = strerror(code);
  return outcome_;
}

bool Session::messageBytes(int64_t offset, unsigned char *into, size_t n) {
  if (source_ == nullptr || offset < 0) return false;
  Input &in = source_->stream;
  // The whole range must lie inside the message: with 1000 bytes, 10 at offset 990 pass and 11 are
  // refused.
  if (static_cast<uint64_t>(offset) + n > in.size) return false;
  if (in.file == nullptr) {
    memcpy(into, in.data + offset, n);
    return true;
  }
  clearerr(in.file);
  bool ok = fseek(in.file, static_cast<long>(offset), SEEK_SET) == 0 &&
            fread(into, 1, n, in.file) == n;
  clearerr(in.file);
  // streamRead reads from wherever the file stands and trusts that to be pos, so the place is put
  // back even when the read failed. If that is impossible the stream is marked failed, whatever
  // this call returns.
  if (fseek(in.file, static_cast<long>(in.pos), SEEK_SET) != 0) in.failed = true;
  return ok;
}

uint64_t Session::messageSize() const { return source_ != nullptr ? source_->stream.size : 0; }

void Session::onOpen(void *user, const char *path) {
  static_cast<Session *>(user)->delivered(path);
}

/* Runs inside the reader's hotspot call.  The file is the host's from now
 * on; one message per click is expected, and any other file is removed. */
void Session::delivered(const char *path) {
  std::string file = readerPath(path);
  // A message outside a click is counted too, but its file is removed; the next click starts again
  // with a fresh outcome_.
  if (++outcome_.messages > 1 || !clicking_) {
    removeFile(file);
    return;
  }
  outcome_.delivered = file;
}

} // namespace mv
