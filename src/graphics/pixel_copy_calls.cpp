// The copy calls between pages: grp_copy, grp_swap, grp_extcopy, grp_mulcopy, grp_revmulcopy;
// each clips both rectangles before any pixel is touched and marks what it changed.
#include <string>

#include "graphics/compositor.h"
#include "graphics/gfx_args.h"
#include "graphics/kernels.h"
#include "graphics/pixel_calls.h"

namespace quenor {
namespace {
using gfx::Int;
using gfx::Page;
using gfx::Report;
using gfx::Result;

// (src, sx, sy, w, h, dst, dx = sx, dy = sy): the two pages (after their reports) and the
// clipped rectangles; false when a page is missing or nothing is left.
struct TTransfer {
  TPage* src = nullptr;
  TPage* dst = nullptr;
  TRect sr, dr;
};

bool Pages(i32 argc, const char* call, TTransfer* t) {
  t->src = Page(argc, 1);
  t->dst = Page(argc, 6);
  if (!t->src) ReportScriptError(SJ("%s : 転送元ページが存在しません"), call);
  else if (!t->dst) ReportScriptError(SJ("%s : 転送先ページが存在しません"), call);
  return t->src && t->dst;
}

bool Clip(i32 argc, TTransfer* t) {
  const i32 sx = Int(argc, 2), sy = Int(argc, 3);
  t->sr = TRect{sx, sy, Int(argc, 4), Int(argc, 5)};
  t->dr = TRect{Int(argc, 7, sx), Int(argc, 8, sy), t->sr.w, t->sr.h};
  return ClipCopyRects(t->src, t->sr, t->dst, t->dr) == 0;
}

// The same transfer between the two pages' alpha pages, when both have one (clipped again to
// them: an alpha page need not have its page's size).
template <class Kernel>
void AlphaToo(const TTransfer& t, Kernel kernel) {
  TPage* sa = t.src->alphaPage;
  TPage* da = t.dst->alphaPage;
  if (!sa || !da) return;
  TRect sr = t.sr, dr = t.dr;
  if (!ClipCopyRects(sa, sr, da, dr)) kernel(sa, sr, da, dr);
}

i32 SysCopy(i32 argc, bool) {
  TTransfer t;
  if (!Pages(argc, "grp_copy", &t)) return Result(0);
  if (!t.src->is8Bit && t.dst->is8Bit) {
    Report("grp_copy : 24Bit->8Bitのコピーです");
    return Result(0);
  }
  if (!Clip(argc, &t)) return Result(0);
  CopyPageRect(t.src, t.sr, t.dst, t.dr);
  AlphaToo(t, CopyPageRect);
  MarkPageDirty(t.dst, t.dr);
  return Result(0);
}

// Within one page overlapping rectangles are exchanged row by row through a row buffer, in
// the row order of the copies (what the overlap holds afterwards follows from that order).
i32 SysSwap(i32 argc, bool) {
  TTransfer t;
  if (!Pages(argc, "grp_swap", &t)) return Result(0);
  if (!t.src->is8Bit && t.dst->is8Bit) Report("grp_swap : 24Bit->8Bitのコピーです");
  else if (t.src->is8Bit && !t.dst->is8Bit) Report("grp_swap : 8Bit->24Bitのコピーです");
  if (t.src->is8Bit != t.dst->is8Bit || !Clip(argc, &t)) return Result(0);
  SwapPageRects(t.src, t.sr, t.dst, t.dr);
  AlphaToo(t, SwapPageRects);
  MarkPageDirty(t.dst, t.dr);
  MarkPageDirty(t.src, t.sr);
  return Result(0);
}

i32 SysExtCopy(i32 argc, bool) {
  TTransfer t;
  if (!Pages(argc, "grp_extcopy", &t)) return Result(0);
  if (t.dst->is8Bit && !(t.src->is8Bit && !t.src->alphaPage)) {
    Report("grp_extcopy : 転送先に8ビットは指定できません");
    return Result(0);
  }
  if (!Clip(argc, &t)) return Result(0);
  const i32 level = Int(argc, 9, 0);
  if (t.src->alphaPage) AlphaBlendCopy(t.src, t.sr, t.dst, t.dr, level);
  else CrossFadeCopy(t.src, t.sr, t.dst, t.dr, level);
  MarkPageDirty(t.dst, t.dr);
  return Result(0);
}

i32 EightBitCopy(i32 argc, const char* call, void (*kernel)(TPage*, const TRect&, TPage*, const TRect&)) {
  TTransfer t;
  if (!Pages(argc, call, &t)) return Result(0);
  if (!t.src->is8Bit || !t.dst->is8Bit) {
    ReportScriptError(SJ("%s : 転送元、転送先共にに8ビットしか指定できません"), call);
    return Result(0);
  }
  if (!Clip(argc, &t)) return Result(0);
  kernel(t.src, t.sr, t.dst, t.dr);
  MarkPageDirty(t.dst, t.dr);
  return Result(0);
}
i32 SysMulCopy(i32 argc, bool) { return EightBitCopy(argc, "grp_mulcopy", MulCopy8); }
i32 SysRevMulCopy(i32 argc, bool) { return EightBitCopy(argc, "grp_revmulcopy", ScreenCopy8); }
}  // namespace

void RegisterPixelCopySyscalls() {
  static const gfx::TCallEntry calls[] = {
      {"grp_copy", SysCopy},         {"grp_swap", SysSwap},         {"grp_extcopy", SysExtCopy},
      {"grp_mulcopy", SysMulCopy},   {"grp_revmulcopy", SysRevMulCopy},
  };
  gfx::RegisterCallList(calls, std::size(calls));
}

}  // namespace quenor
