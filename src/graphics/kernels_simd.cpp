// The SSE2 and AVX2 row kernels: the same vector body compiled for each instruction set.
#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/kernels.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace quenor {
namespace simd_sse2 {
#define KN 16
#include "graphics/kernels_simd_body.inc"
#undef KN
}  // namespace simd_sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace simd_avx2 {
#define KN 32
#include "graphics/kernels_simd_body.inc"
#undef KN
}  // namespace simd_avx2
#pragma GCC pop_options

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

const TRowKernels& Sse2RowKernels() { return simd_sse2::kSet; }
const TRowKernels& Avx2RowKernels() { return CpuHasAvx2() ? simd_avx2::kSet : simd_sse2::kSet; }

}  // namespace quenor
