/*
 * host.h -- the benchmark's in-memory host: a stream over bytes the host
 * keeps, services that load the decoder library, and a window that takes
 * the attachment files it is sent.
 */
#ifndef MIME_BENCH_HOST_H
#define MIME_BENCH_HOST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "mimereader.h"

namespace bench {

struct Stream {
  MimeHostStream host{}; /* first: the reader sees only this */
  const char *data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  std::vector<int32_t> seeks; /* logged only when logSeeks */
  bool logSeeks = false;

  Stream(const char *bytes, size_t n);
  MimeHostStream *get() { return &host; }
};

/* A stream that makes a message of any size as it is read, without holding
 * it: head, then loop again and again, then tail; the number of loops
 * brings the size nearest to the one asked for (the loop is whole lines).
 * The three parts stay the caller's.  Seeks are not served. */
struct LoopStream {
  MimeHostStream host{}; /* first */
  std::string_view head, loop, tail;
  uint64_t size = 0; /* head + whole loops + tail */
  uint64_t pos = 0;

  LoopStream(std::string_view headBytes, std::string_view loopBytes,
             std::string_view tailBytes, uint64_t atLeast);
  MimeHostStream *get() { return &host; }
};

struct Services {
  MimeHostServices host{}; /* first */
  MimeWindow window{};
  /* Last file sent with the open-attachment message; the host keeps it
   * only when keepFiles, otherwise removes it at once. */
  bool keepFiles = false;
  std::string lastPath;
  int messages = 0;

  Services();
  MimeHostServices *get() { return &host; }
};

/* The decoder library the services load ("zqbase64.dll" on Windows). */
const char *decoderPath();
/* True when decoderPath() is the real decoder, not the stand-in. */
bool haveDecoder();

/* One document through the public entry points: create, bind, fill until
 * done.  Returns the bytes written; out must hold MIME_FILL_BUFFER_BOUND. */
struct Converted {
  uint64_t outBytes = 0;
  uint64_t calls = 0;
  uint32_t checksum = 0;
};
Converted convertAll(Services &services, const char *bytes, size_t n,
                     unsigned char *out);
/* The same over any stream of a document of size bytes.  With askUtf8 the
 * host asks for UTF-8 text (out must hold MIME_FILL_BUFFER_BOUND_CONVERTED). */
Converted convertStream(Services &services, MimeHostStream *stream, int32_t size,
                        unsigned char *out, bool askUtf8 = false, uint32_t options = 0);
/* With UTF-8 text asked for, and the reading options (MIME_OPTION_) too;
 * out must hold MIME_FILL_BUFFER_BOUND_HTML_TEXT. */
Converted convertAsking(Services &services, const char *bytes, size_t n, unsigned char *out,
                        uint32_t options = 0);

} // namespace bench

#endif
