// SDL events reach the message hooks as the messages and virtual keys Windows would send.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/main_window.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "sdl_test_env.h"

namespace quenor {
namespace {

// Feeds hand-made SDL events into SDL's queue, pumps them, and compares the Windows-style messages
// that arrive with the expected ones. The hooks are plain functions without a context argument, so
// they record into the global g_seen, which Pump empties, refills and reduces to what hook A saw.
// The fixture opens the window first and then adds hook A before hook B; two tests add a third
// hook behind them to answer messages or pump again from inside one. The two SdlKeyTable tests at
// the end use no window or hook and call the key translation functions directly.
struct Seen {
  // 0 for hook A and 1 for hook B; Pump compares it with the parity of the entry's position to
  // prove the calling order.
  int hook;
  u32 msg;
  u64 wParam;
  i64 lParam;
};
// Shared by both hooks in call order, so a message that reaches both leaves two neighbouring
// entries with the same content.
std::vector<Seen> g_seen;
// What hook B returns for messages other than WM_CLOSE: 0 lets the default procedure run, 1 claims
// the message and ends it there.
int g_claim_b = 0;

// Must return 0: a claim here would keep the message from hook B and break the A, B pairing that
// Pump relies on.
int HookA(WindowId, u32 msg, u64 wp, i64 lp) {
  g_seen.push_back({0, msg, wp, lp});
  return 0;
}
// Records before deciding, so a claimed message is still seen. WM_CLOSE is claimed whatever
// g_claim_b says, because the default handling would destroy the window that the rest of the test
// needs.
int HookB(WindowId, u32 msg, u64 wp, i64 lp) {
  g_seen.push_back({1, msg, wp, lp});
  if (msg == WM_CLOSE) return 1;  // keep the window
  return g_claim_b;
}

// The modifiers travel inside the event and are not read from a real keyboard, so a case has to
// pass the state it wants, such as KMOD_LALT for Alt+X. The window ID stays 0 until Push fills it
// in.
SDL_Event Key(u32 type, SDL_Scancode sc, SDL_Keycode sym, u16 mod, u8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}
// The click count is SDL's own running count: 1 is a single press, 2 the second press of a double
// click, 3 a third press in the same series.
SDL_Event Button(u32 type, u8 button, u8 clicks, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.clicks = clicks;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}
// The two data values matter only for events that carry them, such as the new width and height of
// SIZE_CHANGED; for the others they stay 0.
SDL_Event WinEvent(u8 ev, int d1 = 0, int d2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = ev;
  e.window.data1 = d1;
  e.window.data2 = d2;
  return e;
}
// Counts notches, positive away from the user; the direction is set to normal so that the sign is
// not to be read as flipped.
SDL_Event Wheel(int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}
SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// Sets the window of the event and pushes it.
void Push(SDL_Event e, u32 sdl_id) {
  // SDL_Event is a union and the window ID belongs to a different member for each kind, so it is
  // written through the member that matches the type. Drop and display events fall to the default:
  // the test sets the drop's window itself, and a display event has none.
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: e.key.windowID = sdl_id; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: e.button.windowID = sdl_id; break;
    case SDL_MOUSEMOTION: e.motion.windowID = sdl_id; break;
    case SDL_MOUSEWHEEL: e.wheel.windowID = sdl_id; break;
    case SDL_WINDOWEVENT: e.window.windowID = sdl_id; break;
    case SDL_TEXTINPUT: e.text.windowID = sdl_id; break;
    default: break;
  }
  // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
  // value on error. A failed ASSERT returns from Push only; the calling test goes on.
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class SdlMessagesTest : public SdlWindowFixture {
 protected:
  // The base set-up clears the hook list, so the hooks can be added only after it, and the order
  // of the two calls is the order in which they are called. The globals outlive a test, so they
  // are reset here as well.
  void SetUp() override {
    SdlWindowFixture::SetUp();
    ASSERT_EQ(AddMessageHook(&HookA), 0);
    ASSERT_EQ(AddMessageHook(&HookB), 0);
    g_seen.clear();
    g_claim_b = 0;
  }
  // The messages hook A saw (every message reaches both hooks, A first).
  std::vector<Seen> Pump() {
    // Drops what earlier sends or pumps left behind, so the result holds the messages of this pump
    // alone.
    g_seen.clear();
    ProcessPendingMessages();
    std::vector<Seen> a;
    // Entries must alternate A, B, A, B. That holds for messages sent from the default procedure
    // too, since it runs after both hooks have returned: Alt+F4 gives A B for the key, A B for
    // WM_SYSCOMMAND and A B for WM_CLOSE.
    for (size_t i = 0; i < g_seen.size(); ++i) {
      EXPECT_EQ(g_seen[i].hook, static_cast<int>(i % 2)) << "hooks called out of registration order";
      if (g_seen[i].hook == 0) a.push_back(g_seen[i]);
    }
    // An odd count would mean that a message reached only one of the two hooks.
    EXPECT_EQ(g_seen.size() % 2, 0u);
    return a;
  }
};

// Bits of a key message's lParam as Windows defines them: 24 extended key, 29 Alt held, 30 key was
// down before, 31 key is being released. The low 16 bits hold the repeat count.
constexpr u64 kAltBit = 1ull << 29, kPrevBit = 1ull << 30, kUpBit = 1ull << 31, kExtBit = 1ull << 24;

TEST_F(SdlMessagesTest, KeysBecomeKeyMessagesWithVirtualKeys) {
  struct Case {
    const char* name;
    SDL_Event ev;
    u32 msg;
    u64 vk;
    // Only the bits named in the two masks are checked; a bit in neither is left open, so a row
    // states just what it is about.
    u64 bits_set;    // lParam bits that must be set
    u64 bits_clear;  // and clear
  };
  // The rows pin down a few rules. Alt without Ctrl makes a system key, Ctrl+Alt an ordinary one,
  // and F10 is a system key even with Ctrl. Releasing Alt is still WM_SYSKEYUP although the
  // modifiers are already 0. Keypad digits follow Num Lock, and Shift reverses it, so keypad 4
  // becomes VK_LEFT; without the extended bit it stays distinct from the separate arrow key.
  const Case cases[] = {
      {"Return", Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0), WM_KEYDOWN, VK_RETURN, 1, kAltBit | kUpBit},
      {"letter by layout", Key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, 0), WM_KEYDOWN, 'A', 1, kExtBit},
      {"digit", Key(SDL_KEYDOWN, SDL_SCANCODE_7, SDLK_7, 0), WM_KEYDOWN, '7', 1, 0},
      {"Alt+X is a system key", Key(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT), WM_SYSKEYDOWN, 'X', kAltBit, 0},
      {"Alt itself", Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), WM_SYSKEYDOWN, VK_MENU, kAltBit, kExtBit},
      {"right Alt is extended", Key(SDL_KEYDOWN, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT), WM_SYSKEYDOWN, VK_MENU, kExtBit, 0},
      {"Alt released", Key(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, 0), WM_SYSKEYUP, VK_MENU, kUpBit | kPrevBit, 0},
      {"F10 is a system key", Key(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10, 0), WM_SYSKEYDOWN, VK_F10, 0, 0},
      {"Ctrl+Alt is not", Key(SDL_KEYDOWN, SDL_SCANCODE_Z, SDLK_z, KMOD_LALT | KMOD_LCTRL), WM_KEYDOWN, 'Z', kAltBit, 0},
      {"F5", Key(SDL_KEYDOWN, SDL_SCANCODE_F5, SDLK_F5, 0), WM_KEYDOWN, VK_F5, 0, 0},
      {"Escape up", Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0), WM_KEYUP, VK_ESCAPE, kUpBit | kPrevBit, 0},
      {"auto-repeat", Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 1), WM_KEYDOWN, VK_SPACE, kPrevBit, kUpBit},
      {"left arrow", Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, 0), WM_KEYDOWN, VK_LEFT, kExtBit, 0},
      {"page down", Key(SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0), WM_KEYDOWN, VK_NEXT, kExtBit, 0},
      {"right Ctrl", Key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL), WM_KEYDOWN, VK_CONTROL, kExtBit, 0},
      {"left Shift", Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), WM_KEYDOWN, VK_SHIFT, 0, kExtBit},
      {"keypad 8, Num Lock on", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), WM_KEYDOWN, VK_NUMPAD8, 0, kExtBit},
      {"keypad 8, Num Lock off", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_8, SDLK_UP, 0), WM_KEYDOWN, VK_UP, 0, kExtBit},
      {"keypad 2, Num Lock on", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM), WM_KEYDOWN, VK_NUMPAD2, 0, 0},
      {"keypad 4, Num Lock on, Shift held", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM | KMOD_LSHIFT), WM_KEYDOWN, VK_LEFT, 0, kExtBit},
      {"Alt with Ctrl held", Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT | KMOD_LCTRL), WM_KEYDOWN, VK_MENU, kAltBit, 0},
      {"Alt released, Ctrl held", Key(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LCTRL), WM_KEYUP, VK_MENU, kUpBit | kPrevBit, kAltBit},
      {"F10 with Ctrl", Key(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL), WM_SYSKEYDOWN, VK_F10, 0, kAltBit},
      {"F24", Key(SDL_KEYDOWN, SDL_SCANCODE_F24, SDLK_F24, 0), WM_KEYDOWN, VK_F24, 0, 0},
      {"F13", Key(SDL_KEYDOWN, SDL_SCANCODE_F13, SDLK_F13, 0), WM_KEYDOWN, VK_F1 + 12, 0, 0},
      {"Pause", Key(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0), WM_KEYDOWN, VK_PAUSE, 0, kExtBit},
      {"Num Lock is extended", Key(SDL_KEYDOWN, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NUM), WM_KEYDOWN, VK_NUMLOCK, kExtBit, 0},
      {"keypad divide is extended", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0), WM_KEYDOWN, VK_DIVIDE, kExtBit, 0},
      {"letter up", Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0), WM_KEYUP, 'A', kUpBit | kPrevBit, kAltBit | kExtBit},
      {"letter up with Alt held", Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, KMOD_LALT), WM_SYSKEYUP, 'A', kUpBit | kPrevBit | kAltBit, 0},
      {"keypad period, Num Lock off", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_PERIOD, SDLK_DELETE, 0), WM_KEYDOWN, VK_DELETE, 0, 0},
      {"keypad Enter", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0), WM_KEYDOWN, VK_RETURN, kExtBit, 0},
      {"keypad plus", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0), WM_KEYDOWN, VK_ADD, 0, 0},
      {"Japanese ro key", Key(SDL_KEYDOWN, SDL_SCANCODE_INTERNATIONAL1, SDLK_UNKNOWN, 0), WM_KEYDOWN, VK_OEM_102, 0, 0},
      {"henkan", Key(SDL_KEYDOWN, SDL_SCANCODE_INTERNATIONAL4, SDLK_UNKNOWN, 0), WM_KEYDOWN, VK_CONVERT, 0, 0},
      {"minus", Key(SDL_KEYDOWN, SDL_SCANCODE_MINUS, SDLK_MINUS, 0), WM_KEYDOWN, VK_OEM_MINUS, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Push(c.ev, sdl_id_);
    std::vector<Seen> got = Pump();
    // At least one and not exactly one, because a key may be followed by more messages, as Return
    // is by its WM_CHAR. The key message itself has to come first.
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0].msg, c.msg);
    EXPECT_EQ(got[0].wParam, c.vk);
    const u64 lp = static_cast<u64>(got[0].lParam);
    // For "Alt released" the mask is bits 31 and 30, 0xC0000000, and both must survive the AND; a
    // plain non-zero test would pass with just one of them.
    EXPECT_EQ(lp & c.bits_set, c.bits_set);
    EXPECT_EQ(lp & c.bits_clear, 0u);
    // Stays 1 for the auto-repeat row as well: a repeat shows in bit 30, not in the count.
    EXPECT_EQ(lp & 0xFFFF, 1u);  // repeat count
  }
}

TEST_F(SdlMessagesTest, MouseWindowAndDropEventsBecomeTheirMessages) {
  // The window is set here because Push leaves drop events alone. The file name is filled in
  // further down, anew for each push.
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.windowID = sdl_id_;
  SDL_Event display{};
  display.type = SDL_DISPLAYEVENT;
  display.display.event = SDL_DISPLAYEVENT_CONNECTED;
  struct Case {
    const char* name;
    SDL_Event ev;
    u32 msg;
    // A mask of 0 switches the wParam check off, and wParam must then be 0 too. Bits outside the
    // mask are ignored: "x button 2" looks at the high word alone and expects 0x00020000.
    u64 wParam_mask;  // compare wParam under this mask
    u64 wParam;
    bool check_lparam;
    i64 lParam;
  };
  // A second click becomes the double-click message, but a third is a plain press again. On
  // release the button's own MK_ bit must already be gone. One wheel notch is 120 in the high
  // word: up gives 0x00780000, and down gives -120 as 16 bits, 0xFF88, hence 0xFF880000.
  const Case cases[] = {
      {"left down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20), WM_LBUTTONDOWN, MK_LBUTTON, MK_LBUTTON, true, MakeLParam(10, 20)},
      {"left double", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 11, 21), WM_LBUTTONDBLCLK, 0, 0, true, MakeLParam(11, 21)},
      {"left third click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 11, 21), WM_LBUTTONDOWN, 0, 0, false, 0},
      {"left up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6), WM_LBUTTONUP, MK_LBUTTON, 0, true, MakeLParam(5, 6)},
      {"right down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1, 2), WM_RBUTTONDOWN, MK_RBUTTON, MK_RBUTTON, false, 0},
      {"right up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 1, 2), WM_RBUTTONUP, 0, 0, false, 0},
      {"middle double", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, 3, 4), WM_MBUTTONDBLCLK, 0, 0, false, 0},
      {"middle up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 3, 4), WM_MBUTTONUP, 0, 0, false, 0},
      {"x button 2", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 1, 3, 4), WM_XBUTTONDOWN, 0xFFFF0000, 2u << 16, false, 0},
      {"move", Motion(30, 40), WM_MOUSEMOVE, 0, 0, true, MakeLParam(30, 40)},
      {"wheel up", Wheel(1), WM_MOUSEWHEEL, 0xFFFF0000, 120u << 16, false, 0},
      {"wheel down", Wheel(-1), WM_MOUSEWHEEL, 0xFFFF0000, static_cast<u64>(static_cast<u16>(-120)) << 16, false, 0},
      {"close", WinEvent(SDL_WINDOWEVENT_CLOSE), WM_CLOSE, 0, 0, false, 0},
      {"expose", WinEvent(SDL_WINDOWEVENT_EXPOSED), WM_PAINT, 0, 0, false, 0},
      {"focus in", WinEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WM_SETFOCUS, 0, 0, false, 0},
      {"focus out", WinEvent(SDL_WINDOWEVENT_FOCUS_LOST), WM_KILLFOCUS, 0, 0, false, 0},
      {"leave", WinEvent(SDL_WINDOWEVENT_LEAVE), WM_MOUSELEAVE, 0, 0, false, 0},
      {"size", WinEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240), WM_SIZE, ~0ull, SIZE_RESTORED, true, MakeLParam(320, 240)},
      {"minimised", WinEvent(SDL_WINDOWEVENT_MINIMIZED), WM_SIZE, ~0ull, SIZE_MINIMIZED, false, 0},
      {"display change", display, WM_DISPLAYCHANGE, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Push(c.ev, sdl_id_);
    std::vector<Seen> all = Pump();
    // Size and move changes are told first through the position records: find the message.
    std::vector<Seen> got;
    for (const Seen& m : all)
      if (m.msg == c.msg) got.push_back(m);
    // Exactly one, so an event that is translated twice fails just as a missing message does.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam & c.wParam_mask, c.wParam);
    if (c.check_lparam) {
      EXPECT_EQ(got[0].lParam, c.lParam);
    }
  }
  // A dropped file: the handle gives the path back (CP932), and is gone after DragFinish.
  drop.drop.file = SDL_strdup("/tmp/ゲーム/start.txt");
  // The path is allocated with SDL_strdup because the receiver of a drop event owns the string and
  // releases it with SDL_free. Push copies only the pointer, so a second push needs a fresh copy.
  Push(drop, sdl_id_);
  std::vector<Seen> got = Pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, WM_DROPFILES);
  std::vector<std::string> files = GetDroppedFiles(got[0].wParam);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], Utf8ToCp932("/tmp/ゲーム/start.txt"));
  DragFinish(got[0].wParam);
  EXPECT_TRUE(GetDroppedFiles(got[0].wParam).empty());
  // A name CP932 cannot spell is left out rather than handed over altered: no drop at all here.
  drop.drop.file = SDL_strdup("/tmp/Café.txt");
  Push(drop, sdl_id_);
  // The whole pump must be empty, so a WM_DROPFILES with an empty file list would fail too.
  EXPECT_TRUE(Pump().empty());
}

TEST_F(SdlMessagesTest, CharactersComeFromTextAndFromControlKeys) {
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // The event holds the text in a small fixed array, so the copy is bounded by its size and always
  // terminated.
  SDL_strlcpy(t.text.text, "aあ", sizeof t.text.text);
  Push(t, sdl_id_);
  std::vector<Seen> got = Pump();
  const std::string sj = SJ("あ");
  // Two characters give three messages, because WM_CHAR carries one CP932 byte at a time: 'a',
  // then the lead byte 0x82 and the trail byte 0xA0 of あ.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].msg, WM_CHAR);
  EXPECT_EQ(got[0].wParam, u64{'a'});
  // Without the cast to u8 a signed char of 0x82 would widen to 0xFFFFFFFFFFFFFF82 and never equal
  // the wParam.
  EXPECT_EQ(got[1].wParam, static_cast<u8>(sj[0]));
  EXPECT_EQ(got[2].wParam, static_cast<u8>(sj[1]));
  // Enter gives its key message and then the character 13.
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0), sdl_id_);
  got = Pump();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, WM_KEYDOWN);
  EXPECT_EQ(got[1].msg, WM_CHAR);
  EXPECT_EQ(got[1].wParam, 13u);
  // With text input off a letter key still types its character.
  SetTextInputEnabled(false);
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, 0), sdl_id_);
  got = Pump();
  // Switched on again after the pump but before the assertion, so that a failure cannot leave text
  // input off.
  SetTextInputEnabled(true);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].msg, WM_CHAR);
  EXPECT_EQ(got[1].wParam, u64{'b'});
}

TEST_F(SdlMessagesTest, TheFirstHookSeesEachMessageFirstAndClaimsSkipTheDefault) {
  // Unclaimed, a close would destroy the window; hook B claims it, so the window lives.
  Push(WinEvent(SDL_WINDOWEVENT_CLOSE), sdl_id_);
  Pump();
  EXPECT_TRUE(IsAppWindow(win_));
  // Alt+F4 unclaimed goes through the default procedure to WM_SYSCOMMAND and WM_CLOSE.
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), sdl_id_);
  std::vector<Seen> got = Pump();
  // Each message comes from the default handling of the one before: the key gives WM_SYSCOMMAND
  // with SC_CLOSE, which gives WM_CLOSE. Hook B claims that last one, so the chain stops short of
  // destroying the window.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].msg, WM_SYSKEYDOWN);
  EXPECT_EQ(got[1].msg, WM_SYSCOMMAND);
  EXPECT_EQ(got[1].wParam, SC_CLOSE);
  EXPECT_EQ(got[2].msg, WM_CLOSE);
  EXPECT_TRUE(IsAppWindow(win_));
  // Claimed by B, the same key ends there.
  g_claim_b = 1;
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), sdl_id_);
  got = Pump();
  // Only WM_SYSKEYDOWN is left: the claim skips the default procedure, which would have sent the
  // other two.
  EXPECT_EQ(got.size(), 1u);
}

// A hook that pumps inside its own message (as a box or a wait does) gets the events that
// arrive meanwhile dispatched nested, and its own result survives them.
int g_nested_key_result = -1;
int NestingHook(WindowId, u32 msg, u64 wp, i64) {
  if (msg == WM_USER) {
    // Set before the nested pump on purpose. The inner F1 message sets its own result of 3, and
    // the outer send must still return 11 afterwards.
    SetHookResult(11);
    SDL_Event e = Key(SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1, 0);
    // A free function cannot reach the fixture's sdl_id_, so the ID is looked up from the main
    // window.
    e.key.windowID = SDL_GetWindowID(GetSdlWindow(GetMainWindow()));
    SDL_PushEvent(&e);
    ProcessPendingMessages();
    return 1;
  }
  // Reached while the WM_USER call of this same function is still on the stack. The recorded 3
  // proves to the test that the nested key was really dispatched here.
  if (msg == WM_KEYDOWN && wp == VK_F1) {
    SetHookResult(3);
    g_nested_key_result = 3;
    return 1;
  }
  return 0;
}

TEST_F(SdlMessagesTest, NestedPumpInsideAHookKeepsTheOuterResult) {
  ASSERT_EQ(AddMessageHook(&NestingHook), 0);
  g_seen.clear();
  // The send runs the hooks before it returns, so no pump is needed, and its value is the one the
  // claiming hook set.
  EXPECT_EQ(SendWindowMessage(win_, WM_USER, 0, 0), 11);
  EXPECT_EQ(g_nested_key_result, 3);
  // The nested key went to A and B too, in order, inside the outer message.
  ASSERT_GE(g_seen.size(), 4u);
  // Read straight from g_seen, since Pump would clear it. Entries 0 and 1 are WM_USER at A and B,
  // 2 and 3 the nested key; the third hook pumps only after A and B have both recorded the outer
  // message.
  EXPECT_EQ(g_seen[0].msg, WM_USER);
  EXPECT_EQ(g_seen[2].msg, WM_KEYDOWN);
  EXPECT_EQ(g_seen[2].hook, 0);
  EXPECT_EQ(g_seen[3].hook, 1);
}

// The size limits and position corrections the display code gives through the records.
TWindowPos g_changed{};
// In these messages lParam is a pointer to a record that the sender reads back, so writing through
// it is how a hook answers. It returns 1 where it has changed the record and 0 for
// WM_WINDOWPOSCHANGED, which it only observes.
int GeometryHook(WindowId, u32 msg, u64, i64 lp) {
  if (msg == WM_GETMINMAXINFO) {
    auto* mmi = reinterpret_cast<TMinMaxInfo*>(lp);
    mmi->ptMinTrackSize = {560, 440};
    return 1;
  }
  if (msg == WM_WINDOWPOSCHANGING) {
    auto* pos = reinterpret_cast<TWindowPos*>(lp);
    pos->cx = 400;
    pos->cy = 480;
    // With SWP_NOSIZE set, cx and cy are ignored, so the flag has to go for the correction to
    // count.
    pos->flags &= ~SWP_NOSIZE;
    return 1;
  }
  // Copied by value, as the record need not outlive the message.
  if (msg == WM_WINDOWPOSCHANGED) g_changed = *reinterpret_cast<TWindowPos*>(lp);
  return 0;
}

TEST_F(SdlMessagesTest, HooksSetTheSizeLimitsAndCorrectANewSize) {
  ASSERT_EQ(AddMessageHook(&GeometryHook), 0);
  SDL_Window* sw = GetSdlWindow(win_);
  SDL_SetWindowSize(sw, 700, 500);
  // The event repeats the size just set, 700 by 500, and the hook then turns it into 400 by 480,
  // so an uncorrected size cannot pass the checks below.
  Push(WinEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 500), sdl_id_);
  std::vector<Seen> got = Pump();
  // The correction is applied, and the last word goes to WM_WINDOWPOSCHANGED and WM_SIZE.
  int w = 0, h = 0;
  SDL_GetWindowSize(sw, &w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(g_changed.cx, 400);
  EXPECT_EQ(g_changed.cy, 480);
  bool sized = false;
  // Each WM_SIZE overwrites the flag, so only the last one decides: an earlier 700 by 500 is
  // allowed as long as 400 by 480 follows.
  for (const Seen& m : got)
    if (m.msg == WM_SIZE) sized = m.lParam == MakeLParam(400, 480);
  EXPECT_TRUE(sized);
  // The limits are asked again after a size change and handed to the window.
  Pump();
  // This comes after the size checks: the minimum width of 560 is larger than the corrected width
  // of 400, so the two answers of the hook are looked at separately.
  SDL_GetWindowMinimumSize(sw, &w, &h);
  EXPECT_EQ(w, 560);
  EXPECT_EQ(h, 440);
}

TEST_F(SdlMessagesTest, TitleClipboardAndTextInputAreUtf8AndReachSdl) {
  // Callers pass CP932 text and SDL expects UTF-8, so the same title is checked on both sides: as
  // UTF-8 in SDL and as CP932 when read back.
  SetAppWindowTitle(win_, SJ("ゲーム画面"));
  EXPECT_STREQ(SDL_GetWindowTitle(GetSdlWindow(win_)), "ゲーム画面");
  EXPECT_STREQ(GetMainWindowTitle(), SJ("ゲーム画面"));
  ASSERT_EQ(CopyTextToClipboard(SJ("スクリプトエラー")), 0);
  ASSERT_EQ(AppendTextToClipboard(SJ("：行 12")), 0);
  char* clip = SDL_GetClipboardText();
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip, "スクリプトエラー：行 12");
  // SDL_GetClipboardText returns an allocated copy that the caller has to release with SDL_free.
  SDL_free(clip);
  SetTextInputEnabled(false);
  EXPECT_FALSE(SDL_IsTextInputActive());
  SetTextInputEnabled(true);
  EXPECT_TRUE(SDL_IsTextInputActive());
}

TEST(SdlKeyTable, EveryKeyOfAFullKeyboardHasACode) {
  // The keys of a 109-key Japanese and a 105-key European keyboard, by scan code.
  const SDL_Scancode keys[] = {
      SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1, SDL_SCANCODE_F12, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SCROLLLOCK,
      SDL_SCANCODE_PAUSE, SDL_SCANCODE_GRAVE, SDL_SCANCODE_1, SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS,
      SDL_SCANCODE_INTERNATIONAL3, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB, SDL_SCANCODE_Q, SDL_SCANCODE_LEFTBRACKET,
      SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_SEMICOLON,
      SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_RETURN, SDL_SCANCODE_LSHIFT,
      SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH,
      SDL_SCANCODE_INTERNATIONAL1, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LGUI, SDL_SCANCODE_LALT,
      SDL_SCANCODE_INTERNATIONAL5, SDL_SCANCODE_SPACE, SDL_SCANCODE_INTERNATIONAL4, SDL_SCANCODE_INTERNATIONAL2,
      SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_RCTRL, SDL_SCANCODE_INSERT,
      SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_DELETE, SDL_SCANCODE_END, SDL_SCANCODE_PAGEDOWN,
      SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_NUMLOCKCLEAR,
      SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_PLUS,
      SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_PERIOD,
  };
  for (SDL_Scancode sc : keys) {
    // Keypad keys take a different code with and without Num Lock, so both ways must give one; 0
    // means that the key has no code.
    for (u16 mod : {u16{0}, u16{KMOD_NUM}}) {
      EXPECT_NE(VirtualKeyFromSdl(sc, SDL_GetKeyFromScancode(sc), mod, nullptr), 0u) << SDL_GetScancodeName(sc);
    }
  }
  // The keypad follows Num Lock, whatever keycode the layout reports.
  EXPECT_EQ(VirtualKeyFromSdl(SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, nullptr), VK_NUMPAD5);
  // The keycode still says keypad 5, yet without Num Lock the result is VK_CLEAR, so the modifier
  // state decides and not the keycode.
  EXPECT_EQ(VirtualKeyFromSdl(SDL_SCANCODE_KP_5, SDLK_KP_5, 0, nullptr), VK_CLEAR);
  // The two flags are Shift and Ctrl. Ctrl with a letter gives its control character, 'A' (65)
  // minus 64 = 1. Shift+2 is '@' because the layout defaults to US; the Japanese one gives '"'. A
  // key that types nothing gives 0.
  EXPECT_EQ(AsciiFromVirtualKey('A', true, false), 'A');
  EXPECT_EQ(AsciiFromVirtualKey('A', false, true), 1);
  EXPECT_EQ(AsciiFromVirtualKey('2', true, false), '@');
  EXPECT_EQ(AsciiFromVirtualKey(VK_F1, false, false), 0);
}

// The punctuation keys carry the codes of the characters printed on them, which differ between
// a US and a Japanese keyboard for the same key position; the typed character follows too.
TEST(SdlKeyTable, PunctuationKeysFollowTheLayout) {
  struct Case {
    SDL_Scancode sc;
    KeyLayout layout;
    u32 vk;
    // The character without and with Shift; 0 means that none is typed, as with Shift+0 on the
    // Japanese layout.
    char plain, shifted;
  };
  const KeyLayout us = KeyLayout::kUs, jp = KeyLayout::kJapanese;
  // The same position can change its code: the semicolon key is VK_OEM_1 in the US layout and
  // VK_OEM_PLUS in the Japanese one. Two positions can also share a code, as BACKSLASH and
  // NONUSHASH do in the Japanese rows.
  const Case cases[] = {
      {SDL_SCANCODE_SEMICOLON, us, VK_OEM_1, ';', ':'},      {SDL_SCANCODE_APOSTROPHE, us, VK_OEM_7, '\'', '"'},
      {SDL_SCANCODE_EQUALS, us, VK_OEM_PLUS, '=', '+'},      {SDL_SCANCODE_LEFTBRACKET, us, VK_OEM_4, '[', '{'},
      {SDL_SCANCODE_RIGHTBRACKET, us, VK_OEM_6, ']', '}'},   {SDL_SCANCODE_BACKSLASH, us, VK_OEM_5, '\\', '|'},
      {SDL_SCANCODE_GRAVE, us, VK_OEM_3, '`', '~'},          {SDL_SCANCODE_MINUS, us, VK_OEM_MINUS, '-', '_'},
      {SDL_SCANCODE_2, us, '2', '2', '@'},                   {SDL_SCANCODE_SLASH, us, VK_OEM_2, '/', '?'},
      {SDL_SCANCODE_SEMICOLON, jp, VK_OEM_PLUS, ';', '+'},   {SDL_SCANCODE_APOSTROPHE, jp, VK_OEM_1, ':', '*'},
      {SDL_SCANCODE_EQUALS, jp, VK_OEM_7, '^', '~'},         {SDL_SCANCODE_LEFTBRACKET, jp, VK_OEM_3, '@', '`'},
      {SDL_SCANCODE_RIGHTBRACKET, jp, VK_OEM_4, '[', '{'},   {SDL_SCANCODE_BACKSLASH, jp, VK_OEM_6, ']', '}'},
      {SDL_SCANCODE_NONUSHASH, jp, VK_OEM_6, ']', '}'},      {SDL_SCANCODE_INTERNATIONAL3, jp, VK_OEM_5, '\\', '|'},
      {SDL_SCANCODE_INTERNATIONAL1, jp, VK_OEM_102, '\\', '_'}, {SDL_SCANCODE_MINUS, jp, VK_OEM_MINUS, '-', '='},
      {SDL_SCANCODE_2, jp, '2', '2', '"'},                   {SDL_SCANCODE_7, jp, '7', '7', '\''},
      {SDL_SCANCODE_0, jp, '0', '0', 0},                     {SDL_SCANCODE_SLASH, jp, VK_OEM_2, '/', '?'},
      {SDL_SCANCODE_GRAVE, jp, VK_KANJI, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SDL_GetScancodeName(c.sc)) + (c.layout == jp ? " (Japanese)" : " (US)"));
    // The keycode is passed as unknown, so the code has to come from the position and the layout
    // alone.
    const u32 vk = VirtualKeyFromSdl(c.sc, SDLK_UNKNOWN, 0, nullptr, c.layout);
    EXPECT_EQ(vk, c.vk);
    // The code just found is fed back in with the same layout, which matters: VK_OEM_PLUS types
    // ';' and '+' in the Japanese layout but '=' and '+' in the US one.
    EXPECT_EQ(AsciiFromVirtualKey(vk, false, false, c.layout), static_cast<u8>(c.plain));
    EXPECT_EQ(AsciiFromVirtualKey(vk, true, false, c.layout), static_cast<u8>(c.shifted));
  }
}

}  // namespace
}  // namespace quenor
