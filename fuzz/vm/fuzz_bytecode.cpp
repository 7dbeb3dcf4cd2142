// Fuzzes the interpreter with roughly well-formed random programs built from the input bytes
// (every opcode family, calls, threads, waits, events, handlers, malformed pieces): each runs a
// bounded number of ticks and instructions through the reference loop and the fast loop; both
// must leave the same state, and every string and array made must be freed again once the
// machine is cleaned.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qasm/qasm.h"
#include "random_program.h"
#include "vm_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenor;
  probe::TByteChoices choices(data, size);
  probe::TProbeConfig config;
  for (int i = 0, n = static_cast<int>(choices.Below(4)); i < n; ++i)
    config.presses.push_back({static_cast<int>(choices.Below(30)), 130 + static_cast<int>(choices.Below(2)) + (choices.Chance(30) ? 5 : 0)});
  const std::string source = probe::RandomProgram(choices);
  const qasm::AsmResult object = qasm::Assemble(source);
  if (!object.ok) {
    std::fprintf(stderr, "generated program does not assemble: %s\n%s", object.error.c_str(), source.c_str());
    __builtin_trap();
  }
  config.loop = TInterpreterLoop::kReference;
  const probe::TProbeOutcome ref = probe::RunProbe(object.bytes, config);
  if (ref.live_after != ref.live_before) {
    std::fprintf(stderr, "%lld strings or arrays left after the run\n%s", static_cast<long long>(ref.live_after - ref.live_before),
                 source.c_str());
    __builtin_trap();
  }
  config.loop = TInterpreterLoop::kFast;
  const probe::TProbeOutcome fast = probe::RunProbe(object.bytes, config);
  const std::string diff = probe::FirstDifference(ref.description, fast.description);
  if (!diff.empty() || fast.live_after != fast.live_before) {
    std::fprintf(stderr, "the fast loop differs from the reference:\n%s\n%s", diff.c_str(), source.c_str());
    __builtin_trap();
  }
  return 0;
}
