// The point, fill, tint and colour calls: grp_point_get/set, grp_boxfill, grp_extboxfill,
// grp_mulboxfill, grp_overlayboxfill, grp_reverse, grp_sepia, make_rgb and make_rgba.
#include "graphics/pixel_calls.h"

#include <algorithm>

#include "graphics/compositor.h"
#include "graphics/gfx_args.h"

namespace quenor {
namespace {
using gfx::Int;
using gfx::Page;
using gfx::Report;
using gfx::Result;

// Red goes in the lowest byte, then green, then blue, and the top byte stays 0. Each part is
// clamped before packing so it cannot spill into its neighbour: Pack(300, -5, 16) gives 0x1000FF.
TColor Pack(i64 r, i64 g, i64 b) {
  auto c = [](i64 v) { return static_cast<u32>(std::clamp<i64>(v, 0, 255)); };
  return c(r) | c(g) << 8 | c(b) << 16;
}

// The rectangle of arguments 2-5 clipped to the page; false when nothing is left.
bool ClippedRect(i32 argc, const TPage* page, TRect* r) {
  *r = TRect{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)};
  // ClipRectToPage narrows r in place and returns 0 when some of it is left.
  return ClipRectToPage(page, *r) == 0;
}

// Every 24-bit pixel (B, G, R bytes) of a clipped rectangle through fn, then the mark.
template <class Fn>
void ForPixels(TPage* page, const TRect& r, Fn fn) {
  // No bounds are checked here, so r must already have been through ClippedRect; otherwise p would
  // run outside the page's rows.
  for (i32 y = 0; y < r.h; ++y) {
    u8* p = page->Row(r.y + y) + 3 * static_cast<size_t>(r.x);
    for (i32 x = 0; x < r.w; ++x, p += 3) fn(p);
  }
  MarkPageDirty(page, r);
}

i32 SysPointGet(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) {
    Report("grp_point_get : ページが存在しません");
    return Result(0);
  }
  const i32 x = Int(argc, 2), y = Int(argc, 3);
  // A packed colour has a zero top byte, so -1 can't be mistaken for one. The 0 for a missing
  // page, though, is also the value of black.
  if (x < 0 || y < 0 || x >= page->width || y >= page->height) return Result(-1);
  if (page->is8Bit) {
    const TRgbQuad& q = page->palette[page->Row(y)[x]];
    return Result(static_cast<i32>(Pack(q.red, q.green, q.blue)));
  }
  const u8* p = page->Row(y) + 3 * static_cast<size_t>(x);
  return Result(static_cast<i32>(Pack(p[2], p[1], p[0])));
}

i32 SysPointSet(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) {
    Report("grp_point_set : ページが存在しません");
    return Result(0);
  }
  const i32 x = Int(argc, 2), y = Int(argc, 3);
  const TColor c = static_cast<TColor>(Int(argc, 4));
  // A point outside the page is ignored without a report, and nothing is marked.
  if (x < 0 || y < 0 || x >= page->width || y >= page->height) return Result(0);
  if (page->is8Bit) {
    // On an 8-bit page the low byte of the colour argument is stored as a palette index; no
    // nearest colour is looked up. grp_point_get then returns that entry's colour, not the number
    // given here.
    page->Row(y)[x] = static_cast<u8>(c);
  } else {
    u8* p = page->Row(y) + 3 * static_cast<size_t>(x);
    p[0] = ColorB(c);
    p[1] = ColorG(c);
    p[2] = ColorR(c);
  }
  MarkPageDirty(page, TRect{x, y, 1, 1});
  return Result(0);
}

// The rectangle goes to FillPageRect as the script gave it; this call neither clips nor marks
// anything itself.
i32 SysBoxFill(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) Report("grp_boxfill : ページが存在しません");
  else FillPageRect(page, TRect{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)}, static_cast<TColor>(Int(argc, 6)));
  return Result(0);
}

i32 SysExtBoxFill(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) {
    Report("grp_extboxfill : ページが存在しません");
    return Result(0);
  }
  // The sum is done in 64 bits so that the largest level can't overflow. Levels of 0 or less give
  // 1, and 255 or more give 256.
  const i32 k = static_cast<i32>(std::clamp<i64>(i64{Int(argc, 7)} + 1, 1, 256));
  BlendFillPageRect(page, TRect{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)}, static_cast<TColor>(Int(argc, 6)), k);
  return Result(0);
}

// The 24-bit page of grp_mulboxfill and grp_overlayboxfill (both report under the first name).
TPage* TintPage(i32 argc) {
  TPage* page = Page(argc, 1);
  if (!page) Report("grp_mulboxfill : ページが存在しません");
  else if (page->is8Bit) Report("grp_mulboxfill : 256色には対応していません。");
  // Null covers both refusals, already reported, so callers just return.
  return page && !page->is8Bit ? page : nullptr;
}

i32 SysMulBoxFill(i32 argc, bool) {
  TPage* page = TintPage(argc);
  TRect r;
  if (!page || !ClippedRect(argc, page, &r)) return Result(0);
  const TColor c = static_cast<TColor>(Int(argc, 6));
  // The added 1 lets the shift by 8 stand in for a division by 255: a tint of 255 keeps 200 as 200
  // * 256 >> 8 = 200, 127 halves it to 100, and 0 makes it 0.
  const u32 m[3] = {ColorB(c) + 1u, ColorG(c) + 1u, ColorR(c) + 1u};
  ForPixels(page, r, [&](u8* p) {
    for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<u8>((p[ch] * m[ch]) >> 8);
  });
  return Result(0);
}

// Dark values are multiplied, bright ones screened. With c = 128, v = 64 gives 64 and v = 200
// gives 2 * (328 - 100) - 255 = 201. The bright branch stays within 1 to 255, so the unsigned
// subtraction can't wrap.
u8 Overlay(u32 v, u32 c) { return static_cast<u8>(v < 128 ? 2 * v * c / 255 : 2 * (v + c - v * c / 255) - 255); }

i32 SysOverlayBoxFill(i32 argc, bool) {
  TPage* page = TintPage(argc);
  TRect r;
  if (!page || !ClippedRect(argc, page, &r)) return Result(0);
  const TColor c = static_cast<TColor>(Int(argc, 6));
  const u32 k[3] = {ColorB(c), ColorG(c), ColorR(c)};
  ForPixels(page, r, [&](u8* p) {
    for (int ch = 0; ch < 3; ++ch) p[ch] = Overlay(p[ch], k[ch]);
  });
  return Result(0);
}

i32 SysReverse(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) Report("grp_reverse : ページが存在しません");
  else if (page->is8Bit) Report("grp_reverse : 256色には対応していません。");
  TRect r;
  // The order of the tests matters: ClippedRect needs a page, and r is filled only once it has
  // run.
  if (!page || page->is8Bit || !ClippedRect(argc, page, &r)) return Result(0);
  ForPixels(page, r, [](u8* p) {
    for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<u8>(255 - p[ch]);
  });
  return Result(0);
}

// The two-tone map of one B, G, R triple by its brightness, optionally mixed back with it
// (mix 0 the mapped colour, 255 the colour as it was).
void Sepia(u8* bgr, TColor dark, TColor light, bool mixed, u32 h) {
  // Green weighs 4, red 2 and blue 1, so w runs from 1 for black to 1786 for white, and W from
  // 2048 down to 263.
  const u32 w = bgr[0] + 4u * bgr[1] + 2u * bgr[2] + 1u, W = 2049 - w;
  const u32 d[3] = {ColorB(dark), ColorG(dark), ColorR(dark)};
  const u32 l[3] = {ColorB(light), ColorG(light), ColorR(light)};
  for (int ch = 0; ch < 3; ++ch) {
    // The weights add up to 2049, just over the 2048 divided out, so the result can't exceed 255.
    // Black gives exactly the dark colour.
    const u32 mapped = (W * d[ch] + w * l[ch]) >> 11;
    // h is 1 to 256 and the two weights add up to 257. At h = 256 the old value comes back, at h =
    // 1 the mapped one, and the largest result is still 255.
    bgr[ch] = static_cast<u8>(mixed ? (h * bgr[ch] + (257 - h) * mapped) / 256 : mapped);
  }
}

i32 SysSepia(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  TRect r;
  if (!page) Report("grp_sepia : ページが存在しません");
  if (!page || !ClippedRect(argc, page, &r)) return Result(0);
  const TColor dark = static_cast<TColor>(Int(argc, 6)), light = static_cast<TColor>(Int(argc, 7));
  // Leaving out argument 8 gives the pure mapped colour, and h is then unused.
  const bool mixed = argc >= 8;
  const u32 h = static_cast<u32>(std::clamp(Int(argc, 8), 0, 255)) + 1;
  if (page->is8Bit) {
    // An 8-bit page keeps its indices: its colour table is mapped instead.
    for (int i = 0; i < 256; ++i) {
      TRgbQuad& q = page->palette[i];
      // A copy in B, G, R order lets Sepia treat a palette entry like a 24-bit pixel. The result
      // replaces the entry, so a second call maps colours that are already mapped.
      u8 bgr[3] = {q.blue, q.green, q.red};
      Sepia(bgr, dark, light, mixed, h);
      q.blue = bgr[0], q.green = bgr[1], q.red = bgr[2];
    }
    MarkPageDirty(page, r);
    return Result(0);
  }
  ForPixels(page, r, [&](u8* p) { Sepia(p, dark, light, mixed, h); });
  return Result(0);
}

i32 SysMakeRgb(i32 argc, bool) { return Result(static_cast<i32>(Pack(Int(argc, 1), Int(argc, 2), Int(argc, 3)))); }

i32 SysMakeRgba(i32 argc, bool) {
  // Alpha fills the top byte, so from 128 up the returned number is negative: black with alpha 255
  // is -16777216.
  const u32 a = static_cast<u32>(std::clamp(Int(argc, 4), 0, 255));
  return Result(static_cast<i32>(Pack(Int(argc, 1), Int(argc, 2), Int(argc, 3)) | a << 24));
}
}  // namespace

void RegisterPixelSyscalls() {
  static const gfx::TCallEntry calls[] = {
      {"grp_point_get", SysPointGet},   {"grp_point_set", SysPointSet},
      {"grp_boxfill", SysBoxFill},      {"grp_extboxfill", SysExtBoxFill},
      {"grp_mulboxfill", SysMulBoxFill}, {"grp_overlayboxfill", SysOverlayBoxFill},
      {"grp_reverse", SysReverse},      {"grp_sepia", SysSepia},
      {"make_rgb", SysMakeRgb},         {"make_rgba", SysMakeRgba},
  };
  gfx::RegisterCallList(calls, std::size(calls));
  RegisterPixelCopySyscalls();
}

}  // namespace quenor
