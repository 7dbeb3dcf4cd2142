// The scalar reference row kernels: the formulas exactly as the engine defines them.
#include <algorithm>

#include "graphics/kernels.h"

namespace quenor {
namespace {
// Computes row blends one byte at a time in integer arithmetic, scaling back with a shift by 8.
// The functions keep no state and are reached through the table that ScalarRowKernels returns.
// Where two weights add up to 257, as in the cross-fade, equal inputs v come back exactly, since v
// * 257 >> 8 is v, and for levels 0 to 255 the largest sum, 255 * 257 = 65535, just fits the
// 16-bit mask.
void CrossFadeRef(u8* out, const u8* a, const u8* b, size_t bytes, int level) {
  const u32 wa = static_cast<u32>(level) + 1u;
  const u32 wb = 256u - static_cast<u32>(level);
  for (size_t i = 0; i < bytes; ++i) {
    u32 sum = (a[i] * wa + b[i] * wb) & 0xFFFFu;
    out[i] = static_cast<u8>(sum >> 8);
  }
}

void Blend24Ref(u8* dst, const u8* src, size_t pixels, const u8* alpha, int level) {
  if (level >= 255) return;
  for (size_t i = 0; i < pixels; ++i) {
    // k is the weight of dst: alpha 100 and level 27 give 128 for dst and 129 for src, so dst 200
    // with src 100 becomes 38500 >> 8 = 150.
    int k = alpha[i] + level + 1;
    u8* d = dst + 3 * i;
    const u8* s = src + 3 * i;
    if (k >= 255) continue;
    if (k <= 2) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      continue;
    }
    for (int c = 0; c < 3; ++c) d[c] = static_cast<u8>((d[c] * k + s[c] * (257 - k)) >> 8);
  }
}

void FillMaskRef(u8* dst, const u8* mask, size_t pixels, TColor color) {
  const u8 col[3] = {ColorB(color), ColorG(color), ColorR(color)};
  for (size_t i = 0; i < pixels; ++i) {
    int k = mask[i] + 1;
    u8* d = dst + 3 * i;
    if (k >= 255) continue;
    for (int c = 0; c < 3; ++c) d[c] = k <= 2 ? col[c] : static_cast<u8>((d[c] * k + col[c] * (257 - k)) >> 8);
  }
}

void AdditiveRef(u8* dst, const u8* src, size_t bytes, int t) {
  if (t == 255) return;
  // Full strength needs its own case, because weight 255 would turn a src of 255 into 254.
  if (t == 0) {
    for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<u8>(std::min(dst[i] + src[i], 255));
    return;
  }
  // The 64-bit subtraction cannot overflow for a very negative t.
  const int w = static_cast<int>(std::clamp<i64>(255 - static_cast<i64>(t), 0, 255));
  for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<u8>(std::min(dst[i] + ((src[i] * w) >> 8), 255));
}

void LightenRef(u8* dst, const u8* src, size_t bytes, int t) {
  if (t == 255) return;
  if (t == 0) {
    for (size_t i = 0; i < bytes; ++i) dst[i] = std::max(dst[i], src[i]);
    return;
  }
  const int k = std::clamp(t, 0, 256);
  if (k == 0) return;
  for (size_t i = 0; i < bytes; ++i) {
    int d = dst[i];
    dst[i] = static_cast<u8>((d * k + std::max<int>(d, src[i]) * (256 - k)) >> 8);
  }
}

void MultiplyRef(u8* dst, const u8* src, size_t bytes, int t) {
  const int k = static_cast<int>(std::clamp<i64>(static_cast<i64>(t) + 1, 1, 256));
  for (size_t i = 0; i < bytes; ++i) {
    int d = dst[i];
    // The + 1 makes src 255 neutral, while src 0 gives 0.
    int m = ((src[i] + 1) * d) >> 8;
    dst[i] = static_cast<u8>((m * (256 - k) + d * k) >> 8);
  }
}

void MulBytesRef(u8* dst, const u8* src, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<u8>((dst[i] * (src[i] + 1)) >> 8);
}

void ScreenBytesRef(u8* dst, const u8* src, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<u8>(255 - (((255 - dst[i]) * (256 - src[i])) >> 8));
}

size_t OpaqueRunRef(const u8* alpha, size_t bytes, int limit, size_t* length) {
  for (size_t i = 0; i < bytes;) {
    if (alpha[i] > limit) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < bytes && alpha[end] <= limit) ++end;
    if (end - i >= kOpaqueRunMin) {
      *length = end - i;
      return i;
    }
    i = end;
  }
  // *length stays unwritten here, so compare the result with bytes before using it.
  return bytes;
}

// The order is not that of the definitions above: Multiply comes before Lighten. Both have the
// same signature, so a swap would compile unnoticed.
const TRowKernels kScalar = {CrossFadeRef, Blend24Ref,  FillMaskRef,    AdditiveRef,
                             MultiplyRef,  LightenRef,  MulBytesRef,    ScreenBytesRef,
                             OpaqueRunRef};
}  // namespace

const TRowKernels& ScalarRowKernels() { return kScalar; }

}  // namespace quenor
