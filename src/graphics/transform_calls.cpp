// The transform system calls: image unpacking through its mask, table-driven transparency,
// rotated and scaled copies, mosaic, stretched copies and the outline copy.
#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/compositor.h"
#include "graphics/gfx_args.h"
#include "graphics/image_cache.h"
#include "graphics/image_names.h"
#include "graphics/kernels.h"
#include "graphics/transform.h"
#include "platform/crt.h"

namespace quenor {
namespace {
using gfx::Float;
using gfx::Int;
using gfx::Page;
using gfx::Report;
using gfx::Result;

// An 8-bit destination cannot be blended into: its pixels take the source index where the
// source is at most half transparent (alpha page bytes at source coordinates below 128).
void ThresholdCopy8(TPage* src, const TRect& sr, TPage* alpha, TPage* dst, const TRect& dr) {
  if (!src->is8Bit || !dst->is8Bit || !alpha) return;
  for (i32 y = 0; y < sr.h; ++y) {
    const u8* s = src->Row(sr.y + y) + sr.x;
    const u8* a = alpha->Row(sr.y + y) + sr.x;
    u8* d = dst->Row(dr.y + y) + dr.x;
    for (i32 x = 0; x < sr.w; ++x) {
      if (a[x] < 128) d[x] = s[x];
    }
  }
}

// Cuts a clipped transfer further so that its source part lies inside an alpha page of its own
// size; false when nothing is left.
bool CutToAlpha(const TPage* alpha, TRect& sr, TRect& dr) {
  TRect a = sr;
  if (ClipRectToPage(alpha, a)) return false;
  dr = TRect{dr.x + (a.x - sr.x), dr.y + (a.y - sr.y), a.w, a.h};
  sr = a;
  return true;
}

// src drawn through `alpha` as its transparency for this copy only (level 0).
void BlendThrough(TPage* src, TRect sr, TPage* alpha, TPage* dst, TRect dr) {
  if (!CutToAlpha(alpha, sr, dr)) return;
  if (dst->is8Bit) {
    ThresholdCopy8(src, sr, alpha, dst, dr);
    return;
  }
  TPage* own = src->alphaPage;
  src->alphaPage = alpha;
  AlphaBlendCopy(src, sr, dst, dr, 0);
  src->alphaPage = own;
}

// pic_unpack (page, name, x = 0, y = 0).
i32 SysPicUnpack(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) {
    Report("pic_unpack : ページが存在しません");
    return Result(0);
  }
  const std::string name = gfx::Text(argc, 2);
  std::string file;
  if (ResolveImageName(name.c_str(), &file) != 0) {
    gfx::ReportName("pic_unpack : ファイル[%s]が存在しません", ImageBaseName(name));
    return Result(0);
  }
  if (page->is8Bit && IsImage24Bit(file.c_str())) {
    gfx::ReportName("pic_unpack : ファイル[%s]を8bitページに転送しています", ImageBaseName(name));
    return Result(0);
  }
  TPage* image = LoadImageShared(file.c_str());
  if (!image) return Result(0);
  TPage* mask = nullptr;
  std::string maskFile;
  if (ResolveImageName((ImageBaseName(name) + "_").c_str(), &maskFile) == 0) {
    mask = LoadImageShared(maskFile.c_str());
    // Only an 8-bit mask of the image's own size serves as its transparency.
    if (mask && (!mask->is8Bit || mask->width != image->width || mask->height != image->height)) {
      ReleasePage(mask, false);
      mask = nullptr;
    }
  }
  TRect sr{0, 0, image->width, image->height};
  TRect dr{Int(argc, 3), Int(argc, 4), image->width, image->height};
  if (!ClipCopyRects(image, sr, page, dr)) {
    if (mask) BlendThrough(image, sr, mask, page, dr);
    else CopyPageRect(image, sr, page, dr);
    MarkPageDirty(page, dr);
  }
  if (mask) ReleasePage(mask, false);
  ReleasePage(image, false);
  return Result(0);
}

// grp_alfa_tabled_copy (src, sx, sy, w, h, dst, dx, dy, alphabase, table).
i32 SysAlfaTabledCopy(i32 argc, bool) {
  TPage* src = Page(argc, 1);
  TPage* dst = Page(argc, 6);
  TPage* base = Page(argc, 9);
  const TArrayElement* table = gfx::Table256(argc, 10);
  if (!src) Report("grp_alfa_tabled_copy : 転送元ページが存在しません");
  else if (!dst) Report("grp_alfa_tabled_copy : 転送先ページが存在しません");
  else if (!base) Report("grp_alfa_tabled_copy : αのベースページが存在しません");
  else if (!base->is8Bit) Report("grp_alfa_tabled_copy : αのページが８ビットでは有りません");
  else if (!src->is8Bit && dst->is8Bit) Report("grp_alfa_tabled_copy : 24Bit->8Bitのコピーです");
  else if (!table) Report("grp_alfa_tabled_copy : 配列の要素が不足しています。");
  if (!src || !dst || !base || !base->is8Bit || (!src->is8Bit && dst->is8Bit) || !table) return Result(0);
  TRect sr{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)};
  TRect dr{Int(argc, 7), Int(argc, 8), sr.w, sr.h};
  if (ClipCopyRects(src, sr, dst, dr)) return Result(0);
  u8 t[256];
  gfx::ByteTable(table, t);
  TPage* mapped = MapToNewPage8(base, t);
  if (!mapped) return Result(0);
  BlendThrough(src, sr, mapped, dst, dr);
  ReleasePage(mapped, true);
  MarkPageDirty(dst, dr);
  return Result(0);
}

// make_alfa_table (src8, dst8, table).
i32 SysMakeAlfaTable(i32 argc, bool) {
  TPage* src = Page(argc, 1);
  TPage* dst = Page(argc, 2);
  const TArrayElement* table = gfx::Table256(argc, 3);
  if (!src) Report("make_alfa_table : 転送元ページが存在しません");
  else if (!dst) Report("make_alfa_table : 転送先ページが存在しません");
  else if (!src->is8Bit) Report("make_alfa_table : 転送元αのページが８ビットでは有りません");
  else if (!dst->is8Bit) Report("make_alfa_table : 転送先αのページが８ビットでは有りません");
  else if (!table) Report("make_alfa_table : 配列の要素が不足しています。");
  if (!src || !dst || !src->is8Bit || !dst->is8Bit || !table) return Result(0);
  u8 t[256];
  gfx::ByteTable(table, t);
  MapPageThroughTable(src, dst, t);
  MarkWholePageDirty(dst);
  return Result(0);
}

// grp_modify_copy (src, sx, sy, sw, sh, dst, dx, dy, dw, dh, angle, xscale, yscale).
i32 SysModifyCopy(i32 argc, bool) {
  TPage* src = Page(argc, 1);
  TPage* dst = Page(argc, 6);
  if (!src || !dst) {
    Report(!src ? "grp_modify_copy : 転送元ページが存在しません" : "grp_modify_copy : 転送先ページが存在しません");
    return Result(0);
  }
  const TRect sr{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)};
  const TRect dr{Int(argc, 7), Int(argc, 8), Int(argc, 9), Int(argc, 10)};
  RotateScaleCopy(src, sr, dst, dr, Float(argc, 11), Float(argc, 12), Float(argc, 13));
  MarkPageDirty(dst, dr);
  return Result(0);
}

// make_mosaic (src, sx, sy, w, h, dst, dx, dy, cell).
i32 SysMakeMosaic(i32 argc, bool) {
  TPage* src = Page(argc, 1);
  TPage* dst = Page(argc, 6);
  if (!src) Report("make_mosaic : 転送元ページが存在しません");
  else if (!dst) Report("make_mosaic : 転送先ページが存在しません");
  else if (src->is8Bit || dst->is8Bit) Report("make_mosaic : 8Bitには対応していません");
  if (!src || !dst || src->is8Bit || dst->is8Bit) return Result(0);
  const i32 w = std::max(Int(argc, 4), 1), h = std::max(Int(argc, 5), 1);
  TRect sr{Int(argc, 2), Int(argc, 3), w, h};
  TRect dr{Int(argc, 7), Int(argc, 8), w, h};
  if (ClipCopyRects(src, sr, dst, dr)) return Result(0);
  // A cell below 1 is the finest mosaic there is: one pixel.
  MosaicCopy(src, sr, dst, dr, std::max(Int(argc, 9), 1), EngineRand);
  MarkPageDirty(dst, dr);
  return Result(0);
}

// grp_modcopy (src, sx, sy, sw, sh, dst, dx, dy, dw, dh).
i32 SysModCopy(i32 argc, bool) {
  TPage* src = Page(argc, 1);
  TPage* dst = Page(argc, 6);
  if (!src || !dst) {
    Report(!src ? "grp_modcopy : 転送元ページが存在しません" : "grp_modcopy : 転送先ページが存在しません");
    return Result(0);
  }
  const TRect sr{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)};
  const TRect dr{Int(argc, 7), Int(argc, 8), Int(argc, 9), Int(argc, 10)};
  StretchCopy(src, sr, dst, dr);
  if (src->alphaPage && dst->alphaPage) StretchCopy(src->alphaPage, sr, dst->alphaPage, dr);
  MarkPageDirty(dst, dr);
  return Result(0);
}

// fuchidori_copy (src, dst, tablepage, x, y, table).
i32 SysOutlineCopy(i32 argc, bool) {
  TPage* src = Page(argc, 1);
  TPage* dst = Page(argc, 2);
  TPage* tp = Page(argc, 3);
  const TArrayElement* table = gfx::Table256(argc, 6);
  if (!src) Report("fuchidori_copy : 転送元ページが存在しません");
  else if (!dst) Report("fuchidori_copy : 転送先ページが存在しません");
  else if (!tp) Report("fuchidori_copy : αテーブルページが存在しません");
  else if (!tp->is8Bit) Report("fuchidori_copy : αテーブルページが８ビットでは有りません");
  else if (src->is8Bit || dst->is8Bit) Report("fuchidori_copy : 8bitには対応していません");
  else if (!table) Report("fuchidori_copy : 配列の要素が不足しています。");
  if (!src || !dst || !tp || !tp->is8Bit || src->is8Bit || dst->is8Bit || !table) return Result(0);
  u32 entries[256];
  for (int i = 0; i < 256; ++i) entries[i] = static_cast<u32>(table[i].i);
  TRect sr{0, 0, std::min(src->width, tp->width), std::min(src->height, tp->height)};
  TRect dr{Int(argc, 4), Int(argc, 5), sr.w, sr.h};
  if (ClipCopyRects(src, sr, dst, dr)) return Result(0);
  OutlineCopy(src, dst, tp, sr, dr, entries);
  MarkPageDirty(dst, dr);
  return Result(0);
}
}  // namespace

void RegisterTransformSyscalls() {
  static const gfx::TCallEntry calls[] = {
      {"pic_unpack", SysPicUnpack},         {"grp_alfa_tabled_copy", SysAlfaTabledCopy},
      {"make_alfa_table", SysMakeAlfaTable}, {"grp_modify_copy", SysModifyCopy},
      {"make_mosaic", SysMakeMosaic},       {"grp_modcopy", SysModCopy},
      {"fuchidori_copy", SysOutlineCopy},
  };
  gfx::RegisterCallList(calls, std::size(calls));
}

}  // namespace quenor
