// Programs run and waited for: the working folder, the arguments exactly as given, no inherited
// descriptors, and a wait whose limit stops the child with everything it started.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quenor {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a child that wrote nothing fails the
// caller's comparison.
std::string ReadText(const fs::path& p) {
  std::ifstream f(p);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Takes the state letter from the stat line, as in "12 (sh) S 1". The command name may itself hold
// spaces or parentheses, so the last ')' is the anchor and the letter stands two characters after
// it. A zombie ('Z') and a process with no entry both count as not running.
bool Running(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quenor-process-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "work dir");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ProcessTest, RunsInItsFolderWithItsArgumentsAndNothingInherited) {
  // A descriptor of ours without close-on-exec: the child must not have it.
  const int leaked = open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the standard streams, which a child may well have open anyway, so finding
  // one there would prove nothing.
  ASSERT_GE(leaked, 3);
  const std::string script =
      "pwd > out.txt; for a in \"$@\"; do printf '[%s]' \"$a\" >> out.txt; done; "
      "if [ -e /proc/self/fd/" + std::to_string(leaked) + " ]; then echo leaked >> out.txt; fi; "
      "read line; echo \"stdin:$line\" >> out.txt; exit 3";
  // The "sh" after the script becomes $0, so "$@" starts at "a b". The empty last argument must
  // still show, as [].
  const int pid = StartProcess({"/bin/sh", "-c", script, "sh", "a b", "\"q\"", "$(x)", ""}, (dir_ / "work dir").string());
  close(leaked);
  ASSERT_GT(pid, 0);
  // The script's read has to meet the end of its input, or the shell would sit there until the
  // 20-second limit and end as timed out.
  const ProcessResult r = WaitForProcess(pid, 20000, 5);
  EXPECT_EQ(r.end, ProcessEnd::kExited);
  EXPECT_EQ(r.code, 3);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(ReadText(dir_ / "work dir" / "out.txt"), (dir_ / "work dir").string() + "\n[a b][\"q\"][$(x)][]stdin:\n");
}

TEST_F(ProcessTest, TheLimitStopsTheChildAndWhatItStarted) {
  const fs::path pidfile = dir_ / "grandchild";
  // The pid file's path is the shell's $0. The shell waits for its 60-second sleep, so only the
  // 300 ms limit can end this run early.
  const int pid = StartProcess({"/bin/sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pidfile.string()});
  ASSERT_GT(pid, 0);
  int idles = 0;
  const ProcessResult r = WaitForProcess(pid, 300, 5, [&] { ++idles; });
  EXPECT_EQ(r.end, ProcessEnd::kTimedOut);
  EXPECT_GT(idles, 0) << "the caller's work ran while it waited";
  // Checked without polling: by the time the wait returns, the child itself must already have
  // ended.
  EXPECT_FALSE(Running(pid));
  // An empty or missing pid file turns into 0 here, which the next check refuses.
  const int grandchild = std::atoi(ReadText(pidfile).c_str());
  ASSERT_GT(grandchild, 0);
  // The grandchild is reparented and reaped elsewhere: give that a bounded moment.
  for (int i = 0; i < 500 && Running(grandchild); ++i) usleep(10000);
  EXPECT_FALSE(Running(grandchild));
}

TEST_F(ProcessTest, AProgramThatCannotStartIsReportedAndAnEndIsSeenWithoutWaiting) {
  EXPECT_EQ(StartProcess({}), -1);
  EXPECT_EQ(StartProcess({(dir_ / "no such program").string()}), -1);
  EXPECT_EQ(StartProcess({(dir_ / "work dir").string()}), -1);  // a folder is not a program
  // $$ is the shell's own pid, so it dies by signal 9, and the code is then the signal number
  // rather than an exit status.
  const int pid = StartProcess({"/bin/sh", "-c", "kill -9 $$"});
  ASSERT_GT(pid, 0);
  ProcessResult r;
  for (int i = 0; i < 2000 && !TryReapProcess(pid, &r); ++i) usleep(5000);
  EXPECT_EQ(r.end, ProcessEnd::kSignalled);
  EXPECT_EQ(r.code, 9);
  // A lost child also answers true, so a loop polling for the end stops instead of spinning.
  ASSERT_TRUE(TryReapProcess(pid, &r));
  EXPECT_EQ(r.end, ProcessEnd::kLost) << "reaped once: no longer a child of ours";
}

}  // namespace
}  // namespace quenor
