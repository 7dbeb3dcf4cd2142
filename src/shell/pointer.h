// The pointer as the scripts see it: game coordinates, moving the recorded pointer and the
// system cursor, the client-area test, and hiding the cursor.
#pragma once
#include "platform/types.h"

namespace quenor {

// The snapshot pointer in game coordinates.
i32 GetPointerX();
i32 GetPointerY();
// Moves the recorded pointer to a game point; x -10000 goes back to the last real position.
void SetPointerPosition(i32 x, i32 y);
// The same, and the system cursor follows.
void WarpPointer(i32 x, i32 y);
// 1 when the window tracks the pointer and the system cursor is on the game picture.
i32 IsPointerInClient();

// The empty cursor while hidden. Show returns whether the cursor was hidden before it.
i32 ShowPointerCursor();
void HidePointerCursor();
i32 IsPointerCursorShown();

// Queues a script callback on the current thread: the n values are pushed so that the first
// is on top, then the function is called as a nested call that runs as soon as the calling
// instruction is done (callbacks queued later run first). Its result is dropped. Key 0: nothing.
void QueueScriptCallback(u32 key, i32 n, const i32* values);
// The first step of the polling calls: their result 0 replaces the arguments (nothing for the
// drop form).
void LeavePollResult(i32 argc, bool drop);

// The pointer system calls (mouse position and buttons, the cursor).
void RegisterPointerSyscalls();

// Tests: the cursor shown again.
void ResetPointerForTests();

}  // namespace quenor
