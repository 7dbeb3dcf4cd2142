// The SDL window backend: SDL windows, and SDL events translated into window messages.
#include "platform/sdl/window_sdl.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/imgui_host.h"
#include "platform/sdl/present_sdl.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Translates SDL events into window messages and carries out window requests through SDL, with
// g_wins as the shared table from window id to SDL window, renderer and client area. A pump runs
// the hook, asks for outstanding size limits, then drains SDL's queue, offering an event to the
// filter before TranslateSdlEvent sees it. Mouse positions are shifted into client coordinates on
// the way in, and cursor requests back into window coordinates on the way out. A renderer is made
// when first asked for and destroyed before its window. InstallSdlWindowBackend has to succeed
// before windows are created.
struct SdlWin {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Rect client{0, 0, 0, 0};  // w == 0: the whole window
  // Measured by SetSdlClientArea and applied by RefitSdlClientArea, so the margins right of and
  // below the client area survive a resize.
  int inset_right = 0, inset_bottom = 0;  // what the client area leaves of the window's size
  bool main = false;
  bool limits_asked = false;    // WM_GETMINMAXINFO sent since the last size change
};

// A std::map keeps references to its other entries valid when a window is added or removed; a
// reference to the removed entry itself dangles, hence the fresh lookups after messages are sent.
std::map<WindowId, SdlWin> g_wins;
// Returning true swallows the event: PumpPlatformEvents then skips its translation.
SdlEventFilter g_filter = nullptr;
void (*g_pump_hook)() = nullptr;
bool g_drop_open = false;  // between SDL_DROPBEGIN and SDL_DROPCOMPLETE
// Chosen when the drop starts, so the files go to one window even if the focus moves meanwhile.
WindowId g_drop_window = 0;
std::vector<std::string> g_drop_files;

// Without a main window this falls back to the lowest id, and to 0 when there are no windows;
// MainSdlWindowId has no such fallback.
WindowId MainOrFirst() {
  for (auto& [id, w] : g_wins)
    if (w.main) return id;
  return g_wins.empty() ? 0 : g_wins.begin()->first;
}

// The window an event belongs to; input without one goes to the focused or the main window.
WindowId Target(u32 sdl_id) {
  if (WindowId id = WindowIdFromSdl(sdl_id)) return id;
  if (SDL_Window* f = SDL_GetKeyboardFocus()) {
    // The focused SDL window may be one that is not in g_wins; the search then goes on to the main
    // window.
    if (WindowId id = WindowIdFromSdl(SDL_GetWindowID(f))) return id;
  }
  return MainOrFirst();
}

// Takes SDL's button mask and modifier state. Left button with Shift gives MK_LBUTTON | MK_SHIFT,
// that is 1 | 4 = 5. Alt has no flag here.
u64 MouseKeyFlags(u32 buttons, u16 mod) {
  u64 f = 0;
  if (buttons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
  if (buttons & SDL_BUTTON_X1MASK) f |= MK_XBUTTON1;
  if (buttons & SDL_BUTTON_X2MASK) f |= MK_XBUTTON2;
  if (mod & KMOD_SHIFT) f |= MK_SHIFT;
  if (mod & KMOD_CTRL) f |= MK_CONTROL;
  return f;
}

// The client area of a window in window pixels (its whole size when none was set).
SDL_Rect ClientOf(WindowId id) {
  auto it = g_wins.find(id);
  // The zero rectangle lets callers add or subtract x and y without testing whether a client area
  // was set.
  if (it == g_wins.end() || it->second.client.w <= 0) return SDL_Rect{0, 0, 0, 0};
  return it->second.client;
}

// The size WM_SIZE reports: the client area's, the window's own without one.
void ClientSize(WindowId id, int* w, int* h) {
  // If the window is gone, *w and *h keep what the caller put there, so callers must initialise
  // them.
  const SDL_Rect c = ClientOf(id);
  if (c.w > 0) {
    *w = c.w;
    *h = c.h;
  } else if (SDL_Window* sw = GetSdlWindow(id)) {
    SDL_GetWindowSize(sw, w, h);
  }
}

// Points left of or above the client area come out negative: with the area starting at y = 20,
// window y 15 becomes -5.
i64 ClientPoint(WindowId id, int x, int y) {
  auto it = g_wins.find(id);
  if (it != g_wins.end() && it->second.client.w > 0) {
    x -= it->second.client.x;
    y -= it->second.client.y;
  }
  return MakeLParam(x, y);
}

void TranslateKey(const SDL_KeyboardEvent& k) {
  const WindowId w = Target(k.windowID);
  if (!w) return;
  bool extended = false;
  const u32 vk = VirtualKeyFromSdl(k.keysym.scancode, k.keysym.sym, k.keysym.mod, &extended, CurrentSdlKeyLayout());
  // A key without a virtual key code yields no message at all.
  if (vk == 0) return;
  const bool down = k.type == SDL_KEYDOWN;
  const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  // As Windows does: keys with Alt held, and Alt itself, are system keys unless Ctrl is held
  // too (Ctrl+Alt, as AltGr gives it, types); F10 always is.
  const bool sys = ((alt || vk == VK_MENU) && !ctrl) || vk == VK_F10;
  u32 msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The count stays 1 because SDL sends a separate event for each repeat. A held extended key
  // repeats as 1 | 1<<24 | 1<<30 = 0x41000001; releasing a plain key gives 0xC0000001. The 64-bit
  // type keeps bit 31 from turning the value negative.
  u64 lp = 1;  // repeat count
  if (extended) lp |= 1ull << 24;
  if (alt) lp |= 1ull << 29;
  if (!down || k.repeat) lp |= 1ull << 30;  // the key was down before
  if (!down) lp |= 1ull << 31;              // released
  PostWindowMessage(w, msg, vk, static_cast<i64>(lp));
}

void TranslateText(const SDL_TextInputEvent& t) {
  const WindowId w = Target(t.windowID);
  if (!w) return;
  // Characters arrive in CP932: a double-byte character as its two bytes, lead byte first.
  const std::string s = Utf8ToCp932(t.text);
  // The cast to u8 matters where char is signed: a lead byte such as 0x82 would otherwise be
  // sign-extended into a huge wParam.
  for (char c : s) PostWindowMessage(w, WM_CHAR, static_cast<u8>(c), 1);
}

void TranslateButton(const SDL_MouseButtonEvent& b) {
  const WindowId w = Target(b.windowID);
  if (!w) return;
  const bool down = b.type == SDL_MOUSEBUTTONDOWN;
  // SDL counts clicks on through a quick series, so every second press is the double click:
  // presses 1, 2, 3, 4 become down, double, down, double.
  const bool dbl = down && b.clicks >= 2 && (b.clicks % 2) == 0;
  u32 msg = 0;
  u64 xbutton = 0;
  switch (b.button) {
    case SDL_BUTTON_LEFT: msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: msg = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP; break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
      msg = down ? (dbl ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN) : WM_XBUTTONUP;
      xbutton = b.button == SDL_BUTTON_X1 ? 1 : 2;
      break;
    default: return;
  }
  // The flags tell the buttons held after the event, as Windows reports them.
  u32 held = SDL_GetMouseState(nullptr, nullptr);
  // SDL's state may already reflect later events still in the queue, so this event's own button is
  // forced on or off to match the message.
  const u32 mask = SDL_BUTTON(b.button);
  held = down ? (held | mask) : (held & ~mask);
  // The X button's number goes in the high word: X2 pressed alone gives MK_XBUTTON2 | 2 << 16 =
  // 0x20040.
  const u64 wp = MouseKeyFlags(held, static_cast<u16>(SDL_GetModState())) | (xbutton << 16);
  PostWindowMessage(w, msg, wp, ClientPoint(w, b.x, b.y));
}

// The window moved or was resized: the hooks see WM_WINDOWPOSCHANGING and may correct the
// new geometry (which is then applied), then WM_WINDOWPOSCHANGED tells the final one.
void SendPositionChange(WindowId w, bool sized) {
  SDL_Window* sw = GetSdlWindow(w);
  if (!sw) return;
  TWindowPos pos;
  pos.hwnd = w;
  SDL_GetWindowPosition(sw, &pos.x, &pos.y);
  SDL_GetWindowSize(sw, &pos.cx, &pos.cy);
  // A resize starts with SWP_NOMOVE set and a move with SWP_NOSIZE. A handler's change to the
  // other half of the geometry is ignored unless it also clears that flag.
  pos.flags = SWP_NOZORDER | SWP_NOACTIVATE | (sized ? SWP_NOMOVE : SWP_NOSIZE);
  const TWindowPos before = pos;
  // Sent, not posted: the handler writes its corrections into pos, which lives on this stack
  // frame.
  SendWindowMessage(w, WM_WINDOWPOSCHANGING, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&pos)));
  // A handler may have destroyed the window, which would leave sw dangling.
  if (!GetSdlWindow(w)) return;
  if (!(pos.flags & SWP_NOSIZE) && (pos.cx != before.cx || pos.cy != before.cy) && pos.cx > 0 && pos.cy > 0)
    SDL_SetWindowSize(sw, pos.cx, pos.cy);
  if (!(pos.flags & SWP_NOMOVE) && (pos.x != before.x || pos.y != before.y)) SDL_SetWindowPosition(sw, pos.x, pos.y);
  // Read back from SDL because the desktop may not grant exactly the geometry that was asked for.
  TWindowPos now;
  now.hwnd = w;
  SDL_GetWindowPosition(sw, &now.x, &now.y);
  SDL_GetWindowSize(sw, &now.cx, &now.cy);
  now.flags = pos.flags;
  SendWindowMessage(w, WM_WINDOWPOSCHANGED, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&now)));
}

// Asks the window's hooks for its size limits and hands them to SDL.
void AskSizeLimits(WindowId w, SdlWin& win) {
  // Set before the message goes out, so a pump run from inside a handler does not ask again.
  win.limits_asked = true;
  TMinMaxInfo mmi;
  const WindowRect screen = CurrentWindowBackend().GetScreenRect();
  mmi.ptMaxSize = {screen.w, screen.h};
  // The default ceiling is four screens each way, 7680 by 4320 on a 1920 by 1080 screen, or 16384
  // where the screen has no size.
  mmi.ptMaxTrackSize = {screen.w > 0 ? screen.w * 4 : 16384, screen.h > 0 ? screen.h * 4 : 16384};
  mmi.ptMinTrackSize = {1, 1};
  // Kept for comparison: a limit that the handlers leave alone is not passed to SDL.
  const TMinMaxInfo defaults = mmi;
  SendWindowMessage(w, WM_GETMINMAXINFO, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&mmi)));
  // If a handler destroyed the window, win refers to an erased map entry and must not be touched.
  if (!GetSdlWindow(w)) return;
  // SDL rejects limits below 1, so zero and negative answers are raised to 1.
  if (mmi.ptMinTrackSize.x != defaults.ptMinTrackSize.x || mmi.ptMinTrackSize.y != defaults.ptMinTrackSize.y)
    SDL_SetWindowMinimumSize(win.window, mmi.ptMinTrackSize.x > 0 ? mmi.ptMinTrackSize.x : 1,
                             mmi.ptMinTrackSize.y > 0 ? mmi.ptMinTrackSize.y : 1);
  if (mmi.ptMaxTrackSize.x != defaults.ptMaxTrackSize.x || mmi.ptMaxTrackSize.y != defaults.ptMaxTrackSize.y)
    SDL_SetWindowMaximumSize(win.window, mmi.ptMaxTrackSize.x > 0 ? mmi.ptMaxTrackSize.x : 1,
                             mmi.ptMaxTrackSize.y > 0 ? mmi.ptMaxTrackSize.y : 1);
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  // Looked up directly instead of through Target: news about an unknown window must not be
  // attributed to the main one.
  const WindowId w = WindowIdFromSdl(e.windowID);
  if (!w) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: PostWindowMessage(w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: InvalidateAppWindow(w); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: PostWindowMessage(w, WM_SETFOCUS, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: PostWindowMessage(w, WM_KILLFOCUS, 0, 0); break;
    case SDL_WINDOWEVENT_LEAVE: PostWindowMessage(w, WM_MOUSELEAVE, 0, 0); break;
    case SDL_WINDOWEVENT_MOVED:
      SendPositionChange(w, false);
      PostWindowMessage(w, WM_MOVE, 0, MakeLParam(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // The order matters: the hooks may correct the window's size, the client area is then
      // refitted to the result, and only after that is its size read for WM_SIZE.
      SendPositionChange(w, true);
      RefitSdlClientArea(w);
      int cw = e.data1, ch = e.data2;
      ClientSize(w, &cw, &ch);
      PostCoalescedMessage(w, WM_SIZE, SIZE_RESTORED, MakeLParam(cw, ch));
      // Looked up again because the handlers run by SendPositionChange may have removed the
      // window.
      auto it = g_wins.find(w);
      if (it != g_wins.end()) it->second.limits_asked = false;  // the limits may depend on the size
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: PostWindowMessage(w, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      int cw = 0, ch = 0;
      RefitSdlClientArea(w);
      ClientSize(w, &cw, &ch);
      PostWindowMessage(w, WM_SIZE, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MakeLParam(cw, ch));
      InvalidateAppWindow(w);
      break;
    }
    default: break;
  }
}

// The size and depth come from the first display. When SDL cannot tell them, the message still
// goes out with size 0 by 0 and 32 bits.
void PostDisplayChange() {
  SDL_DisplayMode mode;
  int w = 0, h = 0, bpp = 32;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    w = mode.w;
    h = mode.h;
    bpp = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  }
  for (auto& [id, win] : g_wins) PostWindowMessage(id, WM_DISPLAYCHANGE, static_cast<u64>(bpp), MakeLParam(w, h));
}

void FinishDrop() {
  // A drop whose files were all left out posts nothing, and no drop record is made for it.
  if (!g_drop_files.empty() && g_drop_window)
    PostWindowMessage(g_drop_window, WM_DROPFILES, AddDropRecord(std::move(g_drop_files)), 0);
  // A moved-from vector has no specified content, so it is emptied explicitly before the next
  // drop.
  g_drop_files.clear();
  g_drop_open = false;
}

class SdlWindowBackend : public WindowBackend {
 public:
  bool CreatePlatformWindow(WindowId id, const WindowDesc& d) override {
    u32 flags = 0;  // no high-DPI backing store: mouse positions and pixels stay one to one
    if (d.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= d.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    const std::string title = Cp932ToUtf8(d.title);
    // The window is centred at the size given in the description. On failure g_wins stays
    // unchanged, so the id remains unknown to the other calls.
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d.width,
                                     d.height, flags);
    if (!w) {
      std::fprintf(stderr, "window: SDL_CreateWindow failed: %s\n", SDL_GetError());
      return false;
    }
    SdlWin sw;
    sw.window = w;
    sw.main = d.main;
    g_wins[id] = sw;
    return true;
  }
  // An unknown id is ignored. Whatever draws with the renderer goes first, then the renderer, the
  // window and finally the table entry, since the earlier steps still look the window up by id.
  void DestroyPlatformWindow(WindowId id) override {
    auto it = g_wins.find(id);
    if (it == g_wins.end()) return;
    if (ImGuiHostReady() && ImGuiHostWindow() == id) ImGuiHostShutdown();  // it draws with this renderer
    ForgetSdlGameTexture(id);  // made with this renderer too
    if (it->second.renderer) SDL_DestroyRenderer(it->second.renderer);
    SDL_DestroyWindow(it->second.window);
    g_wins.erase(it);
  }
  void PumpPlatformEvents() override {
    if (g_pump_hook) g_pump_hook();
    // Ids are collected first because AskSizeLimits runs handlers that may create or destroy
    // windows, which would upset a loop over g_wins. Each id is looked up again before use for the
    // same reason.
    std::vector<WindowId> ask;
    for (auto& [id, w] : g_wins)
      if (!w.limits_asked && IsAppWindow(id)) ask.push_back(id);
    for (WindowId id : ask) {
      auto it = g_wins.find(id);
      if (it != g_wins.end()) AskSizeLimits(id, it->second);
    }
    SDL_PumpEvents();
    SDL_Event e;
    // SDL_PeepEvents takes events without pumping again, so the loop drains what has been gathered
    // and then ends.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      // A filter that swallows an SDL_DROPFILE or SDL_DROPTEXT event takes over freeing its
      // string, which TranslateSdlEvent otherwise does.
      if (g_filter && g_filter(e)) continue;
      TranslateSdlEvent(e);
    }
  }
  void WaitPlatformEvents(u32 ms) override {
    // Without a display nothing comes from outside: SDL's wait would poll every millisecond,
    // a plain sleep does the same with one wake-up.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0)) {
      SDL_PumpEvents();
      // Events already waiting skip the sleep; one that arrives during it is noticed only once the
      // full time has passed.
      if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) SDL_Delay(ms);
      return;
    }
    // With a null event SDL leaves what arrived in its queue, where the next pump finds it.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
  }
  void TranslateKeyMessage(const TMsg& m) override {
    // Control characters always; printable ones only while text input is off (when it is on,
    // SDL delivers them as text and they are posted from there).
    if (m.msg != WM_KEYDOWN) return;
    const u16 mod = static_cast<u16>(SDL_GetModState());
    u8 c = 0;
    // These four keys produce no SDL text event, so their characters are made here whether text
    // input is on or off.
    switch (m.wParam) {
      case VK_BACK: c = 8; break;
      case VK_TAB: c = 9; break;
      case VK_RETURN: c = 13; break;
      case VK_ESCAPE: c = 27; break;
      default:
        if (!IsTextInputEnabled() || (mod & KMOD_CTRL))
          c = AsciiFromVirtualKey(static_cast<u32>(m.wParam), (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0,
                                  CurrentSdlKeyLayout());
        break;
    }
    // The key message's lParam is passed on, so the character carries the same repeat and extended
    // bits. Zero means the key has no character.
    if (c) PostWindowMessage(m.window, WM_CHAR, c, m.lParam);
  }
  // Titles arrive here as UTF-8, while the title given to CreatePlatformWindow is CP932 and is
  // converted there.
  void SetPlatformTitle(WindowId id, const std::string& utf8) override {
    if (SDL_Window* w = GetSdlWindow(id)) SDL_SetWindowTitle(w, utf8.c_str());
  }
  std::string GetPlatformTitle(WindowId id) override {
    SDL_Window* w = GetSdlWindow(id);
    return w ? std::string(SDL_GetWindowTitle(w)) : std::string();
  }
  bool SetClipboardUtf8(const std::string& utf8) override { return SDL_SetClipboardText(utf8.c_str()) == 0; }
  // SDL allocates the text, so it has to be copied and then released with SDL_free. An empty
  // clipboard counts as success with an empty string.
  bool GetClipboardUtf8(std::string* utf8) override {
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    *utf8 = t;
    SDL_free(t);
    return true;
  }
  void SetTextInput(bool on) override {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  }
  void RaisePlatformWindow(WindowId id) override {
    if (SDL_Window* w = GetSdlWindow(id)) SDL_RaiseWindow(w);
  }
  void ShowPlatformWindow(WindowId id, bool show) override {
    if (SDL_Window* w = GetSdlWindow(id)) show ? SDL_ShowWindow(w) : SDL_HideWindow(w);
  }
  // This is the whole SDL window in screen coordinates, without desktop borders and regardless of
  // any client area. *r is untouched on failure.
  bool GetPlatformWindowRect(WindowId id, WindowRect* r) override {
    SDL_Window* w = GetSdlWindow(id);
    if (!w) return false;
    SDL_GetWindowPosition(w, &r->x, &r->y);
    SDL_GetWindowSize(w, &r->w, &r->h);
    return true;
  }
  void MovePlatformWindow(WindowId id, int x, int y) override {
    if (SDL_Window* w = GetSdlWindow(id)) SDL_SetWindowPosition(w, x, y);
  }
  // Clears and presents at once, without running the painters that PresentSdlWindow calls.
  void FillPlatformWindow(WindowId id, u8 r, u8 g, u8 b) override {
    if (SDL_Renderer* ren = GetSdlRenderer(id)) {
      SDL_SetRenderDrawColor(ren, r, g, b, 255);
      SDL_RenderClear(ren);
      SDL_RenderPresent(ren);
    }
  }
  bool GetPlatformCursorPos(WindowId id, int* x, int* y) override {
    SDL_Window* w = GetSdlWindow(id);
    if (!w) return false;
    int px = 0, py = 0;
    // SDL's window-relative position is current only while the window has the mouse. Otherwise it
    // is worked out from the screen: cursor at 500, window at 300, gives 200. Positions outside
    // the window are possible, negative ones included.
    if (SDL_GetMouseFocus() == w) {
      SDL_GetMouseState(&px, &py);
    } else {
      int wx = 0, wy = 0;
      SDL_GetGlobalMouseState(&px, &py);
      SDL_GetWindowPosition(w, &wx, &wy);
      px -= wx;
      py -= wy;
    }
    const SDL_Rect c = ClientOf(id);
    *x = px - c.x;
    *y = py - c.y;
    return true;
  }
  void WarpPlatformCursor(WindowId id, int x, int y) override {
    const SDL_Rect c = ClientOf(id);
    if (SDL_Window* w = GetSdlWindow(id)) SDL_WarpMouseInWindow(w, x + c.x, y + c.y);
  }
  void CapturePlatformPointer(WindowId id, bool on) override {
    // SDL_CaptureMouse takes no window, so the id only decides whether the call is made.
    if (GetSdlWindow(id)) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
  }
  void ConfinePlatformPointer(WindowId id, const WindowRect* r) override {
    SDL_Window* w = GetSdlWindow(id);
    if (!w) return;
    // A null rectangle lifts the confinement; otherwise r is in client coordinates and is shifted
    // into the window's own below.
    if (!r) {
      SDL_SetWindowMouseRect(w, nullptr);
      return;
    }
    const SDL_Rect c = ClientOf(id);
    const SDL_Rect rect{r->x + c.x, r->y + c.y, r->w, r->h};
    SDL_SetWindowMouseRect(w, &rect);
  }
  void SetPlatformCursorHidden(bool hidden) override { SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE); }
  void PresentPlatformFrame(WindowId id, const TGameFrame& frame) override { PresentSdlGameFrame(id, frame); }
  void SetPlatformIcon(WindowId id, int w, int h, const u8* rgba) override {
    SDL_Window* win = GetSdlWindow(id);
    // The surface borrows the caller's pixels, in tightly packed rows of w * 4 bytes.
    // SDL_SetWindowIcon copies them, so rgba only has to last for this call.
    SDL_Surface* s = win ? SDL_CreateRGBSurfaceWithFormatFrom(const_cast<u8*>(rgba), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)
                         : nullptr;
    if (!s) return;
    SDL_SetWindowIcon(win, s);
    SDL_FreeSurface(s);
  }
  void SetPlatformCursor(WindowId id, int w, int h, int hot_x, int hot_y, const u8* rgba) override {
    if (!GetSdlWindow(id)) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<u8*>(rgba), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    // SDL has one current cursor for the whole program, so the new shape is not limited to the
    // window named by id.
    if (SDL_Cursor* c = SDL_CreateColorCursor(s, hot_x, hot_y)) {
      SDL_SetCursor(c);  // kept for the life of the process
    }
    SDL_FreeSurface(s);
  }
  void SetPlatformTopmost(WindowId id, bool on) override {
    if (SDL_Window* w = GetSdlWindow(id)) SDL_SetWindowAlwaysOnTop(w, on ? SDL_TRUE : SDL_FALSE);
  }
  WindowRect GetScreenRect() override {
    int display = 0;
    // The screen is the one showing the main window, or the first window without a main one. A
    // failed lookup gives a negative index, which is replaced by display 0 below.
    if (SDL_Window* w = GetSdlWindow(MainOrFirst())) display = SDL_GetWindowDisplayIndex(w);
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &r) != 0) return WindowRect{0, 0, 640, 480};
    return WindowRect{r.x, r.y, r.w, r.h};
  }
};

// Null means not installed; both the install and uninstall functions test it, so repeated calls do
// nothing.
SdlWindowBackend* g_backend = nullptr;

}  // namespace

bool InstallSdlWindowBackend() {
  if (g_backend) return true;
  // Hints must be set before SDL starts. Without this one SDL turns an interrupt signal into
  // SDL_QUIT, which TranslateSdlEvent ignores, so Ctrl+C in a terminal would not end the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Lets the click that brings a window to the front also arrive as a mouse press.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "window: SDL video cannot start: %s\n", SDL_GetError());
    return false;
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  g_backend = new SdlWindowBackend;
  SetWindowBackend(g_backend);
  // Keep the platform's text-input state in step with the engine's.
  g_backend->SetTextInput(IsTextInputEnabled());
  return true;
}

void UninstallSdlWindowBackend() {
  if (!g_backend) return;
  ResetWindowLayer();  // destroys the windows through this backend
  while (!g_wins.empty()) g_backend->DestroyPlatformWindow(g_wins.begin()->first);
  // Unregistered before it is deleted, so the window layer does not hold a dangling pointer.
  SetWindowBackend(nullptr);
  delete g_backend;
  g_backend = nullptr;
  g_filter = nullptr;
}

SDL_Window* GetSdlWindow(WindowId id) {
  auto it = g_wins.find(id);
  return it == g_wins.end() ? nullptr : it->second.window;
}

// Returns 0 when no window is marked main, even if others exist; the slot dialog cancels itself in
// that case.
WindowId MainSdlWindowId() {
  for (auto& [id, w] : g_wins)
    if (w.main) return id;
  return 0;
}

WindowId WindowIdFromSdl(u32 sdl_window_id) {
  // SDL uses 0 for "no window", and an event with that id must not match anything.
  if (sdl_window_id == 0) return 0;
  for (auto& [id, w] : g_wins)
    if (SDL_GetWindowID(w.window) == sdl_window_id) return id;
  return 0;
}

SDL_Renderer* GetSdlRenderer(WindowId id) {
  auto it = g_wins.find(id);
  if (it == g_wins.end()) return nullptr;
  SdlWin& w = it->second;
  // Created on first use and then kept for the window's life. Software rendering is the fallback.
  // If both fail the result is null, which callers must handle, and the next call tries again.
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_ACCELERATED);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  return w.renderer;
}

// Measures the margins against the window's size at this moment. In an 800 by 600 window, an area
// at (0, 20) of 800 by 560 leaves 0 on the right and 20 below. A width of 0 or less returns to
// using the whole window.
void SetSdlClientArea(WindowId id, const SDL_Rect& r) {
  auto it = g_wins.find(id);
  if (it == g_wins.end()) return;
  SdlWin& w = it->second;
  w.client = r;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w.window, &ww, &wh);
  w.inset_right = std::max(0, ww - r.x - r.w);
  w.inset_bottom = std::max(0, wh - r.y - r.h);
}

void RefitSdlClientArea(WindowId id) {
  auto it = g_wins.find(id);
  if (it == g_wins.end() || it->second.client.w <= 0) return;
  SdlWin& w = it->second;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w.window, &ww, &wh);
  // Left and top stay fixed while width and height follow the window: growing that example to 1000
  // by 700 gives 1000 by 660. The floor of 1 matters, as a width of 0 would mean no client area
  // and stop later refits.
  w.client.w = std::max(1, ww - w.client.x - w.inset_right);
  w.client.h = std::max(1, wh - w.client.y - w.inset_bottom);
}

SDL_Rect GetSdlClientArea(WindowId id) { return ClientOf(id); }

void SetSdlPumpHook(void (*hook)()) { g_pump_hook = hook; }

namespace {
SdlPainter g_game_painter = nullptr;
SdlPainter g_overlay_painter = nullptr;
SdlPainter g_before_present = nullptr;
}  // namespace

void SetSdlGamePainter(SdlPainter p) { g_game_painter = p; }
void SetSdlOverlayPainter(SdlPainter p) { g_overlay_painter = p; }
void SetSdlBeforePresentHook(SdlPainter p) { g_before_present = p; }

// Later painters draw over earlier ones, so the overlay covers the game picture. The last hook
// runs while the finished frame can still be read, because SDL leaves the back buffer undefined
// after presenting.
void PresentSdlWindow(WindowId id) {
  SDL_Renderer* r = GetSdlRenderer(id);
  if (!r) return;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  if (g_game_painter) g_game_painter(id, r);
  if (g_overlay_painter) g_overlay_painter(id, r);
  if (g_before_present) g_before_present(id, r);
  SDL_RenderPresent(r);
}

// There is a single filter slot; code that wants to chain must fetch the current filter first and
// call it itself.
void SetSdlEventFilter(SdlEventFilter filter) { g_filter = filter; }
SdlEventFilter GetSdlEventFilter() { return g_filter; }

// Frees the string of a drop event, so such an event may be passed in only once.
void TranslateSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_TEXTINPUT: TranslateText(e.text); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_MOUSEMOTION: {
      const WindowId w = Target(e.motion.windowID);
      if (w)
        PostWindowMessage(w, WM_MOUSEMOVE, MouseKeyFlags(e.motion.state, static_cast<u16>(SDL_GetModState())),
                          ClientPoint(w, e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      const WindowId w = Target(e.wheel.windowID);
      // Purely horizontal scrolling has y = 0 and produces no message.
      if (!w || e.wheel.y == 0) break;
      int dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      const int delta = dy * WHEEL_DELTA;
      int gx = 0, gy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);  // the wheel message carries screen coordinates
      const u64 flags = MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr), static_cast<u16>(SDL_GetModState()));
      // The cast to u16 keeps a negative delta inside its word: one notch down is -120, stored as
      // 0xFF88 in bits 16 to 31 without spilling into the bits above.
      PostWindowMessage(w, WM_MOUSEWHEEL, flags | (static_cast<u64>(static_cast<u16>(delta)) << 16), MakeLParam(gx, gy));
      break;
    }
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_DISPLAYEVENT: PostDisplayChange(); break;
    case SDL_DROPBEGIN:
      g_drop_open = true;
      g_drop_window = Target(e.drop.windowID);
      g_drop_files.clear();
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        // A file that comes without SDL_DROPBEGIN is a complete drop by itself: it picks its own
        // target here and is finished straight after being added.
        if (!g_drop_open) {
          g_drop_window = Target(e.drop.windowID);
          g_drop_files.clear();
        }
        // A name CP932 cannot spell cannot be opened by the engine (a replaced character
        // would name another file): such a file is left out of the drop.
        if (std::optional<std::string> cp = Utf8ToCp932Exact(e.drop.file)) g_drop_files.push_back(std::move(*cp));
        else std::fprintf(stderr, "window: dropped file left out (name not in CP932): %s\n", e.drop.file);
        SDL_free(e.drop.file);
        if (!g_drop_open) FinishDrop();
      }
      break;
    case SDL_DROPTEXT:
      if (e.drop.file) SDL_free(e.drop.file);
      break;
    case SDL_DROPCOMPLETE: FinishDrop(); break;
    // A device reset loses the textures as well as the picture, whereas a target reset needs only
    // the repaint that both share.
    case SDL_RENDER_DEVICE_RESET:
      ForgetSdlGameTextures();  // their contents are gone: the next frame uploads everything
      [[fallthrough]];
    case SDL_RENDER_TARGETS_RESET:
      for (auto& [id, w] : g_wins) InvalidateAppWindow(id);
      break;
    default: break;  // SDL_QUIT follows the last window's close, which is WM_CLOSE already
  }
}

}  // namespace quenor
