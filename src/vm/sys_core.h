// The dispatcher's own system calls (waits, threads, clock, skip, read-mark queries, menu
// flags, full screen, debug log) and the services of later subsystems that they call.
#pragma once
#include "platform/types.h"

namespace quenor {

// Registers every call this module handles, with the event calls and the debug-log calls.
// The runner and the shell call it once at start-up (next to RegisterVmCoreSyscalls).
void RegisterDispatcherSyscalls();

// Services of other subsystems. Each subsystem installs its own entries: non-null entries
// replace the current ones, null entries leave them as they are. Defaults do nothing unless
// noted.
struct TDispatcherServices {
  void (*keep_audio_on_next_reset)() = nullptr;
  // Display modes: fullscreen_switch. Default query: the VM host's IsFullScreen.
  void (*set_full_screen)(i32 on) = nullptr;
  i32 (*is_full_screen)() = nullptr;
  void (*sync_menu_state)() = nullptr;
  void (*press_skip_button)() = nullptr;
  // Ctrl held as of the last processed message (get_skip_mode).
  i32 (*is_ctrl_held)() = nullptr;
  // Compile on demand before restart_with_script's load.
  void (*load_object)(const char* name) = nullptr;
  // program_exit: the orderly release and the end of the process with exit code 0.
  // Default: the exit handlers, then exit code 0.
  void (*program_exit)() = nullptr;
};
void SetDispatcherServices(const TDispatcherServices& services);
// Every entry back to its default.
void ResetDispatcherServices();

// Bounds of the timed waits: a wake time further than this from the clock ends the wait.
constexpr i32 kWaitBoundMs = 43200000;

// The read-objects text keeps at most this many bytes (never splitting a character).
constexpr size_t kReadObjectsMax = 2047;

}  // namespace quenor
