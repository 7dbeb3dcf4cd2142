// The joystick: one or two joysticks polled every tick, their direction and button changes
// turned into key presses that reach the game through its own keyboard path; the two key
// mappings, the device choice of the JoyUse setting and the focus filter.
#pragma once
#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// Device choices.
constexpr i32 kJoystickOff = -1;
constexpr i32 kJoystickBoth = -2;

// State bits of one stick.
constexpr u32 kJoyButtonA = 1, kJoyButtonB = 2, kJoyLeft = 4, kJoyRight = 8, kJoyUp = 16, kJoyDown = 32;

// Polls at most every 10 ms (the interpreter's tick step).
void PollJoystick();
// 0 joystick 0, 1 joystick 1, 2 both; anything else turns the joystick off.
void SelectJoystick(i32 n);
// The JoyUse setting's choice: 0 off, 1 joystick 0, 2 both.
void SelectJoystickForJoyUse(i32 joy_use);
// 1 keyboard keys, 2 letter keys and a second stick. A mapping returns to the device chosen
// last; the second stick is read only while a joystick is in use: a script's mapping never
// turns on a joystick that the player's setting left off.
void SetJoystickMapping(i32 mapping);
// The main-window hook: the window's focus and an open menu stop the keys. Claims nothing.
int JoystickFocusFilter(WindowId window, u32 msg, u64 wParam, i64 lParam);
// Exit handler: the focus filter goes.
void ReleaseJoystickHook();

// The state bits of one reading (positions in 0..65535; buttons bit 0 = button 1).
u32 JoystickStateOf(u32 x, u32 y, u32 buttons);
// The key a state bit sends: mapping 1, mapping 2's first stick, or mapping 2's second stick.
u32 JoystickKeyFor(u32 bit, i32 mapping, bool second_stick);

struct TJoystickState {
  i32 device = kJoystickOff;
  i32 remembered = kJoystickOff;
  i32 mapping = 1;
  u32 last_first = 0, last_second = 0;
  u32 last_poll = 0;
  i32 inactive = 0;
  i32 filter_registered = 0;
  i32 exit_handler_registered = 0;
};
const TJoystickState& GetJoystickState();
void ResetJoystickForTests();

// Points the accessors' JoyUse hook, the input layer's mapping slot and the interpreter host's
// poll step at this module.
void InstallJoystickServices();

}  // namespace quenor
