// Dirty grids, marking through sprite chains, the screen lock, the frame gate, the per-cell
// redraw, the sprite blit and the rectangle fills.
#include "graphics/compositor.h"

#include <algorithm>
#include <cstring>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor_internal.h"
#include "graphics/kernels.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "platform/clock.h"

namespace quenor {
namespace {
TDirtyGrid* g_head = nullptr;
TDirtyGrid* g_tail = nullptr;
i32 g_lock = 0;
i32 g_fps = -1;  // frame-rate limit, read on first use
u32 g_last_frame = 0;
i32 g_cell_w = 0, g_cell_h = 0;
bool g_hooked = false;

// Pages whose sprites are being walked by MarkPageDirty, so that a chain leading back to one
// of them stops there; the depth bound also keeps long chains within the stack.
constexpr int kMaxMarkDepth = 64;
const TPage* g_marking[kMaxMarkDepth];
int g_mark_depth = 0;

i32 Clamp32(i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

void CellSize() {
  if (g_cell_w > 0) return;
  const i32 w = GetClientWidth();
  g_cell_w = std::max(1, (w + 15) / 16);
  g_cell_h = std::max(1, (w + 8) / 9);
}

void Unlink(TDirtyGrid* g) {
  if (g->prev) g->prev->next = g->next;
  else g_head = g->next;
  if (g->next) g->next->prev = g->prev;
  else g_tail = g->prev;
  g->prev = g->next = nullptr;
}

TDirtyGrid* MakeGrid(TPage* page, i32 refCount) {
  CellSize();
  auto* g = new TDirtyGrid;
  g->page = page;
  g->refCount = refCount;
  g->columns = (page->width + g_cell_w - 1) / g_cell_w;
  g->rows = (page->height + g_cell_h - 1) / g_cell_h;
  g->cells.assign(static_cast<size_t>(g->columns) * static_cast<size_t>(g->rows), 0);
  return g;
}

// A page freed behind the compositor's back takes its grid with it.
void ForgetReleasedPage(TPage* page) {
  for (TDirtyGrid* g = g_head; g;) {
    TDirtyGrid* next = g->next;
    if (g->page == page) {
      Unlink(g);
      delete g;
    }
    g = next;
  }
}

void Hook() {
  if (g_hooked) return;
  g_hooked = true;
  AddPageReleaseHook(ForgetReleasedPage);
}

void MarkCells(TDirtyGrid* g, i64 x, i64 y, i64 w, i64 h) {
  g->anyDirty = 1;
  const i64 c0 = std::max<i64>(x / g_cell_w, 0), r0 = std::max<i64>(y / g_cell_h, 0);
  const i64 c1 = std::min<i64>((x + w - 1) / g_cell_w, g->columns - 1);
  const i64 r1 = std::min<i64>((y + h - 1) / g_cell_h, g->rows - 1);
  for (i64 r = r0; r <= r1; ++r) {
    if (c0 <= c1) std::memset(&g->cells[static_cast<size_t>(r * g->columns + c0)], 1, static_cast<size_t>(c1 - c0 + 1));
  }
}

void Mark(TPage* page, i64 x, i64 y, i64 w, i64 h) {
  if (TDirtyGrid* g = FindDirtyGrid(page)) MarkCells(g, x, y, w, h);
  for (int i = 0; i < g_mark_depth; ++i) {
    if (g_marking[i] == page) return;
  }
  if (g_mark_depth == kMaxMarkDepth) return;
  g_marking[g_mark_depth++] = page;
  for (TSprite* s = FirstSprite(); s; s = s->next) {
    TPage* dst = s->dstPage;
    if (!dst || dst == page) continue;
    const bool shown = s->srcPage && (page == s->srcPage || page == s->srcPage->alphaPage);
    if (!s->transformed) {
      if (shown) Mark(dst, x + s->x - s->srcX, y + s->y - s->srcY, w, h);
    } else if (s->transformPage && page == s->transformPage) {
      Mark(dst, x + s->transformX, y + s->transformY, w, h);
    } else if (shown) {
      Mark(dst, 0, 0, 9999, 9999);
      s->transformStamp = 0;
    }
  }
  --g_mark_depth;
}

// The grids other than the front page's, each after the grids of the pages shown on it (the
// list order where nothing depends), so that a chain of pages is redrawn bottom up in one frame.
std::vector<TDirtyGrid*> RedrawOrder(const TPage* front) {
  std::vector<TDirtyGrid*> grids;
  for (TDirtyGrid* g = g_head; g; g = g->next) {
    if (g->page != front) grids.push_back(g);
  }
  const size_t n = grids.size();
  auto indexOf = [&](const TPage* p) -> int {
    if (!p) return -1;
    for (size_t i = 0; i < n; ++i)
      if (grids[i]->page == p) return static_cast<int>(i);
    return -1;
  };
  std::vector<std::vector<int>> before(n);
  for (TSprite* s = FirstSprite(); s; s = s->next) {
    const int d = indexOf(s->dstPage);
    if (d < 0) continue;
    const TPage* shown[] = {s->srcPage, s->srcPage ? s->srcPage->alphaPage : nullptr, s->transformPage, s->crossFadePage};
    for (const TPage* p : shown) {
      const int j = indexOf(p);
      if (j >= 0 && j != d) before[static_cast<size_t>(d)].push_back(j);
    }
  }
  std::vector<int> state(n, 0);  // 0 new, 1 on the path, 2 placed
  std::vector<TDirtyGrid*> order;
  order.reserve(n);
  auto visit = [&](auto&& self, int i) -> void {
    if (state[static_cast<size_t>(i)] != 0) return;  // placed, or a cycle: cut here
    state[static_cast<size_t>(i)] = 1;
    for (int j : before[static_cast<size_t>(i)]) self(self, j);
    state[static_cast<size_t>(i)] = 2;
    order.push_back(grids[static_cast<size_t>(i)]);
  };
  for (size_t i = 0; i < n; ++i) visit(visit, static_cast<int>(i));
  return order;
}

bool AnyGridDirty() {
  for (TDirtyGrid* g = g_head; g; g = g->next) {
    if (g->anyDirty) return true;
  }
  return false;
}

void TickWhere(bool front, const TPage* f) {
  for (TSprite* s = FirstSprite(); s;) {
    TSprite* next = s->next;
    if ((s->dstPage == f) == front) RunSpriteTick(s);
    s = next;
  }
}

bool Visible(const TSprite* s, const TPage* page) {
  return s->dstPage == page && s->hideCount == 0 && s->transparency != 255;
}

// What a sprite shows: the page, the origin in it, the size and the place on its destination.
struct TPlaced {
  TPage* src = nullptr;
  i64 ox = 0, oy = 0, w = 0, h = 0, px = 0, py = 0;
  i32 t = 0;
};

bool PlaceSprite(const TSprite* s, TPlaced& p) {
  p = TPlaced{};
  p.t = s->transparency;
  if (s->transformed && s->transformPage) {
    p.src = s->transformPage;
    p.w = s->transformWidth;
    p.h = s->transformHeight;
    p.px = s->transformX;
    p.py = s->transformY;
  } else if (s->transformed) {
    p.src = s->srcPage;
    p.w = s->width;
    p.h = s->height;
    p.px = s->x - s->width / 2;
    p.py = s->y - s->height / 2;
  } else if (s->crossFadePage) {
    p.src = s->crossFadePage;
    p.w = s->width;
    p.h = s->height;
    p.px = s->x;
    p.py = s->y;
  } else {
    p.src = s->srcPage;
    if (!p.src) return false;
    TRect r{s->srcX, s->srcY, s->width, s->height};
    if (ClipRectToPage(p.src, r)) return false;
    p.ox = r.x;
    p.oy = r.y;
    p.w = r.w;
    p.h = r.h;
    p.px = s->x;
    p.py = s->y;
  }
  return p.src != nullptr;
}

// The placed sprite clipped to a rectangle of the page and to both pages: what BlitSprite
// draws of it there. False when nothing is left.
bool BlitInRect(const TPlaced& p, TPage* page, const TRect& cell, TSpriteBlit& b) {
  i64 ox = p.ox, oy = p.oy, w = p.w, h = p.h, px = p.px, py = p.py;
  if (px < cell.x) {
    ox += cell.x - px;
    w -= cell.x - px;
    px = cell.x;
  }
  if (py < cell.y) {
    oy += cell.y - py;
    h -= cell.y - py;
    py = cell.y;
  }
  w = std::min<i64>(w, i64{cell.x} + cell.w - px);
  h = std::min<i64>(h, i64{cell.y} + cell.h - py);
  if (w <= 0 || h <= 0) return false;
  b.src = p.src;
  b.sr = TRect{Clamp32(ox), Clamp32(oy), Clamp32(w), Clamp32(h)};
  b.dr = TRect{Clamp32(px), Clamp32(py), Clamp32(w), Clamp32(h)};
  b.t = p.t;
  return ClipCopyRects(b.src, b.sr, page, b.dr) == 0;
}

// The sprites drawn onto `page`, oldest first, placed; false when some of them must be drawn
// cell by cell (the page itself is read, or an alpha page does not cover what is shown).
bool PlaceForRows(TPage* page, std::vector<TPlaced>& placed) {
  if (!CanRedrawByRows(page)) return false;
  for (TSprite* s = LastSprite(); s; s = s->prev) {
    TPlaced p;
    if (!Visible(s, page) || !PlaceSprite(s, p)) continue;
    // The most of the source any rectangle takes: the shown part within the source page.
    const i64 x0 = std::max<i64>(p.ox, 0), y0 = std::max<i64>(p.oy, 0);
    const i64 x1 = std::min<i64>(p.ox + p.w, p.src->width), y1 = std::min<i64>(p.oy + p.h, p.src->height);
    if (x1 <= x0 || y1 <= y0) continue;
    const TRect most{static_cast<i32>(x0), static_cast<i32>(y0), static_cast<i32>(x1 - x0), static_cast<i32>(y1 - y0)};
    if (!CanBlitByRows(page, p.src, most)) return false;
    placed.push_back(p);
  }
  return true;
}

// Runs of dirty cells along a row, and the same run in the rows below, as rectangles (a fully
// dirty page is one); the cells are cleared.
std::vector<TRect> TakeDirtyRuns(TDirtyGrid* g) {
  struct Run {
    i32 c0, c1, r0, r1;
  };
  const TPage* page = g->page;
  std::vector<TRect> rects;
  auto close = [&](const Run& run) {
    const i32 x = run.c0 * g_cell_w, y = run.r0 * g_cell_h;
    rects.push_back(TRect{x, y, std::min(page->width, (run.c1 + 1) * g_cell_w) - x,
                          std::min(page->height, (run.r1 + 1) * g_cell_h) - y});
  };
  std::vector<Run> open, next;
  for (i32 r = 0; r < g->rows; ++r) {
    u8* row = &g->cells[static_cast<size_t>(r) * static_cast<size_t>(g->columns)];
    next.clear();
    for (i32 c = 0; c < g->columns;) {
      if (!row[c]) {
        ++c;
        continue;
      }
      const i32 c0 = c;
      while (c < g->columns && row[c]) row[c++] = 0;
      Run run{c0, c - 1, r, r};
      for (Run& o : open) {
        if (o.c0 == run.c0 && o.c1 == run.c1) {
          run.r0 = o.r0;
          o.c0 = -1;  // carried on in this row
        }
      }
      next.push_back(run);
    }
    for (const Run& o : open) {
      if (o.c0 >= 0) close(o);
    }
    open.swap(next);
  }
  for (const Run& o : open) close(o);
  return rects;
}

// Every dirty cell in turn, top to bottom and left to right: cleared, then every sprite drawn
// into it from the oldest to the newest.
void RedrawCells(TDirtyGrid* g, bool front) {
  TPage* page = g->page;
  for (i32 r = 0; r < g->rows; ++r) {
    for (i32 c = 0; c < g->columns; ++c) {
      u8& cell = g->cells[static_cast<size_t>(r) * static_cast<size_t>(g->columns) + static_cast<size_t>(c)];
      if (!cell) continue;
      cell = 0;
      const i32 x = c * g_cell_w, y = r * g_cell_h;
      const TRect rect{x, y, std::min(page->width - x, g_cell_w), std::min(page->height - y, g_cell_h)};
      for (TSprite* s = LastSprite(); s; s = s->prev) {
        TPlaced p;
        TSpriteBlit b;
        if (Visible(s, page) && PlaceSprite(s, p) && BlitInRect(p, page, rect, b)) BlitSprite(b.src, b.sr, page, b.dr, b.t);
      }
      if (front) MarkWindowRect(&rect);
    }
  }
}

void FillRows(TPage* page, const TRect& r, const u8* pixel, size_t bpp) {
  u8* first = page->Row(r.y) + static_cast<size_t>(r.x) * bpp;
  for (i32 x = 0; x < r.w; ++x) std::memcpy(first + static_cast<size_t>(x) * bpp, pixel, bpp);
  for (i32 y = 1; y < r.h; ++y) std::memcpy(page->Row(r.y + y) + static_cast<size_t>(r.x) * bpp, first, static_cast<size_t>(r.w) * bpp);
}
}  // namespace

bool SpriteCoverRect(const TSprite* s, TRect& r) {
  TPlaced p;
  if (!s || !PlaceSprite(s, p) || p.w <= 0 || p.h <= 0) return false;
  r = TRect{Clamp32(p.px), Clamp32(p.py), Clamp32(p.w), Clamp32(p.h)};
  return true;
}

i32 DirtyCellWidth() {
  CellSize();
  return g_cell_w;
}
i32 DirtyCellHeight() {
  CellSize();
  return g_cell_h;
}

void MarkPageDirty(TPage* page, const TRect& r) {
  if (g_lock != 0 || !page) return;
  CellSize();
  Mark(page, r.x, r.y, r.w, r.h);
}

void MarkWholePageDirty(TPage* page) {
  if (page) MarkPageDirty(page, TRect{0, 0, page->width, page->height});
}

i32 GetScreenLockCount() { return g_lock; }
void LockScreen() { g_lock = static_cast<i32>(static_cast<u32>(g_lock) + 1); }
void UnlockScreen() { g_lock = static_cast<i32>(static_cast<u32>(g_lock) - 1); }
void SetScreenLockCount(i32 count) { g_lock = count; }

i32 IsFrameDue(bool force) {
  if (g_lock != 0) return 0;
  if (g_fps < 0) g_fps = std::clamp(GetEnvInt("MAX_FPS", 1000), 1, 80);
  if (!force) {
    const i64 d = static_cast<i32>(TimeGetTime() - g_last_frame);
    if ((d < 0 ? -d : d) < 1000 / g_fps) return 0;
  }
  g_last_frame = TimeGetTime();
  return 1;
}

void ResetFrameGate() {
  g_fps = -1;
  g_last_frame = 0;
}

void ComposeFrame() {
  TPage* front = GetFrontPage();
  TickWhere(false, front);
  // Nothing dirty: nothing redrawn (a redraw is what could mark another grid).
  const bool dirty = g_lock == 0 && AnyGridDirty();
  if (dirty) {
    for (TDirtyGrid* g : RedrawOrder(front)) RedrawGrid(g);
  }
  TickWhere(true, front);
  if (g_lock == 0 && front) {
    if (TDirtyGrid* g = FindDirtyGrid(front)) RedrawGrid(g);
  }
  FreeUnusedGrids(false);
}

void RedrawGrid(TDirtyGrid* g) {
  if (!g || !g->anyDirty) return;
  g->anyDirty = 0;
  CellSize();
  TPage* page = g->page;
  // Only the front page's cells reach the window: other pages' cells change nothing shown.
  const bool front = page == GetFrontPage();
  std::vector<TPlaced> placed;
  if (!PlaceForRows(page, placed)) {
    RedrawCells(g, front);
    return;
  }
  // Each pixel is drawn by the same sprites in the same order whatever rectangle it is drawn
  // in and nothing else changes, so runs of dirty cells are drawn together, row by row.
  std::vector<TRedrawRect> rects;
  for (const TRect& rect : TakeDirtyRuns(g)) {
    TRedrawRect& r = rects.emplace_back();
    r.rect = rect;
    for (const TPlaced& p : placed) {
      TSpriteBlit b;
      if (BlitInRect(p, page, rect, b)) r.blits.push_back(b);
    }
  }
  RedrawRectsByRows(page, rects);
  if (front) {
    for (const TRedrawRect& r : rects) MarkWindowRect(&r.rect);
  }
}

void BlitSprite(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, i32 t) {
  if (!src || !dst) return;
  TRect sr = srcRect, dr = dstRect;
  if (ClipCopyRects(src, sr, dst, dr)) return;
  switch (src->drawMode) {
    case 1: AdditiveBlit(src, sr, dst, dr, t); return;
    case 3: MultiplyBlit(src, sr, dst, dr, t); return;
    case 4: LightenBlit(src, sr, dst, dr, t); return;
    default: break;
  }
  if (src->alphaPage) {
    AlphaBlendCopy(src, sr, dst, dr, t);
  } else if (t == 0) {
    CopyPageRect(src, sr, dst, dr);
    if (dst->alphaPage) FillPageRect(dst->alphaPage, dr, 0);
  } else {
    CrossFadeCopy(src, sr, dst, dr, t);
    if (dst->alphaPage) BlendFillPageRect(dst->alphaPage, dr, 0, t);
  }
}

TDirtyGrid* AddFrontPageGrid(i32 refCount) {
  TPage* front = GetFrontPage();
  if (!front) return nullptr;
  Hook();
  if (TDirtyGrid* g = FindDirtyGrid(front)) {
    g->refCount += refCount;
    return g;
  }
  TDirtyGrid* g = MakeGrid(front, refCount);
  g->prev = g_tail;
  if (g_tail) g_tail->next = g;
  else g_head = g;
  g_tail = g;
  return g;
}

TDirtyGrid* FindDirtyGrid(const TPage* page) {
  if (!page) return nullptr;
  for (TDirtyGrid* g = g_head; g; g = g->next) {
    if (g->page == page) return g;
  }
  return nullptr;
}

TDirtyGrid* FirstDirtyGrid() { return g_head; }

i32 CountDirtyGrids() {
  i32 n = 0;
  for (TDirtyGrid* g = g_head; g; g = g->next) ++n;
  return n;
}

void AddDestinationRef(TPage* page) {
  if (!page) return;
  Hook();
  if (TDirtyGrid* g = FindDirtyGrid(page)) {
    ++g->refCount;
    return;
  }
  TDirtyGrid* g = MakeGrid(page, 1);
  g->next = g_head;
  if (g_head) g_head->prev = g;
  else g_tail = g;
  g_head = g;
}

void DropDestinationRef(TPage* page) {
  if (TDirtyGrid* g = FindDirtyGrid(page)) --g->refCount;
}

void FreeUnusedGrids(bool all) {
  for (TDirtyGrid* g = g_head; g;) {
    TDirtyGrid* next = g->next;
    if (all || (g->refCount == 0 && g->keep == 0)) {
      Unlink(g);
      delete g;
    }
    g = next;
  }
}

void ChangeFrontPage(TPage* page) {
  if (TDirtyGrid* old = FindDirtyGrid(GetFrontPage()); old && !old->keep) --old->refCount;
  SetFrontPage(page);
  if (!page) return;
  if (TDirtyGrid* g = FindDirtyGrid(page)) {
    if (!g->keep) ++g->refCount;
  } else {
    AddFrontPageGrid(1);
  }
  MarkWholePageDirty(page);
}

void FillPageRect(TPage* page, const TRect& rect, TColor color) {
  if (!page) return;
  TRect r = rect;
  if (ClipRectToPage(page, r)) return;
  if (page->is8Bit) {
    const u8 v = static_cast<u8>(color);
    FillRows(page, r, &v, 1);
  } else {
    const u8 px[3] = {ColorB(color), ColorG(color), ColorR(color)};
    FillRows(page, r, px, 3);
  }
  MarkPageDirty(page, r);
}

void BlendFillPageRect(TPage* page, const TRect& rect, TColor color, i32 k) {
  if (!page) return;
  TRect r = rect;
  if (ClipRectToPage(page, r)) return;
  k = std::clamp(k, 1, 256);
  const u32 c[3] = {ColorB(color), ColorG(color), ColorR(color)};
  for (i32 y = 0; y < r.h; ++y) {
    u8* p = page->Row(r.y + y);
    if (page->is8Bit) {
      const u32 ci = static_cast<u8>(color);
      for (i32 x = r.x; x < r.x + r.w; ++x) p[x] = static_cast<u8>((p[x] * static_cast<u32>(k) + ci * (257 - static_cast<u32>(k))) >> 8);
    } else {
      for (i32 x = r.x; x < r.x + r.w; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          u8& v = p[3 * x + ch];
          v = static_cast<u8>((v * static_cast<u32>(k) + c[ch] * (257 - static_cast<u32>(k))) >> 8);
        }
      }
    }
  }
  MarkPageDirty(page, r);
}

void ResetCompositorForTests() {
  FreeUnusedGrids(true);
  g_lock = 0;
  g_cell_w = g_cell_h = 0;
  g_mark_depth = 0;
  ResetFrameGate();
}

}  // namespace quenor
