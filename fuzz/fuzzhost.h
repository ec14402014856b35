/*
 * fuzzhost.h -- what the fuzz targets share beyond the test host (whose
 * stream they read through): their control bytes and inputs, the temporary
 * directory the attachments go to, and poisoning of the chunk bytes past the
 * text so that AddressSanitizer reports any read beyond its NUL.
 */
#ifndef MIME_FUZZHOST_H
#define MIME_FUZZHOST_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base64.h"
#include "mimereader.h"
#include "testhost.h"

struct MimeContext;

namespace fz {

/* Stops the run loudly: libFuzzer records the input that got here. */
[[noreturn]] void fail(const char *what, const std::string &detail = {});
#define FZ_CHECK(cond, ...) \
  do {                      \
    if (!(cond)) ::fz::fail(#cond __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

/* The input bytes in an allocation of their own (plus a NUL after them), so
 * that reading past them is an AddressSanitizer report. */
struct Input {
  char *bytes;
  size_t size;
  Input(const uint8_t *data, size_t n);
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;
};

/* Takes the leading control bytes of an input; missing ones read as 0. */
struct Controls {
  const uint8_t *data;
  size_t size;
  size_t used = 0;
  uint8_t next() { return used < size ? data[used++] : (used++, 0); }
  /* Whatever follows the controls. */
  const uint8_t *rest() const { return used < size ? data + used : data + size; }
  size_t restSize() const { return used < size ? size - used : 0; }
};

/* ---- Chunk poisoning ------------------------------------------------- */

/* Marks the chunk bytes after the NUL at chunk[textEnd] unreadable, up to
 * the end of the chunk buffer. */
void poisonChunkAfter(MimeContext *ctx, size_t textEnd);
/* Makes the whole chunk buffer readable again. */
void unpoisonChunk(MimeContext *ctx);
/* Every read of the stream into ctx's chunk poisons the chunk bytes after
 * the NUL the reader writes right after what it was told it got. */
void poisonReads(th::Stream &stream, MimeContext *ctx);

/* A context of our own on the heap, zero-filled, for the focused targets. */
MimeContext *newContext();
/* The same with the len bytes at text as its chunk text (len at most one
 * chunk), NUL-terminated, the bytes after the NUL poisoned. */
MimeContext *newChunkContext(const uint8_t *text, size_t len);
void deleteContext(MimeContext *ctx);

/* ---- Temporary files -------------------------------------------------- */

/* A directory of this process's own, made once and named by TEMP. */
const std::string &tempDir();
/* Names of the files left in it (none expected between runs). */
std::string leftoverFiles();
void removeLeftovers();

/* Keeps the decoder library loaded between runs (each context releases its
 * own hold on it), so that a run does not pay for loading it. */
void holdDecoder();

} // namespace fz

#endif
