// How long a still game's tick may wait for events: the script threads' wake times (a wait for
// input that has seen none does not count), window timers, the skip modes and the clock's speed.
#include "input_test_util.h"
#include "shell/engine_host.h"

namespace quenor::inputtest {
namespace {

class IdleWaitTest : public InputFixture {};

// main waits for input; "other" is a second thread whose body the case gives.
const char kScript[] = R"(.entry main
.func other other
main:
 sys wait_input 0
 st.set.i.d @mask
 push.i 0
 sys.d wait 1
 push.i 5000
 sys.d wait 1
 ret
other:
 load.i @other_ms
 sys.d wait 1
 ret
)";

TEST_F(IdleWaitTest, TheWaitIsBoundedByWhatIsDueNextAndNotByAWaitForInput) {
  struct Case {
    const char* what;
    i32 other_ms;    // the second thread's wait (-1: no second thread)
    u32 timer_ms;    // a window timer's period (0: none)
    bool skip;       // skip-all on
    float speed;     // the script clock's speed
    u32 expected;  // asked 1 ms after the waits began
  } cases[] = {
      {"only a wait for input", -1, 0, false, 1.0f, kIdleWaitMaxMs},
      {"a wait of 4 ms beside it", 4, 0, false, 1.0f, 3},
      {"a long wait beside it", 400, 0, false, 1.0f, kIdleWaitMaxMs},
      {"a wait that ends next tick", 2, 0, false, 1.0f, 1},
      {"a timer due in 3 ms", -1, 3, false, 1.0f, 3},
      {"skip-all", -1, 0, true, 1.0f, 1},
      {"a clock twice as fast", 8, 0, false, 2.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptObject* o = Load("IDLE", kScript);
    ASSERT_NE(o, nullptr);
    SetVariableIntByName("@other_ms", c.other_ms);
    StartMain(o);
    if (c.other_ms >= 0) {
      TScriptThread* t = NewScriptThread(-1);
      t->frames[0].ip = LookupScriptFunction(FnKey("other"), o->code);
      ASSERT_NE(t->frames[0].ip, nullptr);
    }
    if (c.speed != 1.0f) SetClockSpeed(c.speed);
    // Two ticks: the waits begin, then look again.
    EXPECT_EQ(TickAt(2000), -1);
    EXPECT_EQ(TickAt(2001), -1);
    if (c.timer_ms) SetWindowTimer(win_, 9, c.timer_ms);
    SetSkipAll(c.skip);
    EXPECT_EQ(IdleWaitBound(1), c.expected);
    SetSkipAll(false);
    KillWindowTimer(win_, 9);
    FreeAllThreads();
    ResetScriptClockForTests();
  }
}

TEST_F(IdleWaitTest, AWaitForInputThatEndedNoLongerLetsTheTickWait) {
  TScriptObject* o = Load("IDLE", kScript);
  ASSERT_NE(o, nullptr);
  StartMain(o);
  EXPECT_EQ(TickAt(3000), -1);
  EXPECT_EQ(TickAt(3001), -1);
  EXPECT_EQ(IdleWaitBound(1), kIdleWaitMaxMs);
  // Enter ends the wait; the thread then runs on (a zero wait) and sleeps 5 s.
  Post(WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(TickAt(3002), -1);
  EXPECT_EQ(TickAt(3003), -1);
  EXPECT_EQ(GetVariableIntByName("@mask", -1), 1);
  EXPECT_EQ(IdleWaitBound(1), 1u) << "the zero wait looks again next tick";
  EXPECT_EQ(TickAt(3004), -1);
  EXPECT_EQ(TickAt(3005), -1);
  EXPECT_EQ(IdleWaitBound(1), kIdleWaitMaxMs) << "the 5 s wait";
}

}  // namespace
}  // namespace quenor::inputtest
