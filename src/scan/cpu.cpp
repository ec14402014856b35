/* The processor check, made once for the whole library. */
#include "cpu.h"

#if MIME_SCAN_X86_WIDE
static int mimeAskCpu() {
  int features = 0;
  if (__builtin_cpu_supports("avx2")) features |= MIME_CPU_AVX2;
  // AVX-512F alone leaves the bit clear: byte compares into masks need BW.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    features |= MIME_CPU_AVX512BW;
  if (__builtin_cpu_supports("avx512vbmi2")) features |= MIME_CPU_VBMI2;
  return features;
}

int mimeCpuFeatures() {
  // The first call runs the check; threads arriving meanwhile wait for its result.
  static const int features = mimeAskCpu();
  return features;
}
#endif
