/*
 * ssse3.h -- the SSSE3 path of the decoding core (x86 only).
 */
#ifndef ZQ_SSSE3_H
#define ZQ_SSSE3_H

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZQ_HAVE_SSSE3 1

/* True when the processor runs SSSE3 instructions. */
bool zqCpuHasSsse3();

/* Decodes runs of 16 alphabet bytes from p, 12 output bytes each; stops at
 * the first run of 16 holding any other byte, or with fewer than 16 bytes
 * left.  Stores 16 bytes for every 12 it decodes: out must have room for 4
 * bytes beyond the output. */
const unsigned char *zqDecodeSsse3(const unsigned char *p,
                                   const unsigned char *end,
                                   unsigned char **out);
#else
#define ZQ_HAVE_SSSE3 0
#endif

#endif /* ZQ_SSSE3_H */
