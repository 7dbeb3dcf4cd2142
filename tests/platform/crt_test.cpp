// Engine rand, atoi-style parsing, the millisecond clock and the exit-handler stack.
#include <gtest/gtest.h>

#include <climits>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/exit.h"

namespace quenor {
namespace {

// Pins exact results for the process-wide runtime helpers, most of which keep state between calls:
// the random seed, the clock mode and the exit-handler stack. A test that depends on such state
// sets it first, and the test clock is switched off again at the end. Exit handlers run inside
// death-test children, because running them ends the process.
TEST(EngineRand, SeedOneGivesTheKnownSequence) {
  EngineSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(EngineRand(), e);
}

TEST(EngineRand, StaysWithinRandMax) {
  EngineSrand(0xDEADBEEF);
  for (int i = 0; i < 100000; ++i) {
    int r = EngineRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kEngineRandMax);
  }
}

// The consumed count includes leading white space and the sign, so two spaces, a tab, a newline
// and "42" make 6. Digits past the range are still consumed while the value clamps. With no digit
// at all the end pointer goes back to the start, so "-" gives 0.
TEST(ParseIntLikeAtoi, Cases) {
  struct Case {
    const char* text;
    i32 value;
    int consumed;
  } cases[] = {
      {"0", 0, 1},
      {"  \t\n42abc", 42, 6},
      {"-17", -17, 3},
      {"+8", 8, 2},
      {"2147483647", INT_MAX, 10},
      {"2147483648", INT_MAX, 10},
      {"99999999999999999999999", INT_MAX, 23},
      {"-2147483648", INT_MIN, 11},
      {"-2147483649", INT_MIN, 11},
      {"-99999999999999999999999", INT_MIN, 24},
      {"", 0, 0},
      {"-", 0, 0},
      {"abc", 0, 0},
      {"0x10", 0, 1},
      {"  - 5", 0, 0},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(ParseIntLikeAtoi(c.text, &end), c.value) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
  }
}

TEST(Clock, NeverZeroAndMonotonic) {
  u32 a = TimeGetTime();
  SleepMs(2);
  u32 b = TimeGetTime();
  EXPECT_NE(a, 0u);
  // Unsigned subtraction stays right across a wrap: from 0xFFFFFFFF to 1 it gives 2.
  EXPECT_GE(static_cast<u32>(b - a), 1u);
}

TEST(Clock, TestClockWrapsAndSkipsZero) {
  UseTestClock(true);
  SetTestClock(0xFFFFFFFFu);
  EXPECT_EQ(TimeGetTime(), 0xFFFFFFFFu);
  AdvanceTestClock(1);
  EXPECT_EQ(TimeGetTime(), 1u);  // 0 is never returned
  SleepMs(10);
  // The count itself stood at 0 when it read as 1, so ten more make 10, not 11.
  EXPECT_EQ(TimeGetTime(), 10u);
  UseTestClock(false);
}

int g_order[3];
int g_count;
void First() { g_order[g_count++] = 1; }
void Second() { g_order[g_count++] = 2; }

TEST(ExitHandlers, RunNewestFirstThenExitWithTheCode) {
  // Second runs before First, so the order array holds 2, 1 and the child exits with 2 * 10 + 1 =
  // 21.
  EXPECT_EXIT(
      {
        ClearExitHandlers();
        g_count = 0;
        // Pushed first, so it runs last: its exit code records the order of the others.
        PushExitHandler([] { _exit(g_order[0] * 10 + g_order[1]); });
        PushExitHandler(First);
        PushExitHandler(Second);
        RunExitHandlersAndExit(0);
      },
      testing::ExitedWithCode(21), "");
  EXPECT_EXIT(
      {
        ClearExitHandlers();
        PushExitHandler([] {});
        RunExitHandlersAndExit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace quenor
