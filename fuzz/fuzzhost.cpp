/* What the fuzz targets share. */
#include "fuzzhost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>

#include "reader/context.h"
#include "testhost.h"

namespace fz {

void fail(const char *what, const std::string &detail) {
  fprintf(stderr, "fuzz check failed: %s%s%s\n", what, detail.empty() ? "" : ": ",
          detail.c_str());
  abort();
}

Input::Input(const uint8_t *data, size_t n) : size(n) {
  // The extra byte gives even an empty input a real allocation with a readable NUL at bytes[0];
  // the first byte past the NUL lies outside the block.
  bytes = static_cast<char *>(malloc(n + 1));
  if (bytes == nullptr) abort();
  if (n > 0) memcpy(bytes, data, n);
  bytes[n] = '\0';
}

Input::~Input() { free(bytes); }

/* ---- Chunk poisoning ----------------------------------------------------- */

void poisonChunkAfter(MimeContext *ctx, size_t textEnd) {
  // textEnd is the index of the NUL, which stays readable. When the NUL is the chunk's last byte
  // nothing is left to poison, and returning here also keeps the unsigned subtraction below from
  // wrapping.
  if (textEnd + 1 >= MIME_CHUNK_SIZE) return;
  ASAN_POISON_MEMORY_REGION(ctx->input.chunk + textEnd + 1, MIME_CHUNK_SIZE - textEnd - 1);
}

void unpoisonChunk(MimeContext *ctx) {
  ASAN_UNPOISON_MEMORY_REGION(ctx->input.chunk, MIME_CHUNK_SIZE);
}

/* The reader writes the NUL right after what it got (what it was told it
 * got, when the host lies). */
static void poisonOnRead(void *user, void *buffer, size_t told) {
  MimeContext *ctx = static_cast<MimeContext *>(user);
  const char *at = static_cast<const char *>(buffer);
  if (at < ctx->input.chunk || at >= ctx->input.chunk + MIME_CHUNK_SIZE) return;
  // The previous read's poisoning may start before the new NUL, so it is lifted first. The offset
  // of buffer counts any text ahead of it: a read at offset 100 told 50 puts the NUL at 150 and
  // poisons from 151.
  unpoisonChunk(ctx);
  poisonChunkAfter(ctx, (size_t)(at - ctx->input.chunk) + told);
}

void poisonReads(th::Stream &stream, MimeContext *ctx) {
  stream.onRead = poisonOnRead;
  stream.onReadUser = ctx;
}

MimeContext *newContext() {
  // AddressSanitizer tracks memory in granules of 8 bytes, so a chunk ending inside one could not
  // be poisoned to its end apart from the field that follows.
  static_assert(offsetof(MimeContext, input) == 0 && offsetof(MimeInput, chunk) == 0 &&
                    MIME_CHUNK_SIZE % 8 == 0,
                "the chunk fills whole shadow granules");
  void *block = calloc(1, sizeof(MimeContext));
  if (block == nullptr) abort();
  MimeContext *ctx = static_cast<MimeContext *>(block);
  ctx->mode = MIME_MODE_BOUNDARY; /* past the message's own header block */
  return ctx;
}

MimeContext *newChunkContext(const uint8_t *text, size_t len) {
  MimeContext *ctx = newContext();
  if (len > 0) memcpy(ctx->input.chunk, text, len);
  ctx->input.chunk[len] = '\0';
  poisonChunkAfter(ctx, len);
  return ctx;
}

void deleteContext(MimeContext *ctx) {
  unpoisonChunk(ctx);
  free(ctx);
}

/* ---- Temporary files ----------------------------------------------------- */

const std::string &tempDir() {
  static std::string dir = [] {
    /* In memory where the system offers it: every click makes and removes
     * a file, which costs a disk file system more than the click. */
    char name[] = "/dev/shm/mimefuzz.XXXXXX";
    if (mkdtemp(name) == nullptr) {
      // mkdtemp edits the template in place, so the array is refilled before the second try; the
      // shorter path fits in it with its NUL.
      memcpy(name, "/tmp/mimefuzz.XXXXXX", sizeof "/tmp/mimefuzz.XXXXXX");
      if (mkdtemp(name) == nullptr) fail("mkdtemp");
    }
    setenv("TEMP", name, 1);
    return std::string(name);
  }();
  return dir;
}

// Act is a plain function pointer, so the lambdas passed in capture nothing and collect their
// result through names, which is null when nothing is collected.
static void eachLeftover(void (*act)(const std::string &path, std::string *names),
                         std::string *names) {
  DIR *d = opendir(tempDir().c_str());
  if (d == nullptr) return;
  while (struct dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    act(tempDir() + "/" + e->d_name, names);
  }
  closedir(d);
}

std::string leftoverFiles() {
  std::string names;
  eachLeftover([](const std::string &path, std::string *out) { *out += path + " "; },
               &names);
  return names;
}

void removeLeftovers() {
  eachLeftover([](const std::string &path, std::string *) { unlink(path.c_str()); },
               nullptr);
}

void holdDecoder() {
  // The handle is opened on the first call only and never closed, so its reference outlasts those
  // the contexts release. An empty path loads nothing.
  static void *held = th::decoderPath()[0] != '\0'
                          ? dlopen(th::decoderPath(), RTLD_NOW | RTLD_LOCAL)
                          : nullptr;
  (void)held;
}

} // namespace fz
