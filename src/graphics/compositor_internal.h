// Shared by the compositor's files: sprite blits resolved for a rectangle of a page and the
// row-by-row redraw of such rectangles.
#pragma once
#include <vector>

#include "graphics/page.h"

namespace quenor {

// One sprite's blit into a redrawn rectangle: its source page and both rectangles, already
// clipped to the rectangle and to both pages (what BlitSprite would draw), and transparency.
struct TSpriteBlit {
  TPage* src = nullptr;
  TRect sr;
  TRect dr;
  i32 t = 0;
};

// A rectangle of a page to redraw and the blits into it, oldest sprite first.
struct TRedrawRect {
  TRect rect;
  std::vector<TSpriteBlit> blits;
};

// True when rectangles of `page` may be drawn row by row, rows in any order and split between
// threads: a 24-bit page without an alpha page (so a blit writes its pixels and nothing else).
// The blits must not read the page (CanBlitByRows).
bool CanRedrawByRows(const TPage* page);
// True when a blit from `src` (with `sr` the most of it any rectangle can take) onto such a
// page gives each pixel what BlitSprite gives it whatever the rectangle: it reads neither the
// page nor its alpha page, and an alpha page it blends through covers all of `sr`.
bool CanBlitByRows(const TPage* page, const TPage* src, const TRect& sr);
// Draws the rectangles: every pixel gets the blits over it oldest first, bytes as BlitSprite
// gives them. Pixels a newer blit overwrites whatever lies under them (opaque copies, fully
// opaque alpha runs) are not drawn by the older blits. Large areas go in bands of rows on the
// worker pool.
void RedrawRectsByRows(TPage* page, const std::vector<TRedrawRect>& rects);

}  // namespace quenor
