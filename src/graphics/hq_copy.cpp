// The high-quality scaled copy and its banded worker split.
#include "graphics/hq_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/platform_helpers.h"
#include "graphics/image_env.h"
#include "graphics/kernels.h"
#include "graphics/worker_pool.h"

namespace quenor {
namespace {
constexpr i64 kOne = 16384;
int g_processors = 0;
int g_last_bands = 0;

// One call's read-only parameters, shared by the bands.
struct THqCall {
  TPage* src;
  TPage* dst;
  i64 sx, sy;  // clipped source origin
  i64 sw, sh;  // clipped source size
  i32 dx, dy, dw, dh;
  i64 F, K, fx, fy;
  int bpp;
};

// Largest step taken: with |centre - column| below 2^33 every start position stays in 64 bits.
constexpr double kMaxStep = 1 << 30;

// i64 step from a scale: trunc(16384 / scale); 0 when it makes no sense or is too large (a
// scale below 1/65536, which could draw at most one column of a page anyway).
i64 Step(double scale) {
  if (!(scale > 0)) return 0;
  const double f = std::trunc(16384.0 / scale);
  if (!(f >= 1) || f > kMaxStep) return 0;
  return static_cast<i64>(f);
}

// Drops leading and trailing destination columns (or rows) whose centre lies outside the
// source span [lo, lo + len): `pos` is the source position of destination `first` less half a
// pixel, `step` the distance between destinations. A kept column whose left neighbour lies
// before lo, or whose right neighbour lies past the span, takes the edge pixel as that
// neighbour, so every destination pixel over the source is written.
void DropOutside(i64& pos, i32& first, i32& count, i64 step, i64 lo, i64 len) {
  while (count > 0 && pos < lo * kOne - kOne / 2) {
    ++first;
    --count;
    pos += step;
  }
  while (count > 0 && pos + step * (count - 1) >= (lo + len) * kOne - kOne / 2) --count;
}

// Columns [0, lead) lie before the first source pixel's centre and [tail, count) on or past the
// last one's: both take the edge pixel alone. The ones between interpolate inside the span.
void EdgeColumns(const THqCall& c, i32* lead, i32* tail) {
  i32 a = 0, b = c.dw;
  while (a < c.dw && c.fx + c.F * a < c.sx * kOne) ++a;
  while (b > a && ((c.fx + c.F * (b - 1)) >> 14) >= c.sx + c.sw - 1) --b;
  *lead = a;
  *tail = b;
}

void FillPixel(u8* out, const u8* px, i32 count, int bpp) {
  for (i32 k = 0; k < count; ++k) std::memcpy(out + static_cast<size_t>(k) * bpp, px, static_cast<size_t>(bpp));
}

void Rows(const THqCall& c, int first, int end, std::vector<u8>& buf0, std::vector<u8>& buf1) {
  const size_t bytes = static_cast<size_t>(c.dw) * c.bpp;
  u8* row0 = buf0.data();
  u8* row1 = buf1.data();
  i32 lead = 0, tail = c.dw;
  if (c.F != kOne) EdgeColumns(c, &lead, &tail);
  const i64 lastRow = c.sy + c.sh - 1;
  // One source row interpolated horizontally, the edge columns taking the edge pixels.
  auto interp = [&](u8* out, i64 y) {
    const u8* s = c.src->Row(static_cast<i32>(y));
    FillPixel(out, s + c.sx * c.bpp, lead, c.bpp);
    const i64 start = c.fx + c.F * lead;
    if (c.bpp == 3) HInterpRow24(out + 3 * static_cast<size_t>(lead), s, tail - lead, start, c.F);
    else HInterpRow8(out + lead, s, tail - lead, start, c.F);
    FillPixel(out + static_cast<size_t>(tail) * c.bpp, s + (c.sx + c.sw - 1) * c.bpp, c.dw - tail, c.bpp);
  };
  i64 have0 = -1, have1 = -1;  // source rows held in row0 and row1
  for (int i = first; i < end; ++i) {
    const i64 y = c.fy + i * c.K;
    // The rows on either side, the first and last source rows standing in for those beyond.
    const i64 y0 = std::clamp<i64>(y >> 14, c.sy, lastRow);
    const i64 y1 = std::clamp<i64>((y >> 14) + 1, c.sy, lastRow);
    const int L = static_cast<int>((y >> 6) & 255);
    u8* out = c.dst->Row(c.dy + i) + static_cast<size_t>(c.dx) * c.bpp;
    if (c.F == kOne) {
      const size_t col = static_cast<size_t>(c.fx >> 14) * c.bpp;
      CrossFadeRow(out, c.src->Row(static_cast<i32>(y1)) + col, c.src->Row(static_cast<i32>(y0)) + col, bytes, L);
      continue;
    }
    if (y0 != have0 || y1 != have1) {
      if (y0 == have1) {
        std::swap(row0, row1);
      } else {
        interp(row0, y0);
      }
      if (y1 == y0) std::memcpy(row1, row0, bytes);
      else interp(row1, y1);
      have0 = y0;
      have1 = y1;
    }
    CrossFadeRow(out, row1, row0, bytes, L);
  }
}
}  // namespace

void HInterpRow24(u8* out, const u8* row, int count, i64 start, i64 step) {
  i64 x = start;
  for (int k = 0; k < count; ++k, x += step) {
    const u8* p = row + 3 * (x >> 14);
    const u32 c = static_cast<u32>(x & 16383), c0 = 16384 - c;
    out[3 * k] = static_cast<u8>((p[0] * c0 + p[3] * c) >> 14);
    out[3 * k + 1] = static_cast<u8>((p[1] * c0 + p[4] * c) >> 14);
    out[3 * k + 2] = static_cast<u8>((p[2] * c0 + p[5] * c) >> 14);
  }
}

void HInterpRow8(u8* out, const u8* row, int count, i64 start, i64 step) {
  i64 x = start;
  for (int k = 0; k < count; ++k, x += step) {
    const u8* p = row + (x >> 14);
    const u32 c = static_cast<u32>(x & 16383);
    out[k] = static_cast<u8>((p[0] * (16384 - c) + p[1] * c) >> 14);
  }
}

void SetHqProcessorCount(int count) { g_processors = count; }
int LastHqBandCount() { return g_last_bands; }

void HQGrpModifyCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double xscale,
                     double yscale) {
  g_last_bands = 0;
  if (!src || !dst) return;
  // Centres of the unclipped rectangles.
  const i64 scx = i64{srcRect.x} + srcRect.w / 2, scy = i64{srcRect.y} + srcRect.h / 2;
  const i64 dcx = i64{dstRect.x} + dstRect.w / 2, dcy = i64{dstRect.y} + dstRect.h / 2;
  TRect sr = srcRect, dr = dstRect;
  if (ClipRectToPage(src, sr) || ClipRectToPage(dst, dr)) return;
  const i64 F = Step(xscale), K = Step(yscale);
  if (F == 0 || K == 0) return;
  THqCall c{src, dst, sr.x, sr.y, sr.w, sr.h, dr.x, dr.y, dr.w, dr.h, F, K, 0, 0, src->is8Bit ? 1 : 3};
  // Positions in 64 bits: F * (dw - 1) exceeds 32 bits for small scales.
  c.fx = scx * kOne + F / 2 - F * (dcx - c.dx) - 8192;
  DropOutside(c.fx, c.dx, c.dw, F, c.sx, sr.w);
  c.fy = scy * kOne + K / 2 - K * (dcy - c.dy) - 8192;
  DropOutside(c.fy, c.dy, c.dh, K, c.sy, sr.h);
  if (c.dw <= 0 || c.dh <= 0) return;

  int n = 1;
  if (sr.h >= 100) {
    const int cpus = g_processors > 0 ? g_processors : GetProcessorCount();
    n = cpus >= 8 ? 8 : cpus >= 4 ? 4 : cpus >= 2 ? 2 : 1;
  }
  g_last_bands = n;
  if (src->is8Bit != dst->is8Bit) {
    for (int k = 0; k < n; ++k) GraphicsLog("HQGrpModifyCopy NotSupportFormat\n");
    return;
  }
  // Within one page the source is read as it was before the call (bands write rows that
  // others read): the rows the copy reads are taken first into a view of the page.
  std::vector<u8> before;
  TPage view;
  if (src == dst) {
    const size_t firstRow = static_cast<size_t>(c.sy), rows = static_cast<size_t>(sr.h);
    before.assign(src->Row(sr.y), src->Row(sr.y) + rows * static_cast<size_t>(src->stride));
    view = *src;
    view.prev = view.next = nullptr;
    view.height = sr.h;
    view.bits = before.data();
    c.src = &view;
    c.sy = 0;
    c.fy -= static_cast<i64>(firstRow) * kOne;
  }
  // Row buffers are made here on the calling thread, so no worker ever allocates.
  const size_t bufBytes = static_cast<size_t>(c.dw) * 3 + 256;
  std::vector<std::vector<u8>> bufs(2 * static_cast<size_t>(n), std::vector<u8>(bufBytes));
  ActiveRowKernels();  // settles the kernel choice before any worker reads it
  const int b = c.dh / n;
  RunParallel(n, [&](int k) {
    const int first = k * b, end = k == n - 1 ? c.dh : (k + 1) * b;
    Rows(c, first, end, bufs[2 * k], bufs[2 * k + 1]);
  });
}

}  // namespace quenor
