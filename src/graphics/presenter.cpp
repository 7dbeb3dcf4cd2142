// The presenter: front page and view state, window cells of the stretch page, the paint step
// that hands the image to the window, and the window/game coordinate conversions.
#include "graphics/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/main_window.h"
#include "graphics/hq_copy.h"
#include "graphics/kernels.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace quenor {
namespace {
constexpr int kCellRows = 9, kCellColumns = 16;
constexpr i32 kNoPageYet = 99999999;  // the first page never counts as one of the same size
constexpr size_t kMaxDirtyRects = 512;

TPage* g_front = nullptr;
i32 g_page_w = kNoPageYet, g_page_h = 0;
i32 g_shown_w = 0, g_shown_h = 0;
double g_sx = 1.0, g_sy = 1.0;
TPage* g_stretch = nullptr;
TPage* g_convert = nullptr;  // a 24-bit copy of an 8-bit front page, made at paint
i32 g_off_x = 0, g_off_y = 0, g_shake_x = 0, g_shake_y = 0, g_menu = 0;
i32 g_cells[kCellRows][kCellColumns] = {};
bool g_hooked = false;
i32 g_movie = 0;
TPresentOverlaySource g_overlay_source = nullptr;
// Parts of the image changed since the last paint (front-page pixels; the stretch page's are
// worked out at paint from the rescaled cells).
std::vector<WindowRect> g_dirty;
bool g_dirty_all = false;

void Invalidate() {
  if (WindowId w = GetMainWindow()) InvalidateAppWindow(w);
}

void AddDirty(i32 x, i32 y, i32 w, i32 h) {
  if (g_dirty_all || w <= 0 || h <= 0) return;
  if (!g_dirty.empty()) {
    WindowRect& last = g_dirty.back();
    // Cells arrive row by row: a cell next to the last one on the same row extends it.
    if (last.y == y && last.h == h && last.x + last.w == x) {
      last.w += w;
      return;
    }
    if (x >= last.x && y >= last.y && x + w <= last.x + last.w && y + h <= last.y + last.h) return;
  }
  if (g_dirty.size() == kMaxDirtyRects) {
    g_dirty_all = true;
    g_dirty.clear();
    return;
  }
  g_dirty.push_back(WindowRect{x, y, w, h});
}

// Every window cell flagged and everything shown redrawn and uploaded.
void MarkEverything() {
  MarkWindowRect(nullptr);
  g_dirty_all = true;
  g_dirty.clear();
  Invalidate();
}

void ReleaseStretch() {
  if (g_stretch) ReleasePage(g_stretch, true);
  g_stretch = nullptr;
  std::memset(g_cells, 0, sizeof g_cells);
}

double Factor(double s) { return s > 0 && std::isfinite(s) ? s : 1.0; }

i32 Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<i32>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

void ForgetReleasedPage(TPage* page) {
  if (page == g_front) g_front = nullptr;
  if (page == g_stretch) {
    g_stretch = nullptr;
    std::memset(g_cells, 0, sizeof g_cells);
  }
  if (page == g_convert) g_convert = nullptr;
}

// Rescales window cell (row, c) into the stretch page through the mapping of the whole page
// (the centres are those of the page and of the stretch page), reading the cell with a margin
// for the filter and writing only the cell's own part of the stretch page. The cells' parts
// tile the stretch page, so together they fill it without seams, its edges included, exactly
// as one rescale of the whole page would. Returns the part written.
WindowRect RescaleCell(TPage* image, int row, int c) {
  const i64 W = g_page_w, H = g_page_h;
  const i64 sx0 = c * W / kCellColumns, sx1 = (c + 1) * W / kCellColumns;
  const i64 sy0 = row * H / kCellRows, sy1 = (row + 1) * H / kCellRows;
  const i32 dx0 = c == 0 ? 0 : Trunc(static_cast<double>(sx0) * g_sx);
  const i32 dx1 = c == kCellColumns - 1 ? g_stretch->width : std::min(g_stretch->width, Trunc(static_cast<double>(sx1) * g_sx));
  const i32 dy0 = row == 0 ? 0 : Trunc(static_cast<double>(sy0) * g_sy);
  const i32 dy1 = row == kCellRows - 1 ? g_stretch->height : std::min(g_stretch->height, Trunc(static_cast<double>(sy1) * g_sy));
  if (dx1 <= dx0 || dy1 <= dy0 || W <= 0 || H <= 0) return WindowRect{};
  // The margin covers the filter's neighbours at any scale (a reduction reads further).
  const i64 mx = 2 + static_cast<i64>(std::ceil(1.0 / g_sx)), my = 2 + static_cast<i64>(std::ceil(1.0 / g_sy));
  const i64 vx = std::max<i64>(sx0 - mx, 0), vy = std::max<i64>(sy0 - my, 0);
  const i64 vx1 = std::min<i64>(sx1 + mx, W), vy1 = std::min<i64>(sy1 + my, H);
  const size_t bpp = image->is8Bit ? 1 : 3;
  TPage from = *image;
  from.prev = from.next = nullptr;
  from.bits = image->Row(static_cast<i32>(vy)) + static_cast<size_t>(vx) * bpp;
  from.width = static_cast<i32>(vx1 - vx);
  from.height = static_cast<i32>(vy1 - vy);
  TPage to = *g_stretch;
  to.prev = to.next = nullptr;
  to.bits = g_stretch->Row(dy0) + static_cast<size_t>(dx0) * 3;
  to.width = dx1 - dx0;
  to.height = dy1 - dy0;
  HQGrpModifyCopy(&from, TRect{static_cast<i32>(-vx), static_cast<i32>(-vy), static_cast<i32>(W), static_cast<i32>(H)}, &to,
                  TRect{-dx0, -dy0, g_stretch->width, g_stretch->height}, g_sx, g_sy);
  return WindowRect{dx0, dy0, dx1 - dx0, dy1 - dy0};
}

// The 24-bit image to show for the front page (an 8-bit one through its palette).
TPage* ShownFrontImage() {
  if (!g_front->is8Bit) return g_front;
  if (!g_convert || g_convert->width != g_front->width || g_convert->height != g_front->height) {
    if (g_convert) ReleasePage(g_convert, true);
    g_convert = CreatePage24(g_front->width, g_front->height, true);
    if (!g_convert) return nullptr;
  }
  const TRect all{0, 0, g_front->width, g_front->height};
  CopyPageRect(g_front, all, g_convert, all);
  return g_convert;
}
}  // namespace

void SetFrontPage(TPage* page) {
  if (!g_hooked) {
    g_hooked = true;
    AddMessageHook(PresenterWndHook);
    AddPageReleaseHook(ForgetReleasedPage);
  }
  if (!page) {
    ReleaseStretch();
    g_front = nullptr;
    return;
  }
  const bool sameSize = g_front && g_page_w == page->width && g_page_h == page->height;
  g_front = page;
  if (sameSize) return;
  g_page_w = g_shown_w = page->width;
  g_page_h = g_shown_h = page->height;
  g_off_x = g_off_y = g_shake_x = g_shake_y = 0;
  g_sx = g_sy = 1.0;
  ReleaseStretch();
  MarkEverything();
}

TPage* GetFrontPage() { return g_front; }
bool IsFrontPage(const TPage* page) { return page && page == g_front; }

void SetPresentScale(i32 w, i32 h, double sx, double sy) {
  ReleaseStretch();
  g_sx = Factor(sx);
  g_sy = Factor(sy);
  g_shown_w = w;
  g_shown_h = h;
  if ((g_sx != 1.0 || g_sy != 1.0) && PageSizeAllowed(w, h, false)) g_stretch = CreatePage24(w, h, true);
  MarkEverything();
  g_off_x = g_off_y = 0;
  MarkEverything();
}

void SetPresentOffset(i32 x, i32 y) {
  g_off_x = x;
  g_off_y = y;
  MarkEverything();
}

void SetPresentView(i32 x, i32 y, i32 w, i32 h, double sx, double sy) {
  if (!g_front) return;
  g_shown_w = w;
  g_shown_h = h;
  g_off_x = x;
  g_off_y = y;
  g_shake_x = g_shake_y = 0;
  MarkEverything();
  SetPresentScale(w, h, sx, sy);
  // The view's position stays in force (the scale step alone would put it back to 0).
  g_off_x = x;
  g_off_y = y;
  MarkEverything();
}

void SetScreenShake(i32 x, i32 y) {
  g_shake_x = x;
  g_shake_y = y;
  MarkEverything();
}

void SetMenuOffset(i32 offset) {
  g_menu = offset;
  MarkEverything();
}

void ClearFrontPage() {
  if (g_front) std::memset(g_front->bits, 0, g_front->ByteCount());
}

void MarkWindowRect(const TRect* rect) {
  if (!g_front) return;
  const TRect r = rect ? *rect : TRect{0, 0, g_page_w, g_page_h};
  if (g_stretch) {
    const i64 W = g_page_w, H = g_page_h;
    for (int row = 0; row < kCellRows; ++row) {
      if (!(r.y < (row + 1) * H / kCellRows && i64{r.y} + r.h >= row * H / kCellRows)) continue;
      for (int c = 0; c < kCellColumns; ++c) {
        if (r.x < (c + 1) * W / kCellColumns && i64{r.x} + r.w >= c * W / kCellColumns) g_cells[row][c] = 1;
      }
    }
  } else {
    AddDirty(r.x, r.y, r.w, r.h);
  }
  Invalidate();
}

void PaintFrontPage(WindowId window) {
  TGameFrame f;
  std::vector<WindowRect> stretched;
  TPage* image = g_front ? ShownFrontImage() : nullptr;
  if (image && g_stretch) {
    for (int row = 0; row < kCellRows; ++row) {
      for (int c = 0; c < kCellColumns; ++c) {
        if (!g_cells[row][c]) continue;
        g_cells[row][c] = 0;
        const WindowRect d = RescaleCell(image, row, c);
        if (d.w > 0 && d.h > 0) stretched.push_back(d);
      }
    }
    image = g_stretch;
  }
  TGameOverlay overlay;
  if (g_overlay_source && g_overlay_source(&overlay)) f.overlay = &overlay;
  if (image) {
    f.bits = image->bits;
    f.stride = image->stride;
    f.width = image->width;
    f.height = image->height;
    f.place = WindowRect{g_off_x + g_shake_x, g_off_y + g_shake_y - g_menu, g_shown_w, g_shown_h};
    WindowRect all{0, 0, image->width, image->height};
    if (g_dirty_all) {
      f.dirty = &all;
      f.dirty_count = 1;
    } else if (g_stretch) {
      f.dirty = stretched.data();
      f.dirty_count = static_cast<int>(stretched.size());
    } else {
      f.dirty = g_dirty.data();
      f.dirty_count = static_cast<int>(g_dirty.size());
    }
    PresentGameFrame(window, f);
  } else {
    PresentGameFrame(window, f);
  }
  g_dirty.clear();
  g_dirty_all = false;
}

int PresenterWndHook(WindowId window, u32 msg, u64, i64) {
  if (msg == WM_PAINT) PaintFrontPage(window);
  else if (msg == WM_SETFOCUS) MarkEverything();
  return 0;
}

i32 GameToWindowX(i32 x) { return Trunc(static_cast<double>(g_off_x) + g_shake_x + x * g_sx); }
i32 GameToWindowY(i32 y) { return Trunc(static_cast<double>(g_off_y) + g_shake_y - g_menu + y * g_sy); }
i32 WindowToGameX(i32 x) { return Trunc((static_cast<double>(x) - g_shake_x - g_off_x) / g_sx); }
i32 WindowToGameY(i32 y) { return Trunc((static_cast<double>(y) + g_menu - g_shake_y - g_off_y) / g_sy); }

i32 IsPointInClient(i32 x, i32 y) {
  if (x < 0 || y < 0) return 0;
  const i64 right = i64{g_shown_w} + 2 * (i64{g_off_x} + g_shake_x);
  const i64 bottom = i64{g_shown_h} + 2 * (i64{g_off_y} + g_shake_y);
  return x <= right && y <= bottom ? 1 : 0;
}

void GetVisibleFrontRect(TRect* out) {
  const i64 hx = i64{g_off_x} + g_shake_x, hy = i64{g_off_y} + g_shake_y;
  const i32 left = hx < 0 ? static_cast<i32>(std::min<i64>(-hx, INT32_MAX)) : 0;
  const i32 top = hy < 0 ? static_cast<i32>(std::min<i64>(-hy, INT32_MAX)) : 0;
  *out = TRect{left, top, static_cast<i32>(i64{g_page_w} - left), static_cast<i32>(i64{g_page_h} - top)};
}

TPresentState GetPresentState() {
  TPresentState s;
  s.pageWidth = g_page_w;
  s.pageHeight = g_page_h;
  s.shownWidth = g_shown_w;
  s.shownHeight = g_shown_h;
  s.scaleX = g_sx;
  s.scaleY = g_sy;
  s.offsetX = g_off_x;
  s.offsetY = g_off_y;
  s.shakeX = g_shake_x;
  s.shakeY = g_shake_y;
  s.menuOffset = g_menu;
  s.stretchPage = g_stretch;
  return s;
}

bool IsWindowCellFlagged(int row, int column) {
  if (row < 0 || row >= kCellRows || column < 0 || column >= kCellColumns) return false;
  return g_cells[row][column] != 0;
}

void SetPresentOverlaySource(TPresentOverlaySource source) { g_overlay_source = source; }

void SetMovieRunningFlag(i32 flag) { g_movie = flag; }
i32 GetMovieRunningFlag() { return g_movie; }

void ResetPresenterForTests() {
  g_hooked = false;  // registered again on the next SetFrontPage (tests clear the hook table)
  ReleaseStretch();
  if (g_convert) ReleasePage(g_convert, true);
  g_convert = nullptr;
  g_front = nullptr;
  g_page_w = kNoPageYet;
  g_page_h = g_shown_w = g_shown_h = 0;
  g_sx = g_sy = 1.0;
  g_off_x = g_off_y = g_shake_x = g_shake_y = g_menu = 0;
  g_movie = 0;
  g_dirty.clear();
  g_dirty_all = false;
}

}  // namespace quenor
