// The program's platform set-up: the SDL window, the in-window boxes, the ImGui menu bar and
// the SDL sound output.
#pragma once
#include <string>

namespace quenor {

// Starts SDL video and installs the window, box, menu and sound backends. False (with SDL's reason on
// stderr) when no display can be used.
bool InstallSdlPlatform();
// Scripted input for end-to-end runs (platform/sdl/playback.h); false with a reason.
bool InstallPlaybackScript(const std::string& path, std::string* error);

}  // namespace quenor
