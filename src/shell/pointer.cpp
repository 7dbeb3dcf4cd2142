// The pointer calls: game coordinates of the recorded pointer, moving it and the system cursor,
// the client-area test, hiding the cursor, and the mouse system calls.
#include "shell/pointer.h"

#include "files/accessors.h"
#include "graphics/presenter.h"
#include "files/main_window.h"
#include "platform/window.h"
#include "shell/call_args.h"
#include "shell/input.h"
#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

constexpr i32 kRealPosition = -10000;

bool g_cursor_hidden = false;

}  // namespace

i32 GetPointerX() { return WindowToGameX(GetSnapshotPointer().x); }
i32 GetPointerY() { return WindowToGameY(GetSnapshotPointer().y); }

void SetPointerPosition(i32 x, i32 y) {
  if (x == kRealPosition) {
    const TInputPointer p = GetLastRealPointer();
    StorePointerPosition(p.x, p.y);
    return;
  }
  StorePointerPosition(GameToWindowX(x), GameToWindowY(y));
}

void WarpPointer(i32 x, i32 y) {
  SetPointerPosition(x, y);
  const TInputPointer p = GetCurrentPointer();
  WarpCursorTo(GetMainWindow(), p.x, p.y);
}

i32 IsPointerInClient() {
  if (!IsWindowTracking()) return 0;
  int x = 0, y = 0;
  if (!GetCursorClientPos(GetMainWindow(), &x, &y)) return 0;
  return IsPointInClient(x, y) ? 1 : 0;
}

i32 ShowPointerCursor() {
  const i32 was_hidden = g_cursor_hidden ? 1 : 0;
  if (g_cursor_hidden) {
    SetCursorHidden(false);
    g_cursor_hidden = false;
  }
  return was_hidden;
}

void HidePointerCursor() {
  if (g_cursor_hidden) return;
  SetCursorHidden(true);
  g_cursor_hidden = true;
}

i32 IsPointerCursorShown() { return g_cursor_hidden ? 0 : 1; }

void ResetPointerForTests() { g_cursor_hidden = false; }

void QueueScriptCallback(u32 key, i32 n, const i32* values) {
  TScriptThread* t = CurrentThread();
  if (key == 0 || !t) return;
  for (i32 i = n; i-- > 0;) StackPushInt(values[i]);
  CallScriptFunction(key, n);
  // The callback's result is not left on the stack of the frame it returns to: that frame is
  // the poll's caller or the callback queued before it, which has not started yet and would
  // find the value among its locals.
  t->frames[t->frame_index - 1].discard = 1;
}

void LeavePollResult(i32 argc, bool drop) {
  for (i32 i = 0; i < argc; ++i) StackPop();
  if (!drop) StackPushInt(0);
}

namespace {
using shell_args::Int;
using shell_args::Result;

i32 SysMouseGetX(i32, bool) { return Result(GetPointerX()); }
i32 SysMouseGetY(i32, bool) { return Result(GetPointerY()); }

i32 SysMouseGetButtons(i32, bool) {
  i32 mask = 0;
  if (IsInputPressed(kInputDecide)) mask |= 1;
  if (IsInputPressed(kInputCancel)) mask |= 2;
  if (IsInputPressed(kInputExtra)) mask |= 4;
  if (IsInputPressed(kInputWheelUp)) mask |= 8;
  if (IsInputPressed(kInputWheelDown)) mask |= 16;
  return Result(mask);
}

i32 SysPointerCursorSet(i32 argc, bool) {
  const i32 shown = IsPointerCursorShown();
  if (Int(argc, 1)) ShowPointerCursor();
  else HidePointerCursor();
  return Result(shown);
}

i32 SysMouseSetPos(i32 argc, bool) {
  SetPointerPosition(Int(argc, 1), Int(argc, 2));
  return Result(0);
}

i32 SysMouseWarp(i32 argc, bool) {
  WarpPointer(Int(argc, 1), Int(argc, 2));
  return Result(0);
}

i32 SysMouseInClient(i32, bool) { return Result(IsPointerInClient()); }
}  // namespace

void RegisterPointerSyscalls() {
  RegisterSyscall(0xEFD49BC9, SysMouseGetX, TSyscallKind::kPlain);
  RegisterSyscall(0x72DB7ABF, SysMouseGetY, TSyscallKind::kPlain);
  RegisterSyscall(0x2075C300, SysMouseGetButtons, TSyscallKind::kPlain);
  RegisterSyscall(0xAB13BE44, SysPointerCursorSet, TSyscallKind::kPlain);
  RegisterSyscall(0xB84C9953, SysMouseSetPos, TSyscallKind::kPlain);
  RegisterSyscall(0xD4590BD3, SysMouseWarp, TSyscallKind::kPlain);
  RegisterSyscall(0x3670B283, SysMouseInClient, TSyscallKind::kPlain);
}

}  // namespace quenor
