// Display modes: the window and full screen, the full-screen mode chosen for the game's size
// with its fall-backs, the window rectangles, the menu strip over a full-screen image, the
// main-window hook that keeps the window in shape, and the size and offsets at which the
// presenter shows the game image.
#pragma once
#include <vector>

#include "platform/display.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// --- switching ---
// Enters (non-zero) or leaves (0) full screen; a switch asked for while one runs returns its
// re-entry count at once. Returns the count after the switch (0).
i32 SetFullScreen(i32 on);
// Re-asserts the current mode after a size or option change, without touching the display.
void ReapplyScreenMode();
i32 IsFullScreen();
i32 GetFullScreenState();
// The state other layers read; the menu strip goes and the menu offset becomes 0.
void SetFullScreenState(i32 on);

// --- sizes ---
// The game's size (the screen page), and whether the window has the status strip.
void SetGameSize(i32 w, i32 h, i32 status_bar);
// The full-screen mode size chosen for a game of w x h, chosen on first use.
i32 GetFullScreenWidth(i32 w, i32 h);
i32 GetFullScreenHeight(i32 w, i32 h);

// --- the menu strip (full screen only) ---
// Shows the strip while the pointer is at the top of the screen (y <= 3) and hides it once it
// goes below the strip; screen coordinates, only y counts.
void UpdateFullScreenMenuReveal(i32 x, i32 y);
// The interpreter's tick step: the pointer's place in the main window, as a screen position.
void UpdateFullScreenMenuRevealFromPointer();
void ShowMenuStrip(i32 on);
i32 IsMenuStripShown();
void SetMenuStripHeight(i32 h);
void UpdateMenuRevealHeight();

// --- setters of start-up and the setting dialogs ---
void SetFullScreenFormat(i32 refresh_rate, i32 bits);
void SetFullScreenFitValue(i32 fit);
void SetShrinkLevel(i32 level);
void SetMonitorClass(i32 monitor_class);
void SetFullScreenWidth(i32 w);
void SetFullScreenHeight(i32 h);
void SetFreeResize(i32 on);
void SetFullScreenKey(i32 vk);
using TTopmostHandler = i32 (*)(i32 flag);
using TToggleHandler = void (*)();
void SetTopmostHandler(TTopmostHandler handler);
void SetFullScreenToggleHandler(TToggleHandler handler);
void SetWindowedToggleHandler(TToggleHandler handler);
// The configured full-screen refresh rate and depth (written to the settings at exit).
i32 GetFullScreenRefreshRate();
i32 GetFullScreenBits();

// The main-window hook (registered by the first window-rectangle computation).
int WindowModeHook(WindowId window, u32 msg, u64 wParam, i64 lParam);

// The movie layer re-places its movie windows after the game window moved or changed size.
void SetPlaceMovieWindowsHook(void (*fn)());

// --- the rules, as pure functions ---
// w * 100 / h: 135 or less class 0, below 175 class 1, else class 2.
i32 ShapeClass(i32 w, i32 h);
// The candidate classes tried for a monitor class, in order.
std::vector<i32> CandidateClasses(i32 monitor_class);
// The smallest mode of at least 15 bits, of a candidate class, at least w x h (of equals the
// later wins); false when no class has one.
bool ChooseFullScreenMode(const std::vector<TVideoMode>& modes, i32 monitor_class, i32 w, i32 h, TVideoMode* out);

// Where and how large the presenter shows the game image.
struct TPresentLayout {
  i32 shown_w = 0, shown_h = 0;
  double scale_x = 1.0, scale_y = 1.0;
  i32 x = 0, y = 0;
  bool operator==(const TPresentLayout&) const = default;
};
// Windowed: the game fitted into the client area, keeping its shape, centred.
TPresentLayout WindowedLayout(i32 client_w, i32 client_h, i32 game_w, i32 game_h);
// Full screen on a screen of mode_w x mode_h for the chosen mode size; false for a fit the
// layout does not know (above 4: nothing changes).
bool FullScreenLayout(i32 game_w, i32 game_h, i32 mode_w, i32 mode_h, i32 chosen_w, i32 chosen_h, i32 fit,
                      TPresentLayout* out);
// A layout on a mode_w x mode_h screen carried onto a canvas of canvas_w x canvas_h window
// pixels: the screen scaled to fit the canvas keeping its shape, centred.
TPresentLayout MapLayoutToCanvas(const TPresentLayout& layout, i32 mode_w, i32 mode_h, i32 canvas_w, i32 canvas_h);

// The display modes tried on entering full screen, in order (the configured mode first when the
// configuration names one).
std::vector<TFullScreenRequest> FullScreenAttempts(i32 mode_w, i32 mode_h, i32 chosen_w, i32 chosen_h, i32 rate,
                                                   i32 bits);

// --- the state, for tests ---
struct TDisplayModeState {
  i32 full_active = 0;
  i32 full_state = 0;
  i32 strip_shown = 0;
  i32 menu_offset = 0;
  i32 strip_height = 0;
  i32 game_w = 800, game_h = 600;
  i32 windowed_w = 800, windowed_h = 600;
  i32 shown_w = 800, shown_h = 600;
  i32 mode_w = 960, mode_h = 600;
  i32 chosen_w = 0, chosen_h = 0;
  i32 mode_found = 0;
  WindowRect windowed{-9999, -9999, 0, 0};  // outer rectangle of the window in windowed mode
  WindowRect windowed_now;                   // the window as last seen in windowed mode
  WindowRect saved;                          // the window before the last switch
  i32 refresh_rate = 0, bits = 0;
  i32 fit = 0;
  i32 shrink_level = 0;
  i32 monitor_class = 0;
  i32 free_resize = 0;
  i32 toggle_key = 115;
  u32 last_toggle = 0;
  i32 guard = 0;
  i32 reapply_only = 0;
  i32 last_w = 1000, last_h = 1000, last_x = 1000, last_y = 1000;
  i32 hook_registered = 0;
  i32 ignored_w = 0, ignored_h = 0;  // a size the window manager kept against a correction
};
const TDisplayModeState& GetDisplayModeState();
void ResetDisplayModeForTests();

// Points the runtime, the dispatcher, the library, the accessors and the engine host at this
// layer.
void InstallDisplayModeServices();
// Start-up's display steps: free resize, the shrink level, the monitor class, the stored
// full-screen size, the game size, the format, the switch handlers, the toggle key and the
// height that reveals the menu strip.
void ConfigureDisplayAtStartup(i32 screen_class, bool status_bar);

}  // namespace quenor
