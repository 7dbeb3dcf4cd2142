// The main window's services: handle, title, hook chain, window procedure, pump, clipboard, hook slots.
#include "files/main_window.h"

#include <atomic>
#include <cstring>
#include <string>

#include "files/archive.h"
#include "files/boxes.h"
#include "platform/box.h"
#include "platform/exit.h"
#include "platform/ipc.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

struct TMessageHookTable {
  i32 hookResult = 0;
  TMessageHook slots[kMaxMessageHooks] = {};
};

WindowId g_main_window = 0;
char g_title[kMainTitleBytes] = {};
TMessageHookTable g_hooks;
bool g_hooks_zeroed = false;
// Set by CopyTextToClipboard, cleared by AppendTextToClipboard. Boxes asked from other threads
// are shown by the main thread, so only the main thread touches it.
bool g_clipboard_append = false;

std::atomic<THookFn> g_leave_full_screen{nullptr};
std::atomic<THookFn> g_abort_cleanup{nullptr};
std::atomic<THookFn> g_pre_dialog{nullptr};

std::string BoxTitle() { return GetMainWindowTitle(); }
void BoxRaise() { RaiseAppWindow(g_main_window); }
void BoxAppend(const char* text) { AppendTextToClipboard(text); }
void PumpMessages() { ProcessPendingMessages(); }

// The boxes reach the window through these; registered once, they look up the live state.
void RegisterBoxServices() {
  static bool done = false;
  if (done) return;
  done = true;
  BoxWindowServices s;
  s.get_title = &BoxTitle;
  s.raise_window = &BoxRaise;
  s.leave_full_screen = &RunLeaveFullScreenHook;
  s.pre_dialog = &RunPreDialogHook;
  s.append_clipboard = &BoxAppend;
  SetBoxWindowServices(s);
  SetModalPump(&PumpMessages);
  SetArchiveScanPump(&PumpMessages);  // long folder scans keep the window alive
}

int HookCount() {
  int n = 0;
  while (n < kMaxMessageHooks && g_hooks.slots[n]) ++n;
  return n;
}

// Messages from other processes are sent to the main window as they arrive. Only the
// application range (where the compiler, debugger and quit messages live) and WM_COPYDATA
// (whose record the endpoint builds) come in: system messages carry handles and addresses
// that no other process can give us.
i64 DeliverOutsideMessage(u32 msg, u64 wParam, i64 lParam) {
  if (g_main_window == 0) {
    // A quit request (or SIGTERM) before the window exists: nothing to release yet but what
    // the exit handlers do, so the process ends at this pump.
    if (msg == kMsgExternalQuit) PostQuitMessage(0);
    return 0;
  }
  if (msg != WM_COPYDATA && (msg < WM_APP || msg >= kFirstRegisteredMessage)) return 0;
  return SendWindowMessage(g_main_window, msg, wParam, lParam);
}

}  // namespace

void SetMainWindow(WindowId window) {
  g_main_window = window;
  if (window) SetWindowProc(window, &MainWindowProc);
  RegisterBoxServices();
}

WindowId GetMainWindow() { return g_main_window; }

const char* GetMainWindowTitle() {
  const std::string t = g_main_window ? GetAppWindowTitle(g_main_window) : std::string();
  SjisCopy(g_title, sizeof g_title, t.c_str());
  return g_title;
}

i64 MainWindowProc(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  const i32 saved = g_hooks.hookResult;
  g_hooks.hookResult = 0;
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    g_hooks.hookResult = saved;
    return 1;
  }
  int claimed = 0;
  // Slot by slot: a hook that removes itself pulls the next one into its slot, and that one
  // is not called for this message.
  for (int i = 0; i < kMaxMessageHooks && g_hooks.slots[i]; ++i) claimed |= g_hooks.slots[i](window, msg, wParam, lParam);
  const i32 result = g_hooks.hookResult;
  g_hooks.hookResult = saved;
  if (claimed) return result;
  return DefWindowProc(window, msg, wParam, lParam);
}

int AddMessageHook(TMessageHook hook) {
  if (!g_hooks_zeroed) {
    g_hooks = TMessageHookTable{};
    g_hooks_zeroed = true;
  }
  if (!hook) return 1;
  const int n = HookCount();
  for (int i = 0; i < n; ++i)
    if (g_hooks.slots[i] == hook) return 1;
  if (n >= kMaxMessageHooks) return 1;
  g_hooks.slots[n] = hook;
  return 0;
}

int RemoveMessageHook(TMessageHook hook) {
  const int n = HookCount();
  for (int i = 0; i < n; ++i) {
    if (g_hooks.slots[i] != hook) continue;
    for (int j = i; j + 1 < n; ++j) g_hooks.slots[j] = g_hooks.slots[j + 1];
    g_hooks.slots[n - 1] = nullptr;
    return 0;
  }
  return 1;
}

i32 SetHookResult(i32 result) {
  g_hooks.hookResult = result;
  return result;
}

void ClearMessageHooks() {
  g_hooks = TMessageHookTable{};
  g_hooks_zeroed = true;
}

int ProcessPendingMessages() {
  if (!IsMainThread()) return 0;
  ServicePostedBoxes();
  ServiceIpcEndpoint(&DeliverOutsideMessage);
  // One round: gather the platform's events and the due timers once, then empty the queue
  // (messages posted by the hooks meanwhile included).
  PumpWindowSources();
  TMsg m;
  int handled = 0;
  while (TakeQueuedMessage(&m)) {
    if (m.msg == WM_QUIT) RunExitHandlersAndExit(static_cast<int>(static_cast<i64>(m.wParam)));
    ++handled;
    TranslateWindowMessage(m);
    if (m.msg < kFirstRegisteredMessage) DispatchWindowMessage(m);
  }
  return handled;
}

int CopyTextToClipboard(const char* text) {
  if (!SetClipboardText(text ? text : "")) return -1;
  g_clipboard_append = true;
  return 0;
}

int AppendTextToClipboard(const char* text) {
  const bool append = g_clipboard_append;
  g_clipboard_append = false;
  std::string add = text ? text : "";
  std::string out;
  std::string old;
  if (append && GetClipboardText(&old)) {
    old.resize(SjisCutLength(old, kClipboardTextMax));
    if (old.size() + add.size() < kClipboardTextMax + 1) out = old + add;
  }
  if (out.empty()) out = add.substr(0, SjisCutLength(add, kClipboardTextMax));
  return SetClipboardText(out) ? 0 : -1;
}

void SetLeaveFullScreenHook(THookFn fn) {
  g_leave_full_screen.store(fn);
  RegisterBoxServices();
}
void RunLeaveFullScreenHook() {
  if (THookFn fn = g_leave_full_screen.load()) fn();
}

void SetAbortCleanupHook(THookFn fn) {
  g_abort_cleanup.store(fn);
  SetBoxAbortHook(fn);
  RegisterBoxServices();
}
void RunAbortCleanupHook() {
  if (THookFn fn = g_abort_cleanup.load()) fn();
}

void SetPreDialogHook(THookFn fn) {
  g_pre_dialog.store(fn);
  RegisterBoxServices();
}
void RunPreDialogHook() {
  if (THookFn fn = g_pre_dialog.load()) fn();
}

}  // namespace quenor
