// The view calls: the shake offset, the zoom, the view and the screen size, on the presenter,
// with the display-mode services they need.
#pragma once
#include "platform/types.h"

namespace quenor {

// What the view calls take from the display-mode code: the full-screen mode chosen for a game
// size, and the change of the game size (window and full-screen rectangles). Null members:
// the game size itself, and no change of the window.
struct TViewDisplayHooks {
  i32 (*fullScreenWidth)(i32 w, i32 h) = nullptr;
  i32 (*fullScreenHeight)(i32 w, i32 h) = nullptr;
  void (*setGameSize)(i32 w, i32 h, i32 statusBar) = nullptr;
};
void SetViewDisplayHooks(const TViewDisplayHooks& hooks);

// The view scales of the calls are per mille: 1000 (or 0 and below) shows the front page
// unscaled, stretched by the window onto the shown size; any other value shows the presenter's
// stretch page of the shown size, which the front page always fills exactly.
// The runtime reset's step: the shake offset back to (0, 0), the whole window repainted.
void ResetScreenOffset();

// The view remembered by screen_view_set for screen_resize (all 0 at start).
struct TRememberedView {
  i32 w = 0, h = 0, x = 0, y = 0;
};
TRememberedView GetRememberedView();

// set_screen_offset, set_screen_zoom, screen_view_set, screen_resize, fullscreen_width_for and
// fullscreen_height_for.
void RegisterViewSyscalls();
// Tests: the remembered view and the hooks back to their start.
void ResetViewCallsForTests();

}  // namespace quenor
