// Display modes: the switch between the window and full screen, the full-screen mode size,
// the window rectangles and their placement, the menu strip, and the game image's layout.
#include "shell/display_mode.h"

#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "graphics/presenter.h"
#include "platform/window.h"
#include "shell/display_mode_internal.h"

namespace quenor {

namespace display_internal {

TDisplayModeState g;
TTopmostHandler g_topmost = nullptr;
TToggleHandler g_full_toggle = nullptr;
TToggleHandler g_windowed_toggle = nullptr;
void (*g_place_movies)() = nullptr;

DisplayBackend& Backend() { return CurrentDisplayBackend(); }

void PlaceMovies() {
  if (g_place_movies) g_place_movies();
}

void SetMode(i32 on) {
  g.full_active = on;
  SetFullScreenState(on);
}

void SendLayout(const TPresentLayout& l) {
  g.shown_w = l.shown_w;
  g.shown_h = l.shown_h;
  SetPresentScale(l.shown_w, l.shown_h, l.scale_x, l.scale_y);
  SetPresentOffset(l.x, l.y);
}

void ForgetLastScale() { g.last_w = g.last_h = g.last_x = g.last_y = 1000; }

void UpdatePresentScale(i32 client_w, i32 client_h, bool minimized) {
  TPresentLayout l;
  if (minimized) {
    l.shown_w = g.game_w;
    l.shown_h = g.game_h;
    l.x = (g.mode_w - g.game_w) / 2;
    l.y = (g.mode_h - g.game_h) / 2;
    // The window's own layout must be sent again once it is back.
    ForgetLastScale();
    SendLayout(l);
    return;
  }
  if (!g.full_active) {
    l = WindowedLayout(client_w, client_h, g.game_w, g.game_h);
    if (l.shown_w == g.last_w && l.shown_h == g.last_h && l.x == g.last_x && l.y == g.last_y) return;
    g.last_w = l.shown_w;
    g.last_h = l.shown_h;
    g.last_x = l.x;
    g.last_y = l.y;
    SendLayout(l);
    return;
  }
  if (g.chosen_w == 0) GetFullScreenWidth(g.game_w, g.game_h);
  if (g.chosen_h == 0) GetFullScreenHeight(g.game_w, g.game_h);
  if (!FullScreenLayout(g.game_w, g.game_h, g.mode_w, g.mode_h, g.chosen_w, g.chosen_h, g.fit, &l)) return;
  // The screen of the mode's size stands scaled into what the window covers.
  i32 cw = g.mode_w, ch = g.mode_h;
  const WindowId w = GetMainWindow();
  if (w) Backend().GetClientSize(w, &cw, &ch);
  ForgetLastScale();
  SendLayout(MapLayoutToCanvas(l, g.mode_w, g.mode_h, cw, ch));
}

void SendClientSize() {
  const WindowId w = GetMainWindow();
  i32 cw = 0, ch = 0;
  if (!w || !Backend().GetClientSize(w, &cw, &ch)) return;
  SendWindowMessage(w, WM_SIZE, Backend().IsMinimized(w) ? SIZE_MINIMIZED : SIZE_RESTORED, MakeLParam(cw, ch));
}

void PlaceMainWindow() {
  const WindowId w = GetMainWindow();
  if (!w) return;
  if (g.full_active) {
    Backend().SetStripLayout(w, true, g.strip_shown != 0);
  } else {
    g.strip_shown = 0;
    g.ignored_w = g.ignored_h = 0;
    Backend().SetStripLayout(w, false, false);
    if (g.windowed.x != -9999) {
      WindowRect r = g.windowed;
      if (g.free_resize && g.windowed_now.w > 0) {
        r.w = g.windowed_now.w;
        r.h = g.windowed_now.h;
      }
      Backend().PlaceWindow(w, r);
    }
  }
  // As a moved window does: the hook computes the image's layout for the new client area.
  SendClientSize();
}

void ComputeWindowRects() {
  if (!g.hook_registered) {
    g.hook_registered = 1;
    AddMessageHook(&WindowModeHook);
  }
  const WindowId w = GetMainWindow();
  WindowRect cur;
  // Only a plain window tells where the window belongs: in full screen the place it had
  // before is kept, so that leaving full screen puts it back there.
  if (w && !g.full_active && Backend().GetWindowRect(w, &cur)) {
    g.windowed.x = cur.x;
    g.windowed.y = cur.y;
    g.windowed_now = cur;
  }
  g.windowed.w = g.windowed_w;
  g.windowed.h = Backend().MenuBarHeight() + Backend().StatusBarHeight() + g.windowed_h;
}

void SetStrip(i32 on) {
  g.strip_shown = on;
  g.menu_offset = on ? g.strip_height : 0;
  SetMenuOffset(g.menu_offset);
  PlaceMainWindow();
}

namespace {

void EnterDisplayMode(WindowId w) {
  if (w) Backend().GetWindowRect(w, &g.saved);
  SaveTopLevelWindows();
  DisableIme();
  bool entered = false;
  if (w) {
    for (const TFullScreenRequest& r : FullScreenAttempts(g.mode_w, g.mode_h, g.chosen_w, g.chosen_h, g.refresh_rate, g.bits)) {
      if (Backend().TestFullScreen(r) && Backend().EnterFullScreen(w, r)) {
        entered = true;
        break;
      }
    }
  }
  if (entered) {
    SetMode(1);
    return;
  }
  // Every mode refused: the window stays as it was.
  SetMode(0);
  if (w) {
    Backend().PlaceWindow(w, g.saved);
    InvalidateAppWindow(w);
  }
}

void LeaveDisplayMode(WindowId w) {
  if (w && !Backend().LeaveFullScreen(w)) {
    // The display kept another mode: the window is a plain window all the same.
    SetMode(0);
    InvalidateAppWindow(w);
  }
  DisableIme();
  SetMode(0);
  RestoreTopLevelWindows();
}

}  // namespace
}  // namespace display_internal

using namespace display_internal;

i32 SetFullScreen(i32 on) {
  if (g.guard) return g.guard;
  g.guard = 1;
  ComputeWindowRects();
  ProcessPendingMessages();
  const WindowId w = GetMainWindow();
  if (on) {
    if (g.reapply_only || !g.full_active) {
      if (g_topmost && w) SetAppWindowTopmost(w, true);
      if (!g.reapply_only) EnterDisplayMode(w);
      PlaceMainWindow();
      g.reapply_only = 0;
    }
  } else if (g.reapply_only || g.full_active) {
    if (g_topmost) g_topmost(-1);
    if (!g.reapply_only) LeaveDisplayMode(w);
    PlaceMainWindow();
    g.reapply_only = 0;
  }
  ProcessPendingMessages();
  return --g.guard;
}

void ReapplyScreenMode() {
  if (g.guard) return;
  g.reapply_only = 1;
  ComputeWindowRects();
  SetFullScreen(g.full_active);
  g.reapply_only = 0;
}

i32 IsFullScreen() { return g.full_active; }
i32 GetFullScreenState() { return g.full_state; }

void SetFullScreenState(i32 on) {
  g.full_state = on;
  g.strip_shown = 0;
  g.menu_offset = 0;
  SetMenuOffset(0);
}

void SetGameSize(i32 w, i32 h, i32 status_bar) {
  // The status strip lies below the client area here, as the menu bar lies above it: neither
  // takes room from the client area.
  (void)status_bar;
  g.strip_height = Backend().MenuBarHeight();
  g.game_w = g.shown_w = w;
  g.game_h = g.shown_h = h;
  if (g.chosen_w == 0) GetFullScreenWidth(w, h);
  if (g.chosen_h == 0) GetFullScreenHeight(w, h);
  g.mode_w = g.chosen_w;
  g.mode_h = g.chosen_h;
  g.windowed_w = w;
  g.windowed_h = h;
  ComputeWindowRects();
  ProcessPendingMessages();
  if (const WindowId win = GetMainWindow()) InvalidateAppWindow(win);
  ProcessPendingMessages();
}

namespace {

// One axis of the mode choice: the result for (w, h), with the shrink level's smaller sizes
// when nothing fits.
i32 ChooseAxis(i32 w, i32 h, bool width) {
  TVideoMode m;
  const std::vector<TVideoMode> modes = Backend().ListModes();
  if (ChooseFullScreenMode(modes, g.monitor_class, w, h, &m)) {
    g.mode_found = 1;
    return width ? m.width : m.height;
  }
  g.mode_found = 0;
  if (g.shrink_level == 1 || g.shrink_level == 2) {
    const i32 sw = g.shrink_level == 1 ? 1024 : 800, sh = g.shrink_level == 1 ? 576 : 450;
    if (ChooseFullScreenMode(modes, g.monitor_class, sw, sh, &m)) {
      g.mode_found = 1;
      return width ? m.width : m.height;
    }
    return width ? sw : sh;
  }
  return width ? w : h;
}

}  // namespace

i32 GetFullScreenWidth(i32 w, i32 h) {
  if (g.chosen_w == 0) g.chosen_w = ChooseAxis(w, h, true);
  return g.chosen_w;
}

i32 GetFullScreenHeight(i32 w, i32 h) {
  if (g.chosen_h == 0) g.chosen_h = ChooseAxis(w, h, false);
  return g.chosen_h;
}

void UpdateFullScreenMenuReveal(i32, i32 y) {
  if (!g.full_active) return;
  if (!g.strip_shown && y <= 3) SetStrip(1);
  else if (g.strip_shown && y > g.strip_height) SetStrip(0);
}

void UpdateFullScreenMenuRevealFromPointer() {
  const WindowId w = GetMainWindow();
  int x = 0, y = 0;
  if (!g.full_active || !w || !GetCursorClientPos(w, &x, &y)) return;
  // The client area starts below the strip while it shows; the window covers the screen.
  UpdateFullScreenMenuReveal(x, y + g.menu_offset);
}

void ShowMenuStrip(i32 on) {
  const i32 want = on ? 1 : 0;
  if (!g.full_active || g.strip_shown == want) return;
  SetStrip(want);
}

i32 IsMenuStripShown() { return g.strip_shown; }

void SetMenuStripHeight(i32 h) {
  if (h > 0) g.strip_height = h;
}

void UpdateMenuRevealHeight() {
  if (Backend().WorkArea().h > g.windowed_h) g.strip_height = Backend().MenuBarHeight();
}

void SetFullScreenFormat(i32 refresh_rate, i32 bits) {
  g.refresh_rate = refresh_rate;
  g.bits = bits;
}
void SetFullScreenFitValue(i32 fit) { g.fit = fit; }
void SetShrinkLevel(i32 level) { g.shrink_level = level; }
void SetMonitorClass(i32 monitor_class) { g.monitor_class = monitor_class; }
void SetFullScreenWidth(i32 w) { g.chosen_w = w; }
void SetFullScreenHeight(i32 h) { g.chosen_h = h; }
void SetFreeResize(i32 on) { g.free_resize = on ? 1 : 0; }
void SetFullScreenKey(i32 vk) { g.toggle_key = vk; }
void SetTopmostHandler(TTopmostHandler handler) { g_topmost = handler; }
void SetFullScreenToggleHandler(TToggleHandler handler) { g_full_toggle = handler; }
void SetWindowedToggleHandler(TToggleHandler handler) { g_windowed_toggle = handler; }
i32 GetFullScreenRefreshRate() { return g.refresh_rate; }
i32 GetFullScreenBits() { return g.bits; }
void SetPlaceMovieWindowsHook(void (*fn)()) { g_place_movies = fn; }

const TDisplayModeState& GetDisplayModeState() { return g; }

void ResetDisplayModeForTests() {
  if (g.hook_registered) RemoveMessageHook(&WindowModeHook);
  g = TDisplayModeState{};
  g_topmost = nullptr;
  g_full_toggle = g_windowed_toggle = nullptr;
  g_place_movies = nullptr;
}

}  // namespace quenor
