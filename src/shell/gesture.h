// Gestures: presses, clicks, double clicks, drags and wheel turns of the left and right mouse
// buttons, reported to script callbacks by polling.
#pragma once
#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// The main-window hook that follows the buttons while gestures are on (from gesture_begin to
// gesture_end); it never claims a message.
int GestureHook(WindowId window, u32 msg, u64 wParam, i64 lParam);

// One pass of gesture input for the current thread (gesture_poll after its result).
void PollGestures();

void RegisterGestureSyscalls();

// Tests: handlers, records and the hook forgotten.
void ResetGesturesForTests();

}  // namespace quenor
