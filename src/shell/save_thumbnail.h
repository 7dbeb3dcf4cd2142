// Thumbnails of save files: the four-tap sampling of a page rectangle, the captured thumbnail,
// reading a slot file's thumbnail and drawing one into a page.
#pragma once
#include <string>

#include "graphics/page.h"
#include "shell/save_internal.h"

namespace quenor {

// Output pixel (i, j) of a w x h thumbnail of rectangle `r` of a 24-bit page (r inside the
// page, w and h at least 1): the cell at row i*H/h and column j*W/w of the rectangle, four
// taps at (b/5, d/5), (2b/5, 4d/5), (3b/5, 2d/5), (4b/5, 3d/5) with b = H/h and d = W/w,
// each byte the sum of the four divided by 4.
void SampleThumbnailPixel(const TPage* src, const TRect& r, i32 w, i32 h, i32 i, i32 j, u8* out);
// Captures a w x h thumbnail of a whole 24-bit page (sides 1 to the thumbnail cap).
void CaptureThumbnail(const TPage* page, i32 w, i32 h);
// make_thumbnail's work on two 24-bit pages: the source rectangle (clipped to its page)
// scaled into dr.w x dr.h and copied to (dr.x, dr.y), clipped to the destination; the
// destination's alpha page becomes 0 (shown) under the copied pixels.
void MakeThumbnail(const TPage* src, TRect sr, TPage* dst, const TRect& dr);
// Draws a thumbnail into a 24-bit page at (x, y), clipped, and marks it dirty. -1 (nothing
// drawn) for no thumbnail, no page, an 8-bit page or nothing left after clipping.
i32 DrawThumbnail(const TThumbnail& t, TPage* page, i32 x, i32 y);
// The thumbnail stored in a save file (engine path under the save root): false when the file
// is missing, foreign, without a thumbnail, or too short for it.
bool ReadSlotThumbnail(const std::string& engine_path, TThumbnail* out);

}  // namespace quenor
