// Pixel kernels: row kernels (a plain scalar reference plus SSE2/AVX2 versions that give the
// same bytes) and the rectangle kernels built on them. Callers clip first (ClipCopyRects).
#pragma once
#include <cstddef>

#include "graphics/page.h"

namespace quenor {

// One set of row kernels. Counts are bytes unless named pixels.
struct TRowKernels {
  // out = (a * (L + 1) + b * (256 - L)) >> 8 per byte, taken as 16-bit lanes (so any L gives
  // the low byte of the sum's bits 8-15). out may equal a.
  void (*crossFade)(u8* out, const u8* a, const u8* b, size_t bytes, int level);
  // Per 24-bit pixel k = alpha + level + 1: k >= 255 keeps, k <= 2 copies, else
  // (d * k + s * (257 - k)) >> 8. level >= 255 returns at once.
  void (*blend24)(u8* dst, const u8* src, size_t pixels, const u8* alpha, int level);
  // Per pixel k = mask + 1: k >= 255 keeps, k <= 2 writes the colour, else blends.
  void (*fillMask)(u8* dst, const u8* mask, size_t pixels, TColor color);
  // Sprite draw modes on bytes with transparency T.
  void (*additive)(u8* dst, const u8* src, size_t bytes, int t);
  void (*multiply)(u8* dst, const u8* src, size_t bytes, int t);
  void (*lighten)(u8* dst, const u8* src, size_t bytes, int t);
  // d = (d * (s + 1)) >> 8 (alpha-page product and MulCopy8).
  void (*mulBytes)(u8* dst, const u8* src, size_t bytes);
  // d = 255 - (((255 - d) * (256 - s)) >> 8).
  void (*screenBytes)(u8* dst, const u8* src, size_t bytes);
  // The first run of at least kOpaqueRunMin bytes that are all <= limit (0..254): returns its
  // start and puts its whole length in *length, or returns `bytes` when there is none.
  size_t (*opaqueRun)(const u8* alpha, size_t bytes, int limit, size_t* length);
};

// Shortest run opaqueRun reports (vector bodies find longer runs through whole vectors).
constexpr size_t kOpaqueRunMin = 64;

enum class TKernelPath { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

const TRowKernels& ScalarRowKernels();
const TRowKernels& Sse2RowKernels();
const TRowKernels& Avx2RowKernels();  // the SSE2 set when the processor lacks AVX2
bool CpuHasAvx2();
// The set the rectangle kernels use: the best one the processor has unless a test chose.
const TRowKernels& ActiveRowKernels();
void SetKernelPath(TKernelPath path);
TKernelPath GetKernelPath();

// Row kernels under their engine names (through the active set).
void CrossFadeRow(u8* out, const u8* a, const u8* b, size_t bytes, int level);
void CrossFadeRow24(u8* out, const u8* a, const u8* b, size_t pixels, int level);
// The table-driven form: T1[d] + T2[s] with T1[i] = (i * (L + 1)) >> 8, T2[i] = (i * (256 - L)) >> 8
// (one lower than the formula for some inputs), s from the palette of the source indices.
void CrossFadeRow8To24(u8* out, const u8* a, const u8* indices, const TRgbQuad* palette, size_t pixels,
                       int level);
void BlendRow24(u8* dst, const u8* src, size_t pixels, const u8* alpha, int level);
void BlendRow8(u8* dst, const u8* indices, const TRgbQuad* palette, size_t pixels, const u8* alpha, int level);
void FillRowThroughMask(u8* dst, const u8* mask, size_t pixels, TColor color);

// Rectangle kernels (rectangles already clipped, same w and h).
void CopyPageRect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
void SwapPageRects(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
void MulCopy8(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
void ScreenCopy8(TPage* src, const TRect& sr, TPage* dst, const TRect& dr);
void AlphaBlendCopy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int level);
void CrossFadeCopy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int level);
void AdditiveBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t);
void MultiplyBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t);
void LightenBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t);
void FillRectThroughMask(TPage* mask, const TRect& mr, TPage* dst, const TRect& dr, TColor color);
void MapPageThroughTable(TPage* src, TPage* dst, const u8* table);
TPage* MapToNewPage8(TPage* src, const u8* table);

}  // namespace quenor
