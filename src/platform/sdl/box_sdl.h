// The owner window of the system's own message boxes.
#pragma once
#include <SDL.h>

#include "platform/types.h"

namespace quenor {

// The window a message box of `style` is owned by: the main window when the main thread shows
// the box and the style does not ask for none (kBoxNoOwner); null otherwise (a worker never
// hands the window to the box, and before the window exists there is none).
SDL_Window* SdlBoxOwner(u32 style);

}  // namespace quenor
