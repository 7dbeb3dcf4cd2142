// The waits for input run in assembled scripts through the interpreter loop, with messages
// posted to the window and pumped by the loop; the other input calls through the dispatcher.
#include "input_test_util.h"
#include "files/settings.h"
#include "vm/variables.h"

namespace quenor::inputtest {
namespace {

class InputCallsTest : public InputFixture {};

TEST_F(InputCallsTest, WaitInputEndsOnAPressNotOnAWheelTurnFromBefore) {
  TScriptObject* o = Load("WAIT", R"(.entry main
main:
 push.i 0
 sys.d wait 1
 sys wait_input 0
 st.set.i.d @mask
 sys.d wait_input_release 0
 push.i 5
 st.set.i.d @released
 ret
)");
  ASSERT_NE(o, nullptr);
  StartMain(o);
  Post(WM_MOUSEWHEEL, static_cast<u64>(WHEEL_DELTA) << 16, 0);
  EXPECT_EQ(TickAt(1000), -1);  // the pause; the turn is recorded and snapshot
  EXPECT_EQ(TickAt(1010), -1);  // the wait begins and drops it
  EXPECT_EQ(TickAt(1020), -1);
  EXPECT_EQ(GetVariableIntByName("@mask", -1), -1);
  Post(WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(TickAt(1030), -1);  // pumped and handed to the thread
  EXPECT_EQ(TickAt(1040), -1);
  EXPECT_EQ(GetVariableIntByName("@mask", -1), 1);
  // Enter is still held: the release wait goes on until it is up.
  EXPECT_EQ(TickAt(1100), -1);
  EXPECT_EQ(GetVariableIntByName("@released", -1), -1);
  Post(WM_KEYUP, VK_RETURN, (i64{3} << 30) | 1);
  EXPECT_EQ(TickAt(1200), -1);
  EXPECT_EQ(TickAt(1210), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@released", -1), 5);
}

TEST_F(InputCallsTest, WaitInputReportsEachKindOfPress) {
  struct Case {
    const char* what;
    u32 msg;
    u64 wp;
    int mask;
  };
  const Case cases[] = {
      {"cancel", WM_RBUTTONDOWN, MK_RBUTTON, 2},
      {"extra", WM_MBUTTONDOWN, MK_MBUTTON, 4},
      {"wheel up", WM_MOUSEWHEEL, static_cast<u64>(WHEEL_DELTA) << 16, 8},
      {"wheel down", WM_MOUSEWHEEL, static_cast<u64>(static_cast<u16>(-WHEEL_DELTA)) << 16, 16},
  };
  for (const Case& c : cases) {
    TScriptObject* o = Load("WAIT", ".entry main\nmain:\n sys wait_input 0\n st.set.i.d @mask\n ret\n");
    ASSERT_NE(o, nullptr);
    StartMain(o);
    EXPECT_EQ(TickAt(2000), -1);
    Post(c.msg, c.wp, MakeLParam(30, 30));
    EXPECT_EQ(TickAt(2010), -1);
    EXPECT_EQ(TickAt(2020), kRunNothingLeft) << c.what;
    EXPECT_EQ(GetVariableIntByName("@mask"), c.mask) << c.what;
    FreeAllThreads();
    ReleaseQuenor();
    ResetInputState();
  }
  // With Space in erase mode the erase code ends the wait.
  SetSpaceKeyRole(1);
  TScriptObject* o = Load("WAIT", ".entry main\nmain:\n sys wait_input 0\n st.set.i.d @mask\n ret\n");
  StartMain(o);
  EXPECT_EQ(TickAt(3000), -1);
  Post(WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_EQ(TickAt(3010), -1);
  EXPECT_EQ(TickAt(3020), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@mask"), 32);
}

TEST_F(InputCallsTest, PeekInputDoesNotWaitAndLeavesTheButtonFlags) {
  TScriptObject* o = Load("PEEK", R"(.entry main
main:
 push.i 0
 sys.d wait 1
 sys peek_input 0
 st.set.i.d @first
 sys peek_input 0
 st.set.i.d @second
 ret
)");
  StartMain(o);
  Post(WM_MOUSEWHEEL, static_cast<u64>(static_cast<u16>(-WHEEL_DELTA)) << 16, 0);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 30));
  EXPECT_EQ(TickAt(4000), -1);
  EXPECT_EQ(TickAt(4010), kRunNothingLeft);
  // The wheel press is read again within the tick; the decide flag stays set.
  EXPECT_EQ(GetVariableIntByName("@first"), 17);
  EXPECT_EQ(GetVariableIntByName("@second"), 17);
}

TEST_F(InputCallsTest, SettingsAndCounters) {
  i32 mapping = 0;
  static i32* g_mapping;
  g_mapping = &mapping;
  TInputShellHooks hooks;
  hooks.set_joystick_mapping = [](i32 m) { *g_mapping = m; };
  SetInputShellHooks(hooks);
  EXPECT_EQ(Call("joystick_set_use", {2}), 2);
  EXPECT_EQ(Call("joystick_get_use"), 2);  // read back from the store
  EXPECT_EQ(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "JoyUse", -1), 2);
  EXPECT_EQ(Call("joystick_set_mode", {2}), 2);
  EXPECT_EQ(mapping, 2);
  EXPECT_EQ(Call("input_reset"), 0);
  EXPECT_EQ(mapping, 1);  // a reset selects the first mapping
  const i32 before = Call("input_press_count");
  Key(VK_RETURN);  // its own code and decide
  Key('A');
  EXPECT_EQ(Call("input_press_count"), before + 3);
}

}  // namespace
}  // namespace quenor::inputtest
