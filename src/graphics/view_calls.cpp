// The view calls on the presenter: shake offset, zoom, view and screen size, and the
// full-screen mode sizes from the display-mode code.
#include "graphics/view_calls.h"

#include <algorithm>
#include <cmath>

#include "files/accessors.h"
#include "graphics/gfx_args.h"
#include "graphics/presenter.h"

namespace quenor {
namespace {
using gfx::Int;
using gfx::Result;

TViewDisplayHooks g_hooks;
TRememberedView g_view;

i32 TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<i32>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Shows the front page at (x, y) in w x h. Per-mille scales of exactly 1000, or 0 and below,
// leave the page unscaled (the window stretches it onto w x h); any other value has the
// presenter rescale it into its stretch page of w x h, with the factors that fill it exactly,
// so a view never shows a stretch page the picture does not cover.
void ShowView(i32 x, i32 y, i32 w, i32 h, double sx, double sy) {
  const TPresentState st = GetPresentState();
  if (!GetFrontPage()) return;
  w = std::max(w, 0);
  h = std::max(h, 0);
  const bool unscaled = (sx == 1000.0 || !(sx > 0)) && (sy == 1000.0 || !(sy > 0));
  double fx = 1.0, fy = 1.0;
  if (!unscaled && st.pageWidth > 0 && st.pageHeight > 0) {
    fx = static_cast<double>(w) / st.pageWidth;
    fy = static_cast<double>(h) / st.pageHeight;
  }
  SetPresentView(x, y, w, h, fx, fy);
}

i32 SysSetScreenOffset(i32 argc, bool) {
  SetScreenShake(Int(argc, 1), Int(argc, 2));
  return Result(0);
}

// The zoom: v = z * 1000 made even; the game area's picture scaled by v / 1000 about its
// centre (a zoom above 1 pushes the picture's edges out of the window).
i32 SysSetScreenZoom(i32 argc, bool) {
  i32 v = TruncToInt(static_cast<double>(gfx::Float(argc, 1)) * 1000.0);
  if (v % 2 != 0) v -= 1;
  const i32 cw = GetClientWidth(), ch = GetClientHeight();
  const i32 w = std::max(0, TruncToInt(static_cast<double>(cw) * v / 1000.0));
  const i32 h = std::max(0, TruncToInt(static_cast<double>(ch) * v / 1000.0));
  ShowView((cw - w) / 2, (ch - h) / 2, w, h, v, v);
  return Result(0);
}

i32 SysScreenViewSet(i32 argc, bool) {
  g_view = TRememberedView{Int(argc, 1), Int(argc, 2), Int(argc, 3, 0), Int(argc, 4, 0)};
  ShowView(g_view.x, g_view.y, g_view.w, g_view.h, -1.0, -1.0);
  ClearFrontPage();
  return Result(0);
}

// screen_resize (w, h, sx = 1000, sy = 1000): the remembered view at the new scale (before any
// view was set, the new size at the remembered place), then the new game size.
i32 SysScreenResize(i32 argc, bool) {
  const i32 w = Int(argc, 1), h = Int(argc, 2);
  const bool sized = g_view.w > 0 && g_view.h > 0;
  ShowView(g_view.x, g_view.y, sized ? g_view.w : w, sized ? g_view.h : h, Int(argc, 3, 1000), Int(argc, 4, 1000));
  ClearFrontPage();
  if (g_hooks.setGameSize) g_hooks.setGameSize(w, h, IsQuietErrorMode() ? 0 : 1);
  return Result(0);
}

i32 SysFullscreenWidthFor(i32 argc, bool) {
  const i32 w = Int(argc, 1), h = Int(argc, 2);
  return Result(g_hooks.fullScreenWidth ? g_hooks.fullScreenWidth(w, h) : w);
}

i32 SysFullscreenHeightFor(i32 argc, bool) {
  const i32 w = Int(argc, 1), h = Int(argc, 2);
  return Result(g_hooks.fullScreenHeight ? g_hooks.fullScreenHeight(w, h) : h);
}
}  // namespace

void SetViewDisplayHooks(const TViewDisplayHooks& hooks) { g_hooks = hooks; }

void ResetScreenOffset() { SetScreenShake(0, 0); }

TRememberedView GetRememberedView() { return g_view; }

void RegisterViewSyscalls() {
  static const gfx::TCallEntry calls[] = {
      {"set_screen_offset", SysSetScreenOffset},         {"set_screen_zoom", SysSetScreenZoom},
      {"screen_view_set", SysScreenViewSet},             {"screen_resize", SysScreenResize},
      {"fullscreen_width_for", SysFullscreenWidthFor},   {"fullscreen_height_for", SysFullscreenHeightFor},
  };
  gfx::RegisterCallList(calls, std::size(calls));
}

void ResetViewCallsForTests() {
  g_view = TRememberedView{};
  g_hooks = TViewDisplayHooks{};
}

}  // namespace quenor
