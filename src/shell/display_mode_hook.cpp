// The main-window hook of the display modes: the toggles, focus and display changes, the
// menu strip's keys, the size limits and corrections of the window, and the image's layout on
// every size change.
#include <cstdlib>

#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "graphics/presenter.h"
#include "platform/clock.h"
#include "shell/display_mode.h"
#include "shell/display_mode_internal.h"

namespace quenor {

using namespace display_internal;

namespace {

// Accepted at most once a second; the installed handler switches, else the hook itself.
void Toggle() {
  const u32 now = TimeGetTime();
  if (std::llabs(static_cast<i64>(now) - static_cast<i64>(g.last_toggle)) < 1000) return;
  g.last_toggle = now;
  if (g.full_active) {
    if (g_full_toggle) g_full_toggle();
    else SetFullScreen(0);
  } else {
    if (g_windowed_toggle) g_windowed_toggle();
    else SetFullScreen(1);
  }
}

// A minimised full-screen window leaves full screen; a maximised window switches.
void MinimisedOrMaximised(WindowId w) {
  if (g.full_active && Backend().IsMinimized(w)) {
    Toggle();
  } else if (Backend().IsMaximized(w)) {
    Backend().RestoreWindow(w);
    Toggle();
  }
}

// Another program changed the display: full screen is over, and the window goes back to its
// place as a plain window.
void DisplayChanged(WindowId w) {
  Backend().GetWindowRect(w, &g.saved);
  DisableIme();
  Backend().LeaveFullScreen(w);
  SetMode(0);
  RestoreTopLevelWindows();
  PlaceMainWindow();
}

bool Within(double v) { return v >= 0.93 && v <= 1.07; }

// Windowed: the size the window must keep (free resize off) or snap to when close to it.
int WindowedPosChanging(TWindowPos* p) {
  if (!g.free_resize) {
    if (p->cx != g.windowed.w || p->cy != g.windowed.h) {
      // A window manager that keeps its own size against the correction wins the second time:
      // the image is fitted into what the window got.
      if (p->cx == g.ignored_w && p->cy == g.ignored_h) return 1;
      g.ignored_w = p->cx;
      g.ignored_h = p->cy;
      p->cx = g.windowed.w;
      p->cy = g.windowed.h;
      p->flags &= ~SWP_NOSIZE;
    } else {
      g.ignored_w = g.ignored_h = 0;
    }
    return 1;
  }
  if (g.windowed.x == -9999 || g.windowed.w <= 0 || g.windowed.h <= 0) return 0;
  if (Within(static_cast<double>(p->cx) / g.windowed.w) && Within(static_cast<double>(p->cy) / g.windowed.h)) {
    p->cx = g.windowed.w;
    p->cy = g.windowed.h;
    p->flags &= ~SWP_NOSIZE;
    PlaceMovies();
  }
  return 0;
}

// The toggle key, and Alt+Enter.
void ToggleKeys(u32 msg, u64 wp) {
  if ((msg == WM_KEYDOWN && wp == static_cast<u64>(g.toggle_key)) || (msg == WM_SYSKEYDOWN && wp == VK_RETURN)) Toggle();
}

int FullScreenMessage(WindowId w, u32 msg, u64 wp, i64 lp) {
  ToggleKeys(msg, wp);
  switch (msg) {
    case WM_KILLFOCUS:
      if (!GetMovieRunningFlag() && !Backend().IsForeground(w)) Toggle();
      return 0;
    case WM_WINDOWPOSCHANGING:
      // The full-screen window is where the display puts it.
      PlaceMovies();
      return 1;
    case WM_DISPLAYCHANGE: DisplayChanged(w); return 0;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_KEYMENU) ShowMenuStrip(1);
      return 0;
    case WM_MENUSELECT:
      if (wp >= 0xFFFF0000u && lp == 0) ShowMenuStrip(0);
      return 0;
    default: return 0;
  }
}

int WindowedMessage(u32 msg, u64 wp, i64 lp) {
  ToggleKeys(msg, wp);
  switch (msg) {
    case WM_GETMINMAXINFO: {
      // The limit keeps a player's resizing in bounds; a window that cannot be resized keeps
      // the game's own size, however small.
      if (!g.free_resize) return 0;
      auto* mmi = reinterpret_cast<TMinMaxInfo*>(static_cast<intptr_t>(lp));
      const i64 shape = g.game_h > 0 ? i64{g.game_w} * 100 / g.game_h : 0;
      mmi->ptMinTrackSize = TPoint{560, shape > 135 ? 340 : 440};
      return 1;
    }
    case WM_WINDOWPOSCHANGING: return WindowedPosChanging(reinterpret_cast<TWindowPos*>(static_cast<intptr_t>(lp)));
    default: return 0;
  }
}

}  // namespace

int WindowModeHook(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  if (msg == WM_SIZE) {
    UpdatePresentScale(static_cast<i32>(LoWord(static_cast<u64>(lParam))), static_cast<i32>(HiWord(static_cast<u64>(lParam))),
                       wParam == SIZE_MINIMIZED || Backend().IsMinimized(window));
    return 1;
  }
  if (msg == WM_WINDOWPOSCHANGED) {
    MinimisedOrMaximised(window);
    PlaceMovies();
  }
  return g.full_active ? FullScreenMessage(window, msg, wParam, lParam) : WindowedMessage(msg, wParam, lParam);
}

}  // namespace quenor
