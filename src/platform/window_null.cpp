// The common window layer (queue, procedures, timers, drop records) and the null backend.
#include <algorithm>
#include <cstdio>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/box.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

// Carries messages from the platform, timers and other threads to window procedures, and forwards
// window operations to the installed backend or the recording null one. A pump round lets the
// backend post its events, adds due timer ticks, then takes messages out one by one, rerouting
// pointer input that lies over child windows. Dispatching looks up the window's procedure and
// falls back to default handling, which may send further messages nested in the first. The queue
// and the quit state are shared between threads under one mutex; the window, timer and drop tables
// have no lock and rely on main-thread use.
struct WindowEntry {
  TWindowProc proc = nullptr;
};

struct Timer {
  WindowId window;
  u64 id;
  u32 period;
  u32 due;
};

// Posted messages may come from any thread; everything else is the main thread's.
std::mutex& QueueLock() {
  static auto* m = new std::mutex;  // never destroyed: worker threads may post during exit
  return *m;
}
// Callers must hold QueueLock() while they touch the result. It is left undestroyed for the same
// reason as the lock.
std::deque<TMsg>& Queue() {
  static auto* q = new std::deque<TMsg>;
  return *q;
}
// Quit is a flag beside the queue, not an entry in it, so messages posted after it are still
// delivered first. Both quit variables are guarded by QueueLock().
bool g_quit_pending = false;
int g_quit_code = 0;

WindowBackend* g_backend = nullptr;
std::map<WindowId, WindowEntry> g_windows;
// Starts at 1 because 0 means "no window" in messages, in the capture and as the failure result.
WindowId g_next_window = 1;
std::vector<Timer> g_timers;
std::map<u64, std::vector<std::string>> g_drops;
u64 g_next_drop = 1;
bool g_text_input = true;
bool g_cursor_hidden = false;
WindowId g_captured = 0;  // the window holding the pointer capture
TChildWindowHitTest g_child_hit_test = nullptr;

// True when `a` is at or after `b` on the wrapping millisecond clock.
bool Reached(u32 now, u32 due) { return static_cast<i32>(now - due) >= 0; }

void PostDueTimers() {
  const u32 now = TimeGetTime();
  for (Timer& t : g_timers) {
    if (!Reached(now, t.due)) continue;
    // Like WM_TIMER, at most one tick of a timer waits in the queue: late ticks merge.
    bool queued = false;
    {
      std::lock_guard<std::mutex> lock(QueueLock());
      for (const TMsg& m : Queue())
        if (m.msg == WM_TIMER && m.window == t.window && m.wParam == t.id) queued = true;
      if (!queued) Queue().push_back(TMsg{t.window, WM_TIMER, t.id, 0});
    }
    // The next tick counts from now, not from the missed due time, so a stall causes no burst.
    // With period 10, due 100 and now 135, one tick is posted and the next is due at 145. A period
    // of 0 runs as 1 ms.
    t.due = now + (t.period ? t.period : 1);
  }
}

// Windows belong to the main thread (the platform's window system is not thread-safe): a call
// from another thread does nothing, and the first one is reported.
bool OnMainThread(const char* what) {
  if (IsMainThread()) return true;
  // One flag serves all callers, so a single line is printed per process whichever function was
  // misused first. The atomic exchange picks one winner among racing threads.
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) std::fprintf(stderr, "window: %s called off the main thread; ignored\n", what);
  return false;
}

// A pointer message over a child window: a press becomes the parent's notification, the rest
// is the child's (false: dropped).
bool RouteChildPointer(TMsg& m) {
  const TChildWindowHitTest test = g_child_hit_test;
  // Messages for the capturing window skip the test, so a drag begun in the parent keeps its moves
  // and its release even over a child.
  if (!test || m.window == 0 || m.window == g_captured || m.msg < WM_MOUSEMOVE || m.msg > WM_XBUTTONDBLCLK) return true;
  // Each coordinate is a signed 16-bit half of lParam: 0x0005FFFF gives x = -1, y = 5. Without the
  // i16 step, points left of or above the client area would turn into large positive ones.
  const int x = static_cast<i16>(static_cast<u16>(m.lParam)), y = static_cast<i16>(static_cast<u16>(m.lParam >> 16));
  if (!test(m.window, x, y)) return true;
  u32 press = 0;
  switch (m.msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: press = WM_LBUTTONDOWN; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: press = WM_RBUTTONDOWN; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: press = WM_MBUTTONDOWN; break;
    case WM_XBUTTONDOWN:
    // The high word of wParam tells which X button was pressed, so it is kept beside the message
    // number; the low word's key flags are dropped.
    case WM_XBUTTONDBLCLK: press = WM_XBUTTONDOWN | static_cast<u32>(m.wParam & 0xFFFF0000u); break;
    // Moves, releases and other messages in the range belong to the child; false makes the caller
    // discard them.
    default: return false;
  }
  m.msg = WM_PARENTNOTIFY;
  m.wParam = press;
  m.lParam = static_cast<i64>(static_cast<u32>(m.lParam));
  return true;
}

}  // namespace

void SetWindowBackend(WindowBackend* backend) { g_backend = backend; }
// Resolved anew on each call, so a newly installed backend takes effect at once, also for windows
// that another backend created.
WindowBackend& CurrentWindowBackend() { return g_backend ? *g_backend : NullWindow(); }

WindowId CreateAppWindow(const WindowDesc& desc) {
  if (!OnMainThread("CreateAppWindow")) return 0;
  // The number is used up even if creation fails. As ids are not reused, a message left over from
  // a destroyed window cannot reach a newer one.
  const WindowId id = g_next_window++;
  if (!CurrentWindowBackend().CreatePlatformWindow(id, desc)) return 0;
  // The entry must exist before WM_CREATE is sent, so that the procedure can already send messages
  // to its window or change its title.
  g_windows[id].proc = desc.proc;
  if (desc.proc) desc.proc(id, WM_CREATE, 0, 0);
  return id;
}

void DestroyAppWindow(WindowId id) {
  if (!OnMainThread("DestroyAppWindow")) return;
  auto it = g_windows.find(id);
  if (it == g_windows.end()) return;
  // The window is still registered here, so the procedure can query it or send to it while
  // handling WM_DESTROY.
  if (it->second.proc) it->second.proc(id, WM_DESTROY, 0, 0);
  // Erased by id, not through the iterator, because the procedure may have altered the table in
  // the meantime. Messages still queued for the window are left there; dispatching them finds no
  // entry and yields 0.
  g_windows.erase(id);
  std::erase_if(g_timers, [id](const Timer& t) { return t.window == id; });
  CurrentWindowBackend().DestroyPlatformWindow(id);
}

bool IsAppWindow(WindowId id) { return g_windows.count(id) != 0; }

void SetWindowProc(WindowId id, TWindowProc proc) {
  auto it = g_windows.find(id);
  if (it != g_windows.end()) it->second.proc = proc;
}

void PostWindowMessage(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  std::lock_guard<std::mutex> lock(QueueLock());
  Queue().push_back(TMsg{window, msg, wParam, lParam});
}

// An updated message keeps its old place in the queue. Only window and message number are
// compared, so this does not suit messages that wParam tells apart, such as ticks of different
// timers.
void PostCoalescedMessage(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  std::lock_guard<std::mutex> lock(QueueLock());
  for (TMsg& m : Queue()) {
    if (m.window == window && m.msg == msg) {
      m.wParam = wParam;
      m.lParam = lParam;
      return;
    }
  }
  Queue().push_back(TMsg{window, msg, wParam, lParam});
}

void InvalidateAppWindow(WindowId window) { PostCoalescedMessage(window, WM_PAINT, 0, 0); }

void PostQuitMessage(int code) {
  std::lock_guard<std::mutex> lock(QueueLock());
  g_quit_pending = true;
  // A second request before delivery replaces the exit code; WM_QUIT still arrives once.
  g_quit_code = code;
}

bool PeekWindowMessage(TMsg* out) {
  if (!OnMainThread("PeekWindowMessage")) return false;
  PumpWindowSources();
  return TakeQueuedMessage(out);
}

void PumpWindowSources() {
  if (!OnMainThread("PumpWindowSources")) return;
  CurrentWindowBackend().PumpPlatformEvents();
  PostDueTimers();
}


// Loops because a message dropped by the child routing must not look like an empty queue. *out is
// used as working space, so it may hold a dropped message when the result is false.
bool TakeQueuedMessage(TMsg* out) {
  if (!OnMainThread("TakeQueuedMessage")) return false;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(QueueLock());
      if (Queue().empty()) {
        if (!g_quit_pending) return false;
        // Clearing the flag makes this a one-time delivery. The exit code is sign-extended, so -1
        // fills all 64 bits of wParam.
        g_quit_pending = false;
        *out = TMsg{0, WM_QUIT, static_cast<u64>(static_cast<i64>(g_quit_code)), 0};
        return true;
      }
      *out = Queue().front();
      Queue().pop_front();
    }
    // Runs after the lock is released: the hit test is foreign code and could post a message,
    // which would deadlock on this non-recursive mutex.
    if (RouteChildPointer(*out)) return true;
  }
}

void SetChildWindowHitTest(TChildWindowHitTest test) { g_child_hit_test = test; }

void TranslateWindowMessage(const TMsg& m) {
  if (OnMainThread("TranslateWindowMessage")) CurrentWindowBackend().TranslateKeyMessage(m);
}

i64 DispatchWindowMessage(const TMsg& m) {
  if (m.window == 0) return 0;
  return SendWindowMessage(m.window, m.msg, m.wParam, m.lParam);
}

i64 SendWindowMessage(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  if (!OnMainThread("SendWindowMessage")) return 0;
  auto it = g_windows.find(window);
  // An unknown or destroyed window gets 0 without default handling; DefWindowProc is reached only
  // for registered windows that have no procedure.
  if (it == g_windows.end()) return 0;
  if (it->second.proc) return it->second.proc(window, msg, wParam, lParam);
  return DefWindowProc(window, msg, wParam, lParam);
}

i64 DefWindowProc(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  // Alt pressed and released with no key between them opens the menu, as does F10.
  static bool alt_alone = false;
  switch (msg) {
    case WM_KEYDOWN:
      alt_alone = false;
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_MENU) {
        // Bit 30 marks auto-repeat. Only the first press arms the flag; otherwise a repeat of Alt
        // after Alt+F would arm it again and its release would open the menu.
        if (!(lParam & (1LL << 30))) alt_alone = true;
        return 0;
      }
      alt_alone = false;
      // Alt+F4 (bit 29: Alt held) asks the window to close, as the system menu does.
      if (wParam == VK_F4 && (lParam & (1LL << 29))) {
        SendWindowMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if ((lParam & (1LL << 29)) && ((wParam >= 'A' && wParam <= 'Z') || (wParam >= '0' && wParam <= '9'))) {
        // Alt+letter: the menu by its mnemonic (the character in lParam).
        const i64 c = (wParam >= 'A' && wParam <= 'Z') ? static_cast<i64>(wParam - 'A' + 'a') : static_cast<i64>(wParam);
        // The letter is passed in lower case: Alt+F arrives as 'F' (0x46) and is sent as 'f'
        // (0x66). Digits go through unchanged.
        SendWindowMessage(window, WM_SYSCOMMAND, SC_KEYMENU, c);
      }
      return 0;
    case WM_SYSKEYUP:
      // F10 opens the menu on release and does not depend on alt_alone.
      if ((wParam == VK_MENU && alt_alone) || wParam == VK_F10) SendWindowMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
      alt_alone = false;
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved by Windows, so they are masked off
      // before comparing. WM_CLOSE is sent, not acted on here, to let the window's own procedure
      // refuse or confirm; the window is destroyed only if that message comes back to this
      // function.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendWindowMessage(window, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_KEYMENU || (wParam & 0xFFF0) == SC_MOUSEMENU) CurrentMenuBackend().RunMenuLoop(window, lParam);
      return 0;
    case WM_CLOSE:
      DestroyAppWindow(window);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

void WaitWindowEvents(u32 ms) {
  // Another thread cannot wait on the platform's events: it just lets the time pass.
  if (!IsMainThread()) return SleepMs(ms);
  CurrentWindowBackend().WaitPlatformEvents(ms);
}

// Id 0 is refused because 0 is the failure result. Restarting a timer counts the new period from
// now, but a tick already queued stays.
u64 SetWindowTimer(WindowId window, u64 id, u32 period_ms) {
  if (id == 0 || !OnMainThread("SetWindowTimer")) return 0;
  const u32 due = TimeGetTime() + (period_ms ? period_ms : 1);
  for (Timer& t : g_timers) {
    if (t.window == window && t.id == id) {
      t.period = period_ms;
      t.due = due;
      return id;
    }
  }
  g_timers.push_back(Timer{window, id, period_ms, due});
  return id;
}

u32 MsUntilNextWindowTimer() {
  const u32 now = TimeGetTime();
  u32 best = 0xFFFFFFFFu;
  for (const Timer& t : g_timers) {
    if (Reached(now, t.due)) return 0;
    // Unsigned subtraction gives the right distance across the clock's wrap, since timers already
    // due have returned above.
    best = std::min(best, t.due - now);
  }
  return best;
}

bool KillWindowTimer(WindowId window, u64 id) {
  if (!OnMainThread("KillWindowTimer")) return false;
  const size_t before = g_timers.size();
  std::erase_if(g_timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  {
    // A tick already waiting in the queue goes with the timer.
    std::lock_guard<std::mutex> lock(QueueLock());
    // Without this, a handler could still get a tick after stopping its timer. The result reports
    // whether the timer existed, not whether a tick was removed.
    std::erase_if(Queue(), [&](const TMsg& m) { return m.msg == WM_TIMER && m.window == window && m.wParam == id; });
  }
  return g_timers.size() != before;
}

// Handles start at 1, so 0 finds no record. The paths stay stored until DragFinish or a reset, and
// GetDroppedFiles hands out copies, so it can be called repeatedly.
u64 AddDropRecord(std::vector<std::string> cp932_paths) {
  const u64 h = g_next_drop++;
  g_drops[h] = std::move(cp932_paths);
  return h;
}

std::vector<std::string> GetDroppedFiles(u64 drop) {
  auto it = g_drops.find(drop);
  return it == g_drops.end() ? std::vector<std::string>{} : it->second;
}

void DragFinish(u64 drop) { g_drops.erase(drop); }

void SetAppWindowTitle(WindowId id, std::string_view cp932) {
  if (!OnMainThread("SetAppWindowTitle")) return;
  CurrentWindowBackend().SetPlatformTitle(id, Cp932ToUtf8(cp932));
}

std::string GetAppWindowTitle(WindowId id) {
  if (!OnMainThread("GetAppWindowTitle") || !IsAppWindow(id)) return {};
  return Utf8ToCp932(CurrentWindowBackend().GetPlatformTitle(id));
}

bool SetClipboardText(std::string_view cp932) {
  if (!OnMainThread("SetClipboardText")) return false;
  return CurrentWindowBackend().SetClipboardUtf8(Cp932ToUtf8(cp932)); }

bool GetClipboardText(std::string* cp932) {
  if (!OnMainThread("GetClipboardText")) return false;
  std::string utf8;
  // On failure the caller's string is left as it was.
  if (!CurrentWindowBackend().GetClipboardUtf8(&utf8)) return false;
  *cp932 = Utf8ToCp932(utf8);
  return true;
}

void SetTextInputEnabled(bool on) {
  if (!OnMainThread("SetTextInputEnabled")) return;
  // Remembered here so that IsTextInputEnabled can answer without asking the backend.
  g_text_input = on;
  CurrentWindowBackend().SetTextInput(on);
}
bool IsTextInputEnabled() { return g_text_input; }

void RaiseAppWindow(WindowId id) {
  if (OnMainThread("RaiseAppWindow") && IsAppWindow(id)) CurrentWindowBackend().RaisePlatformWindow(id);
}
void ShowAppWindow(WindowId id, bool show) {
  if (OnMainThread("ShowAppWindow") && IsAppWindow(id)) CurrentWindowBackend().ShowPlatformWindow(id, show);
}
bool GetAppWindowRect(WindowId id, WindowRect* r) {
  return OnMainThread("GetAppWindowRect") && IsAppWindow(id) && CurrentWindowBackend().GetPlatformWindowRect(id, r);
}
void MoveAppWindow(WindowId id, int x, int y) {
  if (OnMainThread("MoveAppWindow") && IsAppWindow(id)) CurrentWindowBackend().MovePlatformWindow(id, x, y);
}
WindowRect GetScreenRect() {
  if (!OnMainThread("GetScreenRect")) return WindowRect{};
  return CurrentWindowBackend().GetScreenRect();
}
void FillAppWindow(WindowId id, u8 r, u8 g, u8 b) {
  if (OnMainThread("FillAppWindow") && IsAppWindow(id)) CurrentWindowBackend().FillPlatformWindow(id, r, g, b);
}
void PresentGameFrame(WindowId id, const TGameFrame& frame) {
  if (OnMainThread("PresentGameFrame") && IsAppWindow(id)) CurrentWindowBackend().PresentPlatformFrame(id, frame);
}

bool GetCursorClientPos(WindowId id, int* x, int* y) {
  return OnMainThread("GetCursorClientPos") && IsAppWindow(id) && CurrentWindowBackend().GetPlatformCursorPos(id, x, y);
}
void WarpCursorTo(WindowId id, int x, int y) {
  if (OnMainThread("WarpCursorTo") && IsAppWindow(id)) CurrentWindowBackend().WarpPlatformCursor(id, x, y);
}
void SetPointerCapture(WindowId id, bool on) {
  if (!OnMainThread("SetPointerCapture") || !IsAppWindow(id)) return;
  // Release clears the record only if this window is the holder, so a late release by one window
  // does not end another's capture in the child routing. The backend gets the call either way.
  if (on) g_captured = id;
  else if (g_captured == id) g_captured = 0;
  CurrentWindowBackend().CapturePlatformPointer(id, on);
}
void ConfinePointer(WindowId id, const WindowRect* r) {
  if (OnMainThread("ConfinePointer") && IsAppWindow(id)) CurrentWindowBackend().ConfinePlatformPointer(id, r);
}
void SetCursorHidden(bool hidden) {
  if (!OnMainThread("SetCursorHidden")) return;
  g_cursor_hidden = hidden;
  CurrentWindowBackend().SetPlatformCursorHidden(hidden);
}
bool IsCursorHidden() { return g_cursor_hidden; }
void SetAppWindowIcon(WindowId id, int w, int h, const u8* rgba) {
  // Null pixels are filtered out here, so backends can rely on having an image.
  if (OnMainThread("SetAppWindowIcon") && IsAppWindow(id) && rgba) CurrentWindowBackend().SetPlatformIcon(id, w, h, rgba);
}
void SetAppWindowCursor(WindowId id, int w, int h, int hot_x, int hot_y, const u8* rgba) {
  if (OnMainThread("SetAppWindowCursor") && IsAppWindow(id) && rgba)
    CurrentWindowBackend().SetPlatformCursor(id, w, h, hot_x, hot_y, rgba);
}
void SetAppWindowTopmost(WindowId id, bool on) {
  if (OnMainThread("SetAppWindowTopmost") && IsAppWindow(id)) CurrentWindowBackend().SetPlatformTopmost(id, on);
}

namespace {
std::atomic<void (*)()> g_modal_pump{nullptr};
}  // namespace
void SetModalPump(void (*pump)()) { g_modal_pump.store(pump); }
void RunModalPump() {
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // replaces it in between. With no pump installed this does nothing.
  if (auto* p = g_modal_pump.load()) p();
}

// Windows vanish without WM_DESTROY, so no procedure runs during the reset. The id and drop
// counters go on counting, and the backend, the child hit test and the modal pump stay installed.
void ResetWindowLayer() {
  {
    std::lock_guard<std::mutex> lock(QueueLock());
    Queue().clear();
    g_quit_pending = false;
    g_quit_code = 0;
  }
  for (auto& [id, e] : g_windows) CurrentWindowBackend().DestroyPlatformWindow(id);
  g_windows.clear();
  g_timers.clear();
  g_drops.clear();
  g_text_input = true;
  g_cursor_hidden = false;
  g_captured = 0;
}

// --- null backend ---

NullWindowBackend& NullWindow() {
  static auto* w = new NullWindowBackend;
  return *w;
}

// Skips dead records, which remain in the list for inspection. The pointer goes into a vector and
// becomes invalid when another window is created.
NullWindowBackend::Win* NullWindowBackend::Find(WindowId id) {
  for (Win& w : windows)
    if (w.id == id && w.alive) return &w;
  return nullptr;
}

bool NullWindowBackend::CreatePlatformWindow(WindowId id, const WindowDesc& desc) {
  if (fail_create) return false;
  Win w;
  w.id = id;
  w.title_utf8 = Cp932ToUtf8(desc.title);
  // There is no frame, so the outer size equals the client size, and each window starts at the
  // screen origin.
  w.rect = WindowRect{0, 0, desc.width, desc.height};
  w.visible = desc.visible;
  w.alive = true;
  windows.push_back(w);
  return true;
}

void NullWindowBackend::DestroyPlatformWindow(WindowId id) {
  if (Win* w = Find(id)) w->alive = false;
}

// No event can arrive to cut the wait short, so the full time is slept.
void NullWindowBackend::WaitPlatformEvents(u32 ms) { SleepMs(ms); }

void NullWindowBackend::TranslateKeyMessage(const TMsg& m) { translated.push_back(m); }

void NullWindowBackend::SetPlatformTitle(WindowId id, const std::string& utf8) {
  if (Win* w = Find(id)) w->title_utf8 = utf8;
}

std::string NullWindowBackend::GetPlatformTitle(WindowId id) {
  Win* w = Find(id);
  return w ? w->title_utf8 : std::string();
}

bool NullWindowBackend::SetClipboardUtf8(const std::string& utf8) {
  if (clipboard_fails) return false;
  clipboard_utf8 = utf8;
  return true;
}

bool NullWindowBackend::GetClipboardUtf8(std::string* utf8) {
  *utf8 = clipboard_utf8;
  return true;
}

void NullWindowBackend::ShowPlatformWindow(WindowId id, bool show) {
  if (Win* w = Find(id)) w->visible = show;
}

bool NullWindowBackend::GetPlatformWindowRect(WindowId id, WindowRect* r) {
  Win* w = Find(id);
  if (!w) return false;
  *r = w->rect;
  return true;
}

void NullWindowBackend::MovePlatformWindow(WindowId id, int x, int y) {
  if (Win* w = Find(id)) {
    w->rect.x = x;
    w->rect.y = y;
  }
}

bool NullWindowBackend::GetPlatformCursorPos(WindowId, int* x, int* y) {
  if (!cursor_known) return false;
  *x = cursor.x;
  *y = cursor.y;
  return true;
}

void NullWindowBackend::WarpPlatformCursor(WindowId, int x, int y) {
  // A single position is shared by all windows, and the confinement rectangle is not applied to
  // it.
  cursor = TPoint{x, y};
  warps.push_back(cursor);
}

void NullWindowBackend::ConfinePlatformPointer(WindowId, const WindowRect* r) {
  confined = r != nullptr;
  // Copied by value, so the caller's rectangle need not outlive the call; null resets it to an
  // empty one.
  confine_rect = r ? *r : WindowRect{};
}

}  // namespace quenor
