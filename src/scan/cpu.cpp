/* The processor check, made once for the whole library. */
#include "cpu.h"

#if MIME_SCAN_AVX2
int mimeHaveAvx2() {
  static const int have = __builtin_cpu_supports("avx2") ? 1 : 0;
  return have;
}

int mimeHaveAvx512Vbmi2() {
  static const int have = __builtin_cpu_supports("avx512f") &&
                                  __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vbmi2")
                              ? 1
                              : 0;
  return have;
}
#endif
