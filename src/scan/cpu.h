/*
 * cpu.h -- which vector code the scanners may use.
 *
 * SSE2 wherever the compiler targets it; AVX2 and AVX-512 on x86-64 when
 * the processor has them, asked once at run time.  Building with
 * -DMIME_SCALAR_SCANS leaves only the portable code, so that it can be
 * tested on a machine where the vector code would otherwise run.
 */
#ifndef MIME_SCAN_CPU_H
#define MIME_SCAN_CPU_H

#if defined(__SSE2__) && !defined(MIME_SCALAR_SCANS)
#define MIME_SCAN_SSE2 1
#endif
/* The x86-64 wide loops, AVX2 and AVX-512 alike: compiled in here, each
 * taken only where mimeCpuFeatures has its bits. */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(MIME_SCALAR_SCANS)
#define MIME_SCAN_X86_WIDE 1

enum {
  MIME_CPU_AVX2 = 1,     /* AVX2, and the bit counts that come with it */
  MIME_CPU_AVX512BW = 2, /* AVX-512 with byte masks */
  MIME_CPU_VBMI2 = 4     /* and VBMI2's compress */
};

/* The MIME_CPU_ bits of this processor. */
int mimeCpuFeatures();

static inline int mimeHaveAvx2() { return mimeCpuFeatures() & MIME_CPU_AVX2; }
static inline int mimeHaveAvx512Bw() { return mimeCpuFeatures() & MIME_CPU_AVX512BW; }
static inline int mimeHaveAvx512Vbmi2() {
  return (mimeCpuFeatures() & (MIME_CPU_AVX512BW | MIME_CPU_VBMI2)) ==
         (MIME_CPU_AVX512BW | MIME_CPU_VBMI2);
}
#endif

#endif
