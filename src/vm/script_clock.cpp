// The script clock with hold, offset and speed; skip modes and the skip test.
#include "vm/script_clock.h"

#include <cmath>

#include "files/accessors.h"
#include "platform/clock.h"
#include "vm/read_marks.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

// Clock state. All readings are u32 wrapping arithmetic kept in i32 slots.
i32 g_tick_clock = 0;
// Added to every clock reading as unsigned 32-bit, so a negative value moves the script clock
// behind real time.
i32 g_offset = 0;
u32 g_scale_base = 0;  // 0: normal speed
double g_factor = 1.0;
bool g_hold = false;

// Skip state.
bool g_skip_all = false;
bool g_skip_read = false;
bool g_auto = false;
bool g_forced = false;
i32 g_line_read = 0;
i32 g_auto_ready = 0;
// While this is nonzero ShouldSkip answers 0 before it looks at any flag or calls a hook, so a
// suppressed test also leaves the read-skip flag as it was.
i32 g_suppress = 0;
i32 g_next_choice = 0;
i32 g_prev_choice = 0;
i32 g_fast_mode_ar = 0;
bool g_caps_lock = false;

// This and the next function test the same toggle against different caps modes, so at most one of
// them answers 1. With a mode other than 0 or 1 the toggle switches on neither.
i32 DefaultCapsReadSkip() { return (g_caps_lock && GetCapsMode() == 0) ? 1 : 0; }
i32 DefaultCapsAutoPlay() { return (g_caps_lock && GetCapsMode() == 1) ? 1 : 0; }
i32 NoInputPressed(i32) { return 0; }
u32 NoPress(i32) { return 0; }
void DefaultSetCapsLock(i32 on) { g_caps_lock = on != 0; }
void Nothing() {}

constexpr TSkipInputHooks kDefaultHooks = {DefaultCapsReadSkip, DefaultCapsAutoPlay, NoInputPressed, NoPress,
                                           DefaultSetCapsLock,  Nothing,             Nothing,        Nothing};
// Every entry stays non-null: the table starts as a full copy of the defaults and
// SetSkipInputHooks copies only non-null entries. That is why callers use the hooks without a
// test.
TSkipInputHooks g_hooks = kDefaultHooks;

constexpr i32 kCodeDecide = 130;
constexpr i32 kCodeCancel = 131;
constexpr i32 kCodeExtra = 136;

// Scaled elapsed time, wrapped to 32 bits; a product out of range (huge factors, NaN) keeps
// the unscaled time instead of converting an out-of-range double.
u32 ScaleElapsed(u32 elapsed, double factor) {
  // The fraction is dropped toward zero: 1001 ms at factor 0.5 gives 500.5 and counts as 500.
  double scaled = std::trunc(static_cast<double>(elapsed) * factor);
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18) return elapsed;
  // The limit above is below 2^63, so the i64 conversion is defined. Going through i64 lets a
  // negative product wrap: 10 ms at factor -1 becomes -10, then 0xFFFFFFF6.
  return static_cast<u32>(static_cast<u64>(static_cast<i64>(scaled)));
}

}  // namespace

i32 ReadScriptClock() {
  u32 now = TimeGetTime();
  u32 t;
  if (g_scale_base != 0) {
    // Only the time since the base is scaled. With base 1000, now 1200, factor 2 and offset 50 the
    // clock reads 1000 + 400 + 50 = 1450.
    t = g_scale_base + ScaleElapsed(now - g_scale_base, g_factor) + static_cast<u32>(g_offset);
  } else {
    t = now + static_cast<u32>(g_offset);
  }
  return static_cast<i32>(t);
}

i32 GetScriptTime() { return g_tick_clock; }
void SetScriptTime(i32 ms) { g_tick_clock = ms; }

void UpdateTickClock() {
  if (g_hold) {
    // The held clock is compared with the real time: more than 500 ms apart (either way) ends
    // the hold. A clock that runs with an offset or a speed of its own is that far apart at
    // once, so its hold lasts a single tick.
    const i32 apart = static_cast<i32>(TimeGetTime() - static_cast<u32>(g_tick_clock));
    if (apart > 500 || apart < -500) g_hold = false;
    // The tick that ends the hold still keeps the old clock value; the next call is the first to
    // take a new reading.
    return;
  }
  g_tick_clock = ReadScriptClock();
}

bool GetClockHold() { return g_hold; }
void SetClockHold(bool on) { g_hold = on; }

void HoldClockSinceTick() {
  // Subtracting unsigned and then reading the result as signed keeps the distance right when the
  // clock wraps past zero between the tick and now.
  i32 d = static_cast<i32>(static_cast<u32>(ReadScriptClock()) - static_cast<u32>(g_tick_clock));
  if (d < 0) d = 0;
  // The cap limits how much one call can take out. If 1500 ms have passed since the tick, 1000 are
  // removed and the clock still moves on by 500; after 30 ms all 30 are removed and the clock
  // reads the tick's value again.
  if (d > 1000) d = 1000;
  g_offset = static_cast<i32>(static_cast<u32>(g_offset) - static_cast<u32>(d));
}

void SetClockSpeed(float factor) {
  u32 now = TimeGetTime();
  // The comparison is exact, so a factor just beside 1 still goes through the scaling path.
  if (factor == 1.0f) {
    // Scaling ends; the clock continues from the tick's value.
    g_offset = static_cast<i32>(static_cast<u32>(g_tick_clock) - now);
    g_scale_base = 0;
    g_factor = 1.0;
    return;
  }
  // Fold the time scaled so far into the offset first, so that changing from one factor to
  // another continues from the clock's present value instead of jumping.
  g_offset = static_cast<i32>(static_cast<u32>(ReadScriptClock()) - now);
  // Zero in the base means "no scaling", so a real time of 0 is stored as 1 to keep the new factor
  // in force.
  g_scale_base = now == 0 ? 1 : now;
  g_factor = factor;
}

float GetClockSpeed() { return static_cast<float>(g_factor); }
i32 GetClockOffset() { return g_offset; }

void SetSkipMode(i32 mode) {
  g_forced = false;
  // The two rewrites depend on their order, since mode 5 can turn into 1 and must then be resolved
  // again. With the menu setting on and g_fast_mode_ar at 0, mode 5 becomes 1 and then 4.
  if (mode == 5) mode = GetVukaMenu() != 0 ? 1 : 4;
  if (mode == 1) mode = g_fast_mode_ar != 0 ? 2 : 4;
  switch (mode) {
    case 0:
    case 7:
      g_skip_all = g_skip_read = g_auto = false;
      break;
    case 2:
      g_skip_read = true;
      g_skip_all = g_auto = false;
      break;
    case 3:
      g_auto = true;
      g_skip_all = g_skip_read = false;
      break;
    case 4:
      g_skip_all = true;
      g_skip_read = g_auto = false;
      break;
    case 6:
      g_skip_all = g_forced = true;
      g_skip_read = g_auto = false;
      break;
    default:
      break;
  }
}

i32 ShouldSkip() {
  if (g_suppress != 0) return 0;
  // Skip-all and forced skip win over the read-mark and auto rules, so they also pass over unread
  // lines.
  if (g_skip_all || g_forced) return 1;
  i32 caps_read = g_hooks.is_caps_lock_read_skip();
  if (caps_read || g_skip_read) {
    if (!g_line_read) {
      // Only the script's flag is dropped. Caps Lock read-skip stays on, so with it the skipping
      // resumes at the next line that counts as read.
      g_skip_read = false;
      return 0;
    }
    if (caps_read && g_hooks.is_input_pressed(kCodeCancel)) {
      g_hooks.consume_press(kCodeCancel);
      g_hooks.consume_press(kCodeDecide);
      g_hooks.consume_press(kCodeExtra);
      // Either switch alone would make the next test skip again, so the flag and the Caps Lock
      // state are both turned off here.
      g_skip_read = false;
      g_hooks.set_caps_lock_state(0);
      g_hooks.process_pending_messages();
      return 0;
    }
    return 1;
  }
  // Auto mode alone does not advance the text; the answer is yes only once SetAutoReady has stored
  // a nonzero flag.
  if (g_hooks.is_caps_lock_auto_play() || g_auto) return g_auto_ready ? 1 : 0;
  return 0;
}

// The auto-ready flag and the suppress counter are left alone; ForExec clears the counter.
void ClearSkipModes() {
  g_skip_all = g_skip_read = g_auto = g_forced = false;
  g_line_read = 0;
  g_next_choice = g_prev_choice = 0;
}

bool IsSkipAll() { return g_skip_all; }
bool IsSkipRead() { return g_skip_read; }
bool IsAutoFlag() { return g_auto; }
void SetSkipAll(bool on) { g_skip_all = on; }
void SetSkipRead(bool on) { g_skip_read = on; }
void SetAutoFlag(bool on) { g_auto = on; }
// Tells whether auto mode is switched on, whatever the ready flag says, so it can be 1 while
// ShouldSkip returns 0.
i32 IsAutoMode() { return g_hooks.is_caps_lock_auto_play() ? 1 : (g_auto ? 1 : 0); }
i32 IsForcedSkip() { return g_forced ? 1 : 0; }

i32 IsLineRead() { return g_line_read; }
void SetLineRead(i32 read) { g_line_read = read; }
void MarkLineRead() { g_line_read = 1; }

i32 GetAutoReady() { return g_auto_ready; }
void SetAutoReady(i32 flag) { g_auto_ready = flag; }

i32 GetSkipSuppress() { return g_suppress; }
i32 IncrementSkipSuppress() { return g_suppress++; }
// One call undoes any number of increments; blocks are not counted down one by one.
void ClearSkipSuppress() { g_suppress = 0; }

i32 IsNextChoiceEnabled() { return g_next_choice; }
i32 IsPrevChoiceEnabled() { return g_prev_choice; }
void SetNextChoiceEnabled(i32 flag) { g_next_choice = flag; }
void SetPrevChoiceEnabled(i32 flag) { g_prev_choice = flag; }

i32 GetFastModeFlgAR() { return g_fast_mode_ar; }
void SetFastModeFlgAR(i32 value) {
  g_fast_mode_ar = value;
  WriteVmSettingInt("FastModeFlg_AR", value);
}
void LoadFastModeFlgAR() { g_fast_mode_ar = ReadVmSettingInt("FastModeFlg_AR", 0); }

// The tick clock keeps its last value until the next UpdateTickClock, and the skip modes are not
// touched; ClearSkipModes is the step for those.
void ForExec() {
  g_hold = false;
  g_factor = 1.0;
  g_scale_base = 0;
  g_offset = 0;
  g_suppress = 0;
  g_hooks.enable_input();
  g_hooks.show_pointer_cursor();
  SetReadObjectsText("");
}

bool GetEngineCapsLock() { return g_caps_lock; }
void SetEngineCapsLock(bool on) { g_caps_lock = on; }

// A caller may fill in just the entries it has; the null ones leave the current hook in place, so
// several callers can each install a part.
void SetSkipInputHooks(const TSkipInputHooks& hooks) {
  if (hooks.is_caps_lock_read_skip) g_hooks.is_caps_lock_read_skip = hooks.is_caps_lock_read_skip;
  if (hooks.is_caps_lock_auto_play) g_hooks.is_caps_lock_auto_play = hooks.is_caps_lock_auto_play;
  if (hooks.is_input_pressed) g_hooks.is_input_pressed = hooks.is_input_pressed;
  if (hooks.consume_press) g_hooks.consume_press = hooks.consume_press;
  if (hooks.set_caps_lock_state) g_hooks.set_caps_lock_state = hooks.set_caps_lock_state;
  if (hooks.process_pending_messages) g_hooks.process_pending_messages = hooks.process_pending_messages;
  if (hooks.enable_input) g_hooks.enable_input = hooks.enable_input;
  if (hooks.show_pointer_cursor) g_hooks.show_pointer_cursor = hooks.show_pointer_cursor;
}
const TSkipInputHooks& GetSkipInputHooks() { return g_hooks; }
void ResetSkipInputHooks() { g_hooks = kDefaultHooks; }

void ResetScriptClockForTests() {
  g_tick_clock = 0;
  g_hold = false;
  g_offset = 0;
  g_scale_base = 0;
  g_factor = 1.0;
  ClearSkipModes();
  g_auto_ready = 0;
  g_suppress = 0;
  g_fast_mode_ar = 0;
  g_caps_lock = false;
  ResetSkipInputHooks();
}

}  // namespace quenor
