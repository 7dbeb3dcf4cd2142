// The script clock (hold, offset, speed), the skip modes and the skip test, and the
// engine-owned Caps Lock toggle that stands in for the keyboard's.
#pragma once
#include "platform/types.h"

namespace quenor {

// ---- clock -------------------------------------------------------------------------------

// The clock now: with a scaling base, base + trunc((TimeGetTime() - base) x factor) + offset,
// otherwise TimeGetTime() + offset; all arithmetic wraps as 32-bit.
i32 ReadScriptClock();
// The clock of the current tick (what waits, fades and animations compare with).
i32 GetScriptTime();
// Stores the tick clock (tests; the interpreter loop uses UpdateTickClock).
void SetScriptTime(i32 ms);
// Step 1 of the interpreter tick: while the hold flag is set the tick clock keeps its value,
// and the flag clears itself once the real time (TimeGetTime) differs from the held clock by
// more than 500 ms; otherwise the tick clock becomes ReadScriptClock().
void UpdateTickClock();

// The hold flag (set by `wait` -2, and 0 with NOUPDATEONWAIT0).
bool GetClockHold();
void SetClockHold(bool on);

// `clock_hold`: the time spent since the tick began (0..1000 ms) no longer counts.
void HoldClockSinceTick();
// `clock_speed`: 1.0 ends scaling, any other factor scales from now on; the clock never jumps.
void SetClockSpeed(float factor);
float GetClockSpeed();
i32 GetClockOffset();

// ---- skip modes ------------------------------------------------------------------------

// Modes: 0 off, 1 fast (read-skip with FastModeFlg_AR, else skip-all), 2 read-skip, 3 auto,
// 4 skip-all, 5 as 1 with env VUKAMENU else as 4, 6 forced skip-all, 7 off; the forced flag
// is cleared first in every case; other values change nothing more.
void SetSkipMode(i32 mode);
// The skip test, with its side effects (an unread line ends read-skip; Caps Lock with cancel
// held ends read-skip and turns Caps Lock off). 1 yes, 0 no.
i32 ShouldSkip();
// Runtime reset: skip-all, skip-read, current-line-read, auto, forced and both choice flags off.
void ClearSkipModes();

bool IsSkipAll();
bool IsSkipRead();
bool IsAutoFlag();
void SetSkipAll(bool on);
void SetSkipRead(bool on);
void SetAutoFlag(bool on);
// 1 when the Caps Lock auto switch is on, else the auto flag.
i32 IsAutoMode();
i32 IsForcedSkip();

// The line opcode's verdict on the current line.
i32 IsLineRead();
void SetLineRead(i32 read);
// After a save is loaded: the current line counts as read.
void MarkLineRead();

i32 GetAutoReady();
void SetAutoReady(i32 flag);

// Skip-suppress counter (`skip_block` / `skip_unblock`).
i32 GetSkipSuppress();
// Increments; returns the old value.
i32 IncrementSkipSuppress();
void ClearSkipSuppress();

i32 IsNextChoiceEnabled();
i32 IsPrevChoiceEnabled();
void SetNextChoiceEnabled(i32 flag);
void SetPrevChoiceEnabled(i32 flag);

// FastModeFlg_AR: the user setting; Set also writes the registry value "FastModeFlg_AR".
i32 GetFastModeFlgAR();
void SetFastModeFlgAR(i32 value);
// Loads the setting from the store without writing it back (user-settings load).
void LoadFastModeFlgAR();

// Runtime reset step: hold flag 0, speed 1.0, no scaling, offset 0, skip-suppress 0, input
// enabled and pointer shown (through the hooks below), the read-objects text emptied.
void ForExec();

// ---- Caps Lock and input used by the skip test -------------------------------------------

// The engine's own Caps Lock toggle (the keyboard's cannot be set from here): the input hook
// flips it on Caps Lock presses, SetCapsLockState sets it.
bool GetEngineCapsLock();
void SetEngineCapsLock(bool on);

// Services of the input layer and the window that the skip test and the reset step use. The
// shell installs its own (non-null entries replace the current ones); the defaults read the
// engine Caps Lock toggle with env CAPSMODE (0: read-skip switch, 1: auto switch), see no
// input, and pump nothing.
struct TSkipInputHooks {
  i32 (*is_caps_lock_read_skip)() = nullptr;
  i32 (*is_caps_lock_auto_play)() = nullptr;
  i32 (*is_input_pressed)(i32 code) = nullptr;
  u32 (*consume_press)(i32 code) = nullptr;
  void (*set_caps_lock_state)(i32 on) = nullptr;
  void (*process_pending_messages)() = nullptr;
  void (*enable_input)() = nullptr;
  void (*show_pointer_cursor)() = nullptr;
};
void SetSkipInputHooks(const TSkipInputHooks& hooks);
const TSkipInputHooks& GetSkipInputHooks();
// Back to the defaults (tests).
void ResetSkipInputHooks();

// Tests: every clock and skip value back to its start-of-run state.
void ResetScriptClockForTests();

}  // namespace quenor
