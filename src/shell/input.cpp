// The live input table and the input hook, the tick snapshot and its readers, the repeat
// filter, the skip keys and the two modes.
#include "shell/input.h"

#include <cstdlib>
#include <cstring>

#include "files/accessors.h"
#include "files/main_window.h"
#include "graphics/presenter.h"
#include "platform/window.h"
#include "shell/gesture.h"
#include "shell/hotspot.h"
#include "shell/pointer.h"
#include "vm/script_clock.h"

namespace quenor {
namespace {

// Window messages reach InputHook, which turns them into held flags and press times in g_in.
// SnapshotInputState copies both tables into g_snap, and IsInputPressed and ConsumePress judge
// that copy, so readers between two snapshots work from the same table. Decide, cancel and extra
// presses go through FilterRepeatPress before they are recorded. ResetInputState has to run first,
// because it is what registers the hook.
constexpr i32 kPressWindowMs = 15;
constexpr i32 kConsumeWindowMs = 60;
constexpr i32 kRepeatWindowMs = 350;
constexpr i32 kRepeatSwallows = 3;
// Key-down lParam bit: the key was already down (keyboard auto-repeat).
constexpr i64 kKeyWasDown = i64{1} << 30;

// held and press_time are indexed by input code, keys_down by virtual key. A press_time of 0 means
// there is no press to report.
struct TLiveInput {
  u8 held[256] = {};
  i32 press_time[256] = {};
  i32 press_count = 0;
  i32 last_key = 0;
  // last_raw follows messages inside the client area in both modes, last_real only in pointer
  // mode; current can also be set by StorePointerPosition.
  TInputPointer current, last_real, last_raw;
  i32 pointer_active = 1;
  bool tracking = false;
  bool key_lock = false;
  bool input_off = false;
  i32 skip_memory = 0;
  i32 filter_mask = 0;
  i32 filter_count = 0;
  i32 filter_last = 0;
  bool hook_registered = false;
  u8 keys_down[256] = {};  // every key and button message, for the down-state queries
};

struct TInputSnapshot {
  u8 held[256] = {};
  i32 press_time[256] = {};
  TInputPointer pos;
  i32 caps = 0;
};

TLiveInput g_in;
TInputSnapshot g_snap;

void NoRequest() {}
i32 NoDeliveredRequest() { return 0; }
void NoMenu() {}
void NoJoystick(i32) {}
constexpr TInputShellHooks kDefaultShellHooks = {NoRequest, NoDeliveredRequest, NoMenu, NoJoystick};
TInputShellHooks g_shell = kDefaultShellHooks;

i32 Now() { return GetScriptTime(); }
// Distance between two readings of the wrapping clock, as a non-negative number.
i64 AbsDiff(i32 a, i32 b) { return std::llabs(static_cast<i64>(static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)))); }

bool ValidCode(TInputCode c) { return c >= 0 && c < 256; }

// A forced skip outranks the skip keys, so their mode changes are dropped while it lasts.
void SetSkipUnlessForced(i32 mode) {
  if (!IsForcedSkip()) SetSkipMode(mode);
}

// The code is used as an index unchecked, so callers must pass 0..255.
void RecordPress(TInputCode code) {
  ++g_in.press_count;
  g_in.held[code] = 1;
  g_in.press_time[code] = Now();
}

void ReleaseCode(TInputCode code) { g_in.held[code] = 0; }

// The three mouse codes with their filter bits.
i32 FilterBitOf(TInputCode code) {
  switch (code) {
    case kInputDecide: return 1;
    case kInputCancel: return 2;
    case kInputExtra: return 4;
    default: return 0;
  }
}

// Skip keys: Shift runs read skip, Ctrl skip-all or the fast mode, Caps Lock ends skipping.
void SkipKeyDown(i32 k) {
  if (k == VK_SHIFT) {
    if (GetEngineCapsLock() && !IsInputDisabled()) return;
    // ORed rather than assigned, because auto-repeat sends this key-down again and a later answer
    // must not erase the first one. SkipKeyUp reads it to choose between mode 3 and mode 0.
    g_in.skip_memory |= IsAutoMode();
    SetSkipUnlessForced(2);
  } else if (k == VK_CONTROL) {
    g_in.skip_memory |= IsAutoMode();
    SetSkipUnlessForced(GetCtrlKeyDef() == 0 ? 4 : 1);
  } else if (k == VK_CAPITAL) {
    g_in.skip_memory |= IsAutoMode();
    SetSkipUnlessForced(0);
  }
}

void SkipKeyUp(i32 k) {
  if (k == VK_SHIFT || k == VK_CONTROL) {
    SetSkipUnlessForced(g_in.skip_memory ? 3 : 0);
    g_in.skip_memory = 0;
  } else if (k == VK_CAPITAL) {
    g_in.skip_memory |= IsAutoMode();
    SetSkipUnlessForced(0);
  }
}

void KeyDown(i32 k, i64 lp) {
  g_in.last_key = k;
  // Without the auto-repeat test, holding Caps Lock would flip the toggle on every repeated
  // message.
  if (k == VK_CAPITAL && !(lp & kKeyWasDown)) SetEngineCapsLock(!GetEngineCapsLock());
  SkipKeyDown(k);
  const u16 row = KeyMapRow(k);
  // This switch to keyboard mode comes before the key lock test, as do the skip keys, so the lock
  // stops only the recording below.
  if (row & (kKeyDecide | kKeyCancel | kKeyUp | kKeyDown | kKeyRight | kKeyLeft)) {
    g_in.pointer_active = 0;
    g_shell.drop_pending_request();
  }
  if (g_in.key_lock) return;
  // Tab doubles as a direction: alone it records 128 and 135, with Shift 129 and 134.
  if (k == VK_TAB) {
    const bool shift = IsKeyHeld(VK_SHIFT);
    RecordPress(shift ? kInputShiftTab : kInputTab);
    RecordPress(shift ? kInputRight : kInputLeft);
  }
  if (row & kKeyOwn) RecordPress(k);
  // These three codes need RecordInputCode for its repeat filter. Enter has row 0x003, so it
  // records 13 and then offers 130; if the filter swallows 130, code 13 is still recorded.
  if (row & kKeyDecide) RecordInputCode(k, kInputDecide, kKeyDecide, 1);
  if (row & kKeyCancel) RecordInputCode(k, kInputCancel, kKeyCancel, 1);
  if (row & kKeyExtra) RecordInputCode(k, kInputExtra, kKeyExtra, 1);
  if (row & kKeyUp) RecordPress(kInputUp);
  if (row & kKeyDown) RecordPress(kInputDown);
  if (row & kKeyRight) RecordPress(kInputRight);
  if (row & kKeyLeft) RecordPress(kInputLeft);
  if (row & kKeyEraseSpace) RecordPress(kInputEraseSpace);
}

void KeyUp(i32 k) {
  SkipKeyUp(k);
  if (g_in.key_lock) return;
  // Shift may have changed since Tab went down, so both pairs are released whichever was recorded.
  if (k == VK_TAB)
    for (TInputCode c : {kInputTab, kInputShiftTab, kInputRight, kInputLeft}) ReleaseCode(c);
  const u16 row = KeyMapRow(k);
  if (row & kKeyOwn) ReleaseCode(k);
  if (row & kKeyDecide) ReleaseCode(kInputDecide);
  if (row & kKeyCancel) ReleaseCode(kInputCancel);
  if (row & kKeyExtra) ReleaseCode(kInputExtra);
  if (row & kKeyUp) ReleaseCode(kInputUp);
  if (row & kKeyDown) ReleaseCode(kInputDown);
  if (row & kKeyRight) ReleaseCode(kInputRight);
  if (row & kKeyLeft) ReleaseCode(kInputLeft);
  if (row & kKeyEraseSpace) ReleaseCode(kInputEraseSpace);
}

// The position carried by a move or button message (unsigned 16-bit words of lParam).
void UpdatePosition(u32 msg, i64 lp) {
  // While the pointer is captured it can leave the window, and an x of -1 then reads as 65535, too
  // large for the client area.
  const i32 x = static_cast<i32>(LoWord(static_cast<u64>(lp)));
  const i32 y = static_cast<i32>(HiWord(static_cast<u64>(lp)));
  // Outside the client area the mouse codes are let go and the stored positions keep their last
  // inside values.
  if (!IsPointInClient(x, y)) {
    for (TInputCode c : {kInputDecide, kInputExtra, kInputCancel}) ReleaseCode(c);
    return;
  }
  // Only ButtonUp can get here in keyboard mode, since the move and button-down paths set
  // pointer_active first. A release at a new point then returns to pointer mode; one at the same
  // point does not.
  const bool moved = x != g_in.last_raw.x || y != g_in.last_raw.y;
  if (g_in.pointer_active == 0 && moved) {
    g_in.pointer_active = 1;
    g_in.tracking = true;
  }
  // A move over the picture means the pointer is in the window until it leaves.
  if (msg == WM_MOUSEMOVE) g_in.tracking = true;
  g_in.last_raw = {x, y};
  if (g_in.pointer_active == 1) g_in.current = g_in.last_real = {x, y};
}

TInputCode ButtonCode(u32 msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: return kInputDecide;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP: return kInputCancel;
    default: return kInputExtra;
  }
}

u32 ButtonKey(TInputCode code) {
  return code == kInputDecide ? VK_LBUTTON : (code == kInputCancel ? VK_RBUTTON : VK_MBUTTON);
}

// The press is recorded before UpdatePosition so that a point outside the client area can still
// release it; in the other order the code would stay held. Capture and pointer mode apply even
// when the filter swallows the press.
void ButtonDown(WindowId w, u32 msg, i64 lp) {
  const TInputCode code = ButtonCode(msg);
  g_in.keys_down[ButtonKey(code)] = 1;
  SetPointerCapture(w, true);
  RecordInputCode(-1, code, 0, 1);
  g_shell.drop_pending_request();
  g_in.pointer_active = 1;
  UpdatePosition(msg, lp);
}

void ButtonUp(WindowId w, u32 msg, i64 lp) {
  const TInputCode code = ButtonCode(msg);
  g_in.keys_down[ButtonKey(code)] = 0;
  SetPointerCapture(w, false);
  ReleaseCode(code);
  UpdatePosition(msg, lp);
}

// The low word of WM_PARENTNOTIFY names the button pressed over a child window. The matching
// button-up goes to the child, so the release is recorded at once; the press time remains and lets
// the readers see the click.
void ChildButton(u64 wp) {
  const u32 what = LoWord(wp);
  if (what != WM_LBUTTONDOWN && what != WM_RBUTTONDOWN && what != WM_MBUTTONDOWN) return;
  const TInputCode code = ButtonCode(what);
  RecordInputCode(-1, code, 0, 1);
  RecordInputCode(-1, code, 0, 0);
  g_in.pointer_active = 1;
}

}  // namespace

// ---- the hook ------------------------------------------------------------------------------

int InputHook(WindowId window, u32 msg, u64 wp, i64 lp) {
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Only the held flags go, on gaining as well as losing the focus; press times stay and
      // simply age out.
      std::memset(g_in.held, 0, sizeof g_in.held);
      // Keys released while another window had the focus are never reported to this one.
      if (msg == WM_KILLFOCUS) std::memset(g_in.keys_down, 0, sizeof g_in.keys_down);
      return 0;
    case WM_KEYDOWN:
      if (wp < 256) {
        // Set before KeyDown runs, because the Tab case there asks IsKeyHeld about Shift.
        g_in.keys_down[wp] = 1;
        KeyDown(static_cast<i32>(wp), lp);
      }
      return 0;
    case WM_KEYUP:
      if (wp < 256) {
        g_in.keys_down[wp] = 0;
        KeyUp(static_cast<i32>(wp));
      }
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wp < 256) g_in.keys_down[wp] = msg == WM_SYSKEYDOWN ? 1 : 0;
      // Default handling of Alt would activate the menu, so this case supplies its own result and
      // returns 1; the other messages return 0.
      if (g_in.key_lock && wp == VK_MENU) return SetHookResult(1), 1;
      return 0;
    case WM_MOUSEWHEEL: {
      // The wheel delta is signed: a high word of 0xFF88 becomes -120, a turn down. Only the press
      // time is set, since no release message would ever clear a held flag.
      const i32 delta = static_cast<i16>(static_cast<u16>(HiWord(wp)));
      if (delta > 0) g_in.press_time[kInputWheelUp] = Now();
      else if (delta < 0) g_in.press_time[kInputWheelDown] = Now();
      return 0;
    }
    case WM_MOUSEMOVE:
      g_in.pointer_active = 1;
      UpdatePosition(msg, lp);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: ButtonDown(window, msg, lp); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: ButtonUp(window, msg, lp); return 0;
    case WM_PARENTNOTIFY: ChildButton(wp); return 0;
    case WM_MOUSELEAVE: g_in.tracking = false; return 0;
    default: return 0;
  }
}

void RecordInputCode(i32 vk, TInputCode code, u16 flag_mask, i32 press) {
  // A negative vk skips the key-map test; the mouse paths pass -1 for that.
  if (vk >= 0 && !(KeyMapRow(vk) & flag_mask)) return;
  if (!ValidCode(code)) return;
  // Releases bypass the filter, so a held flag can be cleared at any time.
  if (press == 0) {
    ReleaseCode(code);
    return;
  }
  // Placed before the filter, so even a swallowed decide or cancel press ends skipping.
  if (code == kInputDecide || code == kInputCancel) SetSkipUnlessForced(0);
  if (const i32 bit = FilterBitOf(code); bit && FilterRepeatPress(bit)) return;
  RecordPress(code);
}

// ---- state, snapshot and readers -----------------------------------------------------------

void ResetInputState() {
  // The flag keeps repeated resets from adding the hook again.
  if (!g_in.hook_registered) {
    AddMessageHook(&InputHook);
    g_in.hook_registered = true;
  }
  // keys_down is left alone, since a reset does not lift a key that is physically down.
  std::memset(g_in.held, 0, sizeof g_in.held);
  std::memset(g_in.press_time, 0, sizeof g_in.press_time);
  std::memset(g_snap.held, 0, sizeof g_snap.held);
  std::memset(g_snap.press_time, 0, sizeof g_snap.press_time);
  g_in.key_lock = false;
  g_shell.set_joystick_mapping(1);
}

void SnapshotInputState() {
  // Live recording goes on while input is disabled. Readers get an empty table, and a key still
  // held shows up in the first snapshot after input is enabled again.
  if (IsInputDisabled()) {
    std::memset(g_snap.held, 0, sizeof g_snap.held);
    std::memset(g_snap.press_time, 0, sizeof g_snap.press_time);
    g_snap.caps = 0;
    return;
  }
  std::memcpy(g_snap.held, g_in.held, sizeof g_snap.held);
  std::memcpy(g_snap.press_time, g_in.press_time, sizeof g_snap.press_time);
  g_snap.pos = g_in.current;
  g_snap.caps = GetEngineCapsLock() ? 1 : 0;
}

i32 IsInputPressed(TInputCode code) {
  if (IsInputDisabled() || !ValidCode(code)) return 0;
  // The time test catches a tap that ended before the snapshot: pressed at 1000 and released at
  // 1004, it reads 1 at 1010 and 0 from 1015 on.
  if (g_snap.held[code]) return 1;
  const i32 t = g_snap.press_time[code];
  return t != 0 && AbsDiff(Now(), t) < kPressWindowMs ? 1 : 0;
}

u32 ConsumePress(TInputCode code) {
  if (IsInputDisabled() || !ValidCode(code)) return 0;
  const i32 t = g_snap.press_time[code];
  // Only the live time is cleared, so a second call before the next snapshot can return the same
  // press. A press at 1000 gives 1000 at 1050 and 0 from 1060 on.
  g_in.press_time[code] = 0;
  return t != 0 && AbsDiff(Now(), t) < kConsumeWindowMs ? static_cast<u32>(t) : 0;
}

// filter_last is not touched, so the first press is measured from the last one that reached the
// filter, even if that was before arming.
void ArmClickRepeatFilter(i32 mask) {
  g_in.filter_mask = mask;
  g_in.filter_count = kRepeatSwallows;
}

i32 FilterRepeatPress(i32 bit) {
  const i32 now = Now();
  // Armed with mask 1 after a press at 1000, presses at 1200, 1400 and 1600 are swallowed, each
  // measured from the one before; the third empties the mask and 1800 passes. A gap of 350 ms or
  // more, or a bit outside the mask, passes and disarms the filter at once.
  if ((g_in.filter_mask & bit) && AbsDiff(now, g_in.filter_last) < kRepeatWindowMs) {
    g_in.filter_last = now;
    if (--g_in.filter_count <= 0) g_in.filter_mask = 0;
    return 1;
  }
  g_in.filter_last = now;
  g_in.filter_mask = 0;
  return 0;
}

void PressSkipButton() {
  if (FilterRepeatPress(4)) return;
  ++g_in.press_count;
  // No held flag is set because no release follows; readers find the press by its time.
  g_in.press_time[kInputExtra] = Now();
}

i32 TakeLastKey() {
  const i32 k = g_in.last_key;
  g_in.last_key = 0;
  return k;
}
void ClearLastKey() { g_in.last_key = 0; }
i32 GetPressCount() { return g_in.press_count; }

i32 IsPointerActive() { return g_in.pointer_active; }
void SetPointerActive(i32 on) { g_in.pointer_active = on; }

// Caps Lock serves one role at a time, chosen by the caps mode, and the snapshot value holds
// steady until the next snapshot.
i32 IsCapsLockReadSkip() { return GetCapsMode() == 0 ? g_snap.caps : 0; }
i32 IsCapsLockAutoPlay() { return GetCapsMode() == 1 ? g_snap.caps : 0; }
void SetCapsLockState(i32 on) { SetEngineCapsLock(on != 0); }
i32 GetCapsLockToggle() { return GetEngineCapsLock() ? 1 : 0; }

void DisableInput() { g_in.input_off = true; }
void EnableInput() { g_in.input_off = false; }
// A delivered request overrides the off switch, so input works again while one is being handled.
i32 IsInputDisabled() { return g_in.input_off && g_shell.get_delivered_request() == 0 ? 1 : 0; }

i32 IsKeyLockOn() { return g_in.key_lock ? 1 : 0; }
void SetKeyLock(bool on) { g_in.key_lock = on; }

// This is the live state: neither the snapshot, the key lock nor disabled input affects it.
bool IsKeyHeld(i32 vk) { return vk >= 0 && vk < 256 && g_in.keys_down[vk] != 0; }

TInputPointer GetCurrentPointer() { return g_in.current; }
TInputPointer GetSnapshotPointer() { return g_snap.pos; }
TInputPointer GetLastRealPointer() { return g_in.last_real; }
// Both copies are written so that readers agree at once and the next snapshot does not bring the
// old point back.
void StorePointerPosition(i32 x, i32 y) { g_in.current = g_snap.pos = {x, y}; }
bool IsWindowTracking() { return g_in.tracking; }

// Null entries keep the current function, so separate modules can each install their part, and
// calls through g_shell need no null test.
void SetInputShellHooks(const TInputShellHooks& hooks) {
  if (hooks.drop_pending_request) g_shell.drop_pending_request = hooks.drop_pending_request;
  if (hooks.get_delivered_request) g_shell.get_delivered_request = hooks.get_delivered_request;
  if (hooks.sync_menu_state) g_shell.sync_menu_state = hooks.sync_menu_state;
  if (hooks.set_joystick_mapping) g_shell.set_joystick_mapping = hooks.set_joystick_mapping;
}
const TInputShellHooks& GetInputShellHooks() { return g_shell; }

void ResetInputForTests() {
  g_in = TLiveInput{};
  g_snap = TInputSnapshot{};
  g_shell = kDefaultShellHooks;
  SetSpaceKeyRole(0);
  ResetPointerForTests();
  ResetHotspotsForTests();
  ResetGesturesForTests();
}

}  // namespace quenor
