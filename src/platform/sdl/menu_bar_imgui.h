// The menu bar and the status strip drawn with ImGui in the game window, and the menu loop.
#pragma once
#include "platform/menu.h"

namespace quenor {

// The backend (SDL window backend and ImGui host required); install with SetMenuBackend.
MenuBackend* GetImGuiMenuBackend();

// The display layer's say in the strips: in full screen the bar is drawn over the image only
// while `strip_shown` (the client area then starts below it) and the status strip not at all.
// The client area becomes what the strips leave of the window as it is; nothing is resized.
void SetImGuiMenuBarLayout(WindowId window, bool full_screen, bool strip_shown);

}  // namespace quenor
