// Scripted input for end-to-end runs of the real program: timed actions pushed into SDL's
// event queue on a virtual clock, and frames read back from the renderer into files.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

// One action of a script line "<ms> <verb> [arguments]" ("#" starts a comment):
//   key NAME | down NAME | up NAME     a key pressed and released / pressed / released
//   click X Y [right] | move X Y      the mouse in game-area pixels
//   capture FILE | capturewindow FILE the game area / the whole window as a binary PPM
//   close | term                       the window's close box / SIGTERM
//   firstframe FILE | firstpicture FILE the time of the next frame shown / of the next one whose
//                                      game area is not all black, written to FILE as the
//                                      steady clock's nanoseconds (for start-up benchmarks)
// A line "realclock" keeps the real clock (times are then real milliseconds since start).
// NAME: F1..F12, RETURN, ESCAPE, SPACE, TAB, BACKSPACE, ALT, CTRL, SHIFT, UP, DOWN, LEFT,
// RIGHT, PAGEUP, PAGEDOWN, a letter or a digit.
struct PlaybackAction {
  u32 at_ms = 0;
  std::string verb;
  std::vector<std::string> args;
};
// Parses a script; false with the line in `error` for an unknown verb or key, bad numbers or
// times that go backwards. `real_clock` (optional) tells whether the script asked for it.
bool ParsePlaybackScript(const std::string& text, std::vector<PlaybackAction>* out, std::string* error,
                         bool* real_clock = nullptr);

// Runs the script from now on: the engine clock becomes a virtual clock that only the
// interpreter's sleeps and the modal loops' waits advance, so a run gives the same frames
// every time. Main thread, after the SDL window backend is installed.
bool InstallPlayback(const std::string& script_path, std::string* error);

}  // namespace quenor
