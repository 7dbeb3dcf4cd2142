// Messages from other processes and quit signals reach the hooks; only the same user gets in.
#include "platform/ipc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files/main_window.h"
#include "sdl_test_env.h"

namespace quenor {
namespace {

// One message as the hook saw it. The last two fields are filled for WM_COPYDATA alone; its bytes
// are copied so that later checks need not follow the pointer in lParam.
struct Got {
  u32 msg;
  u64 wParam;
  i64 lParam;
  std::string data;
  u64 dwData;
};
std::vector<Got> g_got;

// Returns 0 to let a message go on and 1 to claim it. Only the debug message is claimed, because
// it also sets the result its sender waits for.
int RecordingHook(WindowId, u32 msg, u64 wp, i64 lp) {
  if (msg < 0x9000 && msg != WM_COPYDATA) return 0;  // the window's own traffic
  Got g{msg, wp, lp, {}, 0};
  if (msg == WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const TCopyData*>(lp);
    // The length comes from cbData, so zero bytes inside the record survive.
    g.data.assign(static_cast<const char*>(cd->lpData), cd->cbData);
    g.dwData = cd->dwData;
  }
  g_got.push_back(g);
  if (msg == kMsgDebugAddBreak) {
    // Weighting the two parameters shows that each arrived in its place: 4 and 2 give 42, while
    // swapped they would give 24.
    SetHookResult(static_cast<i32>(wp * 10 + static_cast<u64>(lp)));
    return 1;
  }
  return 0;
}

class IpcTest : public SdlWindowFixture {
 protected:
  // The folder carries the pid so that test processes running side by side do not share an
  // endpoint.
  void SetUp() override {
    SdlWindowFixture::SetUp();
    dir_ = ::testing::TempDir() + "ipc-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    path_ = dir_ + "/endpoint.sock";
    ASSERT_TRUE(OpenIpcEndpointAt(path_));
    ASSERT_EQ(AddMessageHook(&RecordingHook), 0);
    g_got.clear();
  }
  void TearDown() override {
    // Closing removes the socket file, and rmdir only succeeds on an empty folder, so the close
    // comes first.
    CloseIpcEndpoint();
    rmdir(dir_.c_str());
    SdlWindowFixture::TearDown();
  }
  // Pumps until `done` or a generous bound (a failing test, not a timing check).
  template <class F>
  void PumpUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Runs `body` in a child process; returns its pid.
  template <class F>
  pid_t Child(F body) {
    const pid_t pid = fork();
    // _Exit skips the exit handlers and destructors the child inherited from the test process. The
    // body's return value becomes the exit status, of which only the low 8 bits reach waitpid.
    if (pid == 0) std::_Exit(body());
    return pid;
  }
  std::string dir_, path_;
};

TEST_F(IpcTest, AnotherProcessPostsTheQuitMessageAndAHookSeesIt) {
  const std::string path = path_;
  const pid_t pid = Child([&] { return IpcPostMessage(path, kMsgExternalQuit, 0, 0) ? 0 : 1; });
  PumpUntil([] { return !g_got.empty(); });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].msg, kMsgExternalQuit);
}

TEST_F(IpcTest, ASenderWaitingForTheResultGetsTheHookResult) {
  const std::string path = path_;
  // The exit status carries the answer: 42 is the hook's result, 100 a failed send, and an
  // untouched -1 would show as 255.
  const pid_t pid = Child([&] {
    i64 r = -1;
    if (!IpcSendMessage(path, kMsgDebugAddBreak, 4, 2, {}, 20000, &r)) return 100;
    return static_cast<int>(r);
  });
  int status = 0;
  pid_t done = 0;
  // The sender is blocked until the hook has answered, so the pump must run while the child is
  // polled. A blocking waitpid here would leave the message unserved until the sender's 20-second
  // limit.
  PumpUntil([&] { return (done = waitpid(pid, &status, WNOHANG)) == pid; });
  ASSERT_EQ(done, pid);
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST_F(IpcTest, CopyDataArrivesAsARecordWithItsBytes) {
  const std::string path = path_;
  const pid_t pid = Child([&] {
    // The length is given because the text holds a zero byte: 4 + 1 + 6 = 11. Without it the
    // string would end at "stop".
    const std::string payload("stop\0record", 11);
    return IpcPostMessage(path, WM_COPYDATA, 77, 2, payload) ? 0 : 1;
  });
  PumpUntil([] { return !g_got.empty(); });
  waitpid(pid, nullptr, 0);
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].msg, WM_COPYDATA);
  EXPECT_EQ(g_got[0].wParam, 77u);
  EXPECT_EQ(g_got[0].dwData, 2u);
  EXPECT_EQ(g_got[0].data, std::string("stop\0record", 11));
}

TEST_F(IpcTest, GarbageFromAPeerIsDroppedAndLaterMessagesStillArrive) {
  // A bare socket is used to get bytes onto the connection that the sending functions would not
  // produce.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string junk(64, '\xEE');
  ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  ProcessPendingMessages();
  close(fd);
  EXPECT_TRUE(g_got.empty());
  // Posted from the very thread that pumps, so the post has to succeed before anyone has handled
  // the message.
  ASSERT_TRUE(IpcPostMessage(path_, kMsgCompileSucceeded, 0, 0));
  PumpUntil([] { return !g_got.empty(); });
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].msg, kMsgCompileSucceeded);
}

// Seen by a hook that takes every message, to show what never arrives from outside.
std::vector<u32> g_all;
int AllHook(WindowId, u32 msg, u64, i64) {
  g_all.push_back(msg);
  return 1;  // claimed: nothing reaches the default procedure
}

// Two records are needed: RecordingHook skips numbers below 0x9000, such as WM_CLOSE, so AllHook
// is what would reveal those.
TEST_F(IpcTest, OnlyApplicationMessagesAndCopyDataComeInFromOutside) {
  AddMessageHook(&AllHook);
  g_all.clear();
  // The posts themselves succeed even for refused messages: the filtering happens on the receiving
  // side.
  for (u32 msg : {WM_DESTROY, WM_CLOSE, WM_DROPFILES, WM_NOTIFY, WM_USER, 0xC000u, 0xFFFFu, 0x7FFFu})
    ASSERT_TRUE(IpcPostMessage(path_, msg, 1, 2));
  ASSERT_TRUE(IpcPostMessage(path_, kMsgExternalQuit, 0, 0));  // the last one, and the only one let in
  PumpUntil([] { return !g_got.empty(); });
  ProcessPendingMessages();
  EXPECT_TRUE(IsAppWindow(win_));
  // 0xC000 and 0xFFFF are above RecordingHook's threshold, so either one getting in would raise
  // this count.
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].msg, kMsgExternalQuit);
  for (u32 m : g_all) {
    EXPECT_NE(m, WM_DESTROY);
    EXPECT_NE(m, WM_CLOSE);
    EXPECT_NE(m, WM_DROPFILES);
    EXPECT_NE(m, WM_NOTIFY);
  }
}

TEST_F(IpcTest, TerminateAndHangUpSignalsBecomeTheQuitMessage) {
  // Has to come before the first kill: the default action of both signals would end the test
  // process.
  CatchQuitSignals();
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    g_got.clear();
    ASSERT_EQ(kill(getpid(), sig), 0);
    PumpUntil([] { return !g_got.empty(); });
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].msg, kMsgExternalQuit);
    EXPECT_EQ(g_got[0].wParam, 0u);
  }
}

// The rule is equality of user ids, with no exception for root in either direction: peer 0 is
// refused by owner 1000, and peer 1000 by owner 0.
TEST(IpcPeerCheck, OnlyTheSameUserIsLetIn) {
  struct Case {
    u32 peer, own;
    bool allowed;
  };
  const Case cases[] = {
      {1000, 1000, true}, {1001, 1000, false}, {0, 1000, false}, {1000, 0, false}, {0, 0, true}, {65534, 1000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IpcPeerUidAllowed(c.peer, c.own), c.allowed) << c.peer << " vs " << c.own;
  // The credential read on a real connection of ours passes; a descriptor that is no socket fails.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_TRUE(IpcPeerAllowed(sv[0]));
  close(sv[0]);
  close(sv[1]);
  int p[2];
  // A pipe has no peer credentials to read, and that failure must count as a refusal.
  ASSERT_EQ(pipe(p), 0);
  EXPECT_FALSE(IpcPeerAllowed(p[0]));
  close(p[0]);
  close(p[1]);
}

TEST(IpcRuntimeFolder, APrivateRuntimeDirIsUsedAndAnOpenOneIsNot) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv calls below may invalidate the pointer from getenv. The pointer is
  // afterwards tested only for null, which tells an unset variable from an empty one.
  const std::string saved = old ? old : "";
  const std::string base = ::testing::TempDir() + "rt-" + std::to_string(getpid());
  const std::string priv = base + "-private", open = base + "-open";
  mkdir(priv.c_str(), 0700);
  mkdir(open.c_str(), 0700);
  // mkdir's mode is cut by the umask (0777 with 022 gives 0755), so the open mode is set
  // explicitly.
  chmod(open.c_str(), 0777);
  setenv("XDG_RUNTIME_DIR", priv.c_str(), 1);
  EXPECT_EQ(IpcRuntimeDir(), priv);
  EXPECT_EQ(IpcEndpointPathForPid(12), priv + "/quenor-12.sock");
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  const std::string fallback = "/tmp/quenor-" + std::to_string(geteuid());
  EXPECT_EQ(IpcRuntimeDir(), fallback);
  struct stat st;
  // lstat does not follow links, so a symbolic link at that name would show its own mode and not
  // that of its target.
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  rmdir(priv.c_str());
  rmdir(open.c_str());
}

TEST(IpcEndpointFile, OnlyAStaleSocketIsReplaced) {
  const std::string dir = ::testing::TempDir() + "ep-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/x.sock";
  ASSERT_TRUE(OpenIpcEndpointAt(path));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask 077 picks out the group and other bits.
  EXPECT_EQ(st.st_mode & 077, 0u);  // no access for others
  CloseIpcEndpoint();
  EXPECT_NE(lstat(path.c_str(), &st), 0);  // removed on close
  // A regular file at that name is someone else's: left alone, no endpoint.
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_FALSE(OpenIpcEndpointAt(path));
  // The refused open must not have removed the file.
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// A peer that never takes its connections (its backlog full) must not hold a sender for ever:
// the post gives up. The sender runs in a child with an alarm, so a hang fails the test.
TEST(IpcSender, APeerThatTakesNoConnectionsMakesThePostFail) {
  const std::string dir = ::testing::TempDir() + "busy-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/busy.sock";
  const int lfd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Nothing ever accepts on this socket, so each connection made below stays in its queue.
  ASSERT_EQ(listen(lfd, 0), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Being non-blocking, a connect to a full queue fails at once instead of hanging the test, and
    // that failure is the sign that the queue is full.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      break;
    }
    // Kept open until the end so that the queue stays full while the senders try.
    waiting.push_back(fd);
  }
  ASSERT_LT(waiting.size(), 64u) << "the backlog never filled";
  const pid_t pid = fork();
  if (pid == 0) {
    // An unhandled SIGALRM kills the child, so a hang shows as a death by signal, and WIFEXITED is
    // false.
    alarm(30);
    std::_Exit(IpcPostMessage(path, kMsgCompileSucceeded, 0, 0) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "the sender hung on the busy peer";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  i64 r = 0;
  // The waiting kind of send must give up too. It runs in the test process itself, with a 50 ms
  // limit.
  EXPECT_FALSE(IpcSendMessage(path, kMsgDebugAddBreak, 0, 0, {}, 50, &r));
  for (int fd : waiting) close(fd);
  close(lfd);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace quenor
