/*
 * unpack.cpp -- munpkmain, the entry point of the zqbase64 library.
 *
 * Reads a base64 part from the host stream in large blocks, decodes each
 * block as it arrives and writes the bytes straight to the file.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "mimereader.h"
#include "zqdecode.h"

/* Results of munpkmain; every failure is non-zero. */
enum {
  ZQ_OK = 0,
  ZQ_ERR_ARGUMENT = 1, /* null stream, read function or path */
  ZQ_ERR_OPEN = 2,     /* the file cannot be opened for writing */
  ZQ_ERR_READ = 3,     /* the stream failed */
  ZQ_ERR_WRITE = 4,    /* the file cannot be written or closed */
  ZQ_ERR_MEMORY = 5    /* no room for the buffers */
};

namespace {

/* Input is read in blocks of kReadBlock bytes; decoded bytes collect in a
 * larger buffer and go to the file when it cannot take another block's
 * worth, since writing a file costs less in large pieces. */
constexpr int32_t kReadBlock = 64 * 1024;
constexpr size_t kWriteBlock = 256 * 1024;
constexpr size_t kBufferSize = kReadBlock + kWriteBlock;

bool flush(FILE *file, const unsigned char *data, size_t *len) {
  bool ok = *len == 0 || fwrite(data, 1, *len, file) == *len;
  *len = 0;
  return ok;
}

int32_t decodeStream(MimeHostStream *stream, FILE *file, unsigned char *buffer) {
  unsigned char *in = buffer;
  unsigned char *out = buffer + kReadBlock;
  size_t pending = 0;
  ZqDecoder decoder;
  zqDecodeInit(&decoder);
  while (decoder.phase != ZQ_PHASE_DONE) {
    int32_t got = stream->read(stream, in, kReadBlock);
    if (got < 0 || got > kReadBlock) return ZQ_ERR_READ;
    if (got == 0) break;
    if (kWriteBlock - pending < zqDecodeBound(kReadBlock) &&
        !flush(file, out, &pending))
      return ZQ_ERR_WRITE;
    pending += zqDecodeBlock(&decoder, in, static_cast<size_t>(got),
                             out + pending);
  }
  if (kWriteBlock - pending < 2 && !flush(file, out, &pending))
    return ZQ_ERR_WRITE;
  pending += zqDecodeFinish(&decoder, out + pending);
  return flush(file, out, &pending) ? ZQ_OK : ZQ_ERR_WRITE;
}

/* The file at path, empty, for writing.  The host has mostly created it
 * empty already (to reserve its name): it is then opened as it is, since
 * truncating a file, even an empty one, makes some file systems (ext4)
 * start writing it out when it is closed, while the writer waits. */
FILE *openOutput(const char *path) {
  FILE *file = fopen(path, "r+b");
  if (file != nullptr && fseek(file, 0, SEEK_END) == 0 && ftell(file) == 0) return file;
  if (file != nullptr) fclose(file);
  return fopen(path, "wb");
}

}  // namespace

extern "C" MIME_API int32_t MIME_CALL munpkmain(MimeHostStream *stream,
                                                const char *path) {
  if (stream == nullptr || stream->read == nullptr || path == nullptr)
    return ZQ_ERR_ARGUMENT;
  /* One block per call, on the heap: too large for the stack of every
   * host thread, and a static one would tie calls on distinct contexts.
   * Zeroed, so that a host claiming more bytes than it placed yields
   * defined bytes. */
  unsigned char *buffer = static_cast<unsigned char *>(calloc(1, kBufferSize));
  if (buffer == nullptr) return ZQ_ERR_MEMORY;
  FILE *file = openOutput(path);
  if (file == nullptr) {
    free(buffer);
    return ZQ_ERR_OPEN;
  }
  /* Every write is a whole decoded block; stdio buffering would only add a
   * copy. */
  setvbuf(file, nullptr, _IONBF, 0);
  int32_t result = decodeStream(stream, file, buffer);
  int failure = errno;
  if (fclose(file) != 0 && result == ZQ_OK) {
    result = ZQ_ERR_WRITE;
    failure = errno;
  }
  free(buffer);
  /* A failed write's errno outlives the clean-up: the host may read it. */
  errno = failure;
  return result;
}
