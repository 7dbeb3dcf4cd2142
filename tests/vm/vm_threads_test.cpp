// Threads, frames and the loop: ids, the frame limit, owners, exit handlers, restarts, the end of
// the main thread, run states, frame skipping, sleep times and the stack helpers.
#include "files/crc.h"
#include "files/env.h"
#include "platform/crt.h"
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

class ThreadTest : public VmTest {};

TEST_F(ThreadTest, IdsAreSeededAndWrapSkippingLiveIds) {
  ResetThreadIds();
  EngineSrand(1);  // the first rand() is 41
  TScriptThread* a = NewScriptThread(-1);
  TScriptThread* b = NewScriptThread(-1);
  EXPECT_EQ(a->id, 41 * 65536);
  EXPECT_EQ(b->id, 41 * 65536 + 1);
  FreeAllThreads();
  // Near the end: -3 is the last id; then the counter restarts at 1 and skips live ids.
  SetThreadIdCounter(0xFFFFFFFDu, false);
  EXPECT_EQ(NewScriptThread(-1)->id, -3);
  EXPECT_EQ(NewScriptThread(-1)->id, 1);
  NewScriptThread(2);
  EXPECT_EQ(NewScriptThread(-1)->id, 3);
  EXPECT_EQ(NewScriptThread(0)->id, 0);  // a given id is kept
  ResetThreadIds();
}

TEST_F(ThreadTest, NewThreadLayoutAndStackGrowth) {
  TScriptThread* t = NewScriptThread(0);
  SelectThread(t);
  EXPECT_EQ(t->frame_index, 0);
  EXPECT_EQ(t->frames[0].base, 1);
  EXPECT_EQ(t->frames[0].top, 1);
  EXPECT_EQ(t->frames[0].ip, nullptr);
  EXPECT_EQ(t->state, kThreadRunning);
  for (int i = 0; i < 1014; ++i) StackPushInt(i);
  EXPECT_EQ(t->stack_capacity, 1024);
  StackPushInt(1014);  // the 1,015th push
  EXPECT_EQ(CurrentFrame()->top, 1016);
  EXPECT_EQ(t->stack_capacity, 1280);
  EXPECT_EQ(t->stack[0].payload.i, 0);
  EXPECT_EQ(t->stack[1015].payload.i, 1014);
}

TEST_F(ThreadTest, DropRangeTable) {
  TScriptThread* t = NewScriptThread(0);
  SelectThread(t);
  struct D { i32 from, to; bool discard; i32 top; i32 moved; };
  const D cases[] = {{5, 8, false, 6, 7}, {5, 8, true, 5, -1}, {5, 5, true, 5, -1}};
  for (const D& c : cases) {
    CurrentFrame()->top = 1;
    for (int i = 1; i < c.to; ++i) {
      if (i == 6 || i == 7) StackPushString(i == 6 ? "six" : "seven");
      else StackPushInt(i);
    }
    i64 before = GetLiveStringCount();
    StackDropRange(c.from, c.to, c.discard);
    EXPECT_EQ(CurrentFrame()->top, c.top);
    if (c.moved == 7) {
      EXPECT_STREQ(t->stack[5].payload.s->text, "seven");
      EXPECT_EQ(GetLiveStringCount(), before - 1);  // "six" released, "seven" moved
    }
    if (c.discard && c.from == 5 && c.to == 8) {
      EXPECT_EQ(GetLiveStringCount(), before - 2);
    }
    while (CurrentFrame()->top > 1) StackPop();
  }
}

TEST_F(ThreadTest, ArrayElementIndexWrapsEachIndex) {
  TScriptThread* t = NewScriptThread(0);
  SelectThread(t);
  TValue arr{};
  arr.type = kTypeIntArray;
  arr.payload.a = NewArray(kTypeIntArray, 2, 3, 4);
  struct I { std::vector<i32> idx; i64 pos; };  // pushed in order, last on top
  const I cases[] = {{{-1, 5}, 9}, {{7}, 3}, {{-1}, 3}, {{1, 2, 3}, 12 + 8 + 3}, {{-1, -1, -1}, 23}, {{2, 0, 0}, 0}};
  for (const I& c : cases) {
    for (i32 v : c.idx) StackPushInt(v);
    EXPECT_EQ(ArrayElementIndex(arr, static_cast<int>(c.idx.size())), c.pos);
    EXPECT_EQ(CurrentFrame()->top, 1);
  }
  ReleaseValue(&arr);
  // Arrays are never made with a zero or oversized dimension.
  EXPECT_EQ(NewArray(kTypeIntArray, 0, 1, 1), nullptr);
  EXPECT_EQ(NewArray(kTypeIntArray, 1, 1, -3), nullptr);
  EXPECT_EQ(NewArray(kTypeIntArray, 1 << 12, 1 << 12, 1 << 12), nullptr);
}

TEST_F(ThreadTest, StringArrayReleaseDropsElements) {
  TValue arr{};
  arr.type = kTypeStringArray;
  arr.payload.a = NewArray(kTypeStringArray, 1, 1, 2);
  TStringObj* shared = arr.payload.a->elements[0].s;
  AddRefString(shared);
  ReleaseValue(&arr);
  EXPECT_EQ(shared->refcount, 1);  // the other element was freed, this one survives
  ReleaseString(shared);
}

TEST_F(ThreadTest, TheFrameLimitEndsTheProcess) {
  TScriptThread* t = NewScriptThread(0);
  SelectThread(t);
  for (int i = 0; i < 255; ++i) PushFrame(t);
  EXPECT_EQ(t->frame_index, 255);
  EXPECT_EXIT(PushFrame(t), ::testing::ExitedWithCode(255), "");
}

TEST_F(ThreadTest, ThreadStartLayout) {
  const char* prog = R"(
.entry main
.func worker worker
main:
  push.i 20
  push.i 10
  push.i worker
  sys thread_start 3
  st.set.i.d @id
  ret
worker:
  push.i -1
  sys wait 1
  ret
)";
  std::string src = prog;
  src.replace(src.find("push.i worker"), 13, "push.i " + std::to_string(qasm::FunctionKey("worker")));
  StartMain(Load("TS", src));
  EXPECT_EQ(RunScriptTick(), -1);
  TScriptThread* w = FindThread(GetVariableIntByName("@id"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->stack[1].payload.i, 20);
  EXPECT_EQ(w->stack[2].payload.i, 10);
  EXPECT_EQ(w->stack[3].payload.i, 2);
  EXPECT_EQ(w->frames[0].base, 4);
  EXPECT_EQ(RunTicks(), kRunNothingLeft);  // the main thread's end ends the worker too
}

const char* kOwnerProg = R"(
.entry main
.func child child
.func note note
main:
  push.i CHILD
  sys thread_start_child 1
  pop
  push.i 30
  sys wait 1
  push.i 1
  call.d note 1
  ret
child:
  exit c0
  call.d inner 0
  ret
c0:
  push.i 3
  call.d note 1
  ret
.func inner inner
inner:
  call.d inner2 0
  ret
.func inner2 inner2
inner2:
  exit c2
  push.i -1
  sys wait 1
  ret
c2:
  push.i 2
  call.d note 1
  ret
note:
  load.i @log
  push.i 10
  mul.i
  load.i _-2
  add.i
  st.set.i.d @log
  ret
)";

TEST_F(ThreadTest, ChildThreadsEndWithTheirOwnerRunningExitHandlers) {
  std::string src = kOwnerProg;
  src.replace(src.find("CHILD"), 5, std::to_string(qasm::FunctionKey("child")));
  StartMain(Load("OWN", src));
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  // Main logs 1 and ends; the child's innermost exit handler runs (2), the frame without one
  // unwinds at once, then the outer handler (3).
  EXPECT_EQ(GetVariableIntByName("@log"), 123);
  EXPECT_EQ(GetThreadCount(), 0);
}

TEST_F(ThreadTest, EndingThreadsTakeNoButtonJumps) {
  std::string src = R"(
.entry main
.func child child
.func note note
main:
  push.i CHILD
  sys thread_start_child 1
  pop
  push.i 5
  sys wait 1
  push.i 1
  call.d note 1
  ret
child:
  on.decide hit
  exit eh
  push.i -1
  sys wait 1
  ret
eh:
  push.i 20
  sys wait 1
  push.i 2
  call.d note 1
  ret
hit:
  push.i 9
  call.d note 1
  ret
note:
  load.i @log
  push.i 10
  mul.i
  load.i _-2
  add.i
  st.set.i.d @log
  ret
)";
  src.replace(src.find("CHILD"), 5, std::to_string(qasm::FunctionKey("child")));
  StartMain(Load("F12", src));
  for (int i = 0; i < 200 && GetVariableIntByName("@log") == 0; ++i) RunScriptTick();
  ASSERT_EQ(GetVariableIntByName("@log"), 1);
  host_.presses[130] = 77;  // the child now runs its exit handler: its old handler is gone
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@log"), 12);
}

TEST_F(ThreadTest, OwnerGoneEndsTheChild) {
  TScriptThread* owner = NewScriptThread(-1);
  TScriptThread* child = NewScriptThread(-1);
  child->owner = owner;
  child->owner_serial = owner->serial;
  TScriptThread* busy = NewScriptThread(-1);
  busy->state = kThreadExitHandlers;
  EXPECT_EQ(ResolveThreadOwners(), 1);  // busy is in a non-zero state
  EXPECT_EQ(child->state, kThreadRunning);
  FreeThread(owner);
  EXPECT_EQ(ResolveThreadOwners(), 1);
  EXPECT_EQ(child->state, kThreadEnding);
  EXPECT_EQ(child->owner, nullptr);
  EXPECT_EQ(busy->state, kThreadExitHandlers);
  // A new thread that happens to sit where the owner was is not taken for it.
  TScriptThread* other = NewScriptThread(-1);
  TScriptThread* orphan = NewScriptThread(-1);
  orphan->owner = other;
  orphan->owner_serial = other->serial + 1000;
  ResolveThreadOwners();
  EXPECT_EQ(orphan->state, kThreadEnding);
  EXPECT_EQ(other->state, kThreadRunning);
}

TEST_F(ThreadTest, RestartEntryRunsOnceMore) {
  const char* prog = R"(
.entry main
.func again again
main:
  push.i 1
  st.add.i.d @runs
  ret
again:
  push.i 10
  st.add.i.d @runs
  load.i _-1
  st.set.i.d @count
  ret
)";
  TScriptObject* o = Load("RS", prog);
  TScriptThread* t = NewScriptThread(5);
  t->frames[0].ip = o->code + o->entry_offset;
  t->restart_entry = LookupScriptFunction(qasm::FunctionKey("again"), nullptr);
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@runs"), 11);
  EXPECT_EQ(GetVariableIntByName("@count"), 0);  // the int 0 placed at the restart
}

TEST_F(ThreadTest, MainThreadEndReturnsFiveOnceEveryThreadIsGone) {
  const char* prog = ".entry main\n.func w w\nmain:\n ret\nw:\n push.i -1\n sys wait 1\n ret\n";
  TScriptObject* o = Load("END", prog);
  TScriptThread* w = NewScriptThread(7);
  w->frames[0].ip = LookupScriptFunction(qasm::FunctionKey("w"), nullptr);
  StartMain(o);
  i32 first = RunScriptTick();
  EXPECT_EQ(first, -1);  // the main thread's own return does not end the loop in its tick
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetThreadCount(), 0);
  // A null IP at the start of a turn returns before anything runs.
  TScriptThread* n = NewScriptThread(0);
  (void)n;
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
}

TEST_F(ThreadTest, RunStateTwoPreemptsLaterThreads) {
  RegisterOpcodeHandler(0x8F1, [](u16) { SetRunState(kRunLoadSave); });
  TScriptObject* o = Load("R2", ".entry main\n.func b b\nmain:\n .word 0x8F1\n ret\nb:\n push.i 1\n st.set.i.d @b\n ret\n");
  TScriptThread* older = NewScriptThread(3);
  older->frames[0].ip = LookupScriptFunction(qasm::FunctionKey("b"), nullptr);
  TScriptThread* newer = NewScriptThread(4);  // head of the list: runs first
  newer->frames[0].ip = o->code + o->entry_offset;
  EXPECT_EQ(RunScriptTick(), kRunLoadSave);
  EXPECT_EQ(GetVariableIntByName("@b"), 0);
  RegisterOpcodeHandler(0x8F1, nullptr);
}

TEST_F(ThreadTest, FrameSkipDivisorAndComposition) {
  const std::pair<i32, i32> table[] = {{-5, 0}, {0, 0}, {1, 2}, {3, 4}, {4, 4}, {99, 4}};
  for (auto [in, out] : table) EXPECT_EQ(MapFrameSkipDivisor(in), out) << in;
  // AGGSKIP 2 (divisor 3) with skip-all on: only every third open gate composes.
  SetEnvTextForTests("AGGSKIP 2\n");
  ResetFrameSkipDivisor();
  SetSkipAll(true);
  TScriptObject* o = Load("FS", ".entry main\nmain:\n push.i -1\n sys wait 1\n ret\n");
  StartMain(o);
  u32 start = GetFrameCounter();
  int composed_before = host_.composed;
  for (int i = 0; i < 9; ++i) RunScriptTick();
  EXPECT_EQ(GetFrameCounter() - start, 9u);
  EXPECT_EQ(host_.composed - composed_before, 3);
  // Forced skip composes no frame at all, whatever the divisor; the gates still count.
  SetSkipMode(6);
  ASSERT_EQ(IsForcedSkip(), 1);
  for (i32 aggskip : {0, 2}) {
    SetEnvTextForTests(aggskip ? "AGGSKIP 2\n" : "");
    ResetFrameSkipDivisor();
    start = GetFrameCounter();
    composed_before = host_.composed;
    for (int i = 0; i < 9; ++i) RunScriptTick();
    EXPECT_EQ(GetFrameCounter() - start, 9u) << aggskip;
    EXPECT_EQ(host_.composed, composed_before) << aggskip;
  }
  // Back to no skip: every open gate composes.
  SetSkipMode(0);
  SetEnvTextForTests("");
  ResetFrameSkipDivisor();
  composed_before = host_.composed;
  for (int i = 0; i < 4; ++i) RunScriptTick();
  EXPECT_EQ(host_.composed - composed_before, 4);
  SetSkipAll(false);
  SetEnvTextForTests("");
  ResetFrameSkipDivisor();
}

TEST_F(ThreadTest, SleepTimeTable) {
  TScriptThread* a = NewScriptThread(1);
  TScriptThread* b = NewScriptThread(2);
  SetTestClock(1000);
  struct S { u32 wa, wb, sleep; };
  const S cases[] = {{0, kWakeForever, 0}, {kWakeForever, kWakeForever, 1}, {5000, kWakeForever, 1},
                     {900, kWakeForever, 0}, {1001, 2000, 1}};
  for (const S& c : cases) {
    a->frames[0].wake_time = c.wa;
    b->frames[0].wake_time = c.wb;
    EXPECT_EQ(GetSleepTime(), c.sleep) << c.wa << " " << c.wb;
  }
}

TEST_F(ThreadTest, VariablesKeysHintsAndTables) {
  EXPECT_EQ(VariableKey("@score"), VariableKey("@score@GLOBAL"));
  EXPECT_NE(VariableKey("@score"), VariableKey("@score@OTHER"));
  EXPECT_EQ(qasm::FunctionKey("init"), ComputeCrc32("$init@GLOBAL"));
  TVariableTable t;
  InitVariableTable(&t);
  for (int i = 0; i < 1015; ++i) AppendVariable(&t, static_cast<u32>(i + 1), kKindGlobal);
  EXPECT_EQ(t.capacity, 1024);
  AppendVariable(&t, 5000, kKindGlobal);  // the 1,016th
  EXPECT_EQ(t.capacity, 1280);
  FreeVariableTable(&t);
  // One thread-variable name in two threads is two variables.
  TScriptThread* a = NewScriptThread(1);
  TScriptThread* b = NewScriptThread(2);
  SelectThread(a);
  SetVariableIntByName("%v", 1);
  SelectThread(b);
  SetVariableIntByName("%v", 2);
  SelectThread(a);
  EXPECT_EQ(GetVariableIntByName("%v"), 1);
}

}  // namespace
}  // namespace quenor::vmtest
