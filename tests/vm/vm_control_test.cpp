// Control-flow opcodes through assembled objects: calls and returns, exit handlers, switches and
// case tests, argument checks and locals, button handlers, jump targets and the line opcode.
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

class ControlTest : public VmTest {};

TEST_F(ControlTest, CallKeepAndDropLeaveExactlyTheResult) {
  const char* prog = R"(
.entry main
.func add2 add2
main:
  push.i 100
  push.i 3
  push.i 4
  call add2 2
  .word 0x8F0
  pop
  push.i 3
  push.i 4
  call.d add2 2
  .word 0x8F0
  ret
add2:
  args i i
  locals i s
  push.i 9
  st.set.i.d _0
  load.i _-2
  load.i _-3
  add.i
  load.i _0
  add.i
  ret
)";
  TScriptObject* o = Load("C", prog);
  StartMain(o);
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0].value.payload.i, 16);  // 3 + 4 + local 9
  EXPECT_EQ(g_captured[0].height, 2);            // 100 and the result
  EXPECT_EQ(g_captured[1].value.payload.i, 100);  // the drop form leaves nothing
  EXPECT_EQ(g_captured[1].height, 1);
  // The call cache was written into the code and points at the function.
  std::string dis = qasm::DisassembleCode(o->code, o->code_size);
  EXPECT_EQ(dis.find("cache=0"), std::string::npos) << dis;
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ControlTest, ExitHandlersRunBeforeTheRealReturn) {
  const char* prog = R"(
.entry main
.func f f
main:
  call.d f 0
  push.i 3
  call.d note 1
  ret
f:
  exit fx
  push.i 1
  call.d note 1
  ret
fx:
  push.i 2
  call.d note 1
  ret
.func note note
note:
  load.i @log
  push.i 10
  mul.i
  load.i _-2
  add.i
  st.set.i.d @log
  ret
)";
  StartMain(Load("E", prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@log"), 123);
}

TEST_F(ControlTest, SwitchAndCaseTests) {
  const char* prog = R"(
.entry main
main:
  push.i 7
  switch a b c
a:
  push.i 1
  jmp out
b:
  push.i 2
  jmp out
c:
  push.i 3
out:
  .word 0x8F0
  push.i -1
  switch a2 b2 c2
a2:
  push.i 1
  jmp out2
b2:
  push.i 2
  jmp out2
c2:
  push.i 3
out2:
  .word 0x8F0
  push.s "ABC"
  case.subject tests
tests:
  push.s "abc"
  case.eq noteq
  push.i 11
  .word 0x8F0
  pop
noteq:
  pop
  push.i 5
  case.subject t2
t2:
  push.i 9
  case.gt notgt
  push.i 12
  .word 0x8F0
  pop
notgt:
  case.lt done
  push.i 13
  .word 0x8F0
  pop
done:
  ret
)";
  StartMain(Load("S", prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 4u);
  EXPECT_EQ(g_captured[0].value.payload.i, 3);  // 7 is out of range: last entry
  EXPECT_EQ(g_captured[1].value.payload.i, 3);  // -1 too
  EXPECT_EQ(g_captured[2].value.payload.i, 11);  // "abc" equals "ABC"
  EXPECT_EQ(g_captured[3].value.payload.i, 12);  // 9 > 5 goes on; 9 < 5 jumps
}

TEST_F(ControlTest, ConditionalJumpTruth) {
  struct J { const char* push; bool jumps_if_false; };
  const J cases[] = {{"push.s \"\"", true}, {"push.s \"0\"", false}, {"push.i 0", true},
                     {"push.f -0.0", true}, {"push.f 0.5", false}, {"load.ia @arr", false}};
  for (const J& c : cases) {
    SCOPED_TRACE(c.push);
    g_captured.clear();
    ASSERT_EQ(RunBody(std::string(" ") + c.push + "\n jf yes\n push.i 0\n .word 0x8F0\n ret\nyes:\n push.i 1\n .word 0x8F0\n"),
              kRunNothingLeft);
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].value.payload.i, c.jumps_if_false ? 1 : 0);
    EXPECT_EQ(g_captured[0].height, 1);  // the condition was popped
    g_captured.clear();
    ReleaseQuenor();
    ResetGlobalVariables();
  }
}

TEST_F(ControlTest, ArgumentShortageAndMismatch) {
  const char* prog = R"(
.entry main
.func f3 f3
.func g g
main:
  push.i 1
  call.d f3 1
  push.s "x"
  push.i 2
  call.d g 2
  ret
f3:
  args i s f
  load.i _-1
  .word 0x8F0
  load.s _-3
  .word 0x8F0
  ret
g:
  args i i
  ret
)";
  StartMain(Load("A", prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0].value.payload.i, 3);  // new count
  EXPECT_EQ(g_captured[1].value.type, kTypeString);  // defaults for every declared parameter
  EXPECT_EQ(CountReports("関数のパラメータが不足しています。"), 1);
  EXPECT_EQ(CountReports("関数のパラメータが(2個中、2番目)間違っています。"), 1);
  EXPECT_EQ(g_reports.size(), 2u);
}

TEST_F(ControlTest, DecideHandlerTakesPressesAndSkip) {
  const char* prog = R"(
.entry main
main:
  on.decide hit
  push.i -1
  sys wait 1
  ret
hit:
  push.i 7
  st.set.i.d @hit
  ret
)";
  StartMain(Load("B", prog));
  EXPECT_EQ(RunScriptTick(), -1);  // waits
  EXPECT_EQ(RunScriptTick(), -1);
  EXPECT_EQ(GetVariableIntByName("@hit"), 0);
  host_.presses[130] = 4321;
  EXPECT_EQ(RunScriptTick(), -1);  // the press moves the frame to its handler
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@hit"), 7);
  ReleaseQuenor();
  ResetGlobalVariables();

  // Without any press, skip mode takes the decide handler as if decide were pressed; the
  // cancel handler of the same frame needs a real press.
  const char* skipped = R"(
.entry main
main:
  on.cancel cancelled
  on.decide hit
  push.i -1
  sys wait 1
  ret
hit:
  push.i 7
  st.set.i.d @hit
  push.i -1
  sys wait 1
  ret
cancelled:
  push.i 1
  st.set.i.d @cancelled
  ret
)";
  StartMain(Load("S", skipped));
  EXPECT_EQ(RunScriptTick(), -1);
  EXPECT_EQ(RunScriptTick(), -1);
  EXPECT_EQ(GetVariableIntByName("@hit"), 0);
  SetSkipAll(true);
  EXPECT_EQ(RunScriptTick(), -1);  // the skip test answers yes: the frame jumps to its handler
  EXPECT_EQ(RunScriptTick(), -1);  // the handler runs and waits again; the handlers were cleared
  EXPECT_EQ(GetVariableIntByName("@hit"), 7);
  EXPECT_EQ(GetVariableIntByName("@cancelled"), 0);
  EXPECT_EQ(RunTicks(5), -1);  // still waiting: skip alone ends no wait-until-end
  SetSkipAll(false);
}

TEST_F(ControlTest, APressReachesEveryFrameFromFrameZeroUp) {
  const char* prog = R"(
.entry main
.func f f
main:
  on.decide outer
  call.d f 0
  ret
outer:
  push.i 1
  st.add.i.d @hits
  ret
f:
  on.decide inner
  push.i -1
  sys wait 1
  ret
inner:
  push.i 10
  st.add.i.d @hits
  ret
)";
  StartMain(Load("BF", prog));
  EXPECT_EQ(RunScriptTick(), -1);
  host_.presses[130] = 5;
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  // Frame 1 runs its handler and returns into frame 0, already moved to its own handler.
  EXPECT_EQ(GetVariableIntByName("@hits"), 11);
}

TEST_F(ControlTest, PendingPressJumpsAtOnce) {
  const char* prog = ".entry main\nmain:\n on.decide hit\n push.i 0\n .word 0x8F0\n ret\nhit:\n push.i 1\n .word 0x8F0\n ret\n";
  TScriptThread* t = StartMain(Load("P", prog));
  t->decide_press = 99;  // arrived before the handler was set
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].value.payload.i, 1);
}

TEST_F(ControlTest, JumpTargetAcrossFrames) {
  const char* prog = R"(
.entry main
.func f f
main:
  target later
  call.d f 0
  push.i 0
  .word 0x8F0
  ret
later:
  push.i 1
  .word 0x8F0
  ret
f:
  target.take
  push.i 2
  .word 0x8F0
  ret
)";
  StartMain(Load("J", prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0].value.payload.i, 2);  // the callee goes on
  EXPECT_EQ(g_captured[1].value.payload.i, 1);  // the caller resumes at its target
}

TEST_F(ControlTest, LineOpcodeSetsReadMarks) {
  const char* prog = ".entry main\n.lines 20\nmain:\n line 9\n .word 0x8F0\n line 9\n .word 0x8F0\n line 60000\n .word 0x8F0\n ret\n";
  TScriptObject* o = Load("LINES", prog);
  ASSERT_NE(o->read_marks, nullptr);
  EXPECT_EQ(o->read_marks->bitmap_size, 19u);
  StartMain(o);
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 3u);
  EXPECT_EQ(g_captured[0].line_read, 0);
  EXPECT_EQ(g_captured[1].line_read, 1);
  EXPECT_EQ(g_captured[2].line_read, 0);  // beyond the bitmap: nothing is touched
  EXPECT_EQ(o->read_marks->bitmap[1], 0x02);
  // The read-objects text makes every line of a listed object read.
  ReleaseQuenor();
  FreeAllReadMarks();
  g_captured.clear();
  SetReadObjectsText("XX.QNO LINES.QNO");
  StartMain(Load("LINES", prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 3u);
  EXPECT_EQ(g_captured[0].line_read, 1);
  // An object named in full-width lower case is found in the upper-cased read-objects text.
  ReleaseQuenor();
  FreeAllReadMarks();
  g_captured.clear();
  TScriptThread* caller = NewScriptThread(-1);
  SelectThread(caller);
  StackPushString(SJ("ｌｉｎｅｓ.qno"));
  DispatchSyscall(*caller, 0x7547C477, 1, false);  // set_read_objects
  FreeThread(caller);
  StartMain(Load(SJ("ｌｉｎｅｓ"), prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 3u);
  EXPECT_EQ(g_captured[0].line_read, 1);
}

// Each malformation is reported once with what was wrong, and the frame returns at once: the
// store after it never runs.
TEST_F(ControlTest, MalformedCodeIsStoppedNotExecuted) {
  struct M {
    const char* body;
    const char* what;
    bool at_end = false;  // the malformation needs to be the last bytes of the code
  };
  const char* after = " push.i 1\n st.set.i.d @after\n ret\n";
  const M cases[] = {
      {" .word 0x801\n .word 0xFFFF\n", "string length"},  // negative literal length
      {" .word 0x801\n .word 0x7000\n", "operand"},        // literal past the end
      {" .word 0x850\n .word 0\n", "switch table"},        // switch without entries
      {" .word 0x850\n .word 9\n", "operand"},             // entries past the end
      {" jmp =100000\n", "address"},                        // target outside the code
      {" pop\n pop\n add.i\n", "stack"},                   // pops below the frame
      {" push.i 1\n add.i\n", "stack"},                    // an operator short of a value
      {" push.s \"a\"\n st.add.s _0\n", "local slot"},    // a value stored into its own slot
      {" push.i 1\n load.i _40\n", "local slot"},          // a local beyond the frame
      {" load.i @x flags=0xC0\n", "flags"},                 // scope 6
      {" push.i 0\n load.i @a[1] flags=0x2000\n", "flags"},  // element type 0, four indices
      {" call main 3\n", "argument count"},                 // more arguments than the frame holds
      {" args i n=-1\n", "parameter list"},
      {" locals i n=-2\n", "local list"},
      {" .word 0x800\n .byte 1\n", "operand", true},      // truncated operand
  };
  for (const M& c : cases) {
    SCOPED_TRACE(c.body);
    g_reports.clear();
    TScriptObject* o = Load("M", std::string(".entry main\nmain:\n") + c.body + (c.at_end ? "" : after));
    ASSERT_NE(o, nullptr);
    StartMain(o);
    EXPECT_EQ(RunTicks(), kRunNothingLeft);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(std::string("不正なコードです（") + c.what + "）。この関数から戻ります"), std::string::npos)
        << g_reports[0];
    EXPECT_EQ(GetVariableIntByName("@after"), 0);
    ReleaseQuenor();
    ResetGlobalVariables();
  }
}

}  // namespace
}  // namespace quenor::vmtest
