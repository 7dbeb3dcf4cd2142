// The headless runner as a program: assembled objects in a folder, run to their end, checked by
// exit status and by the debug log it echoes with --log-stdout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qasm/qasm.h"
#include "temp_dir.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;  // exit status, -1 when the runner did not exit normally
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class QrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTestDir("quenor-qrun-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const char* file, const std::string& source) {
    qasm::AsmResult r = qasm::Assemble(source);
    ASSERT_TRUE(r.ok) << r.error;
    std::ofstream f(dir_ / file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  }

  // `prefix` runs in the shell before the runner (a limit, an environment variable).
  RunResult Start(const std::string& options, const std::string& prefix = "") {
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    // The runner keeps its debug log in its current folder: it runs inside the test's folder.
    const std::string cmd = "cd \"" + dir_.string() + "\" && " + prefix + " \"" QUENOR_BINARY_DIR "/tools/qrun/qrun\" . " +
                            options + " >\"" + out.string() + "\" 2>\"" + err.string() + "\" </dev/null";
    const int w = std::system(("(" + cmd + ")").c_str());
    RunResult r;
    // The wait status: a normal exit has no signal bits and its code in the second byte.
    if (w != -1 && (w & 0x7F) == 0) r.status = (w >> 8) & 0xFF;
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
  }

  fs::path dir_;
};

TEST_F(QrunTest, RunsStartToItsEndWithStatusAndLog) {
  ASSERT_TRUE(fs::exists(QUENOR_BINARY_DIR "/tools/qrun/qrun")) << "qrun is built with test_vm";
  Write("start.qno",
        ".entry main\n.lines 10\nmain:\n line 4\n push.i 7\n st.set.i.d @result\n"
        " push.s \"a\"\n push.i 3\n sys debug_log 2\n pop\n ret\n");
  Write("broken.qno", ".entry main\nmain:\n line 2\n sys 0x12345678 0\n pop\n push.i 1\n st.set.i.d @result\n ret\n");
  Write("noentry.qno", ".entry -1\nmain:\n ret\n");
  struct Row {
    const char* options;
    int status;
    const char* needle;  // in the echoed log
  };
  const Row rows[] = {
      {"--log-stdout --status @result", 7, " 3 a \nstart.qns(4)\n-------------------\n"},
      {"--log-stdout", 0, " 3 a \n"},
      // A script error's box is answered Cancel: the run ends with -1 before the store.
      {"--log-stdout --status @result --start broken", 255, " BROKEN.QNO(2) : 組み込み関数[12345678]は定義されていません\n"},
      {"--start noentry", 3, ""},
      {"--start missing", 255, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    RunResult r = Start(row.options);
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.out.find(row.needle), std::string::npos) << r.out;
  }
  // The echoed lines are the lines of the debug log in the runner's folder.
  const std::string log = ReadText(dir_ / "debugout.log");
  EXPECT_NE(log.find(" 3 a \nstart.qns(4)\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" : 組み込み関数[12345678]は定義されていません\n"), std::string::npos) << log;
}

// A script that keeps doubling a string runs out of memory: the out-of-memory box, a log line
// saying where, and the end of the run with -1, never an abort signal.
TEST_F(QrunTest, RunningOutOfMemoryEndsWithTheBoxAndALogLine) {
  Write("start.qno",
        ".entry main\n.lines 10\nmain:\n line 3\n push.s \"0123456789abcdef\"\n st.set.s.d @s\n"
        "loop:\n line 5\n load.s @s\n st.add.s.d @s\n jmp loop\n");
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator ignores address-space limits: it is told to fail large blocks.
  const std::string limit = "export ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=64\";";
#else
  const std::string limit = "ulimit -v 1048576;";
#endif
  RunResult r = Start("--log-stdout", limit);
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find("] メモリ容量が不足しています。処理を中断します。\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(" START.QNO(5) : メモリ容量が不足しています。処理を中断します。 (alloc, "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quenor
