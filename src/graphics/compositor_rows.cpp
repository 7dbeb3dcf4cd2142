// The row-by-row redraw of a page's dirty rectangles: per row, the blits over it newest first
// to find the pixels opaque ones cover, then oldest first to draw what is left of each; large
// areas in bands of rows on the worker pool.
#include <algorithm>
#include <cstring>

#include "files/platform_helpers.h"
#include "graphics/compositor.h"
#include "graphics/compositor_internal.h"
#include "graphics/kernels.h"
#include "graphics/worker_pool.h"

namespace quenor {
namespace {
int g_threads = 0;
// Rows that share one list of the blits reaching them.
constexpr i32 kListRows = 16;
// The least area worth waking the workers for.
constexpr i64 kParallelPixels = i64{1} << 18;

// What a blit does to a row (BlitSprite's dispatch onto a 24-bit page without alpha page).
enum class TOp : u8 { kNone, kCopy24, kCopy8, kBlend24, kBlend8, kFade24, kFade8, kAdd, kMul, kLighten };
// Which of its pixels come out as the source pixel whatever lay under them.
enum class TCover : u8 { kNone, kAll, kAlphaRuns };

struct TRowDraw {
  TOp op = TOp::kNone;
  TCover cover = TCover::kNone;
  int t = 0;
  int limit = 0;  // kAlphaRuns: alpha bytes up to this copy the source pixel
  const TPage* src = nullptr;
  const TPage* alpha = nullptr;
  i32 x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // destination pixels
  i32 dx = 0, dy = 0;                  // source minus destination coordinates
};

TRowDraw MakeDraw(const TSpriteBlit& b) {
  TRowDraw d;
  d.t = b.t;
  d.src = b.src;
  d.x0 = b.dr.x;
  d.x1 = b.dr.x + b.dr.w;
  d.y0 = b.dr.y;
  d.y1 = b.dr.y + b.dr.h;
  d.dx = b.sr.x - b.dr.x;
  d.dy = b.sr.y - b.dr.y;
  const TPage* s = b.src;
  const int t = b.t;
  if (!s || !s->bits) return d;
  const bool s8 = s->is8Bit != 0;
  switch (s->drawMode) {
    case 1:
      if (!s8 && t != 255) d.op = TOp::kAdd;
      return d;
    case 3:
      if (!s8) d.op = TOp::kMul;
      return d;
    case 4:
      if (!s8 && t != 255) d.op = TOp::kLighten;
      return d;
    default: break;
  }
  if (s->alphaPage) {
    if (t >= 255) return d;
    d.op = s8 ? TOp::kBlend8 : TOp::kBlend24;
    d.alpha = s->alphaPage;
    const int limit = 1 - t;  // alpha + t + 1 <= 2 takes the source pixel
    if (limit >= 255) {
      d.cover = TCover::kAll;
    } else if (limit >= 0) {
      d.cover = TCover::kAlphaRuns;
      d.limit = limit;
    }
    return d;
  }
  if (t == 0) {
    d.op = s8 ? TOp::kCopy8 : TOp::kCopy24;
    d.cover = TCover::kAll;
  } else {
    d.op = s8 ? TOp::kFade8 : TOp::kFade24;
  }
  return d;
}

// The same row kernels the rectangle kernels run, on pixels a..b of row y.
void Apply(const TRowKernels& k, const TRowDraw& d, TPage* page, i32 y, i32 a, i32 b) {
  u8* out = page->Row(y) + 3 * static_cast<size_t>(a);
  const i32 sy = y + d.dy, sx = a + d.dx;
  const size_t n = static_cast<size_t>(b - a);
  const u8* s = d.src->Row(sy) + (d.src->is8Bit ? static_cast<size_t>(sx) : 3 * static_cast<size_t>(sx));
  switch (d.op) {
    case TOp::kNone: return;
    case TOp::kCopy24: std::memcpy(out, s, 3 * n); return;
    case TOp::kCopy8:
      for (size_t x = 0; x < n; ++x) {
        const TRgbQuad& q = d.src->palette[s[x]];
        out[3 * x] = q.blue;
        out[3 * x + 1] = q.green;
        out[3 * x + 2] = q.red;
      }
      return;
    case TOp::kBlend24: k.blend24(out, s, n, d.alpha->Row(sy) + sx, d.t); return;
    case TOp::kBlend8: BlendRow8(out, s, d.src->palette, n, d.alpha->Row(sy) + sx, d.t); return;
    case TOp::kFade24: k.crossFade(out, out, s, 3 * n, d.t); return;
    case TOp::kFade8: CrossFadeRow8To24(out, out, s, d.src->palette, n, d.t); return;
    case TOp::kAdd: k.additive(out, s, 3 * n, d.t); return;
    case TOp::kMul: k.multiply(out, s, 3 * n, d.t); return;
    case TOp::kLighten: k.lighten(out, s, 3 * n, d.t); return;
  }
}

struct TSpan {
  i32 a, b;
};
struct TPiece {
  i32 draw;
  TSpan span;
};

// One thread's working lists, kept between rows.
struct TScratch {
  std::vector<i32> list;       // blits reaching the current rows, oldest first
  std::vector<TPiece> pieces;  // what each blit draws of the current row, newest blit first
  std::vector<TSpan> covered;  // pixels of the row taken by newer opaque pixels, in order
};

void Cover(std::vector<TSpan>& covered, i32 a, i32 b) {
  auto at = std::lower_bound(covered.begin(), covered.end(), a, [](const TSpan& s, i32 x) { return s.b < x; });
  if (at != covered.end() && at->a <= b) {  // touches: the spans are disjoint, so it is next to it
    at->a = std::min(at->a, a);
    at->b = std::max(at->b, b);
    auto next = at + 1;
    if (next != covered.end() && next->a <= at->b) {
      at->b = std::max(at->b, next->b);
      covered.erase(next);
    }
    return;
  }
  covered.insert(at, TSpan{a, b});
}

void DrawRow(const TRowKernels& k, TPage* page, const std::vector<TRowDraw>& draws, i32 y, const TRect& rect,
             TScratch& sc) {
  sc.pieces.clear();
  sc.covered.clear();
  const i32 rx0 = rect.x, rx1 = rect.x + rect.w;
  for (auto it = sc.list.rbegin(); it != sc.list.rend(); ++it) {
    const TRowDraw& d = draws[static_cast<size_t>(*it)];
    if (y < d.y0 || y >= d.y1) continue;
    const size_t first = sc.pieces.size();
    i32 at = d.x0;
    for (const TSpan& c : sc.covered) {
      if (c.b <= at) continue;
      if (c.a >= d.x1) break;
      if (c.a > at) sc.pieces.push_back(TPiece{*it, TSpan{at, c.a}});
      at = c.b;
      if (at >= d.x1) break;
    }
    if (at < d.x1) sc.pieces.push_back(TPiece{*it, TSpan{at, d.x1}});
    if (d.cover == TCover::kNone) continue;
    const size_t last = sc.pieces.size();
    for (size_t i = first; i < last; ++i) {
      const TSpan s = sc.pieces[i].span;
      if (d.cover == TCover::kAll) {
        Cover(sc.covered, s.a, s.b);
        continue;
      }
      const u8* alpha = d.alpha->Row(y + d.dy) + (s.a + d.dx);
      const size_t n = static_cast<size_t>(s.b - s.a);
      for (size_t off = 0; off < n;) {
        size_t len = 0;
        const size_t start = off + k.opaqueRun(alpha + off, n - off, d.limit, &len);
        if (start >= n) break;
        Cover(sc.covered, s.a + static_cast<i32>(start), s.a + static_cast<i32>(start + len));
        off = start + len;
      }
    }
    if (sc.covered.size() == 1 && sc.covered[0].a <= rx0 && sc.covered[0].b >= rx1) break;  // all hidden below
  }
  // Oldest blit first (the pieces were listed newest first).
  for (size_t i = sc.pieces.size(); i-- > 0;) {
    const TPiece& p = sc.pieces[i];
    Apply(k, draws[static_cast<size_t>(p.draw)], page, y, p.span.a, p.span.b);
  }
}

void DrawRows(const TRowKernels& k, TPage* page, const std::vector<TRowDraw>& draws, const TRect& rect, i32 y0,
              i32 y1, TScratch& sc) {
  for (i32 top = y0; top < y1; top += kListRows) {
    const i32 end = std::min(y1, top + kListRows);
    sc.list.clear();
    for (size_t i = 0; i < draws.size(); ++i) {
      const TRowDraw& d = draws[i];
      if (d.op != TOp::kNone && d.y0 < end && d.y1 > top) sc.list.push_back(static_cast<i32>(i));
    }
    if (sc.list.empty()) continue;
    for (i32 y = top; y < end; ++y) DrawRow(k, page, draws, y, rect, sc);
  }
}

int AutoParts(i64 area) {
  if (area < kParallelPixels) return 1;
  const int cpus = GetProcessorCount();
  return cpus >= 8 ? 8 : cpus >= 4 ? 4 : cpus >= 2 ? 2 : 1;
}

bool AlphaCoversRect(const TPage* alpha, const TRect& r) {
  return alpha && alpha->is8Bit && static_cast<i64>(r.x) + r.w <= alpha->width &&
         static_cast<i64>(r.y) + r.h <= alpha->height;
}
}  // namespace

int SetComposeThreads(int n) {
  const int old = g_threads;
  g_threads = std::max(0, n);
  return old;
}

bool CanRedrawByRows(const TPage* page) { return page && page->bits && !page->is8Bit && !page->alphaPage; }

bool CanBlitByRows(const TPage* page, const TPage* src, const TRect& sr) {
  if (!src || src == page || src->alphaPage == page) return false;
  const bool throughAlpha = src->drawMode != 1 && src->drawMode != 3 && src->drawMode != 4 && src->alphaPage;
  return !throughAlpha || AlphaCoversRect(src->alphaPage, sr);
}

void RedrawRectsByRows(TPage* page, const std::vector<TRedrawRect>& rects) {
  const TRowKernels& k = ActiveRowKernels();  // settled before any worker reads it
  std::vector<std::vector<TRowDraw>> draws(rects.size());
  i64 area = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    for (const TSpriteBlit& b : rects[i].blits) draws[i].push_back(MakeDraw(b));
    area += i64{rects[i].rect.w} * rects[i].rect.h;
  }
  const int parts = g_threads > 0 ? g_threads : AutoParts(area);
  if (parts == 1 || area == 0) {
    TScratch sc;
    for (size_t i = 0; i < rects.size(); ++i) {
      const TRect& r = rects[i].rect;
      DrawRows(k, page, draws[i], r, r.y, r.y + r.h, sc);
    }
    return;
  }
  // Rows of the rectangles in order, cut into parts of nearly equal area.
  struct TBand {
    size_t rect;
    i32 y0, y1;
  };
  std::vector<std::vector<TBand>> work(static_cast<size_t>(parts));
  i64 before = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const TRect& r = rects[i].rect;
    for (i32 y = r.y; y < r.y + r.h; ++y) {
      auto& w = work[static_cast<size_t>(std::min<i64>(parts - 1, before * parts / area))];
      if (!w.empty() && w.back().rect == i && w.back().y1 == y) ++w.back().y1;
      else w.push_back(TBand{i, y, y + 1});
      before += r.w;
    }
  }
  std::vector<TScratch> scratch(static_cast<size_t>(parts));
  for (TScratch& sc : scratch) {
    sc.list.reserve(64);
    sc.pieces.reserve(256);
    sc.covered.reserve(64);
  }
  RunParallel(parts, [&](int p) {
    for (const TBand& b : work[static_cast<size_t>(p)]) {
      DrawRows(k, page, draws[b.rect], rects[b.rect].rect, b.y0, b.y1, scratch[static_cast<size_t>(p)]);
    }
  });
}

}  // namespace quenor
