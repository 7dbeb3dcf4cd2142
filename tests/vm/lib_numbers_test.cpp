// Script-level checks of the number calls: the engine's rand sequence, ranges and the zero
// report, clock reads, time_progress's 32-bit arithmetic, max/min/abs, and the degree factor.
#include <cmath>

#include "lib_test_util.h"
#include "platform/crt.h"

namespace quenor::libtest {
namespace {

class LibNumbersTest : public LibTest {};

TEST_F(LibNumbersTest, RandFromSeedOneIsTheMsvcSequence) {
  EngineSrand(1);
  std::string body;
  for (int i = 0; i < 5; ++i) body += CallSource("rand_int", {I(32768)});
  ASSERT_TRUE(Run(body));
  ASSERT_EQ(g_captured.size(), 5u);
  const i32 expected[] = {41, 18467, 6334, 26500, 19169};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_captured[i].value.payload.i, expected[i]) << i;
}

TEST_F(LibNumbersTest, RandIntTakesTheRemainderForEitherSign) {
  struct Case {
    i32 n;
    i32 expected[3];  // from seed 1: 41, 18467, 6334 taken modulo |n|
  };
  const Case cases[] = {{10, {1, 7, 4}}, {-10, {1, 7, 4}}, {1, {0, 0, 0}}, {-2147483647 - 1, {41, 18467, 6334}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EngineSrand(1);
    const size_t base = g_captured.size();
    ASSERT_TRUE(Run(CallSource("rand_int", {I(c.n)}) + CallSource("rand_int", {I(c.n)}) +
                    CallSource("rand_int", {I(c.n)})));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_captured[base + i].value.payload.i, c.expected[i]);
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(LibNumbersTest, RandIntOfZeroReportsAndGivesZero) {
  EngineSrand(1);
  EXPECT_EQ(CallInt("rand_int", {I(0)}), 0);
  EXPECT_EQ(CountReports("乱数の種に０が指定されました。"), 1);
  // Nothing was drawn: the next value is still the first of the sequence.
  EXPECT_EQ(CallInt("rand_int", {I(32768)}), 41);
}

// The seed whose first draw is 32767: x1 = seed * 214013 + 2531011 must be 0x7FFF0000.
u32 SeedForFirstDraw32767() {
  u32 inverse = 1;  // 214013^-1 modulo 2^32 by Newton's iteration
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  return (0x7FFF0000u - 2531011u) * inverse;
}

TEST_F(LibNumbersTest, RandFloatDrawsAgainOver32767) {
  EngineSrand(SeedForFirstDraw32767());
  ASSERT_EQ(EngineRand(), 32767);
  const int second = EngineRand();
  EngineSrand(SeedForFirstDraw32767());
  EXPECT_EQ(CallFloat("rand_float"), static_cast<float>(second / 32767.0));
  EngineSrand(1);
  EXPECT_EQ(CallFloat("rand_float"), static_cast<float>(41 / 32767.0));
}

TEST_F(LibNumbersTest, GetTimeIsTheTickClock) {
  SetTestClock(777777);
  EXPECT_EQ(CallInt("get_time"), 777777);
}

TEST_F(LibNumbersTest, TimeProgressTable) {
  SetTestClock(100000);
  struct Case {
    i32 start, duration, value, expected;
  };
  const Case cases[] = {
      {99900, 200, 1000, 500},             // half-way
      {100100, 200, 1000, 500},            // clock before start: the distance without sign
      {90000, 200, 1000, 1000},            // past the end
      {99900, 0, 1234, 1234},              // no duration: the value itself
      {99900, -5, 77, 77},
      {50000, 100000, 100000, 7050},       // 100000 x 50000 wraps in 32 bits before the division
      {99950, 100, -300, -150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(CallInt("time_progress", {I(c.start), I(c.duration), I(c.value)}), c.expected);
  }
}

TEST_F(LibNumbersTest, MaxMinAbsTable) {
  struct Case {
    const char* name;
    std::vector<LibArg> args;
    i32 expected;
  };
  const Case cases[] = {
      {"max", {I(3), I(-7), I(9), I(2)}, 9},
      {"max", {I(-1), I(-2147483647 - 1)}, -1},
      {"min", {I(3), I(-7), I(9)}, -7},
      {"min", {I(5)}, 5},
      {"max", {}, 0},
      {"max", {F(2.9f), I(2)}, 2},  // a float argument counts truncated
      {"abs", {I(-5)}, 5},
      {"abs", {I(5)}, 5},
      {"abs", {I(-2147483647 - 1)}, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::to_string(c.expected));
    EXPECT_EQ(CallInt(c.name, c.args), c.expected);
  }
}

TEST_F(LibNumbersTest, TrigonometryUsesTheEnginesDegreeFactorInExtendedPrecision) {
  // 90 x 0.017453292519444445 is exact in extended precision; its cosine and tangent (worked
  // out to 60 digits elsewhere) are far from what exact pi / 180 would give (6e-17, 1.6e16).
  EXPECT_FLOAT_EQ(CallFloat("cos_deg", {F(90.0f)}), 4.4896612986443299e-11f);
  EXPECT_FLOAT_EQ(CallFloat("tan_deg", {F(90.0f)}), 2.2273395106707799e10f);
  EXPECT_FLOAT_EQ(CallFloat("sin_deg", {F(30.0f)}), 0.5f);
  EXPECT_FLOAT_EQ(CallFloat("sin_deg", {I(-90)}), -1.0f);  // an int angle counts as its value
  EXPECT_EQ(CallFloat("cos_deg", {S("x")}), 1.0f);          // a text angle counts as 0
}

}  // namespace
}  // namespace quenor::libtest
