// The SDL display backend: the display's modes, full screen (the desktop covered by default, a
// mode of the display's own list when that mode is asked for), and the game window's
// rectangle, state and strips.
#include "platform/sdl/display_sdl.h"

#include <SDL.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/menu.h"
#include "platform/sdl/menu_bar_imgui.h"
#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {

// Answers display queries and moves the game window in and out of full screen through SDL. Mode
// queries start from the display that holds the main window, or display 0 when there is no window
// or SDL cannot place it. A request is either matched against that display's mode list (exclusive)
// or laid over the desktop's current mode. Entering and leaving set a flag that placement, client
// size and the maximised state then consult, and also switch the menu bar layout.
int DisplayIndex() {
  if (SDL_Window* w = GetSdlWindow(MainSdlWindowId())) {
    const int i = SDL_GetWindowDisplayIndex(w);
    if (i >= 0) return i;
  }
  return 0;
}

TVideoMode ModeOf(const SDL_DisplayMode& m) {
  // SDL_BITSPERPIXEL counts colour bits, not storage: SDL's RGB888 takes four bytes a pixel but
  // gives 24. Requested depths are compared with this number.
  return TVideoMode{m.w, m.h, static_cast<i32>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

// The display's own mode that a request names, if it offers one.
bool FindMode(const TFullScreenRequest& r, SDL_DisplayMode* out) {
  const int display = DisplayIndex();
  const int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
    const TVideoMode v = ModeOf(m);
    if (v.width == r.width && v.height == r.height && (r.bits == 0 || v.bits == r.bits) &&
        (r.rate == 0 || v.rate == r.rate)) {
      *out = m;
      return true;
    }
  }
  return false;
}

// No SDL_Window pointer is kept; it is looked up from the id at each call, so a window that is
// gone yields false or no action.
class SdlDisplayBackend : public DisplayBackend {
 public:
  std::vector<TVideoMode> ListModes() override {
    std::vector<TVideoMode> list;
    const int display = DisplayIndex();
    const int n = SDL_GetNumDisplayModes(display);
    // SDL reports an error as a negative count, which skips the loop and leaves the list empty.
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(display, i, &m) == 0) list.push_back(ModeOf(m));
    }
    return list;
  }
  TVideoMode DesktopMode() override {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &m) != 0) return TVideoMode{};
    return ModeOf(m);
  }
  WindowRect WorkArea() override {
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(DisplayIndex(), &r) != 0) return WindowRect{};
    return WindowRect{r.x, r.y, r.w, r.h};
  }
  bool TestFullScreen(const TFullScreenRequest& r) override {
    if (r.width <= 0 || r.height <= 0) return false;
    SDL_DisplayMode m;
    if (r.exclusive) return FindMode(r, &m);
    // The desktop stays in its own mode: only its depth can be had.
    const TVideoMode desktop = DesktopMode();
    // Size and rate are not compared here, since the desktop's mode stays: 640x480 with bits 0
    // passes on a larger desktop.
    return desktop.width > 0 && (r.bits == 0 || r.bits == desktop.bits);
  }
  bool EnterFullScreen(WindowId window, const TFullScreenRequest& r) override {
    SDL_Window* w = GetSdlWindow(window);
    if (!w) return false;
    if (r.exclusive) {
      SDL_DisplayMode m;
      // The order matters: SDL takes the exclusive mode from the window's display mode, so that is
      // set before the switch.
      if (!FindMode(r, &m) || SDL_SetWindowDisplayMode(w, &m) != 0 || SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) {
        std::fprintf(stderr, "display: %dx%d %d bits %d Hz refused: %s\n", r.width, r.height, r.bits, r.rate, SDL_GetError());
        SDL_SetWindowFullscreen(w, 0);
        return false;
      }
    } else if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      std::fprintf(stderr, "display: full screen refused: %s\n", SDL_GetError());
      return false;
    }
    full_screen_ = true;
    SetImGuiMenuBarLayout(window, true, false);
    return true;
  }
  bool LeaveFullScreen(WindowId window) override {
    SDL_Window* w = GetSdlWindow(window);
    // Cleared before the window check, so a vanished window does not leave PlaceWindow blocked.
    full_screen_ = false;
    if (!w) return false;
    const bool ok = SDL_SetWindowFullscreen(w, 0) == 0;
    if (!ok) std::fprintf(stderr, "display: leaving full screen failed: %s\n", SDL_GetError());
    SetImGuiMenuBarLayout(window, false, false);
    return ok;
  }
  void SetStripLayout(WindowId window, bool full, bool shown) override { SetImGuiMenuBarLayout(window, full, shown); }
  void PlaceWindow(WindowId window, const WindowRect& r) override {
    SDL_Window* w = GetSdlWindow(window);
    if (!w || full_screen_) return;
    // A zero or negative size means move only.
    if (r.w > 0 && r.h > 0) SDL_SetWindowSize(w, r.w, r.h);
    SDL_SetWindowPosition(w, r.x, r.y);
    RefitSdlClientArea(window);
  }
  bool GetWindowRect(WindowId window, WindowRect* r) override {
    SDL_Window* w = GetSdlWindow(window);
    if (!w) return false;
    SDL_GetWindowPosition(w, &r->x, &r->y);
    SDL_GetWindowSize(w, &r->w, &r->h);
    return true;
  }
  bool GetClientSize(WindowId window, i32* cw, i32* ch) override {
    SDL_Window* w = GetSdlWindow(window);
    if (!w) return false;
    SDL_GetWindowSize(w, cw, ch);
    // Full screen counts the whole window as client area; otherwise the fitted area replaces the
    // window size once it has a width.
    if (full_screen_) return true;
    const SDL_Rect c = GetSdlClientArea(window);
    if (c.w > 0) {
      *cw = c.w;
      *ch = c.h;
    }
    return true;
  }
  i32 MenuBarHeight() override { return CurrentMenuBackend().MenuBarHeight(); }
  i32 StatusBarHeight() override { return CurrentMenuBackend().StatusBarHeight(); }
  bool IsMinimized(WindowId window) override {
    SDL_Window* w = GetSdlWindow(window);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
  }
  bool IsMaximized(WindowId window) override {
    // A full-screen window covers the screen without being maximised.
    SDL_Window* w = GetSdlWindow(window);
    return w && !full_screen_ && (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) != 0;
  }
  void RestoreWindow(WindowId window) override {
    if (SDL_Window* w = GetSdlWindow(window)) SDL_RestoreWindow(w);
  }
  bool IsForeground(WindowId window) override {
    SDL_Window* w = GetSdlWindow(window);
    return w && SDL_GetKeyboardFocus() == w;
  }

 private:
  // One flag for the whole backend, not one per window.
  bool full_screen_ = false;
};

}  // namespace

void InstallSdlDisplayBackend() {
  // Created once and never deleted, so the registered pointer stays valid until the process exits,
  // and repeated calls install the same object.
  static auto* backend = new SdlDisplayBackend;
  SetDisplayBackend(backend);
}

}  // namespace quenor
