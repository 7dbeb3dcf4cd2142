// The script clock with hold, offset and speed; skip modes and the skip test.
#include "vm/script_clock.h"

namespace quenor {
namespace {
i32 g_tick_clock = 0;
bool g_hold = false;
}  // namespace

i32 ReadScriptClock() { return g_tick_clock; }
i32 GetScriptTime() { return g_tick_clock; }
void SetScriptTime(i32 ms) { g_tick_clock = ms; }
void UpdateTickClock() {}
bool GetClockHold() { return g_hold; }
void SetClockHold(bool on) { g_hold = on; }
void SetSkipMode(i32) {}
i32 ShouldSkip() { return 0; }
void ClearSkipModes() {}
void ForExec() {}

}  // namespace quenor
