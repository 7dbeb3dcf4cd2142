// The dispatcher's own calls beyond the waits: threads, skip calls, menu flags, full screen
// and the next-frame wait, each checked through the dispatcher as a script calls them.
#include "dispatch_fixture.h"

namespace quenor::disptest {
namespace {

class InlineTest : public DispatchFixture {
 protected:
  // Calls with int arguments (first argument first) and returns the kept int result.
  i32 CallInts(u32 key, std::vector<i32> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) StackPushInt(*it);
    Call(key, static_cast<i32>(args.size()), true);
    const i32 r = StackTop()->payload.i;
    StackPop();
    return r;
  }
  static inline std::vector<std::string> g_calls;
};

TEST_F(InlineTest, ThreadEndAndEndAll) {
  TScriptThread* a = NewScriptThread(11);
  TScriptThread* b = NewScriptThread(12);
  EXPECT_EQ(CallInts(0x9FB53FBE, {11}), 1);  // thread_exists
  EXPECT_EQ(CallInts(0x9FB53FBE, {99}), 0);
  // thread_end of another thread: it is told to end, the caller runs on.
  EXPECT_EQ(CallInts(0x4EF903F3, {11}), 0);
  EXPECT_EQ(a->state, kThreadEnding);
  EXPECT_EQ(GetRunState(), kRunOn);
  // thread_end(0) is refused with its report.
  EXPECT_EQ(CallInts(0x4EF903F3, {0}), 0);
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(main_->state, kThreadRunning);
  // The current thread without an argument: its turn ends; already ending, it is ended.
  SelectThread(b);
  CurrentFrame()->ip = obj_->code + 16;
  EXPECT_EQ(CallInts(0x4EF903F3, {}), 0);
  EXPECT_EQ(b->state, kThreadEnding);
  EXPECT_EQ(GetRunState(), kRunEndTurn);
  SetRunState(kRunOn);
  EXPECT_EQ(CallInts(0x4EF903F3, {}), 0);
  EXPECT_EQ(b->state, kThreadEnded);
  SelectThread(main_);
  // end_all_threads: every running thread ends, the turn ends; a negative argument only keeps
  // the audio.
  static int kept = 0;
  TDispatcherServices s{};
  s.keep_audio_on_next_reset = [] { ++kept; };
  SetDispatcherServices(s);
  SetRunState(kRunOn);
  EXPECT_EQ(CallInts(0x3704C919, {-1}), 0);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(main_->state, kThreadRunning);
  EXPECT_EQ(GetRunState(), kRunOn);
  EXPECT_EQ(CallInts(0x3704C919, {}), 0);
  EXPECT_EQ(main_->state, kThreadEnding);
  EXPECT_EQ(GetRunState(), kRunEndTurn);
  EXPECT_EQ(kept, 1);
}

TEST_F(InlineTest, RestartWithScriptAndRestartEntry) {
  TScriptObject* o = LoadTestObject("LIB", 5, 64, {{0xABCD0001u, 20}});
  EXPECT_EQ(CallInts(0x461EA516, {static_cast<i32>(0xABCD0001u)}), 0);
  EXPECT_EQ(main_->restart_entry, o->code + 20);
  StackPushString("next_scene");
  Call(0x32530606, 1, false);
  EXPECT_EQ(GetNextStartScript(), "next_scene");
  EXPECT_EQ(main_->state, kThreadEnding);
  EXPECT_EQ(GetRunState(), kRunEndTurn);
  ClearNextStartScript();
}

TEST_F(InlineTest, SkipCalls) {
  constexpr u32 kGetSkipMode = 0x3C84073C, kSetBits = 0xBC42CA9A, kForcedOff = 0xF3D276F1,
                kIsForced = 0x38721A26, kBlock = 0x81CE0485, kUnblock = 0x8C7F4C1E, kSkipTest = 0xA62AA5EB,
                kToNextChoice = 0xC102BCC3, kNextOn = 0x8FE5D6E7, kAutoReady = 0x0EBC053B,
                kAutoState = 0xC21F8B49, kFastAr = 0x3EABF498, kSkipAll = 0x4B306C5C, kSkipRead = 0x86F0F608,
                kSkipAuto = 0xFAC4F361, kSkipOff = 0x818A4B92, kSkipFast = 0x9EF1DDC3;
  static int presses = 0;
  static i32 ctrl = 0;
  TDispatcherServices s{};
  s.press_skip_button = [] { ++presses; };
  s.is_ctrl_held = [] { return ctrl; };
  SetDispatcherServices(s);

  EXPECT_EQ(CallInts(kSetBits, {5}), 0);
  EXPECT_EQ(CallInts(kGetSkipMode, {}), 5);
  ctrl = 1;
  EXPECT_EQ(CallInts(kGetSkipMode, {}), 0);
  ctrl = 0;
  CallInts(kSkipRead, {});
  EXPECT_EQ(CallInts(kGetSkipMode, {}), 2);
  CallInts(kSkipAuto, {});
  EXPECT_EQ(CallInts(kGetSkipMode, {}), 4);
  CallInts(kSkipAll, {});
  EXPECT_EQ(CallInts(kSkipTest, {}), 1);
  // skip_block nests a counter that skip_unblock clears at once.
  EXPECT_EQ(CallInts(kBlock, {}), 1);
  EXPECT_EQ(CallInts(kBlock, {}), 0);
  EXPECT_EQ(CallInts(kSkipTest, {}), 0);
  CallInts(kUnblock, {});
  EXPECT_EQ(CallInts(kSkipTest, {}), 1);
  CallInts(kSkipOff, {});
  EXPECT_EQ(CallInts(kGetSkipMode, {}), 0);
  // skip_to_next_choice only while the menu item is enabled; forced_skip_off reports it.
  CallInts(kToNextChoice, {});
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(CallInts(kIsForced, {}), 0);
  CallInts(kNextOn, {});
  CallInts(kToNextChoice, {});
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(CallInts(kIsForced, {}), 1);
  EXPECT_EQ(CallInts(kForcedOff, {}), 1);
  EXPECT_EQ(CallInts(kIsForced, {}), 0);
  EXPECT_FALSE(IsSkipAll());
  EXPECT_EQ(CallInts(kForcedOff, {}), 0);
  // Auto mode state and readiness.
  CallInts(kSkipAuto, {});
  EXPECT_EQ(CallInts(kAutoState, {}), 1);
  EXPECT_EQ(CallInts(kSkipTest, {}), 0);
  CallInts(kAutoReady, {1});
  EXPECT_EQ(CallInts(kSkipTest, {}), 1);
  // fast_mode_ar stores the setting; fast mode then skips read text only.
  CallInts(kFastAr, {1});
  EXPECT_EQ(g_settings["FastModeFlg_AR"], 1);
  CallInts(kSkipFast, {});
  EXPECT_EQ(CallInts(kGetSkipMode, {}), 2);
  EXPECT_EQ(Top(), 1);
}

TEST_F(InlineTest, MenuFlagsAndFullScreen) {
  static int syncs = 0;
  static i32 full = 0;
  TDispatcherServices s{};
  s.sync_menu_state = [] { ++syncs; };
  s.set_full_screen = [](i32 on) { full = on; };
  s.is_full_screen = [] { return full; };
  SetDispatcherServices(s);
  EXPECT_EQ(CallInts(0x8FE5D6E7, {}), 0);
  EXPECT_EQ(CallInts(0x45ACD4A7, {}), 1);  // returns the old value
  EXPECT_EQ(CallInts(0x45ACD4A7, {}), 0);
  EXPECT_EQ(CallInts(0xC68C011A, {}), 0);
  EXPECT_EQ(IsPrevChoiceEnabled(), 1);
  EXPECT_EQ(CallInts(0x86E933D1, {}), 1);
  EXPECT_EQ(syncs, 5);
  EXPECT_EQ(CallInts(0x62374297, {}), 0);
  EXPECT_EQ(CallInts(0x62374297, {7}), 1);
  EXPECT_EQ(CallInts(0x62374297, {}), 1);
  EXPECT_EQ(CallInts(0x62374297, {0}), 0);
}

TEST_F(InlineTest, WaitNextFrameWaitsForAFrameAfterItsStamp) {
  constexpr u32 kWaitNextFrame = 0x4662E95D;
  SetForceFrameFlag(false);
  const u8* ip = CurrentFrame()->ip;
  EXPECT_EQ(Call(kWaitNextFrame, 0), kRunYield);
  CurrentFrame()->ip = ip;
  SetRunState(kRunOn);
  EXPECT_EQ(CurrentFrame()->wait_stamp, GetFrameCounter());
  // Same tick: the clock has not passed the wake time.
  EXPECT_EQ(Call(kWaitNextFrame, 0), kRunYield);
  CurrentFrame()->ip = ip;
  SetRunState(kRunOn);
  // Later, but no frame was composed yet: it waits on.
  Tick(5);
  EXPECT_EQ(Call(kWaitNextFrame, 0), kRunYield);
  CurrentFrame()->ip = ip;
  SetRunState(kRunOn);
  EXPECT_NE(CurrentFrame()->wake_time, 0u);
  // A screen lock ends it at once.
  struct LockedHost : VmHost {
    int GetScreenLockCount() override { return 1; }
  } locked;
  SetVmHost(&locked);
  EXPECT_EQ(Call(kWaitNextFrame, 0), kRunOn);
  SetVmHost(nullptr);
  EXPECT_EQ(StackTop()->payload.i, 0);
  StackPop();
  EXPECT_EQ(CurrentFrame()->wake_time, 0u);
  EXPECT_EQ(CurrentFrame()->wait_stamp, 0u);
  // A non-zero option (the only argument here) does not force a frame.
  StackPushInt(1);
  EXPECT_EQ(Call(kWaitNextFrame, 1), kRunYield);
  CurrentFrame()->wake_time = 0;
  StackPop();
  EXPECT_EQ(Top(), 1);
}

}  // namespace
}  // namespace quenor::disptest
