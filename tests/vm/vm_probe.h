// Runs one script object headless from a clean machine state and describes everything the run
// left: the tick results, the error reports, every thread with its frames and stack slots, every
// variable, the event hooks, the loop's flags and the code bytes the run rewrote. Two runs of
// the same object compare by their descriptions.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "vm/interp.h"

namespace quenor::probe {

struct TProbeConfig {
  TInterpreterLoop loop = TInterpreterLoop::kReference;
  int max_ticks = 40;
  u64 step_limit = 6000;  // instructions in all (test builds)
  u32 tick_ms = 7;
  // Input presses: (tick, input code 130 / 131 / 136).
  std::vector<std::pair<int, int>> presses;
  // The save root for the debug log; a folder that does not exist keeps the log unwritten.
  std::string save_root = "/nonexistent-quenor-probe-root";
};

struct TProbeOutcome {
  bool loaded = false;       // the object parsed
  std::string description;  // everything the run left (empty when not loaded)
  i64 live_before = 0;      // live strings and arrays before the run
  i64 live_after = 0;       // and after everything was freed again
};

TProbeOutcome RunProbe(const std::vector<u8>& object, const TProbeConfig& config);

// The first line where two descriptions differ, with a few lines of context ("" when equal).
std::string FirstDifference(const std::string& a, const std::string& b);

}  // namespace quenor::probe
