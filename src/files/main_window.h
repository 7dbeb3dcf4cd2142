// The main window's services: its handle and title, the message-hook chain and its window
// procedure, the message pump, the clipboard helpers and the three hook slots.
#pragma once
#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// A message hook: nonzero claims the message. Every hook sees every message (but WM_DESTROY).
using TMessageHook = int (*)(WindowId window, u32 msg, u64 wParam, i64 lParam);

constexpr int kMaxMessageHooks = 256;
constexpr size_t kMainTitleBytes = 260;  // title buffer: 259 bytes of caption and the NUL
constexpr size_t kClipboardTextMax = 4095;

// The main window: set once by start-up after the window exists; 0 before.
void SetMainWindow(WindowId window);
WindowId GetMainWindow();

// Reads the live caption (at most 259 bytes, CP932) into the shared title buffer and returns
// it; the next call overwrites it. "" while there is no main window.
const char* GetMainWindowTitle();

// The procedure of the main window: offers every message to every hook in slot order and
// ORs their claims; a claimed message answers the SetHookResult value (0 unless set), an
// unclaimed one the default procedure's result. WM_DESTROY posts the quit message (code 0).
i64 MainWindowProc(WindowId window, u32 msg, u64 wParam, i64 lParam);

// 0 when added after the hooks already there; 1 when already present or the table is full.
int AddMessageHook(TMessageHook hook);
// 0 when removed (later hooks move down one slot); 1 when it was not in the table.
int RemoveMessageHook(TMessageHook hook);
// The result of the message being dispatched, when some hook claims it (the last call wins);
// returns `result`, so that a hook may end with `return SetHookResult(v);`.
i32 SetHookResult(i32 result);
// For tests: empties the hook table.
void ClearMessageHooks();

// Takes every waiting message: boxes posted by other threads are shown, messages of other
// processes are served, WM_QUIT ends the process with its code through the exit handlers,
// registered messages (0xC000 and above) are dropped, the rest is translated and dispatched.
// Returns how many messages were taken. Main thread only (another thread's call does nothing
// and answers 0).
int ProcessPendingMessages();

// Replaces the clipboard text and sets the append flag: 0, or -1 when it cannot be set.
int CopyTextToClipboard(const char* text);
// Appends to the clipboard's text when the append flag is set (unless the two together reach
// 4096 bytes: then the new text alone, cut to 4095), else replaces it; clears the flag.
int AppendTextToClipboard(const char* text);

// Hook slots run by low-level code; an empty slot does nothing.
using THookFn = void (*)();
void SetLeaveFullScreenHook(THookFn fn);
void RunLeaveFullScreenHook();
void SetAbortCleanupHook(THookFn fn);
void RunAbortCleanupHook();
void SetPreDialogHook(THookFn fn);
void RunPreDialogHook();

}  // namespace quenor
