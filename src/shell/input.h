// Keyboard and mouse input: the virtual input codes, the main-window input hook, the tick
// snapshot and its readers, the skip keys, keyboard and pointer modes, and the repeat filter.
#pragma once
#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// One slot of the input table (0..255). A key records its own virtual-key code where its key-map
// row says so; the named codes below are shared by several keys and buttons.
using TInputCode = i32;
constexpr TInputCode kInputWheelUp = 33;     // also Page Up
constexpr TInputCode kInputWheelDown = 34;   // also Page Down
constexpr TInputCode kInputTab = 128;
constexpr TInputCode kInputShiftTab = 129;
constexpr TInputCode kInputDecide = 130;
constexpr TInputCode kInputCancel = 131;
constexpr TInputCode kInputUp = 132;
constexpr TInputCode kInputDown = 133;
constexpr TInputCode kInputRight = 134;      // also Shift+Tab
constexpr TInputCode kInputLeft = 135;       // also Tab
constexpr TInputCode kInputExtra = 136;      // the skip key
constexpr TInputCode kInputEraseSpace = 147; // Space in erase mode

// Key-map row flags: which codes a key records.
constexpr u16 kKeyOwn = 0x001;
constexpr u16 kKeyDecide = 0x002;
constexpr u16 kKeyCancel = 0x004;
constexpr u16 kKeyUp = 0x008;
constexpr u16 kKeyDown = 0x010;
constexpr u16 kKeyRight = 0x020;
constexpr u16 kKeyLeft = 0x040;
constexpr u16 kKeyExtra = 0x080;
constexpr u16 kKeyEraseSpace = 0x100;
constexpr u16 kKeyFunction = 0x200;

// The row of a virtual key (0 for keys without one and for 256 and above).
u16 KeyMapRow(i32 vk);
// 1: Space records its own code and 147 (erase mode); 0: its own code and 130; others: nothing.
void SetSpaceKeyRole(i32 role);

// Registers the hook the first time; clears the live held flags and press times, both snapshot
// tables and the key lock; selects the first joystick mapping. Start-up and runtime resets.
void ResetInputState();
// The main-window hook: every key, button, wheel, focus and pointer message.
int InputHook(WindowId window, u32 msg, u64 wParam, i64 lParam);
// Records one code: press 1 a press (through the repeat filter for 130, 131, 136), 0 a release.
// With vk >= 0 nothing happens unless vk's row has a flag of `flag_mask`.
void RecordInputCode(i32 vk, TInputCode code, u16 flag_mask, i32 press);

// Once per tick: the readers below see this copy.
void SnapshotInputState();
// 1 while held, or pressed less than 15 ms ago (snapshot); 0 while input is disabled.
i32 IsInputPressed(TInputCode code);
// The press time when less than 60 ms old (snapshot), else 0; clears the live press time.
u32 ConsumePress(TInputCode code);

// The repeat filter: swallows up to three quick presses of the codes in `mask` (1 decide,
// 2 cancel, 4 extra) after it is armed.
void ArmClickRepeatFilter(i32 mask);
// 1 when a press of the filter bit is swallowed (the filter advances either way).
i32 FilterRepeatPress(i32 bit);
// A press of 136 through the filter (the menu's skip commands).
void PressSkipButton();

i32 TakeLastKey();
void ClearLastKey();
i32 GetPressCount();

// Pointer mode (1) or keyboard mode (0).
i32 IsPointerActive();
void SetPointerActive(i32 on);

// Caps Lock as the read-skip switch (CAPSMODE 0) or the auto switch (CAPSMODE 1), snapshot.
i32 IsCapsLockReadSkip();
i32 IsCapsLockAutoPlay();
// Sets the engine's own Caps Lock toggle (the keyboard's cannot be set from here); the input
// hook flips it on every Caps Lock press.
void SetCapsLockState(i32 on);
i32 GetCapsLockToggle();

void DisableInput();
void EnableInput();
// 1 while input is off and no system request is being handled.
i32 IsInputDisabled();

// The key lock of key_input_lock: keys record nothing and Alt cannot open the menu.
i32 IsKeyLockOn();
void SetKeyLock(bool on);

// Down state of a virtual key (keys and mouse buttons) as of the last message the hook saw.
bool IsKeyHeld(i32 vk);

// ---- pointer position (client coordinates of the main window) --------------------------
struct TInputPointer {
  i32 x = 0, y = 0;
};
TInputPointer GetCurrentPointer();
TInputPointer GetSnapshotPointer();
TInputPointer GetLastRealPointer();
// Stores a window point as the current and the snapshot position.
void StorePointerPosition(i32 x, i32 y);
bool IsWindowTracking();

// Services of the menu and request code and of the joystick that this layer calls. Non-null
// entries replace the current ones; the defaults do nothing (and report no request).
struct TInputShellHooks {
  // The pending system request is dropped (a decide, cancel or direction key, a button press).
  void (*drop_pending_request)() = nullptr;
  // Non-zero while a system request is being handled.
  i32 (*get_delivered_request)() = nullptr;
  // The menu's enabled items follow the input state.
  void (*sync_menu_state)() = nullptr;
  void (*set_joystick_mapping)(i32 mapping) = nullptr;
};
void SetInputShellHooks(const TInputShellHooks& hooks);
const TInputShellHooks& GetInputShellHooks();

// Points the skip test, the reset step and the dispatcher at this layer.
void InstallInputServices();
// Registers the input system calls (and installs the services above).
void RegisterInputSyscalls();

// Tests: every live, snapshot and mode value, the key map, the hooks, the cursor, the hotspot
// and gesture state back to the start of a run.
void ResetInputForTests();

// True while the thread's current frame is in a wait for input that has seen none yet: it
// looks again every tick, but only input taken from the messages can end it.
struct TScriptThread;
bool IsWaitingForInputOnly(const TScriptThread* t);

}  // namespace quenor
