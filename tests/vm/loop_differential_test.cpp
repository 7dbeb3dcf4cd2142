// The fast loop against the reference loop: random programs, well formed and malformed, run
// through both from the same clean state; the reports, tick results, threads, frames, every stack
// slot, every variable, the event hooks and the rewritten code must come out identical.
#include <gtest/gtest.h>

#include "qasm/qasm.h"
#include "random_program.h"
#include "vm_probe.h"

namespace quenor::probe {
namespace {

struct Batch {
  const char* what;
  u64 first_seed;
  int programs;
  int malformed_percent;
  u64 step_limit;
};

class LoopDifferential : public ::testing::TestWithParam<Batch> {};

TEST_P(LoopDifferential, BothLoopsLeaveTheSameState) {
  const Batch b = GetParam();
  int compared = 0;
  for (u64 seed = b.first_seed; seed < b.first_seed + static_cast<u64>(b.programs); ++seed) {
    TSeededChoices choices(seed * 7919 + 17);
    TProgramShape shape;
    shape.malformed_percent = b.malformed_percent;
    TProbeConfig config;
    config.step_limit = b.step_limit;
    config.presses = {{static_cast<int>(seed % 7), 130}, {static_cast<int>(seed % 11) + 2, 131}, {static_cast<int>(seed % 5) + 4, 136}};
    const std::string source = RandomProgram(choices, shape);
    const qasm::AsmResult object = qasm::Assemble(source);
    ASSERT_TRUE(object.ok) << object.error;
    config.loop = TInterpreterLoop::kReference;
    const TProbeOutcome ref = RunProbe(object.bytes, config);
    config.loop = TInterpreterLoop::kFast;
    const TProbeOutcome fast = RunProbe(object.bytes, config);
    ASSERT_TRUE(ref.loaded && fast.loaded);
    const std::string diff = FirstDifference(ref.description, fast.description);
    ASSERT_EQ(diff, "") << "seed " << seed << "\n" << source;
    EXPECT_EQ(fast.live_after, fast.live_before) << "seed " << seed;
    ++compared;
  }
  EXPECT_EQ(compared, b.programs);
}

INSTANTIATE_TEST_SUITE_P(Programs, LoopDifferential,
                         ::testing::Values(Batch{"well formed", 1, 40, 0, 6000},
                                           Batch{"malformed", 1000, 40, 12, 6000},
                                           Batch{"cut by the step budget", 2000, 30, 4, 700}),
                         [](const ::testing::TestParamInfo<Batch>& i) {
                           std::string n = i.param.what;
                           for (char& c : n) c = c == ' ' ? '_' : c;
                           return n;
                         });

}  // namespace
}  // namespace quenor::probe
