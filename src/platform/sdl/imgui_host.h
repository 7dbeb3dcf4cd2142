// The ImGui layer of the game window: context, Japanese font, input routing and frame drawing.
#pragma once
#include <SDL.h>

#include <string>
#include <string_view>

#include "platform/window.h"

struct ImGuiViewport;

namespace quenor {

// Makes the ImGui context for the window (once; later calls for the same window do nothing):
// the SDL and SDL_Renderer backends, and a Japanese-capable font rasterised with FreeType.
// Installs itself as the window's overlay painter and as the SDL event filter.
bool ImGuiHostInit(WindowId id);
bool ImGuiHostReady();
WindowId ImGuiHostWindow();
void ImGuiHostShutdown();

// Something drawn in every ImGui frame (menus, boxes). Drawers run in the order added.
using ImGuiDrawer = void (*)(void* user);
int AddImGuiDrawer(ImGuiDrawer fn, void* user);
void RemoveImGuiDrawer(int token);

// True while an ImGui frame is being built (inside a drawer): no nested frame can start then.
bool ImGuiHostInFrame();

// Makes sure the font draws every character of `utf8`: the Japanese ranges are there from the
// start, other characters are added by building the font again. Not inside a frame.
void EnsureImGuiGlyphs(std::string_view utf8);

// While a modal is up the game gets no keyboard or mouse input and cannot be closed.
void PushImGuiModal();
void PopImGuiModal();
bool ImGuiModalUp();

// Runs a modal in the window: `fn` is drawn in every frame and the game keeps its messages
// (timers, paint, other processes) while its input goes to the modal, until `done(user)`
// answers true (true) or the window goes away (false). Main thread.
bool RunImGuiModal(WindowId win, ImGuiDrawer fn, void* user, bool (*done)(void* user));

// The file of an installed Japanese font (fontconfig: IPAGothic, else any face with Japanese),
// "" when none is found.
std::string FindJapaneseFontFile();

// Inside a frame: dims the game behind a modal window and places the next window at the centre
// of the game window; gives the main viewport.
const ImGuiViewport* DimGameAndCentreNextWindow();

}  // namespace quenor
