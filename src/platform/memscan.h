/* Memory scans the C library does not have everywhere (memrchr is a GNU
 * extension, missing on Windows). */
#ifndef MIME_MEMSCAN_H
#define MIME_MEMSCAN_H

#include <stddef.h>
#include <string.h>

/* The last byte equal to c in the n bytes at s, or null. */
static inline const void *mimeMemrchr(const void *s, int c, size_t n) {
#if defined(__GLIBC__)
  return memrchr(s, c, n);
#else
  const unsigned char *p = static_cast<const unsigned char *>(s) + n;
  while (n-- > 0)
    if (*--p == (unsigned char)c) return p;
  return nullptr;
#endif
}

#endif
