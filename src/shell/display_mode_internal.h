// The display-mode module's shared state and steps (display_mode*.cpp only).
#pragma once
#include "platform/display.h"
#include "shell/display_mode.h"

namespace quenor::display_internal {

extern TDisplayModeState g;
extern TTopmostHandler g_topmost;
extern TToggleHandler g_full_toggle;
extern TToggleHandler g_windowed_toggle;

DisplayBackend& Backend();
void PlaceMovies();
// The display layer's mode flag and the state copy together.
void SetMode(i32 on);
// Where the window belongs in each mode, from the window as it stands.
void ComputeWindowRects();
// The window in its place for the mode (and the strip), then the layout for its client area.
void PlaceMainWindow();
// The strip shown or hidden (full screen), with the presenter's menu offset.
void SetStrip(i32 on);
// The game image's layout for a client area (the WM_SIZE step).
void UpdatePresentScale(i32 client_w, i32 client_h, bool minimized);

}  // namespace quenor::display_internal
