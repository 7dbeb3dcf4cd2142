// The SDL display backend: SDL's display modes, full screen on SDL's own desktop or exclusive
// full-screen window, and the game window's place, size and state.
#pragma once

namespace quenor {

// Installs the backend (the SDL window backend must be installed). Main thread.
void InstallSdlDisplayBackend();

}  // namespace quenor
