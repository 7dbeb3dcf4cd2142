// The display and the shape of the game window: the display's modes, full screen entered and
// left, the window's place, size and state, and the menu strip over a full-screen image; the
// backend interface and the null backend.
#pragma once
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"
#include "platform/window.h"

namespace quenor {

// One mode of a display: size in pixels, bits per pixel, refresh rate in Hz (0: not known).
struct TVideoMode {
  i32 width = 0, height = 0, bits = 0, rate = 0;
  bool operator==(const TVideoMode&) const = default;
};

// How full screen is asked for: the size of the screen the game is shown on, and where not 0 the
// depth and refresh rate of the display mode. `exclusive`: the display itself is switched to
// that mode; otherwise the desktop keeps its own mode and the window covers it, the requested
// size standing as a screen scaled to fit it.
struct TFullScreenRequest {
  i32 width = 0, height = 0, bits = 0, rate = 0;
  bool exclusive = false;
  bool operator==(const TFullScreenRequest&) const = default;
};

// What a platform supplies. Main thread. Window sizes are outer sizes: the client area with the
// menu bar and the status strip that the window shows around it.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // The modes the primary display offers, in the platform's order (empty when it cannot tell).
  virtual std::vector<TVideoMode> ListModes() = 0;
  // The desktop's own mode, and the part of the desktop that windows may use (no panels).
  virtual TVideoMode DesktopMode() = 0;
  virtual WindowRect WorkArea() = 0;
  // Whether the request can be carried out; nothing changes.
  virtual bool TestFullScreen(const TFullScreenRequest& request) = 0;
  // The window covers the screen as asked; false when the display refused (nothing changed).
  virtual bool EnterFullScreen(WindowId window, const TFullScreenRequest& request) = 0;
  // The desktop's own mode back and a plain window; false when the display refused its mode
  // back (the window is a plain window either way).
  virtual bool LeaveFullScreen(WindowId window) = 0;
  // The window's strips: in full screen the menu bar is drawn over the image, and only while
  // `strip_shown`; the client area then starts below it. In a window the bar sits above the
  // client area.
  virtual void SetStripLayout(WindowId window, bool full_screen, bool strip_shown) = 0;
  // Moves and sizes the window (outer rectangle, screen pixels).
  virtual void PlaceWindow(WindowId window, const WindowRect& outer) = 0;
  // The window's outer rectangle; false for an unknown window.
  virtual bool GetWindowRect(WindowId window, WindowRect* outer) = 0;
  // The client area's size: below the bar and above the status strip in a window; in full
  // screen the whole screen the window covers.
  virtual bool GetClientSize(WindowId window, i32* w, i32* h) = 0;
  // The heights the bar and the status strip add to the client area in a window.
  virtual i32 MenuBarHeight() = 0;
  virtual i32 StatusBarHeight() = 0;
  virtual bool IsMinimized(WindowId window) = 0;
  virtual bool IsMaximized(WindowId window) = 0;
  // Back from minimised or maximised to a plain window.
  virtual void RestoreWindow(WindowId window) = 0;
  // Whether the window has the keyboard focus of the desktop.
  virtual bool IsForeground(WindowId window) = 0;
};

// Installs the backend (null: the built-in null backend). Not owned.
void SetDisplayBackend(DisplayBackend* backend);
DisplayBackend& CurrentDisplayBackend();

// The null backend: a display of scripted modes; what is asked is recorded. The window itself
// is the null window layer's (its rectangle moves with PlaceWindow and full screen).
class NullDisplayBackend : public DisplayBackend {
 public:
  std::vector<TVideoMode> ListModes() override { return modes; }
  TVideoMode DesktopMode() override { return desktop; }
  WindowRect WorkArea() override { return work_area; }
  bool TestFullScreen(const TFullScreenRequest& request) override;
  bool EnterFullScreen(WindowId window, const TFullScreenRequest& request) override;
  bool LeaveFullScreen(WindowId window) override;
  void SetStripLayout(WindowId window, bool full_screen, bool strip_shown) override;
  void PlaceWindow(WindowId window, const WindowRect& outer) override;
  bool GetWindowRect(WindowId window, WindowRect* outer) override;
  bool GetClientSize(WindowId window, i32* w, i32* h) override;
  i32 MenuBarHeight() override { return bar_height; }
  i32 StatusBarHeight() override { return status_height; }
  bool IsMinimized(WindowId) override { return minimized; }
  bool IsMaximized(WindowId) override { return maximized; }
  void RestoreWindow(WindowId) override;
  bool IsForeground(WindowId) override { return foreground; }

  // The display.
  std::vector<TVideoMode> modes{{1920, 1080, 32, 60}};
  TVideoMode desktop{1920, 1080, 32, 60};
  WindowRect work_area{0, 0, 1920, 1040};
  // Requests whose test fails, and whether entering or leaving fails after a passed test.
  std::vector<TFullScreenRequest> refused;
  bool enter_fails = false;
  bool leave_fails = false;
  // A window manager that keeps the window at this outer size whatever is asked (0: none).
  i32 forced_w = 0, forced_h = 0;
  // The window.
  i32 bar_height = 20;
  i32 status_height = 0;
  bool minimized = false, maximized = false, foreground = true;
  // What happened.
  std::vector<TFullScreenRequest> tested;
  std::vector<TFullScreenRequest> entered;
  int leaves = 0;
  int restores = 0;
  bool full_screen = false;
  TFullScreenRequest mode;  // the request full screen was entered with
  bool strip_shown = false;
  std::vector<WindowRect> placements;
};
NullDisplayBackend& NullDisplay();

}  // namespace quenor
