// The random programs and the probe runner behind the bytecode fuzz target: every program
// assembles, runs, frees everything it made, and a second run of it is described alike.
#include <gtest/gtest.h>

#include "qasm/qasm.h"
#include "random_program.h"
#include "vm_probe.h"

namespace quenor::probe {
namespace {

TEST(VmProbe, RandomProgramsRunRepeatablyAndFreeWhatTheyMake) {
  int exited = 0, limited = 0, reported = 0, total_reports = 0;
  for (u64 seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    TSeededChoices choices(seed);
    TProbeConfig config;
    config.presses = {{3, 130}, {9, 131}, {14, 136}};
    const std::string source = RandomProgram(choices);
    const qasm::AsmResult object = qasm::Assemble(source);
    ASSERT_TRUE(object.ok) << object.error << "\n" << source;
    const TProbeOutcome first = RunProbe(object.bytes, config);
    ASSERT_TRUE(first.loaded);
    EXPECT_EQ(first.live_after, first.live_before) << source;
    const TProbeOutcome second = RunProbe(object.bytes, config);
    EXPECT_EQ(FirstDifference(first.description, second.description), "") << source;
    exited += first.description.find("\nexited 1") != std::string::npos;
    limited += first.description.find(" step limit 1 ") != std::string::npos;
    reported += first.description.find("\nreports 0\n") == std::string::npos;
    const size_t at = first.description.find("\nreports ");
    total_reports += std::atoi(first.description.c_str() + at + 9);
  }
  // The programs reach the paths they are made for: reports, runs cut by the step budget, and
  // runs that end well before it.
  EXPECT_GT(reported, 10);
  EXPECT_LT(exited + limited, 55);
  EXPECT_GT(total_reports, 200);
}

}  // namespace
}  // namespace quenor::probe
