// The display-mode rules as pure functions: shape classes, the full-screen mode choice, the
// list of modes tried on entering full screen, and the layouts of the game image.
#include <algorithm>

#include "shell/display_mode.h"

namespace quenor {
namespace {

// Drops the fraction towards zero, so a positive size is never rounded up past the area it was
// fitted to.
i32 Trunc(double v) { return static_cast<i32>(v); }

}  // namespace

i32 ShapeClass(i32 w, i32 h) {
  if (h <= 0) return 2;
  // Widened to 64 bits before the multiplication. The division drops the fraction: 800x600 gives
  // 133 (class 0), 1280x800 gives 160 (class 1) and 1920x1080 gives 177 (class 2).
  const i64 r = i64{w} * 100 / h;
  if (r <= 135) return 0;
  return r < 175 ? 1 : 2;
}

std::vector<i32> CandidateClasses(i32 monitor_class) {
  switch (monitor_class) {
    case 1: return {1, 2, 0};
    case 2: return {2, 1, 0};
    default: return {0};
  }
}

bool ChooseFullScreenMode(const std::vector<TVideoMode>& modes, i32 monitor_class, i32 w, i32 h, TVideoMode* out) {
  // Class order outranks size: the first class with a fitting mode decides, even if a later class
  // holds a smaller one.
  for (const i32 c : CandidateClasses(monitor_class)) {
    TVideoMode kept{10000, 10000, 0, 0};
    bool found = false;
    for (const TVideoMode& m : modes) {
      if (m.bits < 15 || ShapeClass(m.width, m.height) != c || m.width < w || m.height < h) continue;
      // Both sides must be no larger than those of the kept mode. Of two modes where one is wider
      // and the other taller, the one listed first stays.
      if (m.width <= kept.width && m.height <= kept.height) {
        kept = m;
        found = true;
      }
    }
    if (found) {
      *out = kept;
      return true;
    }
  }
  return false;
}

std::vector<TFullScreenRequest> FullScreenAttempts(i32 mode_w, i32 mode_h, i32 chosen_w, i32 chosen_h, i32 rate,
                                                   i32 bits) {
  // A set rate asks for the mode size, a depth alone for the chosen size. Any other depth without
  // a rate adds no configured entry, leaving just the four general attempts below.
  std::vector<TFullScreenRequest> list;
  // The configured mode is the display's own: the player picked it from the display's list.
  if (rate != 0) list.push_back({mode_w, mode_h, bits, rate, true});
  else if (bits == 16 || bits == 24 || bits == 32) list.push_back({chosen_w, chosen_h, bits, 0, true});
  for (const i32 b : {24, 32, 16, 0}) list.push_back({mode_w, mode_h, b, 0, false});
  return list;
}

TPresentLayout WindowedLayout(i32 client_w, i32 client_h, i32 game_w, i32 game_h) {
  TPresentLayout l;
  double s = 1.0;
  // The smaller ratio lets both sides fit. An 800x600 game in a 1000x600 client area has ratios
  // 1.25 and 1.0, so it is shown at 800x600 with x = 100 and y = 0.
  if (game_w > 0 && game_h > 0)
    s = std::min(static_cast<double>(client_w) / game_w, static_cast<double>(client_h) / game_h);
  l.shown_w = Trunc(game_w * s);
  l.shown_h = Trunc(game_h * s);
  l.scale_x = l.scale_y = s;
  l.x = (client_w - l.shown_w) / 2;
  l.y = (client_h - l.shown_h) / 2;
  return l;
}

bool FullScreenLayout(i32 game_w, i32 game_h, i32 mode_w, i32 mode_h, i32 chosen_w, i32 chosen_h, i32 fit,
                      TPresentLayout* out) {
  if (game_w <= 0 || game_h <= 0) return false;
  const double u = static_cast<double>(chosen_w) / game_w;
  const double a = static_cast<double>(chosen_h) / game_h;
  const double b = std::min(u, a);
  // A screen narrower than the game overrides the fit with 1, the case that scales both sides
  // alike, so even an unknown fit succeeds there.
  const i32 f = mode_w >= game_w ? fit : 1;
  TPresentLayout l;
  switch (f) {
    case 0:
      l.shown_w = game_w;
      l.shown_h = game_h;
      l.x = (mode_w - l.shown_w) / 2;
      l.y = (mode_h - l.shown_h) / 2;
      break;
    case 1:
      l.scale_x = l.scale_y = b;
      l.shown_w = Trunc(game_w * b);
      l.shown_h = Trunc(game_h * b);
      l.x = (mode_w - l.shown_w) / 2;
      l.y = (mode_h - l.shown_h) / 2;
      break;
    case 2:
    case 3: {
      // Stretched to the screen's height (fit 3), or by a fixed factor (fit 2).
      const double e = f == 3 ? a : (game_w == 1024 ? 1.3 : 1.2);
      // scale_x stays 1.0. With fit 2, 600 lines become 720; on a screen 600 high that gives y =
      // -60, so the image overhangs equally above and below.
      l.scale_y = e;
      l.shown_w = game_w;
      l.shown_h = Trunc(game_h * e);
      l.x = (mode_w - game_w) / 2;
      l.y = (mode_h - l.shown_h) / 2;
      break;
    }
    case 4:
      l.scale_x = 1.05;
      l.scale_y = a;
      l.shown_w = game_w;
      l.shown_h = Trunc(game_h * a);
      // Unlike the other fits, this one starts at the left edge instead of being centred across.
      l.x = 0;
      l.y = (mode_h - l.shown_h) / 2;
      break;
    default: return false;
  }
  *out = l;
  return true;
}

TPresentLayout MapLayoutToCanvas(const TPresentLayout& layout, i32 mode_w, i32 mode_h, i32 canvas_w, i32 canvas_h) {
  if (mode_w <= 0 || mode_h <= 0 || canvas_w <= 0 || canvas_h <= 0 || (mode_w == canvas_w && mode_h == canvas_h))
    return layout;
  const double k = std::min(static_cast<double>(canvas_w) / mode_w, static_cast<double>(canvas_h) / mode_h);
  // The bands left beside the scaled screen. An 800x600 screen on a 1920x1080 canvas has k = 1.8
  // and covers 1440x1080, so band_x is 240 and band_y 0.
  const i32 band_x = (canvas_w - Trunc(mode_w * k)) / 2;
  const i32 band_y = (canvas_h - Trunc(mode_h * k)) / 2;
  TPresentLayout l;
  l.shown_w = Trunc(layout.shown_w * k);
  l.shown_h = Trunc(layout.shown_h * k);
  l.scale_x = layout.scale_x * k;
  l.scale_y = layout.scale_y * k;
  // The offset is in screen units, so it is scaled before the band is added: with those numbers, x
  // = 80 becomes 240 + 144 = 384.
  l.x = band_x + Trunc(layout.x * k);
  l.y = band_y + Trunc(layout.y * k);
  return l;
}

}  // namespace quenor
