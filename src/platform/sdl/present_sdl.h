// The SDL side of the game frames: the image in a streaming texture per window, updated in its
// changed parts, drawn in its place under the overlay.
#pragma once
#include "platform/window.h"

namespace quenor {

// Uploads the frame's dirty parts (all of it for a new size or a lost texture) and presents
// the window. Main thread.
void PresentSdlGameFrame(WindowId id, const TGameFrame& frame);
// The renderer of the window goes (its textures go with it) / lost its textures (device reset).
void ForgetSdlGameTexture(WindowId id);
void ForgetSdlGameTextures();

}  // namespace quenor
