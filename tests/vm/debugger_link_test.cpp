// The debugger link inside the engine, driven by a fake debugger on a thread of its own that
// listens at the debugger's endpoint, reads the engine's frames byte by byte and answers through
// the engine's endpoint while the interpreter stands at a line.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "files/crc.h"
#include "files/main_window.h"
#include "platform/exit.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/window.h"
#include "vm/debugger.h"
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

constexpr u32 kFakeId = 3999999;  // the number on the command line; only its endpoint matters
// How long the fake waits for the engine's answers and frames. Only a broken engine spends it: a
// working one answers in milliseconds, however busy the machine is.
constexpr u32 kWaitMs = 60000;

u32 Le32(const std::string& s, size_t at) {
  u32 v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<u32>(static_cast<u8>(s[at + i])) << (8 * i);
  return v;
}
u64 Le64(const std::string& s, size_t at) { return Le32(s, at) | (static_cast<u64>(Le32(s, at + 4)) << 32); }

// One frame as the engine wrote it: "QMSG", msg, wParam, lParam, flags, length, data.
struct Frame {
  u32 msg = 0;
  u64 wParam = 0;
  i64 lParam = 0;
  std::string data;
};

class FakeDebugger;
using Action = std::function<void(FakeDebugger&)>;

class FakeDebugger {
 public:
  FakeDebugger(std::string path, std::string engine) : path_(std::move(path)), engine_(std::move(engine)) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    unlink(path_.c_str());
    EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(listen_, 4), 0);
  }
  ~FakeDebugger() {
    Hang();
    if (thread_.joinable()) thread_.join();
    unlink(path_.c_str());
  }

  // Serves the link on its own thread: `on_ready` when the engine says it is ready, then
  // `on_stop[i]` at the i-th stop (past the list: release).
  void Serve(Action on_ready, std::vector<Action> on_stop) {
    on_ready_ = std::move(on_ready);
    on_stop_ = std::move(on_stop);
    thread_ = std::thread([this] { Loop(); });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // A request to the engine and its result (-99 when it did not answer).
  i64 Send(u32 msg, u64 wParam = 0, i64 lParam = 0, std::string_view data = {}) {
    i64 r = -99;
    EXPECT_TRUE(IpcSendMessage(engine_, msg, wParam, lParam, data, kWaitMs, &r)) << std::hex << msg;
    return r;
  }
  // The same without expecting an answer: false when none came within `wait_ms`.
  bool TrySend(u32 msg, u64 wParam, u32 wait_ms) {
    i64 r = 0;
    return IpcSendMessage(engine_, msg, wParam, 0, {}, wait_ms, &r);
  }
  // The next frame on the link, if one comes within a bounded wait.
  bool Next(Frame* f, int wait_ms = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (in_.size() < 32 || in_.size() < 32 + Le32(in_, 28)) {
      if (conn_ < 0 && !Accept(until)) return false;
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      pollfd p{conn_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char buf[4096];
      const ssize_t n = recv(conn_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in_.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(Le32(in_, 0), 0x47534D51u);
    EXPECT_EQ(Le32(in_, 24), 0u) << "the engine's notices want no reply";
    f->msg = Le32(in_, 4);
    f->wParam = Le64(in_, 8);
    f->lParam = static_cast<i64>(Le64(in_, 16));
    f->data = in_.substr(32, Le32(in_, 28));
    in_.erase(0, 32 + f->data.size());
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(*f);
    return true;
  }
  // The record the last query made the engine send (kind `dwData`), if any came. The engine
  // writes it on the link before it answers the query, so it is there once the answer is.
  bool Record(u64 dwData, std::string* bytes, int wait_ms = kWaitMs) {
    Frame f;
    if (!Next(&f, wait_ms)) return false;
    EXPECT_EQ(f.msg, WM_COPYDATA);
    EXPECT_EQ(f.lParam, static_cast<i64>(dwData));
    *bytes = f.data;
    return f.msg == WM_COPYDATA && f.lParam == static_cast<i64>(dwData);
  }
  // True once the engine has closed its end of the link, seen without reading what it holds.
  bool EngineHungUp() {
    pollfd p{conn_, POLLRDHUP, 0};
    return conn_ >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP)) != 0;
  }
  // Closes the debugger's side, as a debugger that dies does.
  void Hang() {
    if (conn_ >= 0) close(conn_);
    if (listen_ >= 0) close(listen_);
    conn_ = listen_ = -1;
  }

  std::vector<std::pair<std::string, i32>> Stops() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  bool Accept(std::chrono::steady_clock::time_point until) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{listen_, POLLIN, 0};
    if (listen_ < 0 || left <= 0 || poll(&p, 1, left) <= 0) return false;
    conn_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
  }
  void Loop() {
    size_t stop = 0;
    Frame f;
    while (Next(&f)) {
      if (f.msg == kMsgDebugReady && on_ready_) on_ready_(*this);
      if (f.msg != WM_COPYDATA || f.lParam != static_cast<i64>(kDebugStopRecord)) continue;
      TDebugStopRecord r;
      EXPECT_TRUE(DecodeDebugStopRecord(f.data, &r));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stops_.emplace_back(r.object_name, r.line);
      }
      if (stop < on_stop_.size()) on_stop_[stop++](*this);
      else Send(kMsgDebugContinue);
      if (conn_ < 0) return;
    }
  }

  std::string path_, engine_;
  int listen_ = -1;
  int conn_ = -1;
  std::string in_;
  std::thread thread_;
  Action on_ready_;
  std::vector<Action> on_stop_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, i32>> stops_;
  std::vector<Frame> frames_;
};

void Release(FakeDebugger& d) { d.Send(kMsgDebugRelease); }
Action Command(u32 msg) {
  return [msg](FakeDebugger& d) { d.Send(msg); };
}
std::vector<i32> Lines(const std::vector<std::pair<std::string, i32>>& stops) {
  std::vector<i32> out;
  for (const auto& s : stops) out.push_back(s.second);
  return out;
}

class DebuggerTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    runtime_ = MakeTestDir("quenor-dbg-run");
    chmod(runtime_.c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    old_runtime_ = old ? old : "";
    had_runtime_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    SetWindowBackend(nullptr);
    ResetWindowLayer();
    ClearMessageHooks();
    WindowDesc desc;
    desc.title = "game";
    desc.main = true;
    window_ = CreateAppWindow(desc);
    SetMainWindow(window_);
    ASSERT_TRUE(OpenIpcEndpoint());
    fake_ = std::make_unique<FakeDebugger>(IpcEndpointPathForPid(static_cast<int>(kFakeId)), IpcEndpointPath());
  }
  void TearDown() override {
    ResetDebuggerForTests();
    fake_.reset();
    CloseIpcEndpoint();
    SetMainWindow(0);
    ResetWindowLayer();
    ClearMessageHooks();
    ClearExitHandlers();
    if (had_runtime_) setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime_);
    VmTest::TearDown();
  }

  // Attaches with `on_ready` run before the release, runs `source` to its end with the fake
  // answering each stop, and returns the stops.
  std::vector<std::pair<std::string, i32>> Debug(const std::string& source, Action on_ready, std::vector<Action> on_stop) {
    TScriptObject* o = Load("T", source);
    if (!o) return {};
    fake_->Serve([on_ready](FakeDebugger& d) {
      if (on_ready) on_ready(d);
      Release(d);
    }, std::move(on_stop));
    AttachOnTheRealClock("game.exe /DEBUG:" + std::to_string(kFakeId));
    EXPECT_EQ(GetDebuggerWindow(), kFakeId);
    StartMain(o);
    EXPECT_EQ(RunTicks(), kRunNothingLeft);
    DetachDebugger();
    fake_->Join();
    return fake_->Stops();
  }

  // The attach wait counts the engine clock. On the test clock every idle pass of that wait moves
  // the clock on at once, so its 10 s would be over in a few real milliseconds, before a busy
  // machine has run the fake's answer. A debugged run's clock is the real one: attach on it.
  static void AttachOnTheRealClock(const std::string& command_line) {
    UseTestClock(false);
    AttachDebugger(command_line.c_str());
    UseTestClock(true);
  }

  static Action Break(const char* object, i32 line) {
    return [object, line](FakeDebugger& d) { EXPECT_EQ(d.Send(kMsgDebugAddBreak, ComputeCrc32(object), line), 0); };
  }

  std::filesystem::path runtime_;
  std::string old_runtime_;
  bool had_runtime_ = false;
  WindowId window_ = 0;
  std::unique_ptr<FakeDebugger> fake_;
};

// main (depth 0) calls a (1), a calls b (2), b calls c (3), c calls d (4).
const char* kNested = R"(
.entry main
.func a a
.func b b
.func c c
.func d d
main:
  line 1
  call.d a 0
  line 2
  ret
a:
  line 10
  call.d b 0
  line 11
  ret
b:
  line 20
  call.d c 0
  line 21
  ret
c:
  line 30
  call.d d 0
  line 31
  ret
d:
  line 40
  line 41
  ret
)";

TEST_F(DebuggerTest, AttachAnnouncesItselfWaitsForTheReleaseAndStopsAtTheFirstLine) {
  const auto stops = Debug(kNested, nullptr, {});
  const std::vector<Frame> frames = fake_->Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].msg, kMsgDebugAttach);
  EXPECT_EQ(frames[0].wParam, static_cast<u64>(CurrentProcessId())) << "the engine names itself by its process id";
  EXPECT_EQ(frames[1].msg, kMsgDebugReady);
  // The stop record, byte by byte: the object's name NUL-filled to 64 bytes, 4 reserved zero
  // bytes, the line.
  ASSERT_EQ(frames[2].msg, WM_COPYDATA);
  EXPECT_EQ(frames[2].lParam, 0);
  std::string expected("T.QNO");
  expected.resize(68, '\0');
  expected += std::string("\x01\x00\x00\x00", 4);
  EXPECT_EQ(frames[2].data, expected);
  EXPECT_EQ(frames.back().msg, kMsgDebugDetach);
  EXPECT_EQ(Lines(stops), (std::vector<i32>{1}));
  EXPECT_EQ(GetDebuggerWindow(), 0u);
}

TEST_F(DebuggerTest, StepsLandOnTheLinesTheirDepthRulesGive) {
  struct Row {
    u32 command;
    std::vector<i32> stops;  // from the breakpoint in c (depth 3) on
  };
  const Row rows[] = {
      {kMsgDebugStepNext, {30, 40}},  // the very next line, in d
      {kMsgDebugStepOver, {30, 31}},  // d's lines run on; c's next line stops
      {kMsgDebugStepInto, {30, 40}},  // the next deeper line
      {kMsgDebugStepOut, {30, 21}},   // the rest of c and d run on; b's line stops
      {kMsgDebugContinue, {30}},      // nothing more stops
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    fake_.reset();
    ResetDebuggerForTests();
    fake_ = std::make_unique<FakeDebugger>(IpcEndpointPathForPid(static_cast<int>(kFakeId)), IpcEndpointPath());
    // First stop: the first line (released); second: the breakpoint; then the command.
    const auto stops = Debug(kNested, Break("T.QNO", 30), {Command(kMsgDebugContinue), Command(row.command)});
    std::vector<i32> want = {1};
    want.insert(want.end(), row.stops.begin(), row.stops.end());
    EXPECT_EQ(Lines(stops), want);
  }
}

TEST_F(DebuggerTest, BreakpointTableKeepsPairsOnceAndHoldsSixtyFour) {
  ASSERT_TRUE(LinkDebuggerForTests(IpcEndpointPathForPid(static_cast<int>(kFakeId)), kFakeId));
  auto send = [&](u32 msg, u32 hash, i32 line) { return MainWindowProc(window_, msg, hash, line); };
  EXPECT_EQ(send(kMsgDebugAddBreak, 7, 3), 0);
  EXPECT_EQ(send(kMsgDebugAddBreak, 7, 3), 1);  // present
  EXPECT_EQ(GetBreakpointCount(), 1);
  EXPECT_EQ(send(kMsgDebugRemoveBreak, 7, 4), 1);  // not set: nothing changes
  EXPECT_EQ(GetBreakpointCount(), 1);
  for (i32 line = 100; line < 163; ++line) ASSERT_EQ(send(kMsgDebugAddBreak, 7, line), 0);
  EXPECT_EQ(GetBreakpointCount(), 64);
  EXPECT_TRUE(boxes_.Records().empty());
  EXPECT_EQ(send(kMsgDebugAddBreak, 8, 1), 1);  // the 65th
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(Cp932ToUtf8(boxes_.Records()[0].text), "BreakPointが多すぎます。");
  EXPECT_EQ(GetBreakpointCount(), 64);
  EXPECT_EQ(send(kMsgDebugRemoveBreak, 7, 3), 0);  // later pairs move down: the table takes one more
  EXPECT_EQ(send(kMsgDebugAddBreak, 8, 1), 0);
  EXPECT_EQ(send(kMsgDebugClearBreaks, 0, 0), 0);
  EXPECT_EQ(GetBreakpointCount(), 0);
}

TEST_F(DebuggerTest, AStepWhileRunningChangesNothing) {
  TScriptObject* o = Load("T", kNested);
  ASSERT_TRUE(LinkDebuggerForTests(IpcEndpointPathForPid(static_cast<int>(kFakeId)), kFakeId));
  for (u32 msg : {kMsgDebugStepNext, kMsgDebugStepOver, kMsgDebugStepInto, kMsgDebugStepOut, kMsgDebugContinue})
    MainWindowProc(window_, msg, 0, 0);
  StartMain(o);
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_FALSE(IsDebuggerStopped());
  DetachDebugger();
  Frame f;
  ASSERT_TRUE(fake_->Next(&f));
  EXPECT_EQ(f.msg, kMsgDebugDetach) << "no stop record came before the goodbye";
}

// main steps through its lines while a worker runs lines of its own between them.
std::string Threads() {
  std::string src = R"(
.entry main
.func worker worker
main:
  push.i worker
  sys.d thread_start 1
  line 3
  push.i 1
  sys.d wait 1
  line 4
  push.i 5
  sys.d wait 1
  ret
worker:
  line 20
  line 21
  push.i -1
  sys.d wait 1
  ret
)";
  src.replace(src.find("push.i worker"), 13, "push.i " + std::to_string(qasm::FunctionKey("worker")));
  return src;
}

TEST_F(DebuggerTest, AStepFollowsItsThreadButAnotherThreadsBreakpointStillStops) {
  struct Row {
    i32 worker_break;  // 0: none
    std::vector<i32> stops;
  };
  const Row rows[] = {
      {0, {3, 4}},    // the worker's lines between main's are not main's next line
      {21, {3, 21}},  // the worker's breakpoint stops it, and that stop ends main's step
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.worker_break);
    fake_.reset();
    ResetDebuggerForTests();
    fake_ = std::make_unique<FakeDebugger>(IpcEndpointPathForPid(static_cast<int>(kFakeId)), IpcEndpointPath());
    const i32 wb = row.worker_break;
    // The very first line to run is main's line 3: the first-line stop; the step follows.
    const auto stops = Debug(Threads(), [wb](FakeDebugger& d) {
      if (wb) Break("T.QNO", wb)(d);
    }, {Command(kMsgDebugStepNext)});
    EXPECT_EQ(Lines(stops), row.stops);
  }
}

TEST_F(DebuggerTest, VariablesAreReadAndWrittenWhileStopped) {
  const char* prog = R"(
.entry main
.func f f
main:
  push.i 5
  st.set.i.d @n
  push.f 2.5
  st.set.f.d #e
  push.s "abc"
  st.set.s.d @s
  push.i 9
  st.set.i.d %t
  push.i 3
  call.d f 1
  line 2
  ret
f:
  args i
  locals i s
  push.i 11
  st.set.i.d _0
  push.s "loc"
  st.set.s.d _1
  line 10
  load.i _-2
  load.i _0
  add.i
  st.set.i.d @sum
  load.s _1
  st.set.s.d @copy
  ret
)";
  struct Seen {
    i64 missing = 0, word = 0, float_word = 0, local_word = 0, outside_word = 0, set_refused_type = 0, set_bad_size = 0;
    TDebugValueRecord n, s, t, local0;
    std::string text, forged, old_id, far_slot;
    bool forged_came = true, far_came = true, set_outside_ok = true;
    i64 set_int = -9, set_local = -9, set_text = -9;
  } seen;
  auto value = [](FakeDebugger& d, u32 hash, TDebugValueRecord* out) {
    EXPECT_EQ(d.Send(kMsgDebugQueryVariable, hash), 0);
    std::string b;
    EXPECT_TRUE(d.Record(kDebugValueRecord, &b));
    EXPECT_TRUE(DecodeDebugValueRecord(b, out));
  };
  Action at_ready = [&](FakeDebugger& d) {
    // Not stopped: nothing can be stored.
    TDebugSetRecord r{VariableKey("@n"), kTypeInt, kKindGlobal, 1, {}};
    seen.set_outside_ok = d.Send(WM_COPYDATA, 0, kDebugSetRecord, EncodeDebugSetRecord(r)) == 0;
    Break("T.QNO", 10)(d);
  };
  Action at_line10 = [&](FakeDebugger& d) {
    value(d, VariableKey("@n"), &seen.n);
    value(d, VariableKey("@s"), &seen.s);
    value(d, VariableKey("%t"), &seen.t);  // the stopped thread's own
    seen.missing = d.Send(kMsgDebugQueryVariable, VariableKey("@nothing"));
    seen.word = d.Send(kMsgDebugVariableWord, VariableKey("@n"));
    seen.float_word = d.Send(kMsgDebugVariableWord, VariableKey("#e"));
    // The string's text by the id the value record gave.
    d.Send(kMsgDebugQueryString, seen.s.payload);
    EXPECT_TRUE(d.Record(kDebugStringData, &seen.text));
    // A forged id gives nothing; the next frame is the answer to the local query after it.
    d.Send(kMsgDebugQueryString, 0x12345678);
    d.Send(kMsgDebugQueryLocal, 0);
    std::string b;
    ASSERT_TRUE(d.Record(kDebugValueRecord, &b));
    EXPECT_TRUE(DecodeDebugValueRecord(b, &seen.local0));
    seen.local_word = d.Send(kMsgDebugLocalWord, static_cast<u64>(static_cast<u32>(-2)));  // the argument
    // Slots past the frame's top, and far below its base, are not there.
    d.Send(kMsgDebugQueryLocal, 50);
    d.Send(kMsgDebugQueryLocal, static_cast<u64>(static_cast<u32>(-100000)));
    seen.far_came = d.Record(kDebugValueRecord, &seen.far_slot, 300);
    seen.outside_word = d.Send(kMsgDebugLocalWord, 50);
    // Stores: an int global, a local, a string local; a float into an int is refused, and so
    // is a record of the wrong size.
    seen.set_int = d.Send(WM_COPYDATA, 0, kDebugSetRecord,
                          EncodeDebugSetRecord({VariableKey("@n"), kTypeInt, kKindGlobal, 40, {}}));
    seen.set_local = d.Send(WM_COPYDATA, 0, kDebugSetRecord, EncodeDebugSetRecord({0, kTypeInt, kKindLocal, 100, {}}));
    seen.set_text = d.Send(WM_COPYDATA, 0, kDebugSetRecord,
                           EncodeDebugSetRecord({1, kTypeString, kKindLocal, 0, Utf8ToCp932("新しい")}));
    seen.set_refused_type = d.Send(WM_COPYDATA, 0, kDebugSetRecord,
                                   EncodeDebugSetRecord({VariableKey("@n"), kTypeFloat, kKindGlobal, 0, {}}));
    seen.set_bad_size = d.Send(WM_COPYDATA, 0, kDebugSetRecord, std::string(12, '\0'));
    d.Send(kMsgDebugContinue);
  };
  // The first line to run is the breakpoint's: one stop.
  const auto stops = Debug(prog, at_ready, {at_line10});
  EXPECT_EQ(Lines(stops), (std::vector<i32>{10}));
  EXPECT_FALSE(seen.set_outside_ok);
  EXPECT_EQ(seen.n.hash, VariableKey("@n"));
  EXPECT_EQ(seen.n.type, 0u);
  EXPECT_EQ(seen.n.kind, 1u);
  EXPECT_EQ(seen.n.payload, 5u);
  EXPECT_EQ(seen.s.type, 2u);
  EXPECT_NE(seen.s.payload, 0u);
  EXPECT_EQ(seen.t.kind, 2u);
  EXPECT_EQ(seen.t.payload, 9u);
  EXPECT_EQ(seen.missing, -1);
  EXPECT_EQ(seen.word, 5);
  EXPECT_EQ(static_cast<u32>(seen.float_word), FloatToBits(2.5f));
  EXPECT_EQ(seen.text, std::string("abc\0", 4)) << "the stored size, the NUL included";
  EXPECT_EQ(seen.local0.payload, 11u);
  EXPECT_EQ(seen.local0.kind, 3u);
  EXPECT_EQ(seen.local_word, 3);
  EXPECT_FALSE(seen.far_came) << "slot outside the frame answered";
  EXPECT_EQ(seen.outside_word, 0);
  EXPECT_EQ(seen.set_int, 0);
  EXPECT_EQ(seen.set_local, 0);
  EXPECT_EQ(seen.set_text, 0);
  EXPECT_EQ(seen.set_refused_type, -1);
  EXPECT_EQ(seen.set_bad_size, -1);
  // The stores took effect in the script that went on.
  EXPECT_EQ(GetVariableIntByName("@n"), 40);
  EXPECT_EQ(GetVariableIntByName("@sum"), 103);
  EXPECT_EQ(Cp932ToUtf8(GetVariableStringByName("@copy")), "新しい");
}

TEST_F(DebuggerTest, OutsideAStopOnlyEternalAndGlobalVariablesAnswer) {
  ASSERT_TRUE(LinkDebuggerForTests(IpcEndpointPathForPid(static_cast<int>(kFakeId)), kFakeId));
  SetVariableIntByName("@g", 4);
  TScriptThread* t = NewScriptThread(0);
  SelectThread(t);
  SetVariableIntByName("%mine", 6);
  EXPECT_EQ(MainWindowProc(window_, kMsgDebugVariableWord, VariableKey("@g"), 0), 4);
  EXPECT_EQ(MainWindowProc(window_, kMsgDebugVariableWord, VariableKey("%mine"), 0), 0);
  EXPECT_EQ(MainWindowProc(window_, kMsgDebugQueryVariable, VariableKey("%mine"), 0), -1);
  EXPECT_EQ(MainWindowProc(window_, kMsgDebugLocalWord, 0, 0), 0);
}

TEST_F(DebuggerTest, ADebuggerThatGoesAwayWhileTheEngineIsStoppedReleasesIt) {
  const char* prog = ".entry main\nmain:\n line 1\n line 2\n push.i 7\n st.set.i.d @after\n ret\n";
  const auto stops = Debug(prog, nullptr, {[](FakeDebugger& d) { d.Hang(); }});
  EXPECT_EQ(Lines(stops), (std::vector<i32>{1}));
  EXPECT_EQ(GetVariableIntByName("@after"), 7) << "the script ran to its end";
  EXPECT_EQ(GetDebuggerWindow(), 0u);
  EXPECT_EQ(GetBreakpointCount(), 0);
}

std::atomic<int> g_paints_while_stopped{0};
int PaintHook(WindowId, u32 msg, u64, i64) {
  if (msg == WM_PAINT && IsDebuggerStopped()) ++g_paints_while_stopped;
  return 0;
}

TEST_F(DebuggerTest, TheWindowKeepsGettingItsMessagesWhileTheEngineIsStopped) {
  AddMessageHook(&PaintHook);
  g_paints_while_stopped = 0;
  const WindowId w = window_;
  bool seen = false;
  const auto stops = Debug(".entry main\nmain:\n line 1\n ret\n", nullptr, {[w, &seen](FakeDebugger& d) {
    PostWindowMessage(w, WM_PAINT, 0, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (g_paints_while_stopped == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seen = g_paints_while_stopped > 0;
    d.Send(kMsgDebugContinue);
  }});
  EXPECT_EQ(Lines(stops), (std::vector<i32>{1}));
  EXPECT_TRUE(seen) << "the paint was served during the stop";
}

TEST_F(DebuggerTest, ADebuggerThatStopsReadingIsDroppedAtTheSendLimit) {
  // A string larger than the link's buffers: each query of its text is one big record.
  const char* prog = ".entry main\nmain:\n push.s \"0123456789abcdef\"\n st.set.s.d @s\n push.i 13\n st.set.i.d @k\n"
                     "grow:\n load.s @s\n st.add.s.d @s\n load.i @k post--\n jt grow\n line 1\n push.i 1\n"
                     " st.set.i.d @after\n ret\n";
  int answered = 0;
  bool hung_up = false;
  const auto stops = Debug(prog, nullptr, {[&answered, &hung_up](FakeDebugger& d) {
    EXPECT_EQ(d.Send(kMsgDebugQueryVariable, VariableKey("@s")), 0);
    std::string b;
    TDebugValueRecord v;
    ASSERT_TRUE(d.Record(kDebugValueRecord, &b));
    ASSERT_TRUE(DecodeDebugValueRecord(b, &v));
    // From here on nothing is read: the engine's posts fill the link, one of them times out and
    // the engine drops the link before it answers that query.
    while (answered < 100 && !d.EngineHungUp() && d.TrySend(kMsgDebugQueryString, v.payload, kWaitMs)) ++answered;
    hung_up = d.EngineHungUp();
  }});
  EXPECT_EQ(Lines(stops), (std::vector<i32>{1}));
  EXPECT_LT(answered, 100) << "the engine kept waiting on a debugger that does not read";
  EXPECT_TRUE(hung_up) << "the engine closed the link";
  EXPECT_EQ(GetDebuggerWindow(), 0u);
  EXPECT_EQ(GetVariableIntByName("@after"), 1) << "the engine went on";
}

TEST_F(DebuggerTest, NoSwitchOrZeroOrAMissingDebuggerMeansNoDebugger) {
  for (const char* line : {"game.exe", "game.exe /DEBUG:0", "game.exe /DEBUG:", "game.exe /DEBUG:-4",
                           "game.exe /DEBUG:1234567"}) {
    SCOPED_TRACE(line);
    AttachDebugger(line);
    EXPECT_EQ(GetDebuggerWindow(), 0u);
  }
  // At most 13 characters are read: a 14th digit is not part of the number.
  fake_->Serve(&Release, {});
  AttachOnTheRealClock("game.exe /DEBUG:000000" + std::to_string(kFakeId) + "9");
  EXPECT_EQ(GetDebuggerWindow(), kFakeId);
}

TEST_F(DebuggerTest, ADebuggerThatNeverReleasesIsAskedAboutEveryTenSecondsAndNoEndsWithOne) {
  UseTestClock(true);
  boxes_.PushAnswer(kBoxResultYes);
  boxes_.PushAnswer(kBoxResultNo);
  // The fake listens but never answers.
  static u32 start = 0;
  static ScriptedBoxBackend* boxes = nullptr;
  start = TimeGetTime();
  boxes = &boxes_;
  PushExitHandler([] {
    const auto records = boxes->Records();
    std::fprintf(stderr, "boxes=%zu waited=%u text=%s style=%x\n", records.size(), (TimeGetTime() - start) / 1000,
                 records.empty() ? "" : Cp932ToUtf8(records[0].text).c_str(), records.empty() ? 0 : records[0].style);
  });
  EXPECT_EXIT(AttachDebugger(("/DEBUG:" + std::to_string(kFakeId)).c_str()), ::testing::ExitedWithCode(1),
              "boxes=2 waited=20 text=デバッガが応答していません。もう１０秒待ちますか？ style=14\n");
}

}  // namespace
}  // namespace quenor::vmtest
