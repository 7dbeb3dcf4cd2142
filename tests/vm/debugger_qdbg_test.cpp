// tools/qdbg against the real engine: qdbg starts tools/qrun on an assembled object, and the
// transcript of its commands shows where the engine stopped and what it held.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dev_game_fixture.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

const char* kQdbg = QUENOR_BINARY_DIR "/tools/qdbg/qdbg";
const char* kQrun = QUENOR_BINARY_DIR "/tools/qrun/qrun";

const char* kStart = R"(
.entry main
.lines 20
.func f f
main:
  line 2
  push.i 1
  st.set.i.d @x
  push.s "abc"
  st.set.s.d @s
  line 4
  call.d f 0
  line 5
  load.i @x
  push.i 1
  add.i
  st.set.i.d @x
  line 6
  push.s "finished"
  sys.d debug_log 1
  ret
f:
  locals i
  line 10
  push.i 7
  st.set.i.d _0
  line 11
  ret
)";

// qdbg running in a folder of its own, with pipes on its standard input and output.
class Qdbg {
 public:
  Qdbg(const fs::path& game, const fs::path& runtime) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (chdir(game.c_str()) != 0) _exit(120);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      execl(kQdbg, kQdbg, "--timeout", "20", "--", kQrun, ".", "--status", "@x", static_cast<char*>(nullptr));
      _exit(121);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Qdbg() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Type(const std::string& lines) { EXPECT_EQ(write(in_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size())); }
  void EndInput() {
    close(in_);
    in_ = -1;
  }
  // Output until it holds `needle` (or ends), within a bounded wait.
  std::string ReadUntil(const std::string& needle) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got_.find(needle) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[1024];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      got_.append(buf, static_cast<size_t>(n));
    }
    return got_;
  }
  // The whole output once qdbg has ended, and its exit status (-1 when it did not end normally).
  std::string Finish(int* status) {
    ReadUntil(std::string(1, '\0'));  // to the end of its output
    int w = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    *status = waitpid(pid, &w, 0) == pid && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return got_;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string got_;
};

class QdbgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kQdbg)) << "qdbg is built with test_vm";
    game_ = MakeTestDir("quenor-qdbg-game");
    runtime_ = MakeTestDir("quenor-qdbg-run");
    chmod(runtime_.c_str(), 0700);
    qasm::AsmResult r = qasm::Assemble(kStart);
    ASSERT_TRUE(r.ok) << r.error;
    std::ofstream f(game_ / "start.qno", std::ios::binary);
    f.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  }
  void TearDown() override {
    fs::remove_all(game_);
    fs::remove_all(runtime_);
  }
  // The transcript without its first line ("attached PID"), whose pid it returns.
  static std::string Body(const std::string& out, int* engine) {
    const size_t nl = out.find('\n');
    EXPECT_EQ(out.compare(0, 9, "attached "), 0) << out;
    *engine = std::atoi(out.c_str() + 9);
    return nl == std::string::npos ? std::string() : out.substr(nl + 1);
  }
  std::string Log() { return vmtest::ReadText(game_ / "debugout.log"); }
  fs::path game_, runtime_;
};

TEST_F(QdbgTest, BreakpointsStepsValuesAndContinueThroughTheRealEngine) {
  struct Row {
    const char* commands;
    const char* transcript;
  };
  const Row rows[] = {
      {"break start 5\nrun\nnext\nstep\nnext\nprint _0\nout\nprint @x\nprint @s\nset @x 41\nprint @x\n"
       "set @s \"日本 \\語\"\nprint @s\nset @s 3\nprint @nothing\ncontinue\n",
       "breakpoint START.QNO 5\n"
       "stopped START.QNO 2\n"   // the first line to run
       "stopped START.QNO 4\n"   // next: the same depth
       "stopped START.QNO 10\n"  // step: into the call
       "stopped START.QNO 11\n"
       "_0 = 7\n"
       "stopped START.QNO 5\n"   // out: back in the caller
       "@x = 1\n"
       "@s = \"abc\"\n"
       "@x set\n"
       "@x = 41\n"
       "@s set\n"
       "@s = \"日本 \\語\"\n"
       "error: @s not set (no such variable, another type, or not stopped)\n"
       "error: no variable @nothing\n"
       "detached\n"
       "exited 42\n"},
      // next steps over the call; deleting the breakpoint lets the run go to its end.
      {"break start 10\ndelete start 10\ndelete start 10\nrun\nnext\nnext\ncontinue\n",
       "breakpoint START.QNO 10\n"
       "deleted START.QNO 10\n"
       "error: no breakpoint START.QNO 10\n"
       "stopped START.QNO 2\n"
       "stopped START.QNO 4\n"
       "stopped START.QNO 5\n"
       "detached\n"
       "exited 2\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.commands);
    Qdbg q(game_, runtime_);
    q.Type(row.commands);
    q.EndInput();
    int status = -1;
    int engine = 0;
    const std::string out = q.Finish(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Body(out, &engine), row.transcript);
  }
  EXPECT_NE(Log().find(" finished \n"), std::string::npos) << Log();
}

TEST_F(QdbgTest, KillingTheDebuggerWhileTheEngineIsStoppedReleasesIt) {
  Qdbg q(game_, runtime_);
  q.Type("break start 5\nrun\ncontinue\n");
  const std::string out = q.ReadUntil("stopped START.QNO 5\n");
  ASSERT_NE(out.find("stopped START.QNO 5\n"), std::string::npos) << out;
  int engine = 0;
  Body(out, &engine);
  ASSERT_GT(engine, 0);
  EXPECT_EQ(Log().find(" finished \n"), std::string::npos) << "the engine ran on before the debugger went";
  q.Kill();
  // The engine, now without its debugger, goes on to its end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Log().find(" finished \n") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(Log().find(" finished \n"), std::string::npos) << Log();
  while (vmtest::Running(engine) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (vmtest::Running(engine)) {
    ADD_FAILURE() << "the engine is still running";
    kill(engine, SIGKILL);
  }
}

}  // namespace
}  // namespace quenor
