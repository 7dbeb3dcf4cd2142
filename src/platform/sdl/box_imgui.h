// The in-window box backend: boxes drawn as ImGui modals inside the game window.
#pragma once
#include "platform/box.h"

namespace quenor {

// The backend: inside the game window once it exists; before that (or when the window's
// drawing layer cannot start) the SDL message box. Show runs a nested loop that keeps the
// message pump, the other processes' messages and the window's repainting going.
BoxBackend* GetInWindowBoxBackend();
// Makes it the box backend.
void InstallInWindowBoxBackend();

}  // namespace quenor
