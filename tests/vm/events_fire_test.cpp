// Event hooks: frames pushed into owner threads with their own copies of the arguments, hooks
// whose owner is gone, the two walk orders, and the firing calls' keep/drop results.
#include "dispatch_fixture.h"

#include "files/crc.h"

namespace quenor::disptest {
namespace {

constexpr u32 kEventFire = 0x76EE6C90;
constexpr u32 kEventFireThread = 0x29F1AC40;

class EventTest : public DispatchFixture {
 protected:
  void SetUp() override {
    DispatchFixture::SetUp();
    other_ = NewScriptThread(7);
    ThreadFrame(other_)->ip = obj_->code + 40;
  }
  const u8* Handler(int n) { return obj_->code + 100 + 2 * n; }
  TScriptThread* other_ = nullptr;
};

TEST_F(EventTest, EachOwnerThreadGetsAFrameWithItsOwnCopies) {
  const u32 key = ComputeCrc32("ev");
  AddEventHook(key, Handler(1), false);  // owner: the main thread (current)
  SelectThread(other_);
  AddEventHook(key, Handler(2), false);
  SelectThread(main_);

  StackPushInt(42);
  StackPushString("text");  // the first argument on top
  TStringObj* s = StackTop()->payload.s;
  AddRefString(s);
  const i32 caller_top = Top() - 2;
  FireEvent(key, 2, true);

  // The firing thread: one 0 result on its own stack, and the handler's frame above it.
  EXPECT_EQ(main_->frame_index, 1);
  EXPECT_EQ(main_->frames[0].top, caller_top + 1);
  EXPECT_EQ(main_->frames[0].discard, 1);
  const TCallFrame& mf = main_->frames[1];
  EXPECT_EQ(mf.ip, Handler(1));
  EXPECT_EQ(mf.base, caller_top + 1 + 3);
  EXPECT_EQ(main_->stack[mf.base - 1].payload.i, 2);  // the count
  EXPECT_EQ(main_->stack[mf.base - 2].payload.s, s);  // argument 1 at base-2
  EXPECT_EQ(main_->stack[mf.base - 3].payload.i, 42);

  // The other thread: its frame on top of whatever it was doing.
  ASSERT_EQ(other_->frame_index, 1);
  const TCallFrame& of = other_->frames[1];
  EXPECT_EQ(of.ip, Handler(2));
  EXPECT_EQ(of.base, 1 + 3);
  EXPECT_EQ(other_->stack[of.base - 2].payload.s, s);

  // Two handler copies plus the test's reference.
  EXPECT_EQ(s->refcount, 3);
  EXPECT_EQ(CurrentThread(), main_);
  ReleaseString(s);
}

TEST_F(EventTest, AnEventWithoutHooksOnlyConsumesItsArguments) {
  StackPushString("a");
  StackPushInt(1);
  FireEvent(ComputeCrc32("nobody"), 2, false);
  EXPECT_EQ(Top(), 1);
  EXPECT_EQ(main_->frame_index, 0);
  EXPECT_EQ(GetLiveStringCount(), strings_before_);
}

TEST_F(EventTest, HooksOfAGoneOwnerAreFreedUnlessKeptOrLocked) {
  struct Row {
    const char* what;
    bool keep;
    bool locked;
    int hooks_after;
  };
  const Row rows[] = {{"unkept", false, false, 0}, {"kept", true, false, 1}, {"locked", false, true, 1}};
  for (const Row& r : rows) {
    SelectThread(other_);
    AddEventHook(0x1234, Handler(0), false);
    SelectThread(main_);
    if (r.keep) KeepEventAll();
    FreeThread(other_);  // ResetThread releases its unkept hooks; put one back as if it stayed
    if (CountEventHooks() == 0) {
      TEventHook* h = AddEventHook(0x1234, Handler(0), false);
      h->owner = 7;
    }
    LockEventList(r.locked);
    FireEvent(0x1234, 0, false);
    EXPECT_EQ(CountEventHooks(), r.hooks_after) << r.what;
    EXPECT_EQ(main_->frame_index, 0) << r.what;
    LockEventList(0);
    ReleaseEventAll();
    other_ = NewScriptThread(7);
  }
}

TEST_F(EventTest, TheTwoWalksRunHooksInOppositeOrders) {
  AddEventHook(0x55, Handler(1), false);
  AddEventHook(0x55, Handler(2), false);  // tail
  AddEventHook(0x55, Handler(0), true);   // head
  // FireEvent walks from the head and stacks frames, so the tail-most hook runs first.
  FireEvent(0x55, 0, false);
  ASSERT_EQ(main_->frame_index, 3);
  EXPECT_EQ(main_->frames[3].ip, Handler(2));
  EXPECT_EQ(main_->frames[1].ip, Handler(0));
  main_->frame_index = 0;  // as if the three handlers had returned
  SelectThread(main_);
  // FireEventInThread walks from the tail: the head-most hook runs first.
  FireEventInThread(0x55, 7, 0, false);
  ASSERT_EQ(other_->frame_index, 3);
  EXPECT_EQ(other_->frames[3].ip, Handler(0));
  EXPECT_EQ(other_->frames[1].ip, Handler(2));
  EXPECT_EQ(main_->frame_index, 0);
  // A missing target thread frees nothing.
  FireEventInThread(0x55, 99, 0, false);
  EXPECT_EQ(CountEventHooks(), 3);
}

TEST_F(EventTest, ReleasingHooksByThreadAndAtReset) {
  AddEventHook(1, Handler(0), false);
  SelectThread(other_);
  AddEventHook(2, Handler(1), false);
  SelectThread(main_);
  KeepEventAll();
  AddEventHook(3, Handler(2), false);
  SelectThread(other_);
  AddEventHook(4, Handler(3), false);
  SelectThread(main_);
  LockEventList(1);
  ReleaseThreadEvents(7);
  ReleaseUnkeptEventAll();
  EXPECT_EQ(CountEventHooks(), 4);
  LockEventList(0);
  ReleaseThreadEvents(7);  // the unkept hook of thread 7
  EXPECT_EQ(CountEventHooks(), 3);
  ReleaseUnkeptEventAll();
  EXPECT_EQ(CountEventHooks(), 2);
  RemoveEventHooks(1, Handler(0));  // kept hooks stay
  EXPECT_EQ(CountEventHooks(), 2);
  ReleaseEventAll();
  EXPECT_EQ(CountEventHooks(), 0);
}

// The engine raises events between turns, when no thread is current: the hooks still get their
// frames and copies, and the result that has no stack to go to is left out.
TEST_F(EventTest, FiringWithoutACurrentThreadPushesNoResult) {
  const u32 key = ComputeCrc32("outside");
  SelectThread(other_);
  AddEventHook(key, Handler(3), false);
  SelectThread(nullptr);
  FireEvent(key, 0, true);
  FireEventInThread(key, 7, 0, true);
  EXPECT_EQ(CurrentThread(), nullptr);
  ASSERT_EQ(other_->frame_index, 2);
  EXPECT_EQ(other_->frames[1].ip, Handler(3));
  EXPECT_EQ(other_->frames[2].ip, Handler(3));
  EXPECT_EQ(other_->frames[0].top, 1);  // nothing was pushed onto the thread's own frame
  EXPECT_EQ(main_->frames[0].top, 1);
  SelectThread(main_);
}

TEST_F(EventTest, FiringCallsLeaveAZeroOnlyInTheKeepForm) {
  const u32 key = ComputeCrc32("go");
  SelectThread(other_);
  AddEventHook(key, Handler(1), false);
  SelectThread(main_);
  for (bool keep : {true, false}) {
    StackPushString("arg");
    StackPushString("go");
    Call(kEventFire, 2, keep);
    EXPECT_EQ(Top(), keep ? 2 : 1);
    if (keep) {
      EXPECT_EQ(Slot(1).type, kTypeInt);
      StackPop();
    }
  }
  EXPECT_EQ(other_->frame_index, 2);
  // event_fire_thread with -1 runs the hook inside the calling thread at once.
  StackPushString("go");
  StackPushInt(-1);
  Call(kEventFireThread, 2, false);
  EXPECT_EQ(main_->frame_index, 1);
  EXPECT_EQ(CurrentFrame()->ip, Handler(1));
  EXPECT_EQ(main_->frames[0].top, 1);
}

}  // namespace
}  // namespace quenor::disptest
