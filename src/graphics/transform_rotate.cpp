// The rotated and scaled copy: the unturned shortcuts (centred plain copy, high-quality scale)
// and the nearest-pixel turned mapping in 16.16 fixed point, with its per-pixel reference.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/platform_helpers.h"
#include "graphics/hq_copy.h"
#include "graphics/kernels.h"
#include "graphics/transform.h"
#include "graphics/transform_internal.h"
#include "graphics/worker_pool.h"

namespace quenor {
namespace {
// Degrees to radians with pi taken as 3.1415926535, as the engine always turned.
constexpr double kRadiansPerDegree = 0.017453292519444445;
constexpr i64 kFixedOne = 65536;
// Turned copies of this many rows or more are split into bands.
constexpr i64 kBandRows = 100;

int BandCount() {
  const int cpus = GetProcessorCount();
  return cpus >= 8 ? 8 : cpus >= 4 ? 4 : cpus >= 2 ? 2 : 1;
}

i64 Trunc64(double v) {
  if (!(v == v)) return 0;
  return static_cast<i64>(std::clamp(std::trunc(v), -4.0e18, 4.0e18));
}

i32 Clamp32(i64 v) { return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// The angle counts as unturned when trunc(angle * 1000) is a multiple of 360000.
bool IsUnturned(double angle) { return Trunc64(angle * 1000.0) % 360000 == 0; }

// The destination's alpha page made opaque (0) over r, cut to that alpha page.
void OpaqueAlpha(TPage* dst, TRect r) {
  TPage* da = dst->alphaPage;
  if (!da || ClipRectToPage(da, r)) return;
  for (i32 y = 0; y < r.h; ++y) std::memset(da->Row(r.y + y) + r.x, 0, static_cast<size_t>(r.w));
}

void CopyPlainCentred(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect) {
  const TRect placed{Clamp32(i64{dstRect.x} + (i64{dstRect.w} - srcRect.w + 1) / 2),
                     Clamp32(i64{dstRect.y} + (i64{dstRect.h} - srcRect.h + 1) / 2), srcRect.w, srcRect.h};
  TRect sr = srcRect, dr = placed;
  if (!ClipCopyRects(src, sr, dst, dr)) CopyPageRect(src, sr, dst, dr);
  if (!dst->alphaPage) return;
  if (TPage* sa = src->alphaPage) {
    TRect a = srcRect, b = placed;
    if (!ClipCopyRects(sa, a, dst->alphaPage, b)) CopyPageRect(sa, a, dst->alphaPage, b);
  } else {
    OpaqueAlpha(dst, placed);
  }
}

void ScaleUnturned(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double xs, double ys) {
  HQGrpModifyCopy(src, srcRect, dst, dstRect, xs, ys);
  if (!dst->alphaPage) return;
  if (src->alphaPage) HQGrpModifyCopy(src->alphaPage, srcRect, dst->alphaPage, dstRect, xs, ys);
  else OpaqueAlpha(dst, dstRect);
}

// The turned mapping, set up for the clipped destination rectangle: the source position of
// destination pixel (dc.x + k, dc.y + j) is (u0 + H k + G j, v0 + D k + C j), drawn while it
// lies inside the clipped source window [ulo, uhi) x [vlo, vhi).
struct TTurn {
  TRect dc;
  i64 H = 0, D = 0, G = 0, C = 0;
  i64 u0 = 0, v0 = 0;
  i64 ulo = 0, uhi = 0, vlo = 0, vhi = 0;
};

bool SetUpTurn(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double angle, double xs,
               double ys, TTurn* t) {
  // Centres from the rectangles as passed.
  const i64 scx = i64{srcRect.x} + srcRect.w / 2, scy = i64{srcRect.y} + srcRect.h / 2;
  const i64 dcx = i64{dstRect.x} + dstRect.w / 2, dcy = i64{dstRect.y} + dstRect.h / 2;
  TRect sc = srcRect;
  t->dc = dstRect;
  if (ClipRectToPage(src, sc) || ClipRectToPage(dst, t->dc)) return false;
  const double theta = -angle * kRadiansPerDegree;
  const double c = std::cos(theta), s = std::sin(theta);
  t->H = Trunc64(c * 65536.0 / xs);
  t->D = Trunc64(s * 65536.0 / ys);
  t->G = Trunc64(-s * 65536.0 / xs);
  t->C = Trunc64(c * 65536.0 / ys);
  const i64 x0 = t->dc.x - dcx, y0 = t->dc.y - dcy;
  t->u0 = scx * kFixedOne + t->H * x0 + t->G * y0;
  t->v0 = scy * kFixedOne + t->D * x0 + t->C * y0;
  t->ulo = sc.x * kFixedOne;
  t->uhi = (i64{sc.x} + sc.w) * kFixedOne;
  t->vlo = sc.y * kFixedOne;
  t->vhi = (i64{sc.y} + sc.h) * kFixedOne;
  return true;
}

i64 CeilDiv(i64 p, i64 q) { return p >= 0 ? (p + q - 1) / q : -((-p) / q); }

// The k in [0, n) with lo <= a + b k < hi, as [*first, *end).
void Span(i64 a, i64 b, i64 lo, i64 hi, i64 n, i64* first, i64* end) {
  i64 f, e;
  if (b == 0) {
    f = 0;
    e = lo <= a && a < hi ? n : 0;
  } else if (b > 0) {
    f = CeilDiv(lo - a, b);
    e = CeilDiv(hi - a, b);
  } else {
    // a + b k < hi  <=>  -a + (-b) k > -hi  <=>  -a + (-b) k >= -hi + 1; likewise for lo.
    f = CeilDiv(-hi + 1 + a, -b);
    e = CeilDiv(-lo + 1 + a, -b);
  }
  *first = std::clamp<i64>(f, 0, n);
  *end = std::clamp<i64>(e, *first, n);
}

// The alpha byte a drawn pixel gives the destination: the source alpha page's at the same
// source pixel, or 0 (opaque); pages smaller than their page leave pixels beyond them alone.
inline void SetAlpha(TPage* da, TPage* sa, i32 x, i32 y, i64 su, i64 sv) {
  if (x >= da->width || y >= da->height) return;
  u8 a = 0;
  if (sa) {
    if (su >= sa->width || sv >= sa->height) return;
    a = sa->Row(static_cast<i32>(sv))[su];
  }
  da->Row(y)[x] = a;
}

// Draws destination columns [k0, k1) of row j.
void DrawRun(TPage* src, TPage* dst, const TTurn& t, i64 j, i64 k0, i64 k1) {
  const i32 y = static_cast<i32>(t.dc.y + j);
  const i64 u0 = t.u0 + t.G * j + t.H * k0, v0 = t.v0 + t.C * j + t.D * k0;
  u8* out = dst->Row(y);
  if (!src->is8Bit && !dst->is8Bit) {
    // 24 -> 24, the common case: no depth test per pixel.
    const u8* bits = src->bits;
    const size_t stride = static_cast<size_t>(src->stride);
    const i64 H = t.H, D = t.D;  // locals: the byte stores could alias the record
    u8* d = out + 3 * (t.dc.x + k0);
    u8* const stop = out + 3 * (t.dc.x + k1);
    for (i64 u = u0, v = v0; d < stop; u += H, v += D, d += 3) {
      const u8* p = bits + static_cast<size_t>(v >> 16) * stride + 3 * static_cast<size_t>(u >> 16);
      u16 bg;
      std::memcpy(&bg, p, 2);
      std::memcpy(d, &bg, 2);
      d[2] = p[2];
    }
  } else {
    i64 u = u0, v = v0;
    for (i64 k = k0; k < k1; ++k, u += t.H, v += t.D) {
      CopyOnePixel(src, src->Row(static_cast<i32>(v >> 16)), u >> 16, dst, out, t.dc.x + k);
    }
  }
  if (TPage* da = dst->alphaPage) {
    i64 u = u0, v = v0;
    for (i64 k = k0; k < k1; ++k, u += t.H, v += t.D) {
      SetAlpha(da, src->alphaPage, static_cast<i32>(t.dc.x + k), y, u >> 16, v >> 16);
    }
  }
}

bool Inside(const TTurn& t, i64 u, i64 v) { return u >= t.ulo && u < t.uhi && v >= t.vlo && v < t.vhi; }

bool Drawable(TPage* src, TPage* dst, double angle, double xs, double ys) {
  if (!src || !dst || !src->bits || !dst->bits) return false;
  if (!(angle == angle) || !(xs == xs) || !(ys == ys)) return false;
  if (std::fabs(xs) <= 0.002 || std::fabs(ys) <= 0.002) return false;
  return src->is8Bit || !dst->is8Bit;
}
}  // namespace

void RotateScaleCopy(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double angle,
                     double xscale, double yscale) {
  if (!Drawable(src, dst, angle, xscale, yscale)) return;
  if (IsUnturned(angle)) {
    if (xscale == 1.0 && yscale == 1.0) {
      CopyPlainCentred(src, srcRect, dst, dstRect);
      return;
    }
    if (xscale > 0 && yscale > 0) {
      ScaleUnturned(src, srcRect, dst, dstRect, xscale, yscale);
      return;
    }
  }
  TTurn t;
  if (!SetUpTurn(src, srcRect, dst, dstRect, angle, xscale, yscale, &t)) return;
  // Along a row u and v are linear in the column, so the columns inside the source window form
  // one run: the intersection of the runs where u and where v lie inside.
  auto rows = [&](i64 j0, i64 j1) {
    for (i64 j = j0; j < j1; ++j) {
      i64 a0, a1, b0, b1;
      Span(t.u0 + t.G * j, t.H, t.ulo, t.uhi, t.dc.w, &a0, &a1);
      Span(t.v0 + t.C * j, t.D, t.vlo, t.vhi, t.dc.w, &b0, &b1);
      const i64 k0 = std::max(a0, b0), k1 = std::min(a1, b1);
      if (k0 < k1) DrawRun(src, dst, t, j, k0, k1);
    }
  };
  // Rows are independent between two pages: tall copies go in bands on the worker pool. Within
  // one page they keep the engine's order, top to bottom.
  const bool samePage = src == dst || (src->alphaPage && src->alphaPage == dst->alphaPage);
  const int bands = samePage || t.dc.h < kBandRows ? 1 : BandCount();
  if (bands == 1) {
    rows(0, t.dc.h);
    return;
  }
  const i64 h = t.dc.h;
  RunParallel(bands, [&](int k) { rows(h * k / bands, h * (k + 1) / bands); });
}

void RotateScaleCopyReference(TPage* src, const TRect& srcRect, TPage* dst, const TRect& dstRect, double angle,
                              double xscale, double yscale) {
  if (!Drawable(src, dst, angle, xscale, yscale)) return;
  TTurn t;
  if (!SetUpTurn(src, srcRect, dst, dstRect, angle, xscale, yscale, &t)) return;
  for (i64 j = 0; j < t.dc.h; ++j) {
    i64 u = t.u0 + t.G * j, v = t.v0 + t.C * j, k = 0;
    // Skip the columns before the source window, draw while inside, stop at the next outside.
    while (k < t.dc.w && !Inside(t, u, v)) {
      ++k;
      u += t.H;
      v += t.D;
    }
    const i64 k0 = k;
    while (k < t.dc.w && Inside(t, u, v)) {
      ++k;
      u += t.H;
      v += t.D;
    }
    if (k0 < k) DrawRun(src, dst, t, j, k0, k);
  }
}

}  // namespace quenor
