/* The in-memory host. */
#include "host.h"

#include "heapcount.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

namespace bench {

namespace {

// The cast holds only because host is the first member of Stream. A read at the end copies nothing
// and returns 0, as does a count of zero or less.
int32_t MIME_CALL streamRead(MimeHostStream *host, void *buffer, int32_t count) {
  Stream *s = reinterpret_cast<Stream *>(host);
  if (count <= 0) return 0;
  // Cannot wrap: reads stop at size and streamSeek refuses offsets past it, so pos stays at or
  // below size.
  size_t left = s->size - s->pos;
  size_t n = (size_t)count < left ? (size_t)count : left;
  memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  return (int32_t)n;
}

int32_t MIME_CALL streamSeek(MimeHostStream *host, int32_t offset, int32_t origin) {
  Stream *s = reinterpret_cast<Stream *>(host);
  // Only absolute offsets are served, and size itself is a valid target. A refused seek leaves
  // both the position and the log as they were.
  if (origin != 0 || offset < 0 || (size_t)offset > s->size) return 0;
  if (s->logSeeks) s->seeks.push_back(offset);
  s->pos = (size_t)offset;
  return 1;
}

int32_t MIME_CALL loopRead(MimeHostStream *host, void *buffer, int32_t count) {
  LoopStream *s = reinterpret_cast<LoopStream *>(host);
  char *to = static_cast<char *>(buffer);
  int32_t done = 0;
  // Each pass copies up to the end of one part or one loop copy, so a read may span several. With
  // a head of 10, a loop of 4 and a size of 21 with a tail of 3, pos 15 gives loopEnd 18, at 1 and
  // at most 3 bytes.
  while (done < count && s->pos < s->size) {
    uint64_t loopEnd = s->size - s->tail.size();
    const std::string_view *part;
    uint64_t at;
    if (s->pos < s->head.size()) {
      part = &s->head;
      at = s->pos;
    } else if (s->pos < loopEnd) {
      part = &s->loop;
      at = (s->pos - s->head.size()) % s->loop.size();
    } else {
      part = &s->tail;
      at = s->pos - loopEnd;
    }
    size_t n = part->size() - (size_t)at;
    if (n > (size_t)(count - done)) n = (size_t)(count - done);
    memcpy(to + done, part->data() + at, n);
    done += (int32_t)n;
    s->pos += n;
  }
  return done;
}

int32_t MIME_CALL noSeek(MimeHostStream *, int32_t, int32_t) { return 0; }

int32_t MIME_CALL loadLibrary(MimeHostServices *, const char *, void **module) {
  heapPause(true); /* the host's work, not the library's */
  void *handle = dlopen(decoderPath(), RTLD_NOW | RTLD_LOCAL);
  heapPause(false);
  if (handle == nullptr) {
    fprintf(stderr, "bench: cannot load %s: %s\n", decoderPath(), dlerror());
    return 0;
  }
  *module = handle;
  return 1;
}

intptr_t MIME_CALL windowSend(void *window, uint32_t message, uintptr_t,
                              intptr_t lParam) {
  // The window is not the first member of Services, so its offset is subtracted to get back to the
  // owner.
  Services *s = reinterpret_cast<Services *>(
      static_cast<char *>(window) - offsetof(Services, window));
  if (message != MIME_MSG_OPEN_ATTACHMENT) return 0;
  ++s->messages;
  s->lastPath = reinterpret_cast<const char *>(lParam);
  // The path was copied into lastPath first, so it can still be read after the file is gone.
  if (!s->keepFiles) remove(s->lastPath.c_str());
  return 1;
}

} // namespace

Stream::Stream(const char *bytes, size_t n) : data(bytes), size(n) {
  host.read = streamRead;
  host.seek = streamSeek;
}

LoopStream::LoopStream(std::string_view headBytes, std::string_view loopBytes,
                       std::string_view tailBytes, uint64_t atLeast)
    : head(headBytes), loop(loopBytes), tail(tailBytes) {
  host.read = loopRead;
  host.seek = noSeek;
  uint64_t fixed = head.size() + tail.size();
  // Adding half a loop rounds to the nearest count: with 100 fixed bytes, a loop of 40 and 250
  // asked for, (150 + 20) / 40 gives 4 loops and 260 bytes. The loop must not be empty, as it is
  // the divisor here and in loopRead.
  uint64_t loops = atLeast > fixed ? (atLeast - fixed + loop.size() / 2) / loop.size() : 1;
  if (loops == 0) loops = 1;
  size = fixed + loops * loop.size();
}

Services::Services() {
  window.send = windowSend;
  // Points into this same object, so a Services must stay in place while its host is in use.
  host.window = &window;
  host.loadLibrary = loadLibrary;
}

const char *decoderPath() { return MIME_BENCH_DECODER_PATH; }

bool haveDecoder() { return MIME_BENCH_REAL_DECODER != 0; }

/* Asks for UTF-8 text when the document is bound, and for the reading
 * options the cookie holds. */
static int32_t MIME_CALL askUtf8Callback(uint32_t options, uint32_t code, uintptr_t argument) {
  if (code != MIME_CALLBACK_BINDING) return 0;
  unsigned char *block = reinterpret_cast<unsigned char *>(argument);
  memcpy(block, MIME_CHARSET_TAG_UTF8, MIME_CHARSET_TAG_SIZE);
  if (options != 0) {
    memcpy(block + MIME_OPTIONS_TAG_OFFSET, MIME_OPTIONS_TAG, MIME_OPTIONS_TAG_SIZE);
    // Lowest byte first whatever the machine's byte order: 0x0102 is stored as 02 01 00 00.
    for (int k = 0; k < 4; ++k)
      block[MIME_OPTIONS_FLAGS_OFFSET + k] = (unsigned char)(options >> (8 * k));
  }
  return 0;
}

Converted convertStream(Services &services, MimeHostStream *stream, int32_t size,
                        unsigned char *out, bool askUtf8, uint32_t options) {
  Converted result;
  int32_t flag = 0;
  MimeHandle h = mimeAllocateContext(options, askUtf8 ? askUtf8Callback : nullptr, &flag,
                                     services.get(), 0);
  if (h == 0) return result;
  mimeInitDoc(h, 0, size, stream);
  int32_t more = 1;
  // Each call gets the same buffer start, so out holds only the latest piece; the totals carry the
  // rest.
  while (more) {
    int32_t outLen = 0, percent = 0;
    more = mimeFillBuffer(h, out, &outLen, &percent, 0);
    ++result.calls;
    result.outBytes += (uint64_t)outLen;
    // Samples one byte per call plus the length: 5 bytes ending in 10 add 15. The test keeps the
    // index from going below zero.
    if (outLen > 0) result.checksum += out[outLen - 1] + (uint32_t)outLen;
  }
  mimeFreeContext(h);
  return result;
}

Converted convertAll(Services &services, const char *bytes, size_t n,
                     unsigned char *out) {
  Stream stream(bytes, n);
  // The size is passed as int32_t, so n must fit in one.
  return convertStream(services, stream.get(), (int32_t)n, out);
}

Converted convertAsking(Services &services, const char *bytes, size_t n, unsigned char *out,
                        uint32_t options) {
  Stream stream(bytes, n);
  return convertStream(services, stream.get(), (int32_t)n, out, true, options);
}

} // namespace bench
