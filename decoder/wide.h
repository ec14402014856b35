/*
 * wide.h -- the AVX2 and AVX-512 paths of the decoding core (x86 only).
 *
 * Both go on through line ends inside the vector loop, so that a body of
 * ordinary lines takes no detour through the byte-at-a-time loop.
 */
#ifndef ZQ_WIDE_H
#define ZQ_WIDE_H

#include <stdint.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZQ_HAVE_WIDE 1

/* Functions built for an instruction set the rest of the library does not
 * assume; on 32-bit x86 the caller's stack may be aligned to 4 bytes only. */
#if defined(__i386__)
#define ZQ_TARGET(isa) __attribute__((target(isa), force_align_arg_pointer))
#else
#define ZQ_TARGET(isa) __attribute__((target(isa)))
#endif

/* True when the processor (and the system) runs the instructions of each. */
bool zqCpuHasAvx2();
bool zqCpuHasAvx512Vbmi(); /* AVX-512 BW with VBMI and VBMI2 */

/* Decodes whole groups from p, 32 bytes a step, for as long as the vector
 * at p begins with groups of alphabet bytes: a run of other bytes (a line
 * end, mostly) that lies between two groups is skipped on the way.  Stops
 * at an "=" or "-", at a group that such a run splits, or with fewer than
 * 32 bytes left, and returns where; the rest is the byte loop's.  Stores
 * up to 128 bytes beyond the groups it writes at *out. */
const unsigned char *zqDecodeAvx2(const unsigned char *p, const unsigned char *end,
                                  unsigned char **out);

/* The sextets the AVX-512 path carries between calls: the group in
 * progress (bits, count as in ZqDecoder). */
struct ZqWideState {
  uint32_t bits;
  uint32_t count;
};

/* Decodes from p up to the first "=" or "-", or until fewer than 64 bytes
 * are left before end, and returns where it stopped.  Sextets held in
 * state on entry come first; fewer than four left at the end stay there.
 * Writes nothing beyond the groups it decodes. */
const unsigned char *zqDecodeAvx512(const unsigned char *p,
                                    const unsigned char *end,
                                    unsigned char **out, ZqWideState *state);
#else
#define ZQ_HAVE_WIDE 0
#endif

#endif /* ZQ_WIDE_H */
