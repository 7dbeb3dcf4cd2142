// The display backend slot and the null display: scripted modes, recorded requests, and the
// null window layer's rectangle as the window.
#include <algorithm>

#include "platform/display.h"

namespace quenor {
namespace {
// Holds the pointer to the installed display backend and implements the null display as a
// recorder. Answers come from public members that a test sets beforehand, and what was asked is
// left in other public members to be read afterwards. The window's rectangle lives in the null
// window layer and is looked up by id, so entering full screen, placing and the size queries share
// it.
DisplayBackend* g_backend = nullptr;

NullWindowBackend::Win* NullWin(WindowId id) { return NullWindow().Find(id); }
}  // namespace

void SetDisplayBackend(DisplayBackend* backend) { g_backend = backend; }
DisplayBackend& CurrentDisplayBackend() { return g_backend ? *g_backend : NullDisplay(); }

NullDisplayBackend& NullDisplay() {
  static auto* d = new NullDisplayBackend;
  return *d;
}

bool NullDisplayBackend::TestFullScreen(const TFullScreenRequest& request) {
  tested.push_back(request);
  return std::find(refused.begin(), refused.end(), request) == refused.end();
}

bool NullDisplayBackend::EnterFullScreen(WindowId window, const TFullScreenRequest& request) {
  entered.push_back(request);
  NullWindowBackend::Win* w = NullWin(window);
  // The request is already recorded, but a failed entry leaves the state and rectangle as they
  // were.
  if (enter_fails || !w) return false;
  full_screen = true;
  mode = request;
  w->rect = request.exclusive ? WindowRect{0, 0, request.width, request.height}
                              : WindowRect{0, 0, desktop.width, desktop.height};
  return true;
}

// The state is cleared even when the result is false. The rectangle keeps its full-screen size
// until PlaceWindow sets another.
bool NullDisplayBackend::LeaveFullScreen(WindowId) {
  ++leaves;
  full_screen = false;
  strip_shown = false;
  return !leave_fails;
}

void NullDisplayBackend::SetStripLayout(WindowId, bool full, bool shown) { strip_shown = full && shown; }

void NullDisplayBackend::PlaceWindow(WindowId window, const WindowRect& outer) {
  placements.push_back(outer);
  if (NullWindowBackend::Win* w = NullWin(window)) {
    w->rect = outer;
    // The override needs both sizes above 0; `placements` keeps the rectangle as it was asked for.
    if (forced_w > 0 && forced_h > 0) {
      w->rect.w = forced_w;
      w->rect.h = forced_h;
    }
  }
}

bool NullDisplayBackend::GetWindowRect(WindowId window, WindowRect* outer) {
  const NullWindowBackend::Win* w = NullWin(window);
  if (!w) return false;
  *outer = w->rect;
  return true;
}

// Outer 640x500 with the default bar of 20 and status of 0 gives a client of 640x480 in a window.
bool NullDisplayBackend::GetClientSize(WindowId window, i32* cw, i32* ch) {
  const NullWindowBackend::Win* w = NullWin(window);
  if (!w) return false;
  *cw = w->rect.w;
  *ch = full_screen ? w->rect.h : std::max(0, w->rect.h - bar_height - status_height);
  return true;
}

void NullDisplayBackend::RestoreWindow(WindowId) {
  ++restores;
  minimized = maximized = false;
}

}  // namespace quenor
