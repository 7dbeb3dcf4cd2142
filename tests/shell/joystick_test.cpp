// The joystick on the null backend: the state of a reading, the keys each change sends in both
// mappings, the 10 ms poll, one of two sticks missing, the focus and menu filter, a joystick
// that goes away, the JoyUse choice against the script's mapping, and a button that reaches a
// script's decide handler through the keyboard path.
#include "files/accessors.h"
#include "platform/joystick.h"
#include "shell/input_test_util.h"
#include "shell/joystick.h"

namespace quenor::inputtest {
namespace {

struct KeyMsg {
  bool down;
  u32 vk;
  bool operator==(const KeyMsg& o) const { return down == o.down && vk == o.vk; }
};
std::ostream& operator<<(std::ostream& os, const KeyMsg& k) { return os << (k.down ? "+" : "-") << k.vk; }
KeyMsg Down(u32 vk) { return {true, vk}; }
KeyMsg Up(u32 vk) { return {false, vk}; }

std::vector<KeyMsg> g_keys;
int RecordKeys(WindowId, u32 msg, u64 wp, i64) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP) g_keys.push_back({msg == WM_KEYDOWN, static_cast<u32>(wp)});
  return 0;
}

constexpr u32 kRest = 32767;

TEST(JoystickRules, TheStateOfAReading) {
  struct Case {
    u32 x, y, buttons, state;
  };
  const Case cases[] = {
      {kRest, kRest, 0, 0},
      {10921, kRest, 0, kJoyLeft},      {10922, kRest, 0, 0},
      {54612, kRest, 0, 0},             {54613, kRest, 0, kJoyRight},
      {kRest, 0, 0, kJoyUp},            {kRest, 65535, 0, kJoyDown},
      {0, 65535, 0, kJoyLeft | kJoyDown},
      {kRest, kRest, 1, kJoyButtonA},   {kRest, kRest, 4, kJoyButtonA},
      {kRest, kRest, 2, kJoyButtonB},   {kRest, kRest, 8, kJoyButtonB},
      {kRest, kRest, 16, 0},            // a fifth button is not read
      {kRest, kRest, 15, kJoyButtonA | kJoyButtonB},
  };
  for (const Case& c : cases) EXPECT_EQ(JoystickStateOf(c.x, c.y, c.buttons), c.state) << c.x << " " << c.y << " " << c.buttons;
}

class JoystickTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    NullJoystick() = NullJoystickBackend{};
    SetJoystickBackend(nullptr);
    ResetJoystickForTests();
    InstallJoystickServices();
    AddMessageHook(&RecordKeys);
    g_keys.clear();
  }
  void TearDown() override {
    ResetJoystickForTests();
    NullJoystick() = NullJoystickBackend{};
    InputFixture::TearDown();
  }
  void Stick(int index, u32 x, u32 y, u32 buttons = 0) { NullJoystick().sticks[index] = TJoyReading{x, y, buttons}; }
  // One poll 10 ms after the last, with the keys it sent delivered.
  std::vector<KeyMsg> Poll(u32 after_ms = 10) {
    now_ += after_ms;
    At(now_);
    g_keys.clear();
    PollJoystick();
    ProcessPendingMessages();
    return g_keys;
  }
  u32 now_ = 300000;
};

TEST_F(JoystickTest, APushedStickSendsOnePressAndItsReleaseOne) {
  SelectJoystick(0);
  Stick(0, kRest, kRest);
  EXPECT_TRUE(Poll().empty());
  Stick(0, 5000, kRest);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(VK_LEFT)}));
  EXPECT_TRUE(Poll().empty());  // held still: nothing more
  EXPECT_TRUE(IsKeyHeld(VK_LEFT));
  Stick(0, kRest, kRest);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Up(VK_LEFT)}));
  EXPECT_FALSE(IsKeyHeld(VK_LEFT));
  // Several changes at once go in the order A, B, up, down, left, right.
  Stick(0, 65535, 0, 3);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(VK_ESCAPE), Down(VK_RETURN), Down(VK_UP), Down(VK_RIGHT)}));
}

TEST_F(JoystickTest, ButtonsOneAndThreeAreOneButton) {
  SelectJoystick(0);
  Stick(0, kRest, kRest, 1 | 4);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(VK_ESCAPE)}));
  Stick(0, kRest, kRest, 4);
  EXPECT_TRUE(Poll().empty());  // one of the two still holds it
  Stick(0, kRest, kRest, 0);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Up(VK_ESCAPE)}));
}

TEST_F(JoystickTest, AChangeUndoneWithinTenMillisecondsSendsNothing) {
  SelectJoystick(0);
  Stick(0, kRest, kRest);
  Poll();
  Stick(0, kRest, kRest, 2);
  EXPECT_TRUE(Poll(9).empty());  // too soon: not read
  Stick(0, kRest, kRest, 0);
  EXPECT_TRUE(Poll(1).empty());  // read again, and it is as before
  EXPECT_EQ(NullJoystick().reads, 2);
}

TEST_F(JoystickTest, TheLetterMappingAndTheSecondStick) {
  SelectJoystick(2);
  SetJoystickMapping(2);
  Stick(0, kRest, kRest);
  Stick(1, kRest, kRest);
  Poll();
  struct Case {
    u32 x, y, buttons;
    u32 first_key, second_key;
  };
  const Case cases[] = {{kRest, kRest, 1, 'Z', VK_RIGHT}, {kRest, kRest, 2, 'X', VK_LEFT},
                        {kRest, 0, 0, 'I', VK_NUMPAD8},   {kRest, 65535, 0, 'M', VK_NUMPAD2},
                        {0, kRest, 0, 'J', VK_NUMPAD4},   {65535, kRest, 0, 'L', VK_NUMPAD6}};
  for (const Case& c : cases) {
    Stick(0, c.x, c.y, c.buttons);
    EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(c.first_key)})) << c.first_key;
    Stick(0, kRest, kRest);
    EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Up(c.first_key)})) << c.first_key;
    Stick(1, c.x, c.y, c.buttons);
    EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(c.second_key)})) << c.second_key;
    Stick(1, kRest, kRest);
    EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Up(c.second_key)})) << c.second_key;
  }
}

TEST_F(JoystickTest, BothSticksChosenWithOnlyTheFirstPluggedIn) {
  // The keyboard mapping reads the first alone.
  SelectJoystick(2);
  Stick(0, kRest, kRest);
  Poll();
  Stick(0, kRest, 0);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(VK_UP)}));
  EXPECT_EQ(GetJoystickState().device, kJoystickBoth);
  // The letter mapping falls back to the first joystick alone, and remembers it.
  SetJoystickMapping(2);
  Stick(0, kRest, kRest);
  Poll();
  EXPECT_EQ(GetJoystickState().device, 0);
  EXPECT_EQ(GetJoystickState().remembered, 0);
  Stick(0, kRest, kRest, 2);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down('X')}));
  // Both sticks held together in the keyboard mapping act as one.
  SelectJoystick(2);
  SetJoystickMapping(1);
  Stick(0, kRest, kRest);
  Stick(1, 0, kRest);
  Poll();
  Stick(0, 0, kRest);
  EXPECT_TRUE(Poll().empty());
  Stick(1, kRest, kRest);
  EXPECT_TRUE(Poll().empty());
}

TEST_F(JoystickTest, NothingIsSentWhileTheWindowIsInactiveOrAMenuIsOpen) {
  SelectJoystick(0);
  Stick(0, kRest, kRest);
  Poll();
  struct Case {
    const char* what;
    u32 off_msg;
    u64 off_wp;
    u32 on_msg;
    u64 on_wp;
  };
  const Case cases[] = {{"focus lost", WM_KILLFOCUS, 0, WM_SETFOCUS, 0},
                        {"a menu item selected", WM_MENUSELECT, 40001, WM_MENUSELECT, 0xFFFF0000u}};
  for (const Case& c : cases) {
    Send(c.off_msg, c.off_wp, c.off_msg == WM_MENUSELECT ? 1 : 0);
    Stick(0, kRest, kRest, 2);
    EXPECT_TRUE(Poll().empty()) << c.what;
    Send(c.on_msg, c.on_wp, 0);
    // The press was tracked while inactive: the held button sends nothing when the window
    // comes back, and its release is sent.
    EXPECT_TRUE(Poll().empty()) << c.what;
    Stick(0, kRest, kRest, 0);
    EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Up(VK_RETURN)})) << c.what;
  }
}

TEST_F(JoystickTest, AJoystickThatGoesAwayLetsGoOfItsKeysAndTurnsOff) {
  SelectJoystick(0);
  Stick(0, 65535, kRest, 1);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(VK_ESCAPE), Down(VK_RIGHT)}));
  NullJoystick().sticks.clear();
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Up(VK_ESCAPE), Up(VK_RIGHT)}));
  EXPECT_FALSE(IsKeyHeld(VK_RIGHT));
  EXPECT_EQ(GetJoystickState().device, kJoystickOff);
  EXPECT_EQ(GetJoystickState().filter_registered, 0);
  // Plugged in again, it stays off until chosen again.
  Stick(0, 0, kRest);
  const int reads = NullJoystick().reads;
  EXPECT_TRUE(Poll().empty());
  EXPECT_EQ(NullJoystick().reads, reads);
  SelectJoystick(0);
  EXPECT_EQ(Poll(), (std::vector<KeyMsg>{Down(VK_LEFT)}));
}

TEST_F(JoystickTest, JoyUseChoosesTheSticksAndAScriptMappingNeverTurnsThemOn) {
  struct Case {
    i32 joy_use;
    i32 device, device_after_mapping_2;
  };
  const Case cases[] = {{0, kJoystickOff, kJoystickOff}, {1, 0, kJoystickBoth}, {2, kJoystickBoth, kJoystickBoth}};
  for (const Case& c : cases) {
    SetJoystickMapping(1);
    SetJoyUse(c.joy_use);
    EXPECT_EQ(GetJoystickState().device, c.device) << c.joy_use;
    EXPECT_EQ(GetJoystickState().filter_registered, c.joy_use != 0 ? 1 : 0) << c.joy_use;
    ProcessPendingMessages();
    g_keys.clear();
    EXPECT_EQ(Call("joystick_set_mode", {2}), 2);
    ProcessPendingMessages();
    EXPECT_EQ(GetJoystickState().device, c.device_after_mapping_2) << c.joy_use;
    // A joystick in use has its keys let go; none is sent for a joystick that is off.
    const std::vector<KeyMsg> released =
        c.joy_use == 0 ? std::vector<KeyMsg>{}
                       : std::vector<KeyMsg>{Up(VK_ESCAPE),  Up(VK_RETURN),  Up(VK_UP),      Up(VK_DOWN),    Up(VK_LEFT),
                                          Up(VK_RIGHT),   Up(VK_RIGHT),   Up(VK_LEFT),    Up(VK_NUMPAD8), Up(VK_NUMPAD2),
                                          Up(VK_NUMPAD4), Up(VK_NUMPAD6), Up('Z'),        Up('X'),        Up('I'),
                                          Up('M'),        Up('J'),        Up('L')};
    EXPECT_EQ(g_keys, released) << c.joy_use;
    // The keyboard mapping returns to the sticks JoyUse chose.
    Call("joystick_set_mode", {1});
    EXPECT_EQ(GetJoystickState().device, c.device) << c.joy_use;
  }
  // The runtime reset selects the keyboard mapping.
  SetJoyUse(2);
  SetJoystickMapping(2);
  ResetInputState();
  EXPECT_EQ(GetJoystickState().mapping, 1);
}

TEST_F(JoystickTest, AButtonReachesTheScriptsDecideAndCancelHandlers) {
  std::string src = ".entry main\nmain:\n on.decide decided\n on.cancel cancelled\n";
  src += "idle:\n push.i 0\n sys.d wait 1\n jmp idle\n";
  src += "decided:\n push.i 100\n .word 0x8F1\n jmp main\n";
  src += "cancelled:\n push.i 101\n .word 0x8F1\n jmp main\n";
  TScriptObject* o = Load("JOY", src);
  ASSERT_NE(o, nullptr);
  StartMain(o);
  SelectJoystick(0);
  Stick(0, kRest, kRest);
  auto tick = [&] {
    now_ += 20;
    PollJoystick();  // the tick's own joystick step comes with the engine's host
    EXPECT_EQ(TickAt(now_), -1);
  };
  tick();
  tick();
  EXPECT_TRUE(g_records.empty());
  Stick(0, kRest, kRest, 2);  // button 2: Return
  tick();
  tick();
  Stick(0, kRest, kRest, 0);
  tick();
  tick();
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].tag, 100);
  Stick(0, kRest, kRest, 1);  // button 1: Escape
  tick();
  tick();
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[1].tag, 101);
}

}  // namespace
}  // namespace quenor::inputtest
