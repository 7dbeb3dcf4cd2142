// Transform kernels: the rotated and scaled copy, the nearest-pixel stretch, the table-driven
// outline copy and the mosaic, and the registration of the transform system calls.
#pragma once
#include "graphics/page.h"

namespace quenor {

// Copies srcRect of src onto dstRect of dst turned by `angle` degrees and scaled by xscale and
// yscale about the rectangles' centres. Scales of 0.002 or less in size draw nothing, and so
// does a 24-bit source with an 8-bit destination. Unturned copies are a centred plain copy at
// scale 1 and the high-quality scaled copy at positive scales; turned or mirrored ones take the
// nearest source pixel in 16.16 fixed point. Destination alpha pages follow the source's (or
// become opaque where drawn). Clips by itself; marks nothing.
void RotateScaleCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double angle,
                     double xscale, double yscale);
// The turned mapping alone, pixel by pixel as the engine always walked it (the reference the
// fast path is checked against).
void RotateScaleCopyReference(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double angle,
                              double xscale, double yscale);

// Nearest-pixel stretch of srcRect onto dstRect (clipping each side adjusts the other);
// 24->24, 8->8 and 8->24 (through the palette); 24->8 draws nothing.
void StretchCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect);

// Outline copy: for every pixel, entries[table page byte at the source position] holds a
// colour (bits 0-23) and an operation (bits 24-31) that combine source, destination and colour,
// and the alpha pages when both pages have one. Rectangles already clipped, 24-bit pages.
void OutlineCopy(TPage* src, TPage* dst, TPage* tablePage, const TRect& srcRect, const TRect& dstRect,
                 const u32* entries);

// 24-bit mosaic of cell x cell blocks over dstRect from srcRect (already clipped, the same
// size; cell >= 1): each block takes the mean of three source pixels picked with `rand`
// (results 0..32767; six calls per block: row, column of each pixel in turn).
void MosaicCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, i32 cell, int (*rand)());

// pic_unpack, grp_alfa_tabled_copy, make_alfa_table, grp_modify_copy, make_mosaic, grp_modcopy
// and fuchidori_copy.
void RegisterTransformSyscalls();

}  // namespace quenor
