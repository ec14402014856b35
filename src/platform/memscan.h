/* Memory scans the C library does not have everywhere (memrchr is a GNU
 * extension, missing on Windows). */
#ifndef MIME_MEMSCAN_H
#define MIME_MEMSCAN_H

#include <stddef.h>
#include <string.h>

/* Vector scans: SSE2 wherever the compiler targets it, AVX2 on x86-64 when
 * the processor has it (asked once, at run time).  Building with
 * -DMIME_SCALAR_SCANS leaves only the portable code, so that it can be
 * tested on a machine where the vector code would otherwise run. */
#if defined(__SSE2__) && !defined(MIME_SCALAR_SCANS)
#define MIME_SCAN_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(MIME_SCALAR_SCANS)
#define MIME_SCAN_AVX2 1
static inline int mimeHaveAvx2() {
  static const int have = __builtin_cpu_supports("avx2") ? 1 : 0;
  return have;
}
#endif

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
