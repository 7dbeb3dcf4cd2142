// Script-level checks of the dispatcher's services: assembled objects run through the real
// interpreter loop and seen through the debug log, captured values and error reports.
#include "vm_fixture.h"

#include <cstdio>

namespace quenor::vmtest {
namespace {

// The loop's sleeps leave the test clock alone here: the tests move it themselves.
class StillClockHost : public RecordingHost {
 public:
  void Sleep(u32) override {}
};

class DispatchScriptTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    SetVmHost(&still_);
  }
  std::string LogText() {
    std::string s;
    if (std::FILE* fp = std::fopen((root_ / "debugout.log").c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
      std::fclose(fp);
    }
    return s;
  }
  StillClockHost still_;
  // Ticks with the test clock moving `ms` per tick; the number of ticks until the loop returns.
  int TicksUntilDone(u32 ms, int max_ticks) {
    for (int i = 1; i <= max_ticks; ++i) {
      if (RunScriptTick() >= 0) return i;
      AdvanceTestClock(ms);
    }
    return -1;
  }
};

TEST_F(DispatchScriptTest, DebugLogFromAScriptNamesItsFrames) {
  const std::string src =
      ".entry main\n.lines 20\n.func sub sub\n"
      "main:\n line 3\n push.i 0\n call.d sub 0\n ret\n"
      "sub:\n args\n line 9\n push.s \"a\"\n push.i 3\n sys.d debug_log 2\n push.i 0\n ret\n";
  TScriptObject* o = Load("Story", src);
  ASSERT_NE(o, nullptr);
  StartMain(o);
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  const std::string log = LogText();
  ASSERT_GT(log.size(), 12u);
  EXPECT_EQ(log.substr(11), " 3 a \nstory.qns(9)\nstory.qns(3)\n-------------------\n");
}

TEST_F(DispatchScriptTest, WaitYieldsUntilItsTimeWithTheArgumentsInPlace) {
  TScriptObject* o = Load("W", ".entry main\n.lines 5\nmain:\n push.i 100\n sys.d wait 1\n" + std::string(kCapture) +
                                   " ret\n");
  ASSERT_NE(o, nullptr);
  StartMain(o);
  EXPECT_EQ(TicksUntilDone(10, 50), 11);  // the first run, then ten 10 ms ticks until the wake time
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].height, 0);  // the dropped call left nothing behind
}

TEST_F(DispatchScriptTest, WaitNextFrameEndsAfterAComposedFrame) {
  const std::string src = ".entry main\n.lines 5\nmain:\n sys.d wait_next_frame 0\n ret\n";
  for (bool frames : {true, false}) {
    TScriptObject* o = Load("N", src);
    ASSERT_NE(o, nullptr);
    still_.frame_due = frames;
    StartMain(o);
    // First run; then the clock has to pass the wake time; then a frame must have been made.
    EXPECT_EQ(TicksUntilDone(1, 20), frames ? 3 : -1);
    FreeAllThreads();
  }
}

TEST_F(DispatchScriptTest, UndefinedKeyInTheKeepFormLeavesZeroAndReleasesNothingTwice) {
  // A string lies on the stack just below a keep-form call with no arguments: the call's
  // result must be its own 0, not a second owner of that string.
  const std::string body = std::string(" line 7\n push.s \"kept\"\n sys 0x12345678 0\n") + kCapture +
                           " pop\n" + kCapture + " pop\n";
  EXPECT_EQ(RunBody(body), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0].value.type, kTypeInt);
  EXPECT_EQ(g_captured[0].value.payload.i, 0);
  EXPECT_EQ(g_captured[1].value.type, kTypeString);
  EXPECT_EQ(CountReports("T.QNO(7) : 組み込み関数[12345678]は定義されていません"), 1);
}

TEST_F(DispatchScriptTest, EventHandlerRunsInTheFiringThreadWithItsArgument) {
  const u32 handler = qasm::FunctionKey("on_ev");
  const std::string src = ".entry main\n.lines 10\n.func on_ev on_ev\nmain:\n push.i " + std::to_string(handler) +
                          "\n push.s \"ev\"\n sys.d event_hook 2\n push.s \"payload\"\n push.s \"ev\"\n"
                          " sys.d event_fire 2\n push.i 55\n" + kCapture + " pop\n ret\n"
                          "on_ev:\n args s\n load.s _-2\n" + kCapture + " pop\n push.i 0\n ret\n";
  TScriptObject* o = Load("E", src);
  ASSERT_NE(o, nullptr);
  StartMain(o);
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  for (const std::string& r : g_reports) ADD_FAILURE() << r;
  ASSERT_EQ(g_captured.size(), 2u);
  // The handler ran before the instruction after the firing call.
  ASSERT_EQ(g_captured[0].value.type, kTypeString);
  EXPECT_STREQ(g_captured[0].value.payload.s->text, "payload");
  EXPECT_EQ(g_captured[1].value.payload.i, 55);
  EXPECT_EQ(g_captured[1].height, 1);
}

}  // namespace
}  // namespace quenor::vmtest
