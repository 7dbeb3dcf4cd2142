// The player's input in the real SDL window: events pushed into SDL's queue travel through the
// engine's pump and the input hook to a script's button handler and to a hotspot callback, and
// every key the backend produces records the codes of its key-map row.
#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/window_sdl.h"
#include "shell/sdl/sdl_input_fixture.h"

// fontconfig keeps its parsed configuration for the life of the process, and so does the
// session bus connection SDL opens under X.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace quenor::inputtest {
namespace {

class InputSdlTest : public SdlInputFixture {
 protected:
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void SendKey(u32 type, SDL_Scancode sc, u16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = sdl_id_;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    Push(e);
  }
  void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl_id_;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  void PushButton(u32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = sdl_id_;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void Tick() {
    now_ += 10;
    EXPECT_EQ(TickAt(now_), -1);
  }
  u32 now_ = 70000;
};

TEST_F(InputSdlTest, PushedEventsReachTheButtonHandlerAndAHotspotCallback) {
  std::string src = ".entry main\nmain:\n on.decide pressed\nidle:\n push.i 0\n sys.d wait 1\n jmp idle\n";
  src += "pressed:\n push.i 100\n .word 0x8F1\n push.i 0\n";
  src += PushKey("on_click") + " push.i 0\n" + PushKey("on_enter");
  src += " push.i 50\n push.i 100\n push.i 10\n push.i 10\n push.i 1\n sys.d hotspot_add 9\n";
  src += "poll:\n sys.d hotspot_poll 0\n push.i 0\n sys.d wait 1\n jmp poll\n";
  src += Callback("on_enter", 11) + Callback("on_click", 13);
  TScriptObject* o = Load("E2E", src);
  ASSERT_NE(o, nullptr);
  StartMain(o);
  Tick();
  Tick();
  EXPECT_TRUE(g_records.empty());

  // Enter: the decide code goes to the thread's button handler.
  SendKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE);
  SendKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE);
  Tick();  // pumped, then handed to the handler
  Tick();
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].tag, 100);

  // The pointer over the region, then a click on it.
  PushMotion(20, 25);
  Tick();
  Tick();
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[1], (Record{11, {1, 10, 10, 100, 50}}));
  EXPECT_EQ(GetPointerX(), 20);
  EXPECT_EQ(GetPointerY(), 25);
  PushButton(SDL_MOUSEBUTTONDOWN, 20, 25);
  PushButton(SDL_MOUSEBUTTONUP, 20, 25);
  Tick();
  Tick();
  ASSERT_EQ(g_records.size(), 3u);
  EXPECT_EQ(g_records[2], (Record{13, {1, 10, 10, 100, 50}}));
}

// Keys named by what they are, with the codes they must record.
TEST_F(InputSdlTest, KeysOfTheKeyboardRecordTheirCodes) {
  struct Case {
    const char* what;
    SDL_Scancode sc;
    u16 mod;
    std::set<int> codes;
  };
  const Case cases[] = {
      {"enter", SDL_SCANCODE_RETURN, KMOD_NONE, {0x0D, 130}},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, {0x0D, 130}},
      {"space", SDL_SCANCODE_SPACE, KMOD_NONE, {0x20, 130}},
      {"escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, {0x1B, 131}},
      {"x", SDL_SCANCODE_X, KMOD_NONE, {'X', 130}},
      {"z", SDL_SCANCODE_Z, KMOD_NONE, {'Z', 131}},
      {"left shift", SDL_SCANCODE_LSHIFT, KMOD_NONE, {0x10, 136}},
      {"right shift", SDL_SCANCODE_RSHIFT, KMOD_NONE, {0x10, 136}},
      {"right ctrl", SDL_SCANCODE_RCTRL, KMOD_NONE, {0x11, 136}},
      {"up", SDL_SCANCODE_UP, KMOD_NONE, {0x26, 132}},
      {"keypad 8, num lock on", SDL_SCANCODE_KP_8, KMOD_NUM, {0x68, 132}},
      {"keypad 8, num lock off", SDL_SCANCODE_KP_8, KMOD_NONE, {0x26, 132}},
      {"keypad 0, num lock on", SDL_SCANCODE_KP_0, KMOD_NUM, {0x60, 131}},
      {"keypad 0, num lock off (insert)", SDL_SCANCODE_KP_0, KMOD_NONE, {0x2D, 131}},
      {"keypad 5, num lock off (clear)", SDL_SCANCODE_KP_5, KMOD_NONE, {0x0C}},
      {"page down", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, {0x22}},
      {"digit 9 has no row", SDL_SCANCODE_9, KMOD_NONE, {}},
      {"f7 records nothing", SDL_SCANCODE_F7, KMOD_NONE, {}},
      {"alt is a system key", SDL_SCANCODE_LALT, KMOD_NONE, {}},
      {"alt+x is a system key", SDL_SCANCODE_X, KMOD_LALT, {}},
  };
  for (const Case& c : cases) {
    ResetInputState();
    now_ += 100;
    At(now_);
    SendKey(SDL_KEYDOWN, c.sc, c.mod);
    ProcessPendingMessages();
    SnapshotInputState();
    EXPECT_EQ(PressedCodes(), c.codes) << c.what;
    SendKey(SDL_KEYUP, c.sc, c.mod);
    ProcessPendingMessages();
  }
}

// Every scancode the backend turns into a virtual key records what that key's row says.
TEST_F(InputSdlTest, EveryKeyTheBackendProducesFollowsTheKeyMap) {
  int keys = 0;
  for (u16 mod : {u16{KMOD_NONE}, u16{KMOD_NUM}}) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      const auto code = static_cast<SDL_Scancode>(sc);
      bool extended = false;
      const u32 vk = VirtualKeyFromSdl(code, SDL_GetKeyFromScancode(code), mod, &extended, CurrentSdlKeyLayout());
      if (vk == 0) continue;
      ++keys;
      ResetInputState();
      SetEngineCapsLock(false);
      now_ += 100;
      At(now_);
      SendKey(SDL_KEYDOWN, code, mod);
      ProcessPendingMessages();
      SnapshotInputState();
      // Alt and F10 come as system keys, which record nothing; their rows are empty anyway.
      EXPECT_EQ(PressedCodes(), ExpectedCodes(static_cast<int>(vk), false)) << "scancode " << sc << " vk " << vk;
      SendKey(SDL_KEYUP, code, mod);
      ProcessPendingMessages();
      now_ += 100;
      At(now_);
      SnapshotInputState();
      EXPECT_TRUE(PressedCodes().empty()) << "scancode " << sc;
    }
  }
  EXPECT_GT(keys, 100);
}

}  // namespace
}  // namespace quenor::inputtest
