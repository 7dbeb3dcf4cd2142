// The joystick: device choice, the two key mappings, the 10 ms poll that turns stick and
// button changes into key messages for the main window, and the focus filter.
#include "shell/joystick.h"

#include <cstdlib>

#include "files/accessors.h"
#include "files/main_window.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "shell/engine_host.h"
#include "shell/input.h"

namespace quenor {
namespace {

TJoystickState g;

// The bits in the order their keys are sent.
constexpr u32 kBitOrder[] = {kJoyButtonA, kJoyButtonB, kJoyUp, kJoyDown, kJoyLeft, kJoyRight};

// The keys a mapping change releases, in order.
constexpr u32 kReleaseOrder[] = {VK_ESCAPE, VK_RETURN, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT,
                                 VK_RIGHT, VK_LEFT, VK_NUMPAD8, VK_NUMPAD2, VK_NUMPAD4, VK_NUMPAD6,
                                 'Z', 'X', 'I', 'M', 'J', 'L'};

// A key as a keyboard gives it, queued for the main window: the engine's own input only.
void SendKey(u32 vk, bool press) {
  const WindowId w = GetMainWindow();
  if (!w) return;
  const i64 lp = press ? 1 : static_cast<i64>((1ull << 31) | (1ull << 30) | 1);
  PostWindowMessage(w, press ? WM_KEYDOWN : WM_KEYUP, vk, lp);
}

void RegisterFilter() {
  if (g.filter_registered) return;
  AddMessageHook(&JoystickFocusFilter);
  g.filter_registered = 1;
  if (!g.exit_handler_registered) {
    g.exit_handler_registered = 1;
    PushExitHandler(&ReleaseJoystickHook);
  }
  g.inactive = 0;
  g.last_first = g.last_second = 0;
}

void RemoveFilter() {
  if (!g.filter_registered) return;
  RemoveMessageHook(&JoystickFocusFilter);
  g.filter_registered = 0;
}

// The keys a stick still holds are let go (a joystick that went away must not leave a key
// held down for ever).
void ReleaseHeld(u32* last, bool second) {
  for (const u32 bit : kBitOrder)
    if (*last & bit) SendKey(JoystickKeyFor(bit, g.mapping, second), false);
  *last = 0;
}

// A joystick that cannot be read turns the joystick off until it is selected again.
void TurnOff() { SelectJoystick(kJoystickOff); }

bool Read(int index, u32* state) {
  TJoyReading r;
  if (!CurrentJoystickBackend().ReadJoystick(index, &r)) return false;
  *state = JoystickStateOf(r.x, r.y, r.buttons);
  return true;
}

// Sends the keys of the bits that changed since `*last`, then remembers the new state.
void SendChanges(u32 state, u32* last, bool second) {
  if (state == *last) return;
  const u32 changed = state ^ *last;
  *last = state;
  for (const u32 bit : kBitOrder) {
    if (!(changed & bit) || g.inactive) continue;
    SendKey(JoystickKeyFor(bit, g.mapping, second), (state & bit) != 0);
  }
}

void PollSecondStick() {
  u32 state = 0;
  if (!Read(1, &state)) {
    // Only one joystick is there: it is read alone from now on.
    ReleaseHeld(&g.last_second, true);
    g.device = 0;
    RegisterFilter();
    g.remembered = 0;
    return;
  }
  SendChanges(state, &g.last_second, true);
}

}  // namespace

u32 JoystickStateOf(u32 x, u32 y, u32 buttons) {
  u32 s = 0;
  if (x < 10922) s |= kJoyLeft;
  if (x > 54612) s |= kJoyRight;
  if (y < 10922) s |= kJoyUp;
  if (y > 54612) s |= kJoyDown;
  if (buttons & (1u | 4u)) s |= kJoyButtonA;
  if (buttons & (2u | 8u)) s |= kJoyButtonB;
  return s;
}

u32 JoystickKeyFor(u32 bit, i32 mapping, bool second_stick) {
  struct Row {
    u32 bit, keys, letters, second;
  };
  static constexpr Row kRows[] = {
      {kJoyButtonA, VK_ESCAPE, 'Z', VK_RIGHT}, {kJoyButtonB, VK_RETURN, 'X', VK_LEFT},
      {kJoyUp, VK_UP, 'I', VK_NUMPAD8},        {kJoyDown, VK_DOWN, 'M', VK_NUMPAD2},
      {kJoyLeft, VK_LEFT, 'J', VK_NUMPAD4},    {kJoyRight, VK_RIGHT, 'L', VK_NUMPAD6},
  };
  for (const Row& r : kRows)
    if (r.bit == bit) return mapping != 2 ? r.keys : (second_stick ? r.second : r.letters);
  return 0;
}

void PollJoystick() {
  const u32 now = TimeGetTime();
  if (std::llabs(static_cast<i64>(now) - static_cast<i64>(g.last_poll)) < 10) return;
  g.last_poll = now;
  if (g.device == kJoystickOff) return;
  u32 state = 0;
  if (g.mapping != 2) {
    const int first = g.device == kJoystickBoth ? 0 : g.device;
    if (!Read(first, &state)) return TurnOff();
    u32 other = 0;
    if (g.device == kJoystickBoth && Read(1, &other)) state |= other;
    return SendChanges(state, &g.last_first, false);
  }
  if (g.device == kJoystickBoth) PollSecondStick();
  const int first = g.device == kJoystickBoth ? 0 : g.device;
  if (!Read(first, &state)) return TurnOff();
  SendChanges(state, &g.last_first, false);
}

void SelectJoystick(i32 n) {
  if (n == 0 || n == 1 || n == 2) {
    g.device = n == 2 ? kJoystickBoth : n;
    g.remembered = g.device;
    RegisterFilter();
    return;
  }
  // Turned off, it lets go of what it holds.
  ReleaseHeld(&g.last_first, false);
  ReleaseHeld(&g.last_second, true);
  g.device = kJoystickOff;
  RemoveFilter();
  g.remembered = kJoystickOff;
}

void SelectJoystickForJoyUse(i32 joy_use) {
  switch (joy_use) {
    case 1: SelectJoystick(0); break;
    case 2: SelectJoystick(2); break;
    default: SelectJoystick(-1); break;
  }
}

void SetJoystickMapping(i32 mapping) {
  const bool was_on = g.device != kJoystickOff;
  g.mapping = mapping == 2 ? 2 : 1;
  g.device = g.mapping == 2 && g.remembered != kJoystickOff ? kJoystickBoth : g.remembered;
  // The keys a joystick may have pressed are let go; without a joystick there are none.
  if (!was_on && g.device == kJoystickOff) return;
  for (const u32 vk : kReleaseOrder) {
    if (g.inactive) break;
    SendKey(vk, false);
  }
}

int JoystickFocusFilter(WindowId, u32 msg, u64 wParam, i64) {
  switch (msg) {
    case WM_SETFOCUS: g.inactive = 0; break;
    case WM_KILLFOCUS: g.inactive = 1; break;
    case WM_MENUSELECT: g.inactive = wParam >= 0xFFFF0000u ? 0 : 1; break;
    default: break;
  }
  return 0;
}

void ReleaseJoystickHook() { RemoveFilter(); }

const TJoystickState& GetJoystickState() { return g; }

void ResetJoystickForTests() {
  RemoveFilter();
  const i32 exit_registered = g.exit_handler_registered;
  g = TJoystickState{};
  g.exit_handler_registered = exit_registered;
}

void InstallJoystickServices() {
  SetJoystickSelectHook(&SelectJoystickForJoyUse);
  TInputShellHooks ih;
  ih.set_joystick_mapping = &SetJoystickMapping;
  SetInputShellHooks(ih);
  TEngineHostServices host;
  host.poll_joystick = &PollJoystick;
  SetEngineHostServices(host);
}

}  // namespace quenor
