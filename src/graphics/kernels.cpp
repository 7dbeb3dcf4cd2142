// Rectangle kernels and the row kernels under their engine names, on the active row set.
#include "graphics/kernels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quenor {
namespace {
// Applies copies, blends, fills and table maps to page rectangles, one row at a time. The set of
// row kernels is picked on first use, or earlier by SetKernelPath, and kept in three plain globals
// without locking. A rectangle function first rejects unfit pages with Usable, then walks the
// rows. Where source and destination may be the same page, ForRows picks the row order and
// ByteRows adds a temporary row for overlaps within a row. Alpha pages are updated after the
// colour pixels.
const TRowKernels* g_active = nullptr;
TKernelPath g_path = TKernelPath::kScalar;
bool g_chosen = false;

void ChooseDefault() {
  // SetKernelPath sets this flag too, so an explicit choice is not replaced by the default.
  if (g_chosen) return;
  g_chosen = true;
  g_path = CpuHasAvx2() ? TKernelPath::kAvx2 : TKernelPath::kSse2;
  g_active = g_path == TKernelPath::kAvx2 ? &Avx2RowKernels() : &Sse2RowKernels();
}

size_t Bpp(const TPage* p) { return p->is8Bit ? 1 : 3; }
// x counts pixels and is scaled to 1 or 3 bytes; nothing is bounds-checked here, so the rectangle
// must have passed Usable or AlphaCovers.
u8* At(TPage* p, i32 x, i32 y) { return p->Row(y) + static_cast<size_t>(x) * Bpp(p); }

// Calls fn(i) for every row index of the rectangle in an order that never reads a source row
// already overwritten when source and destination share a page.
template <class Fn>
void ForRows(const TRect& sr, const TRect& dr, Fn fn) {
  if (dr.y <= sr.y) {
    for (i32 i = 0; i < dr.h; ++i) fn(i);
  } else {
    // Moving down within a page must start at the bottom: from y 0 to y 2, row 0 would otherwise
    // overwrite row 2 before it is read as a source.
    for (i32 i = dr.h - 1; i >= 0; --i) fn(i);
  }
}

// Row order cannot help when a row is its own source, so this finds the case that needs a
// temporary row. The spans are half-open: x 0 and x 10 with width 10 only touch and give false.
bool SameRowOverlap(const TPage* src, const TRect& sr, const TPage* dst, const TRect& dr) {
  if (src != dst || sr.y != dr.y) return false;
  return sr.x < dr.x + dr.w && dr.x < sr.x + sr.w;
}

// True when an alpha page covers the rectangle at the same coordinates.
bool AlphaCovers(const TPage* alpha, const TRect& r) {
  // The sums are 64-bit so that x + w cannot overflow. Negative x or y is not tested, because
  // callers pass rectangles that Usable has already accepted.
  return alpha && alpha->is8Bit && static_cast<i64>(r.x) + r.w <= alpha->width &&
         static_cast<i64>(r.y) + r.h <= alpha->height;
}

// dA = (dA * (sA + 1)) >> 8 over the rectangle, when both alpha pages cover it.
void MultiplyAlphaPages(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  TPage* da = dst->alphaPage;
  TPage* sa = src->alphaPage;
  if (!AlphaCovers(da, dr) || !AlphaCovers(sa, sr)) return;
  const TRowKernels& k = ActiveRowKernels();
  std::vector<u8> tmp;
  // Judged on the alpha pages, not the colour pages, because these are the rows read and written
  // here.
  const bool overlap = SameRowOverlap(sa, sr, da, dr);
  if (overlap) tmp.resize(static_cast<size_t>(sr.w));
  ForRows(sr, dr, [&](i32 i) {
    const u8* s = At(sa, sr.x, sr.y + i);
    if (overlap) {
      std::memcpy(tmp.data(), s, tmp.size());
      s = tmp.data();
    }
    k.mulBytes(At(da, dr.x, dr.y + i), s, static_cast<size_t>(dr.w));
  });
}

// The one gate before unchecked row access: both pages have pixels, the rectangles are non-empty
// and equal in size, and both lie wholly inside their pages. A rectangle that sticks out is
// refused, not clipped.
bool Usable(const TPage* src, const TRect& sr, const TPage* dst, const TRect& dr) {
  return src && dst && src->bits && dst->bits && sr.w > 0 && sr.h > 0 && dr.w == sr.w && dr.h == sr.h &&
         sr.x >= 0 && sr.y >= 0 && dr.x >= 0 && dr.y >= 0 && static_cast<i64>(sr.x) + sr.w <= src->width &&
         static_cast<i64>(sr.y) + sr.h <= src->height && static_cast<i64>(dr.x) + dr.w <= dst->width &&
         static_cast<i64>(dr.y) + dr.h <= dst->height;
}

// Runs a byte-wise 24->24 (or 8->8) row kernel over the rectangle with the row-order rule and
// a temporary row for same-row overlaps.
template <class RowFn>
void ByteRows(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, RowFn row) {
  // The byte count comes from the destination alone, so callers must make sure that both pages
  // have the same depth.
  const size_t bytes = static_cast<size_t>(dr.w) * Bpp(dst);
  std::vector<u8> tmp;
  const bool overlap = SameRowOverlap(src, sr, dst, dr);
  if (overlap) tmp.resize(bytes);
  ForRows(sr, dr, [&](i32 i) {
    const u8* s = At(src, sr.x, sr.y + i);
    if (overlap) {
      // Without the copy, a destination lying to the right of its source would make the kernel
      // read bytes it has already changed.
      std::memcpy(tmp.data(), s, bytes);
      s = tmp.data();
    }
    row(At(dst, dr.x, dr.y + i), s, bytes);
  });
}
}  // namespace

const TRowKernels& ActiveRowKernels() {
  ChooseDefault();
  return *g_active;
}

void SetKernelPath(TKernelPath path) {
  g_chosen = true;
  g_path = path;
  switch (path) {
    case TKernelPath::kScalar: g_active = &ScalarRowKernels(); break;
    case TKernelPath::kSse2: g_active = &Sse2RowKernels(); break;
    case TKernelPath::kAvx2: g_active = &Avx2RowKernels(); break;
  }
}

TKernelPath GetKernelPath() {
  ChooseDefault();
  return g_path;
}

void CrossFadeRow(u8* out, const u8* a, const u8* b, size_t bytes, int level) {
  ActiveRowKernels().crossFade(out, a, b, bytes, level);
}

void CrossFadeRow24(u8* out, const u8* a, const u8* b, size_t pixels, int level) {
  ActiveRowKernels().crossFade(out, a, b, pixels * 3, level);
}

void CrossFadeRow8To24(u8* out, const u8* a, const u8* indices, const TRgbQuad* palette, size_t pixels,
                       int level) {
  u8 t1[256], t2[256];
  for (int i = 0; i < 256; ++i) {
    // Each product is rounded down by itself. At level 127, a = 201 and b = 101 give 100 + 50 =
    // 150, where one shared shift would give 151. Level 255 keeps a and level 0 gives b.
    t1[i] = static_cast<u8>((i * (static_cast<i64>(level) + 1)) >> 8);
    t2[i] = static_cast<u8>((i * (256 - static_cast<i64>(level))) >> 8);
  }
  for (size_t i = 0; i < pixels; ++i) {
    const TRgbQuad& q = palette[indices[i]];
    out[3 * i] = static_cast<u8>(t1[a[3 * i]] + t2[q.blue]);
    out[3 * i + 1] = static_cast<u8>(t1[a[3 * i + 1]] + t2[q.green]);
    out[3 * i + 2] = static_cast<u8>(t1[a[3 * i + 2]] + t2[q.red]);
  }
}

void BlendRow24(u8* dst, const u8* src, size_t pixels, const u8* alpha, int level) {
  ActiveRowKernels().blend24(dst, src, pixels, alpha, level);
}

void BlendRow8(u8* dst, const u8* indices, const TRgbQuad* palette, size_t pixels, const u8* alpha, int level) {
  if (level >= 255) return;
  for (size_t i = 0; i < pixels; ++i) {
    // Alpha and level add up as transparency, so a low sum shows the source. Alpha 100 with level
    // 27 gives k = 128, and d = 200 with s = 100 becomes (25600 + 12900) >> 8 = 150.
    int k = alpha[i] + level + 1;
    if (k >= 255) continue;
    const TRgbQuad& q = palette[indices[i]];
    const u8 s[3] = {q.blue, q.green, q.red};
    u8* d = dst + 3 * i;
    for (int c = 0; c < 3; ++c) d[c] = k <= 2 ? s[c] : static_cast<u8>((d[c] * k + s[c] * (257 - k)) >> 8);
  }
}

void FillRowThroughMask(u8* dst, const u8* mask, size_t pixels, TColor color) {
  ActiveRowKernels().fillMask(dst, mask, pixels, color);
}

void CopyPageRect(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!Usable(src, sr, dst, dr)) return;
  // A 24-bit source has no palette indices to store in an 8-bit page, so this pair is refused.
  if (!src->is8Bit && dst->is8Bit) return;
  if (src->is8Bit && !dst->is8Bit) {
    // Pages of different depth cannot be the same page, so plain top-down order is enough.
    for (i32 i = 0; i < dr.h; ++i) {
      const u8* s = At(src, sr.x, sr.y + i);
      u8* d = At(dst, dr.x, dr.y + i);
      for (i32 x = 0; x < dr.w; ++x) {
        const TRgbQuad& q = src->palette[s[x]];
        d[3 * x] = q.blue;
        d[3 * x + 1] = q.green;
        d[3 * x + 2] = q.red;
      }
    }
    return;
  }
  const size_t bytes = static_cast<size_t>(dr.w) * Bpp(dst);
  if (src != dst) {
    for (i32 i = 0; i < dr.h; ++i) std::memcpy(At(dst, dr.x, dr.y + i), At(src, sr.x, sr.y + i), bytes);
    return;
  }
  // ForRows protects rows still to be read, and memmove covers an overlap inside one row.
  ForRows(sr, dr, [&](i32 i) { std::memmove(At(dst, dr.x, dr.y + i), At(src, sr.x, sr.y + i), bytes); });
}

void SwapPageRects(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  // Rows are exchanged as raw bytes, so the depths must match; between 8-bit pages the indices
  // move and the palettes stay.
  if (!Usable(src, sr, dst, dr) || src->is8Bit != dst->is8Bit) return;
  const size_t bytes = static_cast<size_t>(dr.w) * Bpp(dst);
  u8* buf = new (std::nothrow) u8[bytes];
  if (!buf) return;  // nothing is exchanged when no row buffer can be had
  ForRows(sr, dr, [&](i32 i) {
    u8* s = At(src, sr.x, sr.y + i);
    u8* d = At(dst, dr.x, dr.y + i);
    // The destination row is saved first because the next line overwrites it.
    std::memcpy(buf, d, bytes);
    std::memmove(d, s, bytes);
    std::memcpy(s, buf, bytes);
  });
  delete[] buf;
}

void MulCopy8(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!Usable(src, sr, dst, dr) || !src->is8Bit || !dst->is8Bit) return;
  ByteRows(src, sr, dst, dr, ActiveRowKernels().mulBytes);
}

void ScreenCopy8(TPage* src, const TRect& sr, TPage* dst, const TRect& dr) {
  if (!Usable(src, sr, dst, dr) || !src->is8Bit || !dst->is8Bit) return;
  ByteRows(src, sr, dst, dr, ActiveRowKernels().screenBytes);
}

void AlphaBlendCopy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int level) {
  // The blend writes three bytes per pixel: an 8-bit destination is never blended into.
  if (!Usable(src, sr, dst, dr) || dst->is8Bit || !AlphaCovers(src->alphaPage, sr)) return;
  TPage* sa = src->alphaPage;
  // From level 255 on no colour is blended, but the alpha product below still runs.
  if (level < 255) {
    const bool overlap = SameRowOverlap(src, sr, dst, dr);
    const size_t w = static_cast<size_t>(dr.w);
    std::vector<u8> tmp(overlap ? w * Bpp(src) : 0);
    const TRowKernels& k = ActiveRowKernels();
    ForRows(sr, dr, [&](i32 i) {
      const u8* s = At(src, sr.x, sr.y + i);
      const u8* a = At(sa, sr.x, sr.y + i);
      u8* d = At(dst, dr.x, dr.y + i);
      if (overlap) {
        std::memcpy(tmp.data(), s, tmp.size());
        s = tmp.data();
      }
      if (src->is8Bit) BlendRow8(d, s, src->palette, w, a, level);
      else k.blend24(d, s, w, a, level);
    });
  }
  // Must follow the colour loop: when both rectangles are on one page, the product changes the
  // alpha that the blend reads.
  MultiplyAlphaPages(src, sr, dst, dr);
}

void CrossFadeCopy(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int level) {
  if (!Usable(src, sr, dst, dr) || (!src->is8Bit && dst->is8Bit)) return;
  if (src->is8Bit && !dst->is8Bit) {
    ForRows(sr, dr, [&](i32 i) {
      u8* d = At(dst, dr.x, dr.y + i);
      // The destination row is both first input and output, which works because each byte is read
      // before it is written.
      CrossFadeRow8To24(d, d, At(src, sr.x, sr.y + i), src->palette, static_cast<size_t>(dr.w), level);
    });
    return;
  }
  const TRowKernels& k = ActiveRowKernels();
  ByteRows(src, sr, dst, dr, [&](u8* d, const u8* s, size_t bytes) { k.crossFade(d, d, s, bytes, level); });
}

void AdditiveBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t) {
  // At t == 255 the call leaves the destination untouched.
  if (!Usable(src, sr, dst, dr) || src->is8Bit || dst->is8Bit || t == 255) return;
  const TRowKernels& k = ActiveRowKernels();
  ByteRows(src, sr, dst, dr, [&](u8* d, const u8* s, size_t bytes) { k.additive(d, s, bytes, t); });
}

void MultiplyBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t) {
  // Unlike the additive and lighten blits, t == 255 is passed on to the kernel here.
  if (!Usable(src, sr, dst, dr) || src->is8Bit || dst->is8Bit) return;
  const TRowKernels& k = ActiveRowKernels();
  ByteRows(src, sr, dst, dr, [&](u8* d, const u8* s, size_t bytes) { k.multiply(d, s, bytes, t); });
}

void LightenBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t) {
  if (!Usable(src, sr, dst, dr) || src->is8Bit || dst->is8Bit || t == 255) return;
  const TRowKernels& k = ActiveRowKernels();
  ByteRows(src, sr, dst, dr, [&](u8* d, const u8* s, size_t bytes) { k.lighten(d, s, bytes, t); });
}

void FillRectThroughMask(TPage* mask, const TRect& mr, TPage* dst, const TRect& dr, TColor color) {
  if (!Usable(mask, mr, dst, dr) || !mask->is8Bit || dst->is8Bit) return;
  const TRowKernels& k = ActiveRowKernels();
  for (i32 i = 0; i < dr.h; ++i) {
    k.fillMask(At(dst, dr.x, dr.y + i), At(mask, mr.x, mr.y + i), static_cast<size_t>(dr.w), color);
  }
  TPage* da = dst->alphaPage;
  // The colour fill above stands even when no alpha page covers the rectangle.
  if (!AlphaCovers(da, dr)) return;
  // When the mask is the destination's alpha page itself, the product reads the mask as it was
  // before the call.
  std::vector<u8> before;
  const size_t w = static_cast<size_t>(dr.w);
  if (da == mask) {
    // The whole rectangle is saved, not one row: with the mask at y 0 and the destination at y 1,
    // writing the first row would change the second mask row.
    before.resize(w * static_cast<size_t>(dr.h));
    for (i32 i = 0; i < dr.h; ++i) std::memcpy(&before[w * static_cast<size_t>(i)], At(mask, mr.x, mr.y + i), w);
  }
  for (i32 i = 0; i < dr.h; ++i) {
    const u8* m = da == mask ? &before[w * static_cast<size_t>(i)] : At(mask, mr.x, mr.y + i);
    k.mulBytes(At(da, dr.x, dr.y + i), m, w);
  }
}

void MapPageThroughTable(TPage* src, TPage* dst, const u8* table) {
  if (!src || !dst || !table || !src->is8Bit || !dst->is8Bit) return;
  // Only the area common to both pages is mapped; destination pixels outside it keep their values.
  const i32 w = std::min(src->width, dst->width);
  const i32 h = std::min(src->height, dst->height);
  for (i32 y = 0; y < h; ++y) {
    const u8* s = src->Row(y);
    u8* d = dst->Row(y);
    // The table needs 256 entries, as a pixel can hold any byte value. Source and destination may
    // be the same page.
    for (i32 x = 0; x < w; ++x) d[x] = table[s[x]];
  }
}

TPage* MapToNewPage8(TPage* src, const u8* table) {
  if (!src || !src->is8Bit) return nullptr;
  // Made at the source's size, so the mapping reaches every pixel; the result is null if the page
  // cannot be created.
  TPage* page = CreatePage8(src->width, src->height, false);
  if (page) MapPageThroughTable(src, page, table);
  return page;
}

}  // namespace quenor
