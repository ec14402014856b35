/*
 * The parts of the platform layer that the C runtime serves alike on every
 * system: the heap and binary files.
 */
#include <stdio.h>
#include <stdlib.h>

#include "hooks.h"
#include "platform.h"

/* ---- Heap ---------------------------------------------------------------- */

void *mimePlatformRealloc(void *block, size_t size) {
  if (MIME_HOOK_FAILS(allocFailAfter)) return nullptr;
  void *grown = realloc(block, size);
  if (grown != nullptr && block == nullptr) MIME_HOOK_COUNT(liveBlocks, 1);
  return grown;
}

void mimePlatformFree(void *block) {
  if (block == nullptr) return;
  free(block);
  MIME_HOOK_COUNT(liveBlocks, -1);
}

/* ---- Files --------------------------------------------------------------- */

struct MimeFile {
  FILE *fp;
  int failed; /* a write fell short: the file is not good */
};

MimeFile *mimePlatformOpenFile(const char *path) {
  FILE *fp = fopen(path, "wb");
  if (fp == nullptr) return nullptr;
  MimeFile *file = static_cast<MimeFile *>(malloc(sizeof(MimeFile)));
  if (file == nullptr) {
    fclose(fp);
    return nullptr;
  }
  file->fp = fp;
  file->failed = 0;
  return file;
}

int mimePlatformWriteFile(MimeFile *file, const void *data, size_t size) {
  if (MIME_HOOK_FAILS(writeFailAfter) ||
      fwrite(data, 1, size, file->fp) != size)
    file->failed = 1;
  return file->failed;
}

int mimePlatformCloseFile(MimeFile *file) {
  int failed = file->failed;
  if (fclose(file->fp) != 0) failed = 1;
  free(file);
  return failed;
}
