// The nearest-pixel stretch, the table-driven outline copy and the mosaic.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/transform.h"
#include "graphics/transform_internal.h"

namespace quenor {
namespace {
// Clips one axis of a rectangle to [0, limit); false when nothing is left.
bool ClipAxis(i64& x, i64& w, i64 limit) {
  // Cutting below zero shortens the span by the same amount, so x = -3, w = 10 becomes x = 0, w =
  // 7. A span wholly outside ends with w at zero or below, which the return reports.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (x + w > limit) w = limit - x;
  return w > 0;
}

// Source index of each destination step: enlarging k * s / d, reducing (k * s + s / 2) / d,
// the positions the engine's error terms reach.
std::vector<i32> StepMap(i64 s, i64 d) {
  std::vector<i32> map(static_cast<size_t>(d));
  for (i64 k = 0; k < d; ++k) {
    // With s = 2, d = 4 the map is 0, 0, 1, 1; with s = 4, d = 2 it is 1, 3, the half-step s / 2
    // moving each pick toward the middle of its group.
    const i64 v = s < d ? k * s / d : (k * s + s / 2) / d;
    map[static_cast<size_t>(k)] = static_cast<i32>(std::clamp<i64>(v, 0, s - 1));
  }
  return map;
}

// A null page gives false, so alpha pages can be passed untested. The sums are 64-bit so that a
// large x + w cannot wrap and pass.
bool Covers(const TPage* p, const TRect& r) {
  return p && i64{r.x} + r.w <= p->width && i64{r.y} + r.h <= p->height && r.x >= 0 && r.y >= 0;
}
}  // namespace

void StretchCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect) {
  if (!src || !dst || !src->bits || !dst->bits || (!src->is8Bit && dst->is8Bit)) return;
  i64 sx = srcRect.x, sy = srcRect.y, sw = srcRect.w, sh = srcRect.h;
  i64 dx = dstRect.x, dy = dstRect.y, dw = dstRect.w, dh = dstRect.h;
  // The source clipped; a cut side takes the matching part of the destination with it.
  {
    i64 cx = sx, cy = sy, cw = sw, ch = sh;
    // This return also catches widths and heights of zero or below, so the divisions by sw and sh
    // that follow have positive divisors.
    if (!ClipAxis(cx, cw, src->width) || !ClipAxis(cy, ch, src->height)) return;
    if (cw != sw) {
      // The shift must come before dw changes, as both use the old scale. With sx = -10, sw = 100,
      // dx = 0, dw = 200, dx becomes 20 and dw 180.
      if (sx < 0) dx -= sx * dw / sw;
      dw = cw * dw / sw;
    }
    if (ch != sh) {
      if (sy < 0) dy -= sy * dh / sh;
      dh = ch * dh / sh;
    }
    sx = cx, sy = cy, sw = cw, sh = ch;
  }
  // Then the destination, likewise.
  {
    i64 cx = dx, cy = dy, cw = dw, ch = dh;
    if (!ClipAxis(cx, cw, dst->width) || !ClipAxis(cy, ch, dst->height)) return;
    if (cw != dw) {
      // The same proportion backwards: dx = -20 with dw = 200 and sw = 100 moves sx on by 10, and
      // the 180 columns left give sw = 90.
      if (dx < 0) sx -= dx * sw / dw;
      sw = cw * sw / dw;
    }
    if (ch != dh) {
      if (dy < 0) sy -= dy * sh / dh;
      sh = ch * sh / dh;
    }
    dx = cx, dy = cy, dw = cw, dh = ch;
  }
  // The rounded divisions can leave no source at all: one visible column out of 10, enlarged from
  // a single source pixel, gives 1 * 1 / 10 = 0. StepMap needs s of at least 1 for its clamp
  // range.
  if (sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || sx + sw > src->width || sy + sh > src->height) return;
  const std::vector<i32> cols = StepMap(sw, dw), rows = StepMap(sh, dh);
  for (i64 j = 0; j < dh; ++j) {
    const u8* in = src->Row(static_cast<i32>(sy + rows[static_cast<size_t>(j)]));
    u8* out = dst->Row(static_cast<i32>(dy + j));
    for (i64 k = 0; k < dw; ++k) {
      CopyOnePixel(src, in, sx + cols[static_cast<size_t>(k)], dst, out, dx + k);
    }
  }
}

void OutlineCopy(TPage* src, TPage* dst, TPage* tablePage, const TRect& sr, const TRect& dr, const u32* entries) {
  if (!src || !dst || !tablePage || !entries || src->is8Bit || dst->is8Bit || !tablePage->is8Bit) return;
  // The table page is read at the source rectangle's coordinates, not the destination's, so it has
  // to cover sr.
  if (sr.w != dr.w || sr.h != dr.h || !Covers(src, sr) || !Covers(dst, dr) || !Covers(tablePage, sr)) return;
  TPage* sa = src->alphaPage;
  TPage* da = dst->alphaPage;
  // Unless both alpha pages are 8-bit and cover their rectangles, only the colours are drawn.
  const bool alpha = Covers(sa, sr) && Covers(da, dr) && sa->is8Bit && da->is8Bit;
  enum : int { kKeep, kSource, kProduct, kLeast };
  for (i32 y = 0; y < sr.h; ++y) {
    const u8* s = src->Row(sr.y + y) + 3 * static_cast<size_t>(sr.x);
    const u8* t = tablePage->Row(sr.y + y) + sr.x;
    u8* d = dst->Row(dr.y + y) + 3 * static_cast<size_t>(dr.x);
    const u8* as = alpha ? sa->Row(sr.y + y) + sr.x : nullptr;
    u8* ad = alpha ? da->Row(dr.y + y) + dr.x : nullptr;
    for (i32 x = 0; x < sr.w; ++x, s += 3, d += 3) {
      const u32 e = entries[t[x]];
      // The top byte of an entry picks the operation: k is a 0 to 15 strength, g a sub-mode, and
      // the low 24 bits carry the colour.
      const u32 op = e >> 24, k = op & 15, g = op & 0x30;
      const int c[3] = {ColorB(e), ColorG(e), ColorR(e)};
      int rule = kKeep;
      if (op == 0) {
        std::memcpy(d, s, 3);
        rule = kSource;
      } else if (op < 64) {
        // Sub-mode 48 leaves both colour and alpha alone; the other three take the source's alpha,
        // even where the blend keeps the old colour.
        if (g != 48) rule = kSource;
        for (int ch = 0; ch < 3; ++ch) {
          // k weighs the destination: with k = 5, d = 30 and s = 90 the result is (150 + 900) / 15
          // = 70, and k = 15 keeps d.
          if (g == 0) d[ch] = static_cast<u8>((d[ch] * k + s[ch] * (15 - k)) / 15);
          else if (g == 16) d[ch] = static_cast<u8>(std::min(s[ch] + c[ch], 255));
          else if (g == 32) d[ch] = static_cast<u8>(std::max(s[ch] - c[ch], 0));
        }
      } else if (op < 128) {
        for (int ch = 0; ch < 3; ++ch) {
          // This range tints what is already in the destination; the source is not read and the
          // alpha stays.
          if (g == 16) d[ch] = static_cast<u8>(std::min(d[ch] + c[ch], 255));
          else if (g == 32) d[ch] = static_cast<u8>(std::max(d[ch] - c[ch], 0));
        }
      } else if (op < 192) {
        for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<u8>(c[ch]);
        // Only op 128 multiplies the alphas; 129 to 191 take the least of both and k * 17, which
        // spreads 0 to 15 over 0 to 255. From 192 on, nothing is drawn.
        rule = op == 128 ? kProduct : kLeast;
      }
      if (!alpha) continue;
      switch (rule) {
        case kSource: ad[x] = as[x]; break;
        case kProduct: ad[x] = static_cast<u8>((ad[x] * as[x]) >> 8); break;
        case kLeast: ad[x] = static_cast<u8>(std::min<u32>({ad[x], as[x], k * 17})); break;
        default: break;
      }
    }
  }
}

void MosaicCopy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, i32 cell, int (*rand)()) {
  if (!src || !dst || src->is8Bit || dst->is8Bit || cell < 1 || !rand) return;
  if (sr.w != dr.w || sr.h != dr.h || !Covers(src, sr) || !Covers(dst, dr)) return;
  // The grid is centred and starts one cell early to cover the leading remainder. With dr.x = 0,
  // width 10 and cell 4, x0 is -3, and the clipped columns are 0-1, 1-5, 5-9 and 9-10.
  const i64 x0 = i64{dr.x} + (dr.w % cell) / 2 - cell, y0 = i64{dr.y} + (dr.h % cell) / 2 - cell;
  const i64 right = i64{dr.x} + dr.w, bottom = i64{dr.y} + dr.h;
  for (i64 cy = y0; cy < bottom; cy += cell) {
    const i64 top = std::max<i64>(cy, dr.y), ch = std::min<i64>(cy + cell, bottom) - top;
    // When the size divides evenly the first cell is empty; skipping it also keeps rand() % ch
    // from dividing by zero.
    if (ch <= 0) continue;
    for (i64 cx = x0; cx < right; cx += cell) {
      const i64 left = std::max<i64>(cx, dr.x), cw = std::min<i64>(cx + cell, right) - left;
      if (cw <= 0) continue;
      const i64 ax = sr.x + (left - dr.x), ay = sr.y + (top - dr.y);
      u32 sum[3] = {0, 0, 0};
      for (int n = 0; n < 3; ++n) {
        // Each sample draws its row first, then its column, so a seeded generator repeats the
        // picture only in this order. The three samples may hit the same pixel.
        const i64 r = rand() % ch;
        const i64 c = rand() % cw;
        const u8* p = src->Row(static_cast<i32>(ay + r)) + 3 * (ax + c);
        for (int ch3 = 0; ch3 < 3; ++ch3) sum[ch3] += p[ch3];
      }
      const u8 px[3] = {static_cast<u8>(sum[0] / 3), static_cast<u8>(sum[1] / 3), static_cast<u8>(sum[2] / 3)};
      u8* first = dst->Row(static_cast<i32>(top)) + 3 * left;
      for (i64 k = 0; k < cw; ++k) std::memcpy(first + 3 * k, px, 3);
      // The first row, already filled, serves as the pattern for the rest of the cell.
      for (i64 j = 1; j < ch; ++j) std::memcpy(dst->Row(static_cast<i32>(top + j)) + 3 * left, first, 3 * static_cast<size_t>(cw));
    }
  }
}

}  // namespace quenor
