/*
 * cpu.h -- which vector code the scanners may use.
 *
 * SSE2 wherever the compiler targets it; AVX2 on x86-64 when the processor
 * has it, asked once at run time.  Building with -DMIME_SCALAR_SCANS leaves
 * only the portable code, so that it can be tested on a machine where the
 * vector code would otherwise run.
 */
#ifndef MIME_SCAN_CPU_H
#define MIME_SCAN_CPU_H

#if defined(__SSE2__) && !defined(MIME_SCALAR_SCANS)
#define MIME_SCAN_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(MIME_SCALAR_SCANS)
#define MIME_SCAN_AVX2 1

/* 1 when the processor has AVX2 (and the bit counts that come with it). */
int mimeHaveAvx2();
/* 1 when it has AVX-512 with byte masks and VBMI2's compress. */
int mimeHaveAvx512Vbmi2();
#endif

#endif
