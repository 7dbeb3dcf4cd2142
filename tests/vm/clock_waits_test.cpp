// The script clock (speed, hold), the wait calls on a test clock, and the skip modes with
// the skip test's truth table and side effects.
#include "dispatch_fixture.h"

namespace quenor::disptest {
namespace {

constexpr u32 kWait = 0xCF35F0E3;
constexpr u32 kWaitFrom = 0xFF75CD29;
constexpr u32 kClockHold = 0x42F6FDDF;
constexpr u32 kClockSpeed = 0x806261CE;

class ClockTest : public DispatchFixture {
 protected:
  // Runs a waiting call tick after tick (the interpreter's re-runs) until it finishes; returns
  // the number of ticks it waited, or -1 when it was still waiting after `max_ticks`.
  int RunWait(u32 key, std::vector<i32> args, u32 tick_ms, int max_ticks, i32* result = nullptr) {
    const i32 base = Top();
    for (auto it = args.rbegin(); it != args.rend(); ++it) StackPushInt(*it);
    const u8* ip = CurrentFrame()->ip;
    for (int ticks = 0; ticks <= max_ticks; ++ticks) {
      SetRunState(kRunOn);
      if (Call(key, static_cast<i32>(args.size())) == kRunOn) {
        EXPECT_EQ(Top(), base + 1);
        if (result) *result = Slot(base).payload.i;
        StackPop();
        return ticks;
      }
      EXPECT_EQ(Top(), base + static_cast<i32>(args.size()));
      CurrentFrame()->ip = ip;
      Tick(tick_ms);
    }
    while (Top() > base) StackPop();
    CurrentFrame()->wake_time = 0;
    return -1;
  }
};

TEST_F(ClockTest, WaitEndsAfterItsTimeOrByTheTwelveHourBound) {
  struct Row {
    const char* what;
    u32 start;
    i32 ms;
    u32 tick;
    int ticks;  // ticks waited; -1 still waiting after 50 ticks
  };
  const Row rows[] = {
      {"zero ends on the next tick", 100000, 0, 1, 1},
      {"100 ms in 10 ms ticks", 100000, 100, 10, 10},
      {"100 ms across the 2^32 wrap", 0xFFFFFFC0u, 100, 10, 10},
      {"-2: one tick with the clock held", 100000, -2, 1, 1},
      {"-1 waits until the thread ends", 100000, -1, 1000, -1},
      {"more than twelve hours ends at once", 100000, 43200010, 1, 1},
      {"exactly twelve hours waits", 100000, 43200000, 1, -1},
  };
  for (const Row& r : rows) {
    SetTestClock(r.start);
    SetScriptTime(ReadScriptClock());
    SetClockHold(false);
    EXPECT_EQ(RunWait(kWait, {r.ms}, r.tick, 50), r.ticks) << r.what;
    EXPECT_EQ(CurrentFrame()->wake_time, 0u) << r.what;
  }
}

// A text where a call expects a number reads as 0, never as the bits of its pointer: wait("text")
// is wait(0), clock_speed("x") a factor of 0, set_skip_mode_bits("x") no bits.
TEST_F(ClockTest, TextWhereANumberIsExpectedReadsAsZero) {
  constexpr u32 kSetSkipModeBits = 0xBC42CA9A;
  const i32 base = Top();
  int ticks = 0;
  StackPushString("text");
  for (; ticks < 5; ++ticks) {
    SetRunState(kRunOn);
    if (Call(kWait, 1) == kRunOn) break;
    Tick(1);
  }
  EXPECT_EQ(ticks, 1);  // ms 0: ends on the next tick
  EXPECT_EQ(Top(), base + 1);
  StackPop();

  StackPushInt(100);        // duration
  StackPushString("text");  // start: 0, far from the clock, so the wait runs from now
  EXPECT_EQ(Call(kWaitFrom, 2), kRunYield);
  EXPECT_EQ(CurrentFrame()->wake_time, static_cast<u32>(ReadScriptClock()) + 100u);
  CurrentFrame()->wake_time = 0;
  while (Top() > base) StackPop();

  SetSkipAll(true);
  SetSkipRead(true);
  StackPushString("x");
  Call(kSetSkipModeBits, 1, false);
  EXPECT_FALSE(IsSkipAll());
  EXPECT_FALSE(IsSkipRead());

  StackPushString("x");
  Call(kClockSpeed, 1, false);
  EXPECT_EQ(GetClockSpeed(), 0.0f);
  StackPushFloat(FloatToBits(1.0f));
  Call(kClockSpeed, 1, false);
  EXPECT_EQ(GetClockSpeed(), 1.0f);
  EXPECT_EQ(Top(), base);
}

TEST_F(ClockTest, WaitMinusTwoHoldsTheClockAndWaitUntilEndEndsWithTheThread) {
  StackPushInt(-2);
  EXPECT_EQ(Call(kWait, 1), kRunYield);
  EXPECT_TRUE(GetClockHold());
  StackPop();
  CurrentFrame()->wake_time = 0;
  SetClockHold(false);

  StackPushInt(-1);
  EXPECT_EQ(Call(kWait, 1), kRunYield);
  EXPECT_EQ(CurrentFrame()->wake_time, kWakeForever);
  SetRunState(kRunOn);
  SetSkipMode(4);  // skipping does not end the wait-until-end form
  Tick(100000);
  EXPECT_EQ(Call(kWait, 1), kRunYield);
  SetRunState(kRunOn);
  main_->state = kThreadEnding;
  EXPECT_EQ(Call(kWait, 1, false), kRunOn);
  EXPECT_EQ(Top(), 1);
}

TEST_F(ClockTest, SkipEndsWaitsOfTheMainThreadOnly) {
  SetSkipMode(4);
  EXPECT_EQ(RunWait(kWait, {5000}, 1, 50), 1);
  TScriptThread* other = NewScriptThread(-1);
  SelectThread(other);
  CurrentFrame()->ip = obj_->code + 16;
  EXPECT_EQ(RunWait(kWait, {5000}, 1000, 50), 5);
  SelectThread(main_);
}

TEST_F(ClockTest, WaitFromRebasesAStartFarFromTheClock) {
  const u32 now = static_cast<u32>(GetScriptTime());
  i32 result = 0;
  // Start 100 ms ago, duration 300: 200 ms are left.
  EXPECT_EQ(RunWait(kWaitFrom, {static_cast<i32>(now - 100), 300}, 10, 100, &result), 20);
  EXPECT_EQ(static_cast<u32>(result), now + 200);
  // Start 5000 ms ago (10 x duration or more): the wait counts from now.
  const u32 now2 = static_cast<u32>(GetScriptTime());
  EXPECT_EQ(RunWait(kWaitFrom, {static_cast<i32>(now2 - 5000), 300}, 10, 100, &result), 30);
  EXPECT_EQ(static_cast<u32>(result), now2 + 300);
  // A wake time already passed ends at once; the result is never below clock - 10.
  const u32 now3 = static_cast<u32>(GetScriptTime());
  EXPECT_EQ(RunWait(kWaitFrom, {static_cast<i32>(now3 - 200), 100}, 10, 100, &result), 0);
  EXPECT_EQ(static_cast<u32>(result), now3 - 10);
  // A huge duration does not overflow the re-basing test.
  EXPECT_EQ(RunWait(kWaitFrom, {static_cast<i32>(now3), 0x7FFFFFFF}, 10, 3, &result), 0);
}

TEST_F(ClockTest, SpeedChangesNeverMakeTheClockJump) {
  SetTestClock(50000);
  const i32 t0 = ReadScriptClock();
  SetClockSpeed(2.0f);
  AdvanceTestClock(500);
  EXPECT_EQ(ReadScriptClock(), t0 + 1000);
  // 2.0 -> 1.5: the clock continues from its value.
  SetClockSpeed(1.5f);
  EXPECT_EQ(ReadScriptClock(), t0 + 1000);
  AdvanceTestClock(200);
  EXPECT_EQ(ReadScriptClock(), t0 + 1300);
  // 1.5 -> 0.5 (slowing down never goes backwards).
  SetClockSpeed(0.5f);
  AdvanceTestClock(100);
  EXPECT_EQ(ReadScriptClock(), t0 + 1350);
  // Back to 1.0: the clock continues from the tick's value.
  SetScriptTime(ReadScriptClock());
  SetClockSpeed(1.0f);
  EXPECT_EQ(ReadScriptClock(), t0 + 1350);
  AdvanceTestClock(10);
  EXPECT_EQ(ReadScriptClock(), t0 + 1360);
  EXPECT_FLOAT_EQ(GetClockSpeed(), 1.0f);
}

TEST_F(ClockTest, ClockCallsThroughTheDispatcher) {
  // clock_speed takes a float argument.
  const i32 t0 = ReadScriptClock();
  StackPushFloatValue(3.0f);
  Call(kClockSpeed, 1, false);
  AdvanceTestClock(100);
  EXPECT_EQ(ReadScriptClock(), t0 + 300);
  SetScriptTime(ReadScriptClock());
  StackPushFloatValue(1.0f);
  Call(kClockSpeed, 1, false);
  // clock_hold takes back the time since the tick began, at most 1000 ms.
  SetScriptTime(ReadScriptClock());
  const i32 tick = GetScriptTime();
  AdvanceTestClock(300);
  Call(kClockHold, 0, false);
  EXPECT_EQ(ReadScriptClock(), tick);
  AdvanceTestClock(5000);
  Call(kClockHold, 0, false);
  EXPECT_EQ(ReadScriptClock(), tick + 4000);
  EXPECT_EQ(Top(), 1);
}

TEST_F(ClockTest, HoldClearsItselfAfterHalfASecondOfRealTime) {
  // A clock that runs with the real time: the hold lasts until the two are 500 ms apart.
  SetScriptTime(ReadScriptClock());
  const i32 held = GetScriptTime();
  SetClockHold(true);
  AdvanceTestClock(400);
  UpdateTickClock();
  EXPECT_TRUE(GetClockHold());
  EXPECT_EQ(GetScriptTime(), held);
  SetClockHold(true);  // setting it again does not extend the hold
  AdvanceTestClock(200);
  UpdateTickClock();
  EXPECT_FALSE(GetClockHold());
  EXPECT_EQ(GetScriptTime(), held);  // the tick that ends the hold still keeps the clock
  UpdateTickClock();
  EXPECT_EQ(GetScriptTime(), held + 600);
}

TEST_F(ClockTest, HoldOfAClockApartFromTheRealTimeLastsOneTick) {
  // The guard compares the held clock with the real time, so a clock offset or sped up by
  // more than 500 ms ends its hold at the first tick, ahead or behind.
  struct Row { const char* what; float speed; i32 behind; };
  const Row rows[] = {
      {"offset behind by 100000 ms", 1.0f, 100000},
      {"offset behind by 501 ms", 1.0f, 501},
      {"sped up, 2000 ms ahead", 2.0f, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetScriptClockForTests();
    SetTestClock(100000);
    SetScriptTime(static_cast<i32>(100000 - r.behind));
    SetClockSpeed(1.0f);  // offset = tick clock - real time
    if (r.speed != 1.0f) {
      SetClockSpeed(r.speed);
      AdvanceTestClock(2000);
      SetScriptTime(ReadScriptClock());
    }
    SetClockHold(true);
    UpdateTickClock();
    EXPECT_FALSE(GetClockHold());
  }
  // 500 ms apart is not yet more than 500.
  ResetScriptClockForTests();
  SetTestClock(100000);
  SetScriptTime(100000 - 500);
  SetClockSpeed(1.0f);
  SetClockHold(true);
  UpdateTickClock();
  EXPECT_TRUE(GetClockHold());
  SetClockHold(false);
}

struct Flags {
  bool all, read, autom, forced;
  bool operator==(const Flags&) const = default;
};

TEST_F(ClockTest, SkipModesWithFastModeAndVukaMenu) {
  for (int vuka = 0; vuka <= 1; ++vuka) {
    SetEnvTextForTests(vuka ? "VUKAMENU 1\n" : "");
    ResetAccessorsForTests();
    for (int fast = 0; fast <= 1; ++fast) {
      const Flags fast_mode = fast ? Flags{false, true, false, false} : Flags{true, false, false, false};
      const Flags start = {true, true, true, true};
      const Flags expected[] = {
          start,                           // -1: only forced is cleared (checked below)
          {false, false, false, false},    // 0
          fast_mode,                       // 1
          {false, true, false, false},     // 2
          {false, false, true, false},     // 3
          {true, false, false, false},     // 4
          vuka ? fast_mode : Flags{true, false, false, false},  // 5
          {true, false, false, true},      // 6
          {false, false, false, false},    // 7
          start,                           // 8: only forced is cleared
      };
      for (int mode = -1; mode <= 8; ++mode) {
        SetSkipAll(true);
        SetSkipRead(true);
        SetAutoFlag(true);
        SetSkipMode(6);  // forced on
        SetSkipRead(true);
        SetAutoFlag(true);
        SetFastModeFlgAR(fast);
        SetSkipMode(mode);
        Flags want = expected[mode + 1];
        if (mode == -1 || mode == 8) want.forced = false;
        const Flags got = {IsSkipAll(), IsSkipRead(), IsAutoFlag(), IsForcedSkip() != 0};
        EXPECT_EQ(got, want) << "mode " << mode << " fast " << fast << " vuka " << vuka;
      }
    }
  }
  SetEnvTextForTests("");
  ResetAccessorsForTests();
}

// Fakes of the input layer for the skip test.
struct InputFake {
  static inline i32 caps_read = 0, caps_auto = 0, cancel_held = 0, pumps = 0, caps_set = -1;
  static inline std::vector<i32> consumed;
  static void Reset() {
    caps_read = caps_auto = cancel_held = pumps = 0;
    caps_set = -1;
    consumed.clear();
  }
  static TSkipInputHooks Hooks() {
    TSkipInputHooks h{};
    h.is_caps_lock_read_skip = [] { return caps_read; };
    h.is_caps_lock_auto_play = [] { return caps_auto; };
    h.is_input_pressed = [](i32 code) { return code == 131 ? cancel_held : 0; };
    h.consume_press = [](i32 code) {
      consumed.push_back(code);
      return 0u;
    };
    h.set_caps_lock_state = [](i32 on) { caps_set = on; };
    h.process_pending_messages = [] { ++pumps; };
    return h;
  }
};

TEST_F(ClockTest, ShouldSkipTruthTableWithSideEffects) {
  struct Row {
    const char* what;
    i32 suppress, all, forced, read, caps_read, line_read, cancel, autom, caps_auto, ready;
    i32 answer;
    bool read_after;
    bool caps_turned_off;
  };
  const Row rows[] = {
      {"nothing on", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {"suppressed even when forced", 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, false, false},
      {"skip-all", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, false, false},
      {"forced", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, false, false},
      {"read skip on a read line", 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, true, false},
      {"read skip on an unread line ends read skip", 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, false, false},
      {"caps read switch on a read line", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, false, false},
      {"caps read switch with cancel held", 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, false, true},
      {"cancel without the caps switch", 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, true, false},
      {"auto without ready", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, false, false},
      {"auto ready", 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, false, false},
      {"caps auto switch ready", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, false, false},
  };
  for (const Row& r : rows) {
    ResetScriptClockForTests();
    InputFake::Reset();
    SetSkipInputHooks(InputFake::Hooks());
    for (int i = 0; i < r.suppress; ++i) IncrementSkipSuppress();
    SetSkipAll(r.all);
    if (r.forced) {
      SetSkipMode(6);
      SetSkipAll(r.all);
    }
    SetSkipRead(r.read);
    SetAutoFlag(r.autom);
    SetLineRead(r.line_read);
    SetAutoReady(r.ready);
    InputFake::caps_read = r.caps_read;
    InputFake::caps_auto = r.caps_auto;
    InputFake::cancel_held = r.cancel;
    EXPECT_EQ(ShouldSkip(), r.answer) << r.what;
    EXPECT_EQ(IsSkipRead(), r.read_after) << r.what;
    if (r.caps_turned_off) {
      EXPECT_EQ(InputFake::caps_set, 0) << r.what;
      EXPECT_EQ(InputFake::consumed, (std::vector<i32>{131, 130, 136})) << r.what;
      EXPECT_EQ(InputFake::pumps, 1) << r.what;
    } else {
      EXPECT_EQ(InputFake::caps_set, -1) << r.what;
      EXPECT_TRUE(InputFake::consumed.empty()) << r.what;
    }
  }
}

TEST_F(ClockTest, EngineCapsLockActsThroughCapsMode) {
  // The default hooks read the engine's own toggle: CAPSMODE 0 makes it the read-skip switch.
  SetEnvTextForTests("CAPSMODE 1\n");
  ResetAccessorsForTests();
  SetEngineCapsLock(true);
  SetAutoReady(1);
  EXPECT_EQ(IsAutoMode(), 1);
  EXPECT_EQ(ShouldSkip(), 1);
  SetEngineCapsLock(false);
  EXPECT_EQ(IsAutoMode(), 0);
  SetEnvTextForTests("");
  ResetAccessorsForTests();
}

}  // namespace
}  // namespace quenor::disptest
