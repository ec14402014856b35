/*
 * The parts of the platform layer that the C runtime serves alike on every
 * system: the heap, binary files, and the fault-injection countdowns.
 */
#include <stdio.h>
#include <stdlib.h>

#include "platform.h"

MimePlatformHooks mimePlatformHooks = {-1, -1, -1, 0, 0, 0};

int mimePlatformHookFails(int32_t *countdown) {
  if (*countdown < 0) return 0;
  if (*countdown > 0) {
    --*countdown;
    return 0;
  }
  if (!mimePlatformHooks.failSticky) *countdown = -1;
  return 1;
}

/* ---- Heap ---------------------------------------------------------------- */

void *mimePlatformRealloc(void *block, size_t size) {
  if (mimePlatformHookFails(&mimePlatformHooks.allocFailAfter)) return nullptr;
  void *grown = realloc(block, size);
  if (grown != nullptr && block == nullptr) ++mimePlatformHooks.liveBlocks;
  return grown;
}

void mimePlatformFree(void *block) {
  if (block == nullptr) return;
  free(block);
  --mimePlatformHooks.liveBlocks;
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
  if (mimePlatformHookFails(&mimePlatformHooks.writeFailAfter) ||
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
