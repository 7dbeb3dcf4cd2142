// The in-window box backend: boxes drawn as ImGui modals inside the game window.
#pragma once
#include <string>

#include "platform/box.h"

namespace quenor {

// The backend: inside the game window once it exists; before that (or when the window's
// drawing layer cannot start) the SDL message box. Show runs a nested loop that keeps the
// message pump, the other processes' messages and the window's repainting going.
BoxBackend* GetInWindowBoxBackend();
// Makes it the box backend.
void InstallInWindowBoxBackend();

// One box as ImGui draws it: the viewport dimmed, the box in its middle, its buttons and keys.
struct TBoxFace {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  u32 style = 0;
  int result = 0;   // the answer, once a button or key gave one
  int frames = 0;   // frames drawn so far
  int serial = 0;   // tells boxes with one caption apart
  float width = 0, height = 0;  // the box's size as last drawn
};
// Draws `b` in the current ImGui frame and takes its answer.
void DrawBoxFace(TBoxFace* b);

}  // namespace quenor
