// The input system calls (waits for a press, key lock, Caps Lock, joystick settings, input on
// and off) and the services the skip test and the dispatcher take from the input layer.
#include <vector>

#include "files/accessors.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "shell/call_args.h"
#include "shell/gesture.h"
#include "shell/hotspot.h"
#include "shell/input.h"
#include "shell/pointer.h"
#include "vm/dispatch.h"
#include "vm/lib_calls.h"
#include "vm/script_clock.h"
#include "vm/sys_core.h"
#include "vm/thread.h"

namespace quenor {
namespace {
using shell_args::Int;
using shell_args::Result;

// Wake time of a wait that looks again on the next tick (never the values meaning "no wait").
u32 NextTickWake() {
  u32 t = static_cast<u32>(GetScriptTime()) + 1;
  if (t == 0 || t == kWakeForever) t = 1;
  return t;
}

// The buttons and one-shot presses a wait for input reports: 1 decide, 2 cancel, 4 extra (the
// thread's flags), 8 wheel up, 16 wheel down, 32 Space in erase mode (consumed).
i32 InputMask(const TScriptThread* t) {
  i32 mask = 0;
  if (t->decide_press) mask |= 1;
  if (t->cancel_press) mask |= 2;
  if (t->extra_press) mask |= 4;
  if (ConsumePress(kInputWheelUp)) mask |= 8;
  if (ConsumePress(kInputWheelDown)) mask |= 16;
  if (ConsumePress(kInputEraseSpace)) mask |= 32;
  return mask;
}

void ClearButtonFlags(TScriptThread* t) { t->decide_press = t->cancel_press = t->extra_press = 0; }

// The waits for input that look again next tick: the thread, its frame and the wake time set.
struct TInputWait {
  const TScriptThread* thread;
  u64 serial;
  i32 frame;
  u32 wake;
};
std::vector<TInputWait> g_input_waits;

void NoteInputWait(const TScriptThread* t, u32 wake) {
  std::erase_if(g_input_waits, [t](const TInputWait& w) {
    return w.thread == t || !IsThreadLive(w.thread) || w.thread->serial != w.serial;
  });
  g_input_waits.push_back({t, t->serial, t->frame_index, wake});
}

void ForgetInputWait(const TScriptThread* t) {
  std::erase_if(g_input_waits, [t](const TInputWait& w) { return w.thread == t; });
}

i32 SysWaitInput(i32, bool) {
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  if (f->wake_time == 0) {
    // Wheel turns and erase presses from before the wait do not end it. The tick's snapshot
    // would show them again to a second reading, so the first run only drops them and looks
    // at the input from the next tick on.
    for (TInputCode c : {kInputWheelUp, kInputWheelDown, kInputEraseSpace}) ConsumePress(c);
    f->wake_time = NextTickWake();
    NoteInputWait(t, f->wake_time);
    return 1;
  }
  const i32 mask = InputMask(t);
  if (mask == 0) {
    f->wake_time = NextTickWake();
    NoteInputWait(t, f->wake_time);
    return 1;
  }
  ForgetInputWait(t);
  ClearButtonFlags(t);
  f->wake_time = 0;
  return Result(mask);
}

i32 SysPeekInput(i32, bool) { return Result(InputMask(CurrentThread())); }

i32 SysWaitInputRelease(i32, bool) {
  TCallFrame* f = CurrentFrame();
  for (TInputCode c : {kInputDecide, kInputCancel, kInputExtra, kInputEraseSpace}) {
    if (IsInputPressed(c)) {
      f->wake_time = NextTickWake();
      return 1;
    }
  }
  ClearButtonFlags(CurrentThread());
  f->wake_time = 0;
  return Result(0);
}

i32 SysInputEnable(i32, bool) {
  EnableInput();
  GetInputShellHooks().sync_menu_state();
  return Result(0);
}

i32 SysInputDisable(i32, bool) {
  const i32 was = IsInputDisabled();
  DisableInput();
  GetInputShellHooks().sync_menu_state();
  return Result(was ? 0 : -1);
}

i32 SysKeyInputLock(i32, bool) {
  const i32 was_off = IsKeyLockOn() ? 0 : 1;
  SetKeyLock(true);
  return Result(was_off);
}

i32 SysInputReset(i32, bool) {
  SetKeyLock(false);
  ResetInputState();
  return Result(0);
}

i32 SysKeyAsyncState(i32 argc, bool) {
  i32 vk = Int(argc, 1);
  if (vk < 0) vk = 0;
  if (vk > 127) vk = 127;
  // The down bit of a 16-bit state word, sign-extended.
  return Result(IsKeyHeld(vk) ? -32768 : 0);
}

i32 SysInputPressCount(i32, bool) { return Result(GetPressCount()); }
i32 SysCapsLockGet(i32, bool) { return Result(GetCapsLockToggle()); }

i32 SysCapsLockSet(i32 argc, bool) {
  SetCapsLockState(Int(argc, 1));
  return Result(0);
}

i32 SysJoystickSetUse(i32 argc, bool) {
  const i32 n = Int(argc, 1);
  SetJoyUse(n);
  return Result(n);
}

i32 SysJoystickGetUse(i32, bool) { return Result(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "JoyUse", 0)); }

i32 SysJoystickSetMode(i32 argc, bool) {
  const i32 n = Int(argc, 1);
  GetInputShellHooks().set_joystick_mapping(n);
  return Result(n);
}

i32 CtrlHeld() { return IsKeyHeld(VK_CONTROL) ? 1 : 0; }
void PumpMessages() { ProcessPendingMessages(); }
void ShowCursorAgain() { ShowPointerCursor(); }

}  // namespace

bool IsWaitingForInputOnly(const TScriptThread* t) {
  for (const TInputWait& w : g_input_waits)
    if (w.thread == t && w.serial == t->serial && w.frame == t->frame_index && w.wake == t->frames[w.frame].wake_time)
      return true;
  return false;
}

void InstallInputServices() {
  TSkipInputHooks skip;
  skip.is_caps_lock_read_skip = &IsCapsLockReadSkip;
  skip.is_caps_lock_auto_play = &IsCapsLockAutoPlay;
  skip.is_input_pressed = &IsInputPressed;
  skip.consume_press = &ConsumePress;
  skip.set_caps_lock_state = &SetCapsLockState;
  skip.process_pending_messages = &PumpMessages;
  skip.enable_input = &EnableInput;
  skip.show_pointer_cursor = &ShowCursorAgain;
  SetSkipInputHooks(skip);
  TDispatcherServices d;
  d.press_skip_button = &PressSkipButton;
  d.is_ctrl_held = &CtrlHeld;
  SetDispatcherServices(d);
  TLibraryServices lib;
  lib.arm_click_repeat_filter = &ArmClickRepeatFilter;
  lib.reset_input_state = &ResetInputState;
  SetLibraryServices(lib);
  InstallHotspotThreadHook();
}

void RegisterInputSyscalls() {
  InstallInputServices();
  RegisterSyscall(0x008ACBC0, SysWaitInput, TSyscallKind::kWaiting);
  RegisterSyscall(0x892E9B20, SysPeekInput, TSyscallKind::kPlain);
  RegisterSyscall(0x1204D7E8, SysWaitInputRelease, TSyscallKind::kWaiting);
  RegisterSyscall(0x44BC7555, SysInputEnable, TSyscallKind::kPlain);
  RegisterSyscall(0x60085FA4, SysInputDisable, TSyscallKind::kPlain);
  RegisterSyscall(0xD5999D46, SysKeyInputLock, TSyscallKind::kPlain);
  RegisterSyscall(0x05B1A6E8, SysInputReset, TSyscallKind::kPlain);
  RegisterSyscall(0xD34E9B28, SysKeyAsyncState, TSyscallKind::kPlain);
  RegisterSyscall(0xF65AA4C0, SysInputPressCount, TSyscallKind::kPlain);
  RegisterSyscall(0x929A367D, SysCapsLockGet, TSyscallKind::kPlain);
  RegisterSyscall(0x125CFBDB, SysCapsLockSet, TSyscallKind::kPlain);
  RegisterSyscall(0xF9D94E91, SysJoystickSetUse, TSyscallKind::kPlain);
  RegisterSyscall(0xB1681699, SysJoystickGetUse, TSyscallKind::kPlain);
  RegisterSyscall(0xCA30043A, SysJoystickSetMode, TSyscallKind::kPlain);
  RegisterPointerSyscalls();
  RegisterHotspotSyscalls();
  RegisterGestureSyscalls();
}

}  // namespace quenor
