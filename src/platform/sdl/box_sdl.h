// The owner window of the system's own message boxes, and the box in a window of its own.
#pragma once
#include <SDL.h>

#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// The window a message box of `style` is owned by: the main window when the main thread shows
// the box and the style does not ask for none (kBoxNoOwner); null otherwise (a worker never
// hands the window to the box, and before the window exists there is none).
SDL_Window* SdlBoxOwner(u32 style);

// The caption a box is shown with (CP932): the one given, else the program's name.
std::string BoxCaption(std::string_view caption);

// The box in a small window of its own, for when the system's box cannot be shown (the desktop
// has no helper program for it): the caption as the window's title, the box drawn with ImGui
// and answered by its buttons or keys; the window's close box answers DefaultBoxAnswer. Events
// of other windows that arrive meanwhile are queued again afterwards. Main thread with SDL
// video started; -1 when no window can be made.
int ShowBoxInOwnWindow(std::string_view text, std::string_view caption, u32 style);

// Called for every frame of that window once drawn, before it is shown (tests: keys, pixels).
using OwnBoxFrameHook = void (*)(SDL_Window* window, SDL_Renderer* renderer, int frame);
void SetOwnBoxFrameHookForTests(OwnBoxFrameHook hook);

}  // namespace quenor
