// Monotonic millisecond clock and the virtual clock that tests install.
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace quenor {
namespace {
// Serves time and sleep from CLOCK_MONOTONIC or, while the flag is set, from a shared counter that
// SleepMs advances instead of blocking. Both values are atomics, so threads can read and move the
// test time without a lock.
std::atomic<bool> g_test_clock{false};
std::atomic<u32> g_test_time{1};
}  // namespace

u32 TimeGetTime() {
  u32 t;
  if (g_test_clock.load(std::memory_order_relaxed)) {
    t = g_test_time.load(std::memory_order_relaxed);
  } else {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days.
    t = static_cast<u32>(static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u);
  }
  return t == 0 ? 1 : t;
}

void SleepMs(u32 ms) {
  if (g_test_clock.load(std::memory_order_relaxed)) {
    g_test_time.fetch_add(ms, std::memory_order_relaxed);
    return;
  }
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep leaves the remaining time in `req`, so the loop sleeps only the rest.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

bool LocalTimeOf(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

void UseTestClock(bool on) { g_test_clock.store(on); }
void SetTestClock(u32 ms) { g_test_time.store(ms); }
void AdvanceTestClock(u32 ms) { g_test_time.fetch_add(ms); }
bool IsTestClock() { return g_test_clock.load(); }

}  // namespace quenor
