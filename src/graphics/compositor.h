// Dirty grids, the screen lock, the frame gate and the compositor: what must be redrawn and
// when, and the redraw of dirty cells from the sprites that show pages on other pages.
#pragma once
#include <vector>

#include "graphics/page.h"

namespace quenor {

struct TSprite;

// One per composited page (a sprite's destination or the front page).
struct TDirtyGrid {
  TPage* page = nullptr;
  i32 refCount = 0;  // sprites drawing onto the page, plus 1 while it is the front page
  i32 anyDirty = 0;
  i32 columns = 0;
  i32 rows = 0;
  std::vector<u8> cells;  // rows x columns, 1 = dirty
  i32 keep = 0;
  TDirtyGrid* prev = nullptr;
  TDirtyGrid* next = nullptr;
};

// Cell size of every grid, from CLIENT_WIDTH: ((W + 15) / 16) x ((W + 8) / 9).
i32 DirtyCellWidth();
i32 DirtyCellHeight();

// Marks the cells of `page` under `rect` and, through every sprite that shows the page (or its
// alpha page, or as a transform page), the destinations: recursively, so a change deep in a
// chain of pages reaches the front page at once. Nothing while the screen is locked or for a
// null page. A chain that leads back to a page being marked stops there.
void MarkPageDirty(TPage* page, const TRect& rect);
// The whole page.
void MarkWholePageDirty(TPage* page);

// The screen lock: while the count is not 0 nothing is marked, composed or shown (the count has
// no floor: -1 counts as locked too).
i32 GetScreenLockCount();
void LockScreen();
void UnlockScreen();
void SetScreenLockCount(i32 count);

// The frame gate: 1 when a frame is to be composed now. Closed while the screen is locked;
// MAX_FPS (read once, default 1000) limited to 1..80 sets the least time between frames.
i32 IsFrameDue(bool force);
// Tests: forgets the frame-rate limit (read again) and the time of the last frame.
void ResetFrameGate();

// Advances every sprite and redraws every dirty cell: the other pages' grids first, in an order
// where a page is redrawn after the pages shown on it, then the front page's, whose cells go
// to the presenter (MarkWindowRect). Grids nothing refers to any more are freed.
void ComposeFrame();
void RedrawGrid(TDirtyGrid* grid);
// Parts a redraw may be split into on the worker pool: 0 (the default) chooses from the
// processors for large areas only; n > 0 splits every row-by-row redraw into n bands of rows
// (tests and benchmarks). Returns the previous setting.
int SetComposeThreads(int n);
// The rectangle a sprite covers on its destination page as the redraw places it (transform page,
// cross-fade page or source rect), unclipped; false when it shows nothing.
bool SpriteCoverRect(const TSprite* sprite, TRect& rect);
// Draws one sprite rectangle by the source page's draw mode and the alpha pages present.
void BlitSprite(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, i32 transparency);

// Grids: the front page's (appended at the tail), the grid of a page, the list.
TDirtyGrid* AddFrontPageGrid(i32 refCount);
TDirtyGrid* FindDirtyGrid(const TPage* page);
TDirtyGrid* FirstDirtyGrid();
i32 CountDirtyGrids();
// A sprite's reference to its destination's grid (made at the head of the list when missing)
// and its end.
void AddDestinationRef(TPage* page);
void DropDestinationRef(TPage* page);
// Frees every grid with no reference and no keep flag (and, with `all`, every grid).
void FreeUnusedGrids(bool all);
// The front page changes to `page` (set_frontbuffer, the run loop): the old front page's grid
// loses its reference unless kept, the page becomes the front page, its grid gains one unless
// kept (or one is made with one reference), and the whole page is marked.
void ChangeFrontPage(TPage* page);

// FillPageRect: clips, fills an 8-bit page with the colour's low byte or a 24-bit page with its
// blue, green, red bytes, then marks the rectangle. BlendFillPageRect (k in 1..256): every byte
// v becomes (v * k + c * (257 - k)) >> 8, then marks.
void FillPageRect(TPage* page, const TRect& rect, TColor color);
void BlendFillPageRect(TPage* page, const TRect& rect, TColor color, i32 k);

// Tests and the orderly release: frees every grid and zeroes the lock.
void ResetCompositorForTests();

}  // namespace quenor
