// The high-quality scaled copy: bilinear scaling about the rectangles' centres in 14-bit fixed
// point, split into bands on the worker pool for tall sources.
#pragma once
#include "graphics/page.h"

namespace quenor {

// 24->24 and 8->8 only; other pairs log "HQGrpModifyCopy NotSupportFormat" and draw nothing.
// Scales at or below 0, or so small that a destination pixel steps over more than 65,536
// source pixels, draw nothing.
void HQGrpModifyCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double xscale,
                     double yscale);
// Horizontal interpolation of one row: out pixel k from source x = start + k * step (14
// fractional bits), (p[base] * (16384 - c) + p[base + 1] * c) >> 14 per channel.
void HInterpRow24(u8* out, const u8* row, int count, i64 start, i64 step);
void HInterpRow8(u8* out, const u8* row, int count, i64 start, i64 step);

// Processor count the band split uses; 0 (the default) asks the system. For tests.
void SetHqProcessorCount(int count);
// Bands the last call used.
int LastHqBandCount();

}  // namespace quenor
