// The dialogs drawn in the game window with ImGui: the backend that runs a TDialog as a modal.
#pragma once
#include <SDL.h>

#include "platform/dialog.h"

namespace quenor {

// The backend: a modal centred in the game window with the template's controls at their
// places, drawn from the dialog's state; the player's clicks, drags and choices go to the
// dialog between frames, a right click anywhere on it posts Cancel, Esc cancels and Enter
// presses the default button. The nested loop keeps the message pump (and with it the other
// processes' messages) and the window's repainting going. Without the game window (or off
// the main thread) it answers as the headless backend does.
DialogBackend* GetInWindowDialogBackend();
// Makes it the dialog backend.
void InstallInWindowDialogBackend();

// For tests that aim the pointer: where control `id` of the dialog up now was drawn in the
// last frame (window pixels), and where item `index` of its open drop-down list was. False
// when it was not drawn.
bool DialogControlRect(i32 id, SDL_Rect* out);
bool DialogItemRect(i32 id, i32 index, SDL_Rect* out);

}  // namespace quenor
