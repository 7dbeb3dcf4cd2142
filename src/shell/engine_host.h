// The engine's interpreter host: the tick's frame, input, pump and request steps wired to the
// subsystems that own them.
#pragma once
#include "platform/types.h"
#include "vm/host.h"

namespace quenor {

// The steps other subsystems own; unset entries do nothing (no frame is due, no press waits),
// but for the watch list and the debugger's line check, which are then the VM's own.
struct TEngineHostServices {
  bool (*is_frame_due)(bool force_frame) = nullptr;
  void (*compose_frame)() = nullptr;
  i32 (*screen_lock_count)() = nullptr;
  void (*update_full_screen_menu_reveal)() = nullptr;
  void (*poll_joystick)() = nullptr;
  void (*snapshot_input_state)() = nullptr;
  u32 (*consume_press)(int code) = nullptr;
  void (*update_watch_list)() = nullptr;
  void (*debugger_line)(const char* object_name, i32 line) = nullptr;
  // Runs once per pump, before the messages are taken (the scripted-input driver).
  void (*before_pump)() = nullptr;
};
// Non-null entries replace the current ones.
void SetEngineHostServices(const TEngineHostServices& services);
void ResetEngineHostServicesForTests();

// How long a tick that would sleep `ms` may wait for the window's events instead when the game
// has been still for a while: up to kIdleWaitMaxMs, bounded by the earliest wake time of the
// script threads (a wait for input that has seen none wakes with the input instead), the next
// window timer and the script clock's speed; `ms` itself when a thread is about to run, a skip
// or auto mode is on or a joystick is in use.
constexpr u32 kIdleWaitMaxMs = 10;
u32 IdleWaitBound(u32 ms);

// The host start-up installs (SetVmHost).
VmHost* GetEngineHost();

}  // namespace quenor
