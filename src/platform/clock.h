// Millisecond clock with the multimedia-timer semantics (u32, wraps, never 0) and the 1 ms sleep.
#pragma once
#include <ctime>

#include "platform/types.h"

namespace quenor {

// Milliseconds of CLOCK_MONOTONIC as u32: 1 ms resolution, wraps at 2^32, never returns 0.
// While a test clock is installed, its time is returned instead (0 is still mapped to 1).
u32 TimeGetTime();

// Sleeps about `ms` milliseconds (1 ms granularity). With a test clock installed it
// advances the test clock instead and returns at once.
void SleepMs(u32 ms);

// The local calendar time of `t`; safe to call from any thread (the log is written from the
// sound thread too). False when it cannot be converted.
bool LocalTimeOf(std::time_t t, std::tm* out);

// Test clock: a virtual time that only moves when told to.
void UseTestClock(bool on);
void SetTestClock(u32 ms);
void AdvanceTestClock(u32 ms);
bool IsTestClock();

}  // namespace quenor
