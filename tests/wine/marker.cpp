/*
 * marker.cpp -- the program the viewer's tests attach under disguises: run,
 * it writes the file MIME_TEST_MARKER names, so that a test sees whether
 * anything ran it.
 */
#include <stdio.h>
#include <stdlib.h>

int main() {
  const char *path = getenv("MIME_TEST_MARKER");
  if (path == nullptr) return 1;
  FILE *f = fopen(path, "wb");
  if (f == nullptr) return 1;
  fputs("the marker ran\n", f);
  return fclose(f) == 0 ? 0 : 1;
}
