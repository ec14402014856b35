/* A decoder library of its own for the tests: its munpkmain writes a
 * fixed text and counts its calls, so that a test can tell which context
 * called which decoder module. */
#include <stdio.h>

#include "mimereader.h"

#if defined(_WIN32)
#define RECORDING_EXPORT __declspec(dllexport)
#else
#define RECORDING_EXPORT __attribute__((visibility("default")))
#endif

RECORDING_EXPORT int recordingDecoderCalls = 0;

RECORDING_EXPORT int32_t MIME_CALL munpkmain(MimeHostStream *stream, const char *path) {
  (void)stream;
  ++recordingDecoderCalls;
  FILE *file = fopen(path, "wb");
  if (file == NULL) return 1;
  fputs("recorded", file);
  return fclose(file) == 0 ? 0 : 1;
}
