// The interpreter host of the running engine: each step of the tick handed to its owner.
#include "shell/engine_host.h"

#include <algorithm>

#include "files/accessors.h"
#include "files/main_window.h"
#include "platform/clock.h"
#include "platform/sleep_slack.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/lifecycle.h"
#include "shell/requests.h"
#include "shell/service_slots.h"
#include "vm/script_clock.h"
#include "vm/thread.h"

namespace quenor {
namespace {

TEngineHostServices g_services;

// Ticks in a row that took no message (no input, no paint): past a few dozen the screen is
// still and the ticks' sleeps may end a little later, so an idle game wakes less often.
constexpr int kIdleTicks = 40;
int g_quiet_ticks = 0;
bool g_relaxed = false;

class EngineHost : public VmHost {
 public:
  bool IsFrameDue(bool force_frame) override {
    return g_services.is_frame_due && g_services.compose_frame && g_services.is_frame_due(force_frame);
  }
  void ComposeFrame() override {
    if (g_services.compose_frame) g_services.compose_frame();
  }
  bool IsFullScreen() override {
    const auto fn = GetRuntimeServices().is_full_screen;
    return fn && fn() != 0;
  }
  void UpdateFullScreenMenuReveal() override {
    if (g_services.update_full_screen_menu_reveal) g_services.update_full_screen_menu_reveal();
  }
  void PollJoystick() override {
    if (g_services.poll_joystick) g_services.poll_joystick();
  }
  void ProcessPendingMessages() override {
    if (g_services.before_pump) g_services.before_pump();
    if (quenor::ProcessPendingMessages() > 0) g_quiet_ticks = 0;
    else if (g_quiet_ticks < kIdleTicks) ++g_quiet_ticks;
  }
  void Sleep(u32 ms) override {
    const bool relax = g_quiet_ticks >= kIdleTicks;
    if (relax != g_relaxed) {
      SetRelaxedSleeps(relax);
      g_relaxed = relax;
    }
    // A still screen waits for the window's events up to the next thing that is due (the
    // virtual clock of scripted runs only moves by the ticks' own sleeps).
    if (relax && !IsTestClock()) {
      const u32 wait = IdleWaitBound(ms);
      if (wait > ms) return WaitWindowEvents(wait);
    }
    VmHost::Sleep(ms);
  }
  int GetScreenLockCount() override { return g_services.screen_lock_count ? g_services.screen_lock_count() : 0; }
  void RaiseBusyRequestEvent() override { quenor::RaiseBusyRequestEvent(); }
  int RunPendingRequest() override { return quenor::RunPendingRequest() != 0 ? 1 : 0; }
  void SnapshotInputState() override {
    if (g_services.snapshot_input_state) g_services.snapshot_input_state();
  }
  u32 ConsumePress(int code) override { return g_services.consume_press ? g_services.consume_press(code) : 0; }
  // Unset, these are the VM's own: the watch list and the debugger link's line check.
  void UpdateWatchList() override {
    if (g_services.update_watch_list) g_services.update_watch_list();
    else VmHost::UpdateWatchList();
  }
  void DebuggerLine(const char* object_name, i32 line) override {
    if (g_services.debugger_line) g_services.debugger_line(object_name, line);
    else VmHost::DebuggerLine(object_name, line);
  }
};

}  // namespace

u32 IdleWaitBound(u32 ms) {
  // A skip or auto mode moves on without input, a joystick is polled rather than heard.
  if (IsSkipAll() || IsSkipRead() || IsAutoMode() || IsForcedSkip() || GetJoyUse() != 0) return ms;
  u32 bound = kIdleWaitMaxMs;
  const i32 now = ReadScriptClock();
  for (const TScriptThread* t = GetThreadList(); t; t = t->next) {
    const u32 wake = t->frames[t->frame_index].wake_time;
    if (wake == 0) return ms;
    if (wake == kWakeForever || IsWaitingForInputOnly(t)) continue;
    const i32 d = static_cast<i32>(wake - static_cast<u32>(now));
    if (d <= static_cast<i32>(ms)) return ms;
    bound = std::min(bound, static_cast<u32>(d));
  }
  // The script clock may run faster than the real one.
  const float speed = GetClockSpeed();
  if (speed > 1.0f) bound = static_cast<u32>(static_cast<float>(bound) / speed);
  bound = std::min(bound, MsUntilNextWindowTimer());
  return std::max(bound, ms);
}

void SetEngineHostServices(const TEngineHostServices& s) {
  shell_slots::Take(g_services.is_frame_due, s.is_frame_due);
  shell_slots::Take(g_services.compose_frame, s.compose_frame);
  shell_slots::Take(g_services.screen_lock_count, s.screen_lock_count);
  shell_slots::Take(g_services.update_full_screen_menu_reveal, s.update_full_screen_menu_reveal);
  shell_slots::Take(g_services.poll_joystick, s.poll_joystick);
  shell_slots::Take(g_services.snapshot_input_state, s.snapshot_input_state);
  shell_slots::Take(g_services.consume_press, s.consume_press);
  shell_slots::Take(g_services.update_watch_list, s.update_watch_list);
  shell_slots::Take(g_services.debugger_line, s.debugger_line);
  shell_slots::Take(g_services.before_pump, s.before_pump);
}

void ResetEngineHostServicesForTests() { g_services = TEngineHostServices{}; }

VmHost* GetEngineHost() {
  static EngineHost* host = new EngineHost;
  return host;
}

}  // namespace quenor
