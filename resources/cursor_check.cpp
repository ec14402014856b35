/* Checks the compiled-in .cur image, so that a broken picture or generator
 * gives no cursor rather than a garbled one. */
#include <stdint.h>

#include "cursor.h"

static uint32_t le(const unsigned char *p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int mimeCursorImageValid(void) {
  const unsigned char *f = mimeHandCursorFile;
  const size_t dirSize = 6 + 16;
  if (mimeHandCursorFileSize < dirSize) return 0;
  /* Directory: reserved 0, type 2 (cursor), at least one image. */
  if (le(f, 2) != 0 || le(f + 2, 2) != 2 || le(f + 4, 2) < 1) return 0;
  const unsigned char *entry = f + 6;
  if (entry[0] != 32 || entry[1] != 32) return 0;
  uint32_t hotX = le(entry + 4, 2), hotY = le(entry + 6, 2);
  if (hotX == 0 || hotY == 0 || hotX >= 32 || hotY >= 32) return 0;
  uint32_t bytes = le(entry + 8, 4), offset = le(entry + 12, 4);
  if (offset < dirSize || offset > mimeHandCursorFileSize ||
      bytes > mimeHandCursorFileSize - offset || bytes < 40)
    return 0;
  /* The image: a 32x32 DIB with colour and mask planes (height doubled). */
  const unsigned char *dib = f + offset;
  return le(dib, 4) == 40 && le(dib + 4, 4) == 32 && le(dib + 8, 4) == 64;
}
