// Programs started with an argument vector: arguments arrive exactly as given (no shell ever
// reads them), a missing program is reported, and finished children are reaped.
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quenor {
namespace {

namespace fs = std::filesystem;

TEST(Opener, ArgumentsArriveAsGivenAndTheChildIsReaped) {
  std::string pattern = (fs::temp_directory_path() / "quenor-opener-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string out = (dir / "argv").string();
  const std::vector<std::string> args = {"a b", "$(touch " + (dir / "x").string() + ")", "'\"", ";|&", "", "-n"};
  std::vector<std::string> argv = {"/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.part\"; mv \"$0.part\" \"$0\"",
                                   out};
  argv.insert(argv.end(), args.begin(), args.end());
  const int pid = SpawnProgram(argv);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) usleep(10000);
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "[a b][$(touch " + (dir / "x").string() + ")]['\"][;|&][][-n]");
  EXPECT_FALSE(fs::exists(dir / "x"));
  // The waiter reaps the child: an unreaped one would stay behind as a zombie, which still
  // answers signal 0.
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = kill(pid, 0) != 0 && errno == ESRCH;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone);
  fs::remove_all(dir);
}

TEST(Opener, MissingProgramsAreReported) {
  EXPECT_EQ(SpawnProgram({}), -1);
  EXPECT_EQ(SpawnProgram({""}), -1);
  EXPECT_EQ(SpawnProgram({"quenor-no-such-program-anywhere"}), -1);
  SetDesktopOpener("quenor-no-such-opener");
  EXPECT_FALSE(OpenWithDesktop("http://example.com"));
  SetDesktopOpener("");
}

}  // namespace
}  // namespace quenor
