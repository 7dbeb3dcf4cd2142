// SDL's virtual joysticks (a game controller and a plain joystick) read through the SDL backend:
// their directions move a script's keyboard focus between two hotspots and their buttons click
// one, through the real event queue, the input hook and the interpreter; one unplugged in the
// middle lets go of its keys and the game goes on.
#include <SDL.h>

#include <cstdlib>

#include "platform/joystick.h"
#include "platform/sdl/joystick_sdl.h"
#include "shell/sdl/sdl_input_fixture.h"
#include "shell/joystick.h"

namespace quenor::inputtest {
namespace {

class JoystickSdlTest : public SdlInputFixture {
 protected:
  void SetUp() override {
    SdlInputFixture::SetUp();
    if (HasFatalFailure()) return;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a joystick of this machine is plugged in";
    InstallSdlJoystickBackend();
    ResetJoystickForTests();
    InstallJoystickServices();
  }
  void TearDown() override {
    CloseSdlJoysticks();
    if (pad_) SDL_JoystickClose(pad_);
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ResetJoystickForTests();
    SetJoystickBackend(nullptr);
    SdlInputFixture::TearDown();
  }
  void Plug(SDL_JoystickType type) {
    device_ = SDL_JoystickAttachVirtual(type, 2, 4, 1);
    ASSERT_GE(device_, 0) << SDL_GetError();
    pad_ = SDL_JoystickOpen(device_);
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
  }
  void Unplug() {
    SDL_JoystickClose(pad_);
    pad_ = nullptr;
    SDL_JoystickDetachVirtual(device_);
    device_ = -1;
  }
  void Tick() {
    now_ += 20;
    At(now_);
    PollJoystick();
    EXPECT_EQ(TickAt(now_), -1);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  std::vector<i32> Tags() {
    std::vector<i32> t;
    for (const Record& r : g_records) t.push_back(r.tag);
    return t;
  }
  int device_ = -1;
  SDL_Joystick* pad_ = nullptr;
  u32 now_ = 80000;
};

std::string Spot(i32 id, i32 x, const char* enter, const char* click, i32 key) {
  std::string a = " push.i " + std::to_string(key) + "\n";
  a += InputFixture::PushKey(click) + InputFixture::PushKey("") + InputFixture::PushKey(enter);
  for (i32 v : {50, 100, 10, x, id}) a += " push.i " + std::to_string(v) + "\n";
  return a + " sys.d hotspot_add 9\n";
}

TEST_F(JoystickSdlTest, VirtualSticksMoveTheFocusAndTheirButtonsClick) {
  struct Case {
    const char* what;
    SDL_JoystickType type;
    bool hat;  // directions from the hat, else from the stick
  };
  const Case cases[] = {{"game controller, left stick", SDL_JOYSTICK_TYPE_GAMECONTROLLER, false},
                        {"plain joystick, hat", SDL_JOYSTICK_TYPE_UNKNOWN, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug(c.type);
    ASSERT_EQ(SDL_IsGameController(device_) == SDL_TRUE, c.type == SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    FreeAllThreads();
    g_records.clear();
    ResetInputState();
    std::string src = ".entry main\nmain:\n" + Spot(1, 10, "a_enter", "a_click", -1) + Spot(2, 150, "b_enter", "b_click", 'B');
    src += "loop:\n sys.d hotspot_poll 0\n push.i 0\n sys.d wait 1\n jmp loop\n";
    src += Callback("a_enter", 11) + Callback("a_click", 13) + Callback("b_enter", 21) + Callback("b_click", 23);
    TScriptObject* o = Load(c.hat ? "PLAIN" : "PAD", src);
    ASSERT_NE(o, nullptr);
    StartMain(o);
    // The pointer rests outside both regions.
    StorePointerPosition(600, 400);
    SetPointerActive(1);
    SelectJoystick(0);
    Ticks(2);
    ASSERT_TRUE(g_records.empty()) << ::testing::PrintToString(g_records);

    // Right: keyboard mode, the default region's focus, then the region on its right.
    if (c.hat) SDL_JoystickSetVirtualHat(pad_, 0, SDL_HAT_RIGHT);
    else SDL_JoystickSetVirtualAxis(pad_, 0, 32767);
    Ticks(3);
    EXPECT_EQ(Tags(), (std::vector<i32>{21}));
    EXPECT_EQ(GetPointerX(), 200);
    if (c.hat) SDL_JoystickSetVirtualHat(pad_, 0, SDL_HAT_CENTERED);
    else SDL_JoystickSetVirtualAxis(pad_, 0, 0);
    Ticks(2);

    // Button 2 (the east button) is Return: a decide on the focused region.
    SDL_JoystickSetVirtualButton(pad_, 1, SDL_PRESSED);
    Ticks(3);
    SDL_JoystickSetVirtualButton(pad_, 1, SDL_RELEASED);
    Ticks(2);
    EXPECT_EQ(Tags(), (std::vector<i32>{21, 23}));
    EXPECT_EQ(g_records.back(), (Record{23, {2, 150, 10, 100, 50}}));

    // Unplugged with the stick held down: the key is let go, the joystick is off, the game runs.
    if (c.hat) SDL_JoystickSetVirtualHat(pad_, 0, SDL_HAT_DOWN);
    else SDL_JoystickSetVirtualAxis(pad_, 1, 32767);
    Ticks(2);
    EXPECT_TRUE(IsKeyHeld(VK_DOWN));
    Unplug();
    Ticks(3);
    EXPECT_FALSE(IsKeyHeld(VK_DOWN));
    EXPECT_EQ(GetJoystickState().device, kJoystickOff);
  }
}

}  // namespace
}  // namespace quenor::inputtest
