// Gestures: the button hook (capture, confinement, press and release times), the handler sets,
// and one pass of gesture input that turns the two records into callbacks.
#include "shell/gesture.h"

#include <algorithm>
#include <cstdlib>

#include "files/accessors.h"
#include "files/main_window.h"
#include "graphics/presenter.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/call_args.h"
#include "shell/input.h"
#include "shell/pointer.h"
#include "vm/dispatch.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// The larger of the two axis distances is tested with >, so a press moved by (8, 8) is still a
// possible click and one moved by (9, 0) is not.
constexpr i32 kClickSlop = 8;       // pixels of movement that end a pending click
constexpr i32 kClickDelayMs = 250;  // a pending click resolves after this
// SysGestureBegin sets the previous position back by this much on both axes, so the first poll
// sees a move and reports the position even if the mouse rests.
constexpr i32 kFirstPollOffset = 999;

// press, click, double click, drag start, drag, drag end, cancelled by the other button
struct TButtonHandlers {
  // Script function keys, indexed by the enum below. Script arguments 1 to 7 fill them in this
  // order, so the two must change together.
  u32 key[7];
};
enum { kOnPress, kOnClick, kOnDouble, kOnDragStart, kOnDrag, kOnDragEnd, kOnCancelled };

struct TButtonState {
  i32 down;
  i32 press_x, press_y;
  u32 pending_click;  // time of a press whose click is not decided yet, 0 none
  u32 double_click;
  // Used as a flag: the release time is stored, but PollButton only tests it for non-zero.
  u32 up_after_drag;
  i32 mode;  // 0 none, 1 double click, 2 dragging
};

struct TGestureRecord {
  i32 x, y;
  TButtonState b[2];  // left, right
  i32 both;
};

TButtonHandlers g_handlers[2];
u32 g_on_poll = 0, g_on_moved = 0, g_on_wheel = 0;
// GestureHook writes g_cur as messages arrive; g_prev is the copy kept by the last poll.
// PollButton finds edges by comparing the two, so a press and release between two polls gives no
// press callback, though its click is still reported through pending_click.
TGestureRecord g_cur, g_prev;

// The game picture as a rectangle of the window.
WindowRect GameAreaInWindow() {
  const i32 x0 = GameToWindowX(0), y0 = GameToWindowY(0);
  // The last pixel is converted rather than the size, and 1 is added back because both corners are
  // inclusive: corners 100 and 739 give a width of 640.
  const i32 x1 = GameToWindowX(GetClientWidth() - 1), y1 = GameToWindowY(GetClientHeight() - 1);
  return WindowRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void Hold(WindowId w) {
  SetPointerCapture(w, true);
  const WindowRect r = GameAreaInWindow();
  ConfinePointer(w, &r);
}

void LetGo(WindowId w) {
  SetPointerCapture(w, false);
  ConfinePointer(w, nullptr);
}

// Windows sends the double-click message in place of the second press, so the order is down, up,
// double, up. Mode 1 marks that second press and keeps it from turning into a drag.
void ButtonDown(WindowId w, int i, i64 lp, bool dbl) {
  Hold(w);
  TButtonState& b = g_cur.b[i];
  b.down = 1;
  b.mode = 0;
  b.press_x = WindowToGameX(LoWordSigned(lp));
  b.press_y = WindowToGameY(HiWordSigned(lp));
  if (dbl) {
    b.double_click = TimeGetTime();
    b.mode = 1;
  } else {
    b.pending_click = TimeGetTime();
  }
  // With both buttons down neither gesture goes on. Clearing both down flags makes the later
  // releases return early in ButtonUp, and PollGestures does the cancelling when it sees both.
  if (g_cur.b[1 - i].down) {
    SetPointerCapture(w, false);
    g_cur.both = 1;
    g_cur.b[0].down = g_cur.b[1].down = 0;
  }
}

void ButtonUp(WindowId w, int i) {
  // Comes before the down test because a release after a two-button press has down at 0 and must
  // still lift the confinement that Hold set.
  LetGo(w);
  TButtonState& b = g_cur.b[i];
  if (!b.down) return;
  b.down = 0;
  if (b.mode == 1) {
    // The first press of the pair may still be waiting, and must not come out as a single click as
    // well.
    b.pending_click = 0;
  } else if (b.mode == 2) {
    b.up_after_drag = TimeGetTime();
    // Leaving mode 2 here means the next poll reports the drag end without another drag step
    // before it. A plain release changes neither mode nor pending_click, so the click stays open
    // for PollButton to decide.
    b.mode = 0;
  }
}

void Call(u32 key, std::initializer_list<i32> values) {
  QueueScriptCallback(key, static_cast<i32>(values.size()), values.begin());
}

void PollButton(int i, i32 x, i32 y) {
  const TButtonHandlers& h = g_handlers[i];
  TButtonState& b = g_cur.b[i];
  const TButtonState& was = g_prev.b[i];
  if (b.down && !was.down) Call(h.key[kOnPress], {x, y});
  // Tested before pending_click so that a double click swallows the single click still waiting. A
  // first click that an earlier poll has already decided has been reported by then.
  if (b.double_click) {
    Call(h.key[kOnDouble], {x, y});
    b.pending_click = b.double_click = 0;
  } else if (b.pending_click) {
    const i32 moved = std::max(std::abs(x - b.press_x), std::abs(y - b.press_y));
    // The unsigned difference stays right when the timer wraps: a press at 0xFFFFFFF0 polled at
    // 0x10 has age 32.
    const i32 age = static_cast<i32>(TimeGetTime() - b.pending_click);
    if (moved > kClickSlop || age > kClickDelayMs) {
      // A button still held becomes a drag even without movement, a released one a click at the
      // press point. Pressed at 1000 and released at 1080, a still mouse gets nothing at 1250 and
      // its click at 1251.
      if (b.down) b.mode = 2;
      else Call(h.key[kOnClick], {b.press_x, b.press_y});
      b.pending_click = 0;
    }
  }
  if (b.mode == 2) {
    // Mode may have become 2 a few lines above, so the drag starts in that same pass. Later passes
    // report a drag each time, moved or not.
    if (was.mode != 2) Call(h.key[kOnDragStart], {b.press_x, b.press_y});
    else Call(h.key[kOnDrag], {x, y});
  }
  if (b.up_after_drag) {
    Call(h.key[kOnDragEnd], {x, y});
    b.up_after_drag = 0;
    b.mode = 0;
  }
}

}  // namespace

int GestureHook(WindowId window, u32 msg, u64, i64 lp) {
  if (msg < WM_MOUSEMOVE || msg > WM_MBUTTONDBLCLK) return 0;
  switch (msg) {
    case WM_LBUTTONDOWN: ButtonDown(window, 0, lp, false); break;
    case WM_LBUTTONDBLCLK: ButtonDown(window, 0, lp, true); break;
    case WM_LBUTTONUP: ButtonUp(window, 0); break;
    case WM_RBUTTONDOWN: ButtonDown(window, 1, lp, false); break;
    case WM_RBUTTONDBLCLK: ButtonDown(window, 1, lp, true); break;
    case WM_RBUTTONUP: ButtonUp(window, 1); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: Hold(window); break;
    case WM_MBUTTONUP: LetGo(window); break;
    default: break;
  }
  // Reached by plain move messages too, which match no case above but lie inside the range.
  if (!IsPointerCursorShown()) SetCursorHidden(true);
  return 0;
}

void PollGestures() {
  int cx = 0, cy = 0;
  if (GetCursorClientPos(GetMainWindow(), &cx, &cy)) {
    g_cur.x = WindowToGameX(cx);
    g_cur.y = WindowToGameY(cy);
  }
  const i32 x = g_cur.x, y = g_cur.y;
  // Without a wheel handler the presses are not consumed and stay for other readers. Up and down
  // in one pass give mask 3.
  if (g_on_wheel) {
    i32 mask = 0;
    if (ConsumePress(kInputWheelUp)) mask |= 1;
    if (ConsumePress(kInputWheelDown)) mask |= 2;
    if (ConsumePress(kInputEraseSpace)) mask |= 4;
    if (mask) Call(g_on_wheel, {x, y, mask});
  }
  if (g_cur.both) {
    // Only a button that was dragging at the last poll gets the cancel call, with the point where
    // its drag began. Zeroing both records then drops pending clicks and drags.
    for (int i = 0; i < 2; ++i)
      if (g_prev.b[i].mode == 2) Call(g_handlers[i].key[kOnCancelled], {g_prev.b[i].press_x, g_prev.b[i].press_y});
    g_cur = g_prev = TGestureRecord{};
  } else {
    PollButton(0, x, y);
    PollButton(1, x, y);
  }
  const i32 ld = g_cur.b[0].down, rd = g_cur.b[1].down;
  if (g_cur.x != g_prev.x || g_cur.y != g_prev.y) Call(g_on_moved, {g_cur.x, g_cur.y, ld, rd});
  Call(g_on_poll, {g_cur.x, g_cur.y, ld, rd});
  // Must stay last, as the edge and movement tests above need the previous pass's values.
  g_prev = g_cur;
}

namespace {
using shell_args::Int;
using shell_args::Result;

i32 SysGestureBegin(i32 argc, bool) {
  g_on_poll = static_cast<u32>(Int(argc, 1));
  g_on_moved = static_cast<u32>(Int(argc, 2));
  g_on_wheel = static_cast<u32>(Int(argc, 3));
  g_cur = g_prev = TGestureRecord{};
  g_cur.x = GetPointerX();
  g_cur.y = GetPointerY();
  g_prev.x = g_cur.x - kFirstPollOffset;
  g_prev.y = g_cur.y - kFirstPollOffset;
  AddMessageHook(&GestureHook);
  return Result(0);
}

i32 SysGestureEnd(i32, bool) {
  RemoveMessageHook(&GestureHook);
  // Once the hook is gone no release message would undo Hold, so a button held at this moment is
  // let go here.
  LetGo(GetMainWindow());
  return Result(0);
}

i32 SysGesturePoll(i32 argc, bool drop) {
  // The poll's result is left before any callback is queued, which is why this returns a plain 0
  // instead of Result(0).
  LeavePollResult(argc, drop);
  PollGestures();
  return 0;
}

i32 SetButtonHandlers(int i, i32 argc) {
  for (int k = 0; k < 7; ++k) g_handlers[i].key[k] = static_cast<u32>(Int(argc, k + 1));
  return Result(0);
}
i32 SysGestureSetLeft(i32 argc, bool) { return SetButtonHandlers(0, argc); }
i32 SysGestureSetRight(i32 argc, bool) { return SetButtonHandlers(1, argc); }
}  // namespace

void RegisterGestureSyscalls() {
  RegisterSyscall(0xA909A32A, SysGestureBegin, TSyscallKind::kPlain);
  RegisterSyscall(0xAF6571AB, SysGestureEnd, TSyscallKind::kPlain);
  RegisterSyscall(0xAD0F8767, SysGesturePoll, TSyscallKind::kControl);
  RegisterSyscall(0x163C0878, SysGestureSetLeft, TSyscallKind::kPlain);
  RegisterSyscall(0xD215E29A, SysGestureSetRight, TSyscallKind::kPlain);
}

void ResetGesturesForTests() {
  RemoveMessageHook(&GestureHook);
  g_handlers[0] = g_handlers[1] = TButtonHandlers{};
  g_on_poll = g_on_moved = g_on_wheel = 0;
  g_cur = g_prev = TGestureRecord{};
}

}  // namespace quenor
