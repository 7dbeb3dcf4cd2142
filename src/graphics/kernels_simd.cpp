// The SSE2 and AVX2 row kernels: the same vector body compiled for each instruction set.
#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/kernels.h"

// The wide vector types never cross a call boundary that other code sees.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quenor {
namespace simd_sse2 {
#define KN 16
#include "graphics/kernels_simd_body.inc"
#undef KN
}  // namespace simd_sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace simd_avx2 {
#define KN 32
#include "graphics/kernels_simd_body.inc"
#undef KN
}  // namespace simd_avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

const TRowKernels& Sse2RowKernels() { return simd_sse2::kSet; }
const TRowKernels& Avx2RowKernels() { return CpuHasAvx2() ? simd_avx2::kSet : simd_sse2::kSet; }

}  // namespace quenor
