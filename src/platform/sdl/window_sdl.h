// The SDL window backend: SDL events become window messages; SDL windows and renderers by id.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace quenor {

// Starts SDL video (without SDL's own signal handlers: SIGTERM and SIGHUP are the engine's)
// and installs the SDL window backend. Main thread. False when SDL video cannot start.
bool InstallSdlWindowBackend();
// Removes the backend (the null one takes over) and destroys its windows.
void UninstallSdlWindowBackend();

SDL_Window* GetSdlWindow(WindowId id);
// The game window (made with WindowDesc::main), 0 while there is none.
WindowId MainSdlWindowId();
WindowId WindowIdFromSdl(u32 sdl_window_id);
// The window's renderer, made on first use (accelerated, else software).
SDL_Renderer* GetSdlRenderer(WindowId id);

// The part of the window that is the client area (the game area): mouse positions are given
// relative to its origin. Default: the whole window.
void SetSdlClientArea(WindowId id, const SDL_Rect& r);
// The client area as set (w == 0: the whole window). When the window changes size the client
// area keeps what it leaves around it; RefitSdlClientArea applies that at once after a resize.
SDL_Rect GetSdlClientArea(WindowId id);
void RefitSdlClientArea(WindowId id);

// Runs at the start of every platform pump, in the main loop and in the modal loops alike
// (the scripted-input driver of the end-to-end runs).
void SetSdlPumpHook(void (*hook)());

// A filter that sees every SDL event before it is translated; returning true swallows it.
// The in-window boxes use it for their own input while they are up.
using SdlEventFilter = bool (*)(const SDL_Event& e);
void SetSdlEventFilter(SdlEventFilter filter);
SdlEventFilter GetSdlEventFilter();

// Composition of a window's frame: the game layer (the presenter's), then the overlay (menus
// and boxes drawn with ImGui), then the frame is shown. Painters draw without presenting.
using SdlPainter = void (*)(WindowId id, SDL_Renderer* r);
void SetSdlGamePainter(SdlPainter p);
void SetSdlOverlayPainter(SdlPainter p);
// For tests: sees each composed frame just before it is shown.
void SetSdlBeforePresentHook(SdlPainter p);
void PresentSdlWindow(WindowId id);

// Translates one SDL event into the messages it stands for (posted to the queue).
void TranslateSdlEvent(const SDL_Event& e);

// The keyboard layouts whose punctuation keys carry different virtual-key codes: Windows codes
// those keys by the characters printed on them, so the same key position differs.
enum class KeyLayout { kUs, kJapanese };
// The layout SDL's key map shows now: Japanese when the key right of P gives '@'. Main thread.
KeyLayout CurrentSdlKeyLayout();

// The Windows virtual-key code of an SDL key (0 when it has none); *extended is set for the
// keys Windows marks as extended (right Ctrl/Alt, the arrow block, keypad Enter and /).
// The keypad follows Num Lock (KMOD_NUM in `mod`): digits when on, the navigation keys when off
// or while Shift is held.
// The punctuation keys follow `layout`.
u32 VirtualKeyFromSdl(SDL_Scancode sc, SDL_Keycode sym, u16 mod, bool* extended, KeyLayout layout = KeyLayout::kUs);
// The character a key gives without an input method: ASCII as the layout prints it, 0 for none.
u8 AsciiFromVirtualKey(u32 vk, bool shift, bool ctrl, KeyLayout layout = KeyLayout::kUs);

}  // namespace quenor
