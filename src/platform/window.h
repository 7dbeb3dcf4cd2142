// Windows and messages: the window layer the engine talks to (queue, pump, procedures, timers,
// titles, clipboard, text input, placement), its backend interface and the null backend.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// A rectangle of screen or window pixels.
struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// How a window is made.
struct WindowDesc {
  std::string title;         // CP932
  int width = 640;           // client size in pixels
  int height = 480;
  bool resizable = false;
  bool visible = true;
  bool main = false;         // the game window (the SDL backend draws the game into it)
  TWindowProc proc = nullptr;
};

// Everything here but PostWindowMessage and PostQuitMessage belongs to the main thread; called
// from another thread it does nothing (and answers "none", false or an empty rectangle;
// WaitWindowEvents only sleeps).

// The game image a window shows: B,G,R rows top-down (the front page or its rescaled copy),
// placed in the client area at `place` (stretched when its size differs from the image's),
// black around it. `dirty` lists the parts of the image changed since the last frame; a
// backend that keeps the image (a texture) uploads only those, unless it has lost it.
struct TGameFrame {
  const u8* bits = nullptr;  // null: no image (the client area is white)
  int stride = 0, width = 0, height = 0;
  WindowRect place;
  const WindowRect* dirty = nullptr;
  int dirty_count = 0;
  const struct TGameOverlay* overlay = nullptr;  // drawn over the image when set
};

// A picture over the game image (a window movie): B,G,R rows top-down stretched into `place`
// (client coordinates), clipped to the client area. `serial` changes whenever the picture
// does, so a backend that keeps it in a texture uploads it only then.
struct TGameOverlay {
  const u8* bits = nullptr;
  int stride = 0, width = 0, height = 0;
  WindowRect place;
  u64 serial = 0;
};

// What a platform supplies. The queue, the timers, the procedure table and the dropped-file
// records are common code; the backend turns its own events into posted messages.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // Creates the platform window; returns false when it cannot.
  virtual bool CreatePlatformWindow(WindowId id, const WindowDesc& desc) = 0;
  virtual void DestroyPlatformWindow(WindowId id) = 0;
  // Moves the platform's pending events into the queue (PostWindowMessage). Main thread.
  virtual void PumpPlatformEvents() = 0;
  // Waits up to `ms` for a platform event (the nested loops of boxes sleep here).
  virtual void WaitPlatformEvents(u32 ms) = 0;
  // Keyboard to character messages for one message about to be dispatched.
  virtual void TranslateKeyMessage(const TMsg& m) = 0;
  virtual void SetPlatformTitle(WindowId id, const std::string& utf8) = 0;
  virtual std::string GetPlatformTitle(WindowId id) = 0;
  virtual bool SetClipboardUtf8(const std::string& utf8) = 0;
  virtual bool GetClipboardUtf8(std::string* utf8) = 0;
  virtual void SetTextInput(bool on) = 0;
  virtual void RaisePlatformWindow(WindowId id) = 0;
  virtual void ShowPlatformWindow(WindowId id, bool show) = 0;
  virtual bool GetPlatformWindowRect(WindowId id, WindowRect* r) = 0;  // screen position, outer size
  virtual void MovePlatformWindow(WindowId id, int x, int y) = 0;
  virtual WindowRect GetScreenRect() = 0;  // the desktop the window is on
  // Fills the whole window with one colour and shows it (small windows of their own that
  // draw nothing else, such as the wait dialog).
  virtual void FillPlatformWindow(WindowId id, u8 r, u8 g, u8 b) {
    (void)id, (void)r, (void)g, (void)b;
  }
  // Shows the game image in the window (PresentGameFrame).
  virtual void PresentPlatformFrame(WindowId id, const TGameFrame& frame) { (void)id, (void)frame; }
  // The pointer, in client coordinates of window `id`: where it is (false when unknown),
  // moving it there, capturing it, confining it to a rectangle (null: free again), and
  // hiding the cursor (the empty cursor) or showing the window's own again.
  virtual bool GetPlatformCursorPos(WindowId id, int* x, int* y) {
    (void)id, (void)x, (void)y;
    return false;
  }
  virtual void WarpPlatformCursor(WindowId id, int x, int y) { (void)id, (void)x, (void)y; }
  virtual void CapturePlatformPointer(WindowId id, bool on) { (void)id, (void)on; }
  virtual void ConfinePlatformPointer(WindowId id, const WindowRect* r) { (void)id, (void)r; }
  virtual void SetPlatformCursorHidden(bool hidden) { (void)hidden; }
  // The window's icon and arrow cursor from R, G, B, A pixels, top row first.
  virtual void SetPlatformIcon(WindowId id, int w, int h, const u8* rgba) { (void)id, (void)w, (void)h, (void)rgba; }
  virtual void SetPlatformCursor(WindowId id, int w, int h, int hot_x, int hot_y, const u8* rgba) {
    (void)id, (void)w, (void)h, (void)hot_x, (void)hot_y, (void)rgba;
  }
  // Keeps the window above the others (or not).
  virtual void SetPlatformTopmost(WindowId id, bool on) { (void)id, (void)on; }
};

// Installs the backend (nullptr: the built-in null backend). The window table is not cleared.
void SetWindowBackend(WindowBackend* backend);
WindowBackend& CurrentWindowBackend();

// --- windows ---
// Creates a window with its procedure; 0 when the backend cannot. WM_CREATE is sent first.
WindowId CreateAppWindow(const WindowDesc& desc);
// Sends WM_DESTROY to its procedure, then destroys it; its timers go with it.
void DestroyAppWindow(WindowId id);
bool IsAppWindow(WindowId id);
void SetWindowProc(WindowId id, TWindowProc proc);

// --- the queue ---
// Posts a message (any thread). Messages to windows of another process go through platform/ipc.h.
void PostWindowMessage(WindowId window, u32 msg, u64 wParam, i64 lParam);
// Posts unless the same message for the same window already waits (then that one is updated):
// WM_PAINT and the like, where one pending copy says it all.
void PostCoalescedMessage(WindowId window, u32 msg, u64 wParam, i64 lParam);
// Asks for a WM_PAINT of the window.
void InvalidateAppWindow(WindowId window);
// WM_QUIT with the exit code; delivered once the posted messages before it are gone.
void PostQuitMessage(int code);
// Takes the next message: pumps the platform, makes due timers post WM_TIMER, then returns
// the oldest posted message (WM_QUIT only when nothing else is waiting). Main thread.
bool PeekWindowMessage(TMsg* out);
// The two halves of it, for pumps that gather once and then empty the queue (so that a timer
// whose handler outlasts its period cannot keep one pump round going for ever).
void PumpWindowSources();
bool TakeQueuedMessage(TMsg* out);
void TranslateWindowMessage(const TMsg& m);
// Calls the procedure of m.window (DefWindowProc when it has none; nothing for window 0).
i64 DispatchWindowMessage(const TMsg& m);
// Calls the procedure at once, nested in the caller.
i64 SendWindowMessage(WindowId window, u32 msg, u64 wParam, i64 lParam);
// The default results: WM_CLOSE destroys the window, Alt+F4 and SC_CLOSE close it; Alt alone,
// F10 and Alt+letter send WM_SYSCOMMAND SC_KEYMENU (lParam: 0, or the letter); SC_KEYMENU and
// SC_MOUSEMENU run the menu backend's menu loop; WM_NCHITTEST answers HTCLIENT; everything else 0.
i64 DefWindowProc(WindowId window, u32 msg, u64 wParam, i64 lParam);
// Waits for platform events up to `ms` (or sleeps, for the null backend).
void WaitWindowEvents(u32 ms);

// --- timers: WM_TIMER (wParam = id) every `period_ms` from the engine clock ---
// Setting an existing (window, id) restarts it with the new period. Returns id, 0 on a bad call.
u64 SetWindowTimer(WindowId window, u64 id, u32 period_ms);
bool KillWindowTimer(WindowId window, u64 id);
// Milliseconds until the next timer is due (0: one is due now; 0xFFFFFFFF: no timer).
u32 MsUntilNextWindowTimer();

// --- dropped files: WM_DROPFILES carries a drop handle in wParam ---
u64 AddDropRecord(std::vector<std::string> cp932_paths);  // backends make the handle
std::vector<std::string> GetDroppedFiles(u64 drop);        // CP932 paths, empty for a bad handle
void DragFinish(u64 drop);

// --- captions, clipboard, text input, placement (CP932 at the engine side) ---
void SetAppWindowTitle(WindowId id, std::string_view cp932);
std::string GetAppWindowTitle(WindowId id);
bool SetClipboardText(std::string_view cp932);
bool GetClipboardText(std::string* cp932);
void SetTextInputEnabled(bool on);
bool IsTextInputEnabled();
void RaiseAppWindow(WindowId id);
void ShowAppWindow(WindowId id, bool show);
bool GetAppWindowRect(WindowId id, WindowRect* r);
void MoveAppWindow(WindowId id, int x, int y);
WindowRect GetScreenRect();
void FillAppWindow(WindowId id, u8 r, u8 g, u8 b);
// Shows a game frame in the window and presents it (main thread).
void PresentGameFrame(WindowId id, const TGameFrame& frame);

// --- the pointer (client coordinates of the window) ---
// False when the window is unknown or the platform cannot tell.
bool GetCursorClientPos(WindowId id, int* x, int* y);
void WarpCursorTo(WindowId id, int x, int y);
// Pointer messages keep coming to the window while the pointer is outside it (on) or not.
void SetPointerCapture(WindowId id, bool on);
// Keeps the pointer inside `r` of the window; null lets it go.
void ConfinePointer(WindowId id, const WindowRect* r);
// The empty cursor while hidden; the window's own cursor otherwise.
void SetCursorHidden(bool hidden);
bool IsCursorHidden();
void SetAppWindowIcon(WindowId id, int w, int h, const u8* rgba);
void SetAppWindowCursor(WindowId id, int w, int h, int hot_x, int hot_y, const u8* rgba);
void SetAppWindowTopmost(WindowId id, bool on);

// Child windows over a window's client area (a window movie): the test answers whether a
// client point of `window` lies on one. A button press there reaches the window as
// WM_PARENTNOTIFY (wParam: the press message, lParam: the point); other pointer messages there
// belong to the child and are dropped, unless the window holds the pointer capture.
using TChildWindowHitTest = bool (*)(WindowId window, int x, int y);
void SetChildWindowHitTest(TChildWindowHitTest test);

// The pump that modal loops (in-window boxes, dialogs) run between their frames so that the
// game keeps getting its messages; the main window module installs its message pump.
void SetModalPump(void (*pump)());
void RunModalPump();

// For tests: forgets every window, message, timer and drop record.
void ResetWindowLayer();

// The null backend: no display; everything is recorded, the screen size is set by tests.
class NullWindowBackend : public WindowBackend {
 public:
  struct Win {
    WindowId id = 0;
    std::string title_utf8;
    WindowRect rect;
    bool visible = true;
    bool alive = false;
  };
  bool CreatePlatformWindow(WindowId id, const WindowDesc& desc) override;
  void DestroyPlatformWindow(WindowId id) override;
  void PumpPlatformEvents() override {}
  void WaitPlatformEvents(u32 ms) override;
  void TranslateKeyMessage(const TMsg& m) override;
  void SetPlatformTitle(WindowId id, const std::string& utf8) override;
  std::string GetPlatformTitle(WindowId id) override;
  bool SetClipboardUtf8(const std::string& utf8) override;
  bool GetClipboardUtf8(std::string* utf8) override;
  void SetTextInput(bool on) override { text_input = on; }
  void RaisePlatformWindow(WindowId id) override { raised.push_back(id); }
  void ShowPlatformWindow(WindowId id, bool show) override;
  bool GetPlatformWindowRect(WindowId id, WindowRect* r) override;
  void MovePlatformWindow(WindowId id, int x, int y) override;
  WindowRect GetScreenRect() override { return screen; }
  void PresentPlatformFrame(WindowId id, const TGameFrame& frame) override;
  bool GetPlatformCursorPos(WindowId id, int* x, int* y) override;
  void WarpPlatformCursor(WindowId id, int x, int y) override;
  void CapturePlatformPointer(WindowId id, bool on) override { captured = on ? id : 0; }
  void ConfinePlatformPointer(WindowId id, const WindowRect* r) override;
  void SetPlatformCursorHidden(bool hidden) override { cursor_hidden = hidden; }

  // What a window shows (B,G,R rows of the client size) and the image kept between frames the
  // way a texture is: only the frame's dirty parts are copied into it (all of it when its size
  // changes). present_null.cpp.
  struct WindowImage {
    int width = 0, height = 0;
    std::vector<u8> pixels;  // width * height * 3
    int texture_width = 0, texture_height = 0;
    std::vector<u8> texture;  // texture_width * texture_height * 3
    int presents = 0;
    long long uploaded_pixels = 0;  // texture pixels written, summed over the frames
  };
  WindowImage* FindImage(WindowId id);
  std::vector<std::pair<WindowId, WindowImage>> images;

  Win* Find(WindowId id);
  std::vector<Win> windows;
  std::string clipboard_utf8;
  bool clipboard_fails = false;     // SetClipboardUtf8 answers false
  bool text_input = true;           // platforms start with text input on
  std::vector<WindowId> raised;
  std::vector<TMsg> translated;     // messages handed to TranslateKeyMessage
  WindowRect screen{0, 0, 1920, 1080};
  bool fail_create = false;
  // The pointer: one position in client coordinates (tests set it), the warps asked for, the
  // window holding the capture (0 none), the confinement and the cursor's visibility.
  TPoint cursor{0, 0};
  bool cursor_known = true;
  std::vector<TPoint> warps;
  WindowId captured = 0;
  bool confined = false;
  WindowRect confine_rect;
  bool cursor_hidden = false;
};
// The built-in null backend (installed while no other is).
NullWindowBackend& NullWindow();

}  // namespace quenor
