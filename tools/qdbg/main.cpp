// qdbg: a small command-line debugger for the engine. It starts the engine with "/DEBUG:" and its
// own process id, waits for the engine to attach, then runs commands read from standard input,
// one a line, printing one line per event (stops, values, the engine's end).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/crc.h"
#include "platform/clock.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "vm/debugger.h"
#include "vm/object.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace {

using namespace quenor;

int Usage() {
  std::fprintf(stderr,
               "usage: qdbg [--timeout SECONDS] -- PROGRAM [ARGUMENTS...]\n"
               "Starts PROGRAM (the engine, or tools/qrun) with /DEBUG:<qdbg's process id> added,\n"
               "waits until it attaches, then reads commands from standard input:\n"
               "  break OBJECT LINE    stop before that line of a script object (\"start\", \"sub.qno\")\n"
               "  delete OBJECT LINE   remove that breakpoint; clear: remove them all\n"
               "  run                  let the engine go (it stops at its first script line)\n"
               "  continue | c         go on from a stop until a breakpoint\n"
               "  step | s             stop at the next line, wherever it is\n"
               "  next | n             stop at the next line of this call or a caller\n"
               "  in                   stop at the next line of a call made from here\n"
               "  out                  stop at the next line of a caller\n"
               "  print NAME | p NAME  a variable: @name, #name, %%name, or _N (local slot N)\n"
               "  set NAME VALUE       store 12, 1.5 or \"text\" (of the variable's own type)\n"
               "  wait                 wait for the next stop or the engine's end\n"
               "  quit | q             let a stopped engine go and leave\n"
               "Each wait lasts at most the timeout (default 30 s). Exit status 0, or 2 when the\n"
               "engine cannot be started or does not attach.\n");
  return 2;
}

// A message copied out of the delivery callback so that it can be handled later. dwData and data
// are filled in for WM_COPYDATA alone and stay zero and empty otherwise.
struct Notice {
  u32 msg = 0;
  u64 wParam = 0;
  i64 lParam = 0;
  u64 dwData = 0;
  std::string data;
};
// Filled by Deliver and drained by Session::Service. It sits at file scope because Deliver is a
// plain function that receives no session pointer.
std::deque<Notice> g_inbox;

// Answers 0 to every message and handles nothing here, so state changes and printing happen only
// in Service's loop.
i64 Deliver(u32 msg, u64 wParam, i64 lParam) {
  Notice n;
  n.msg = msg;
  n.wParam = wParam;
  n.lParam = lParam;
  if (msg == WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const TCopyData*>(lParam);
    n.dwData = cd->dwData;
    // The length comes from cbData, so zero bytes inside a record survive. Service works on this
    // copy and not on the pointer left in lParam.
    n.data.assign(static_cast<const char*>(cd->lpData), cd->cbData);
  }
  g_inbox.push_back(std::move(n));
  return 0;
}

// Flushes after each line, because stdout into a pipe is buffered and a program driving qdbg would
// otherwise wait for a line already printed.
void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Commands go out through Send, while notices, stops and values come back as separate messages
// that only Service takes in. Anything that waits must therefore keep calling Service, as
// WaitUntil does. The flags ready_, stopped_ and ended_ are how Service tells the waiting code
// what has happened.
class Session {
 public:
  explicit Session(u32 timeout_ms) : timeout_ms_(timeout_ms) {}

  // The process id added to the arguments tells the engine whom to attach to, so the endpoint must
  // already be open when this is called.
  bool Start(std::vector<std::string> argv) {
    argv.push_back("/DEBUG:" + std::to_string(CurrentProcessId()));
    child_ = StartProcess(argv, {}, true);
    if (child_ < 0) {
      Say("error: " + argv[0] + " cannot be started");
      return false;
    }
    // ended_ cuts the wait short when the program dies before attaching. ready_ is tested again
    // because the wait also succeeds on that end.
    if (!WaitUntil([this] { return ready_ || ended_; }) || !ready_) {
      Say("error: the engine did not attach");
      return false;
    }
    Say("attached " + std::to_string(engine_id_));
    return true;
  }

  // One command line; false to leave.
  bool Run(const std::string& line) {
    // Splits the line into the command, one word, and the untouched rest: set @name "two words"
    // gives a = @name and b = "two words" with its quotes and space.
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#') return true;
    std::string a, b;
    in >> a;
    std::getline(in >> std::ws, b);
    // Tested before ended_, so that quitting still works once the engine is gone.
    if (cmd == "quit" || cmd == "q") return false;
    if (ended_) {
      Say("error: the engine has ended");
      return true;
    }
    // Before the first stop "continue" sends the release message, just as "run" does; the four
    // stepping commands insist on a stop.
    if (cmd == "break" || cmd == "delete") Breakpoint(cmd == "break" ? kMsgDebugAddBreak : kMsgDebugRemoveBreak, a, b);
    else if (cmd == "clear") Send(kMsgDebugClearBreaks, 0, 0);
    else if (cmd == "run") Go(kMsgDebugRelease, false);
    else if (cmd == "continue" || cmd == "c") Go(stopped_ ? kMsgDebugContinue : kMsgDebugRelease, false);
    else if (cmd == "step" || cmd == "s") Go(kMsgDebugStepNext, true);
    else if (cmd == "next" || cmd == "n") Go(kMsgDebugStepOver, true);
    else if (cmd == "in") Go(kMsgDebugStepInto, true);
    else if (cmd == "out") Go(kMsgDebugStepOut, true);
    else if (cmd == "print" || cmd == "p") Print(a);
    else if (cmd == "set") Set(a, b);
    else if (cmd == "wait") WaitForStopOrEnd();
    else Say("error: unknown command " + cmd);
    return true;
  }

  // A stopped engine waits for a command, so it is let go before qdbg closes its endpoint.
  // stopped_ can still be true after the engine's end, hence the second test.
  void Leave() {
    if (stopped_ && !ended_) Send(kMsgDebugContinue, 0, 0);
  }

 private:
  template <class F>
  bool WaitUntil(F done) {
    // Each round takes in messages before it tests the condition, and tests the condition before
    // the deadline, so something that arrived during the last sleep still counts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    for (;;) {
      Service();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Takes what the engine sent; stop records and the engine's own notices are handled here,
  // value records and string data wait for the query that asked for them.
  void Service() {
    // The end is looked for first: an engine that has ended wrote its last frames before it did,
    // so they are read below and said before "exited".
    ProcessResult end;
    // The ended_ test keeps the child from being reaped twice. `end` is read further down only
    // when this is true.
    const bool just_ended = !ended_ && TryReapProcess(child_, &end);
    ServiceIpcEndpoint(&Deliver);
    while (!g_inbox.empty()) {
      Notice n = std::move(g_inbox.front());
      g_inbox.pop_front();
      if (n.msg == kMsgDebugAttach) {
        // The attach notice carries the engine's process id, and the path made from it is where
        // Send delivers; no command can reach the engine before this has been handled.
        engine_id_ = static_cast<int>(n.wParam);
        engine_path_ = IpcEndpointPathForPid(engine_id_);
      } else if (n.msg == kMsgDebugReady) {
        ready_ = true;
      } else if (n.msg == kMsgDebugDetach) {
        Say("detached");
      } else if (n.msg == WM_COPYDATA && n.dwData == kDebugStopRecord) {
        TDebugStopRecord r;
        // A record that cannot be decoded is dropped and leaves the stop state as it was.
        if (!DecodeDebugStopRecord(n.data, &r)) continue;
        stopped_ = true;
        Say("stopped " + Cp932ToUtf8(r.object_name) + " " + std::to_string(r.line));
      } else if (n.msg == WM_COPYDATA) {
        // Kept in order of arrival until TakeRecord asks for this kind.
        records_.push_back(std::move(n));
      }
    }
    if (just_ended) {
      ended_ = true;
      Say(end.end == ProcessEnd::kExited ? "exited " + std::to_string(end.code) : "killed " + std::to_string(end.code));
    }
  }

  // True means that the engine answered, not that it agreed: callers that care pass `result` and
  // read 0 as success. A failure has already been reported here, so callers just return.
  bool Send(u32 msg, u64 wParam, i64 lParam, std::string_view data = {}, i64* result = nullptr) {
    i64 r = 0;
    if (!IpcSendMessage(engine_path_, msg, wParam, lParam, data, timeout_ms_, &r)) {
      Say("error: the engine does not answer");
      return false;
    }
    if (result) *result = r;
    return true;
  }

  // The record of kind `dwData` that the last query made the engine send, if it sent one.
  bool TakeRecord(u64 dwData, std::string* bytes) {
    // One pass without waiting, so the record must have arrived by the time the query was
    // answered. Records of other kinds stay queued.
    Service();
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->dwData != dwData) continue;
      *bytes = std::move(it->data);
      records_.erase(it);
      return true;
    }
    return false;
  }

  void Breakpoint(u32 msg, const std::string& object, const std::string& line) {
    std::string name;
    if (object.empty() || line.empty() || !NormalizeObjectName(Utf8ToCp932(object).c_str(), &name)) {
      Say("error: give an object and a line");
      return;
    }
    i64 r = 0;
    // The engine is given the CRC-32 of the normalized CP932 name, not the name itself, so the
    // UTF-8 input has to be converted and normalized before hashing.
    if (!Send(msg, ComputeCrc32(name), std::atoi(line.c_str()), {}, &r)) return;
    const std::string where = Cp932ToUtf8(name) + " " + line;
    if (msg == kMsgDebugAddBreak) Say(r == 0 ? "breakpoint " + where : "error: breakpoint " + where + " already set or too many");
    else Say(r == 0 ? "deleted " + where : "error: no breakpoint " + where);
  }

  void Go(u32 msg, bool needs_stop) {
    if (needs_stop && !stopped_) {
      Say("error: the engine is not stopped");
      return;
    }
    // Cleared before the wait, which would otherwise end at once on the old stop.
    stopped_ = false;
    if (Send(msg, 0, 0)) WaitForStopOrEnd();
  }

  // Returns at once when the engine is already stopped. A timeout changes no state, so "wait" can
  // simply be given again.
  void WaitForStopOrEnd() {
    if (!WaitUntil([this] { return stopped_ || ended_; })) Say("error: no stop within the timeout");
  }

  // A lone "_" has no slot number and is treated as a global name.
  static bool IsLocal(const std::string& name) { return name.size() > 1 && name[0] == '_'; }

  void Print(const std::string& name) {
    if (name.empty()) return Say("error: name a variable");
    const std::string cp = Utf8ToCp932(name);
    i64 r = 0;
    if (IsLocal(name)) {
      // "_3" asks for slot 3. No result is requested, so r stays 0 and a missing local shows only
      // as a missing record.
      if (!Send(kMsgDebugQueryLocal, static_cast<u64>(static_cast<u32>(std::atoi(name.c_str() + 1))), 0)) return;
    } else {
      if (!Send(kMsgDebugQueryVariable, VariableKey(cp), 0, {}, &r)) return;
    }
    std::string bytes;
    TDebugValueRecord v;
    if (r != 0 || !TakeRecord(kDebugValueRecord, &bytes) || !DecodeDebugValueRecord(bytes, &v))
      return Say("error: no variable " + name);
    // The payload is 32 raw bits read according to the type: 0xFFFFFFFF prints as -1 for an int,
    // 0x3F800000 as 1 for a float.
    switch (static_cast<i32>(v.type)) {
      case kTypeInt: return Say(name + " = " + std::to_string(static_cast<i32>(v.payload)));
      case kTypeFloat: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(BitsToFloat(v.payload)));
        return Say(name + " = " + buf);
      }
      case kTypeString: {
        std::string text;
        // For a string the payload only identifies the text, so a second query fetches the bytes.
        if (!Send(kMsgDebugQueryString, v.payload, 0) || !TakeRecord(kDebugStringData, &text))
          return Say("error: the text of " + name + " did not come");
        // The text ends at its first zero byte; strnlen also stops at the end of the data if there
        // is none.
        return Say(name + " = \"" + Cp932ToUtf8(std::string_view(text.data(), strnlen(text.data(), text.size()))) + "\"");
      }
      default: return Say(name + " = [array]");
    }
  }

  void Set(const std::string& name, const std::string& value) {
    if (name.empty() || value.empty()) return Say("error: give a name and a value");
    TDebugSetRecord rec;
    if (IsLocal(name)) {
      rec.kind = kKindLocal;
      rec.hash_or_slot = static_cast<u32>(std::atoi(name.c_str() + 1));
    } else {
      rec.kind = kKindGlobal;
      rec.hash_or_slot = VariableKey(Utf8ToCp932(name));
    }
    if (value[0] == '"') {
      // For "abc" in quotes `end` is 4 and three characters are taken. Without a closing quote the
      // last quote is the opening one, `end` is 0 and the rest of the line is taken.
      const size_t end = value.find_last_of('"');
      rec.type = kTypeString;
      rec.text = Utf8ToCp932(value.substr(1, end > 0 ? end - 1 : std::string::npos));
    } else if (value.find_first_of(".eEn") != std::string::npos) {
      // The letters let "2e3", "inf" and "nan" count as floats beside "1.5".
      rec.type = kTypeFloat;
      rec.payload = FloatToBits(std::strtof(value.c_str(), nullptr));
    } else {
      rec.type = kTypeInt;
      // Base 0 accepts prefixes, so 0x10 stores 16; -1 stores 0xFFFFFFFF.
      rec.payload = static_cast<u32>(std::strtol(value.c_str(), nullptr, 0));
    }
    i64 r = 0;
    if (!Send(WM_COPYDATA, 0, static_cast<i64>(kDebugSetRecord), EncodeDebugSetRecord(rec), &r)) return;
    Say(r == 0 ? name + " set" : "error: " + name + " not set (no such variable, another type, or not stopped)");
  }

  // Bounds each wait and each single message to the engine.
  u32 timeout_ms_;
  int child_ = -1;
  int engine_id_ = 0;
  std::string engine_path_;
  bool ready_ = false;
  bool stopped_ = false;
  bool ended_ = false;
  std::deque<Notice> records_;
};

}  // namespace

int main(int argc, char** argv) {
  u32 timeout_ms = 30000;
  int i = 1;
  for (; i < argc; ++i) {
    // Seconds become milliseconds, 5 giving 5000. Text that is no number gives 0, which is refused
    // below.
    if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) timeout_ms = static_cast<u32>(std::atoi(argv[++i])) * 1000u;
    else if (!std::strcmp(argv[i], "--")) {
      ++i;
      break;
    } else {
      return Usage();
    }
  }
  if (i >= argc || timeout_ms == 0) return Usage();
  if (!OpenIpcEndpoint()) {
    std::fprintf(stderr, "qdbg: no endpoint of its own can be opened\n");
    return 2;
  }
  Session s(timeout_ms);
  if (!s.Start(std::vector<std::string>(argv + i, argv + argc))) {
    CloseIpcEndpoint();
    return 2;
  }
  std::string line;
  // The end of the input leaves the loop just as "quit" does.
  while (std::getline(std::cin, line))
    if (!s.Run(line)) break;
  s.Leave();
  CloseIpcEndpoint();
  return 0;
}
