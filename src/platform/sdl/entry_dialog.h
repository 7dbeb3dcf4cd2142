// The in-window text-entry dialog: a one-line field drawn with ImGui inside the game window.
#pragma once
#include "platform/text_entry.h"

namespace quenor {

// The backend: a modal in the game window with the prompt, the field and OK (and Cancel where
// asked for); Enter presses OK, Esc presses Cancel. Only characters CP932 can hold are taken,
// and no more than the request's byte limit. Ask runs a nested loop that keeps the message pump
// and the window's repainting going. Without the game window (or off the main thread) it
// answers as the headless backend does.
TextEntryBackend* GetInWindowTextEntryBackend();
// Makes it the text-entry backend.
void InstallInWindowTextEntryBackend();

}  // namespace quenor
