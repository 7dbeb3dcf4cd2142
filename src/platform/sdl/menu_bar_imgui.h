// The menu bar and the status strip drawn with ImGui in the game window, and the menu loop.
#pragma once
#include "platform/menu.h"

namespace quenor {

// The backend (SDL window backend and ImGui host required); install with SetMenuBackend.
MenuBackend* GetImGuiMenuBackend();

}  // namespace quenor
