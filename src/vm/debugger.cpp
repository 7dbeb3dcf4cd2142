// The debugger link: attach and detach, the breakpoint table, the line check with its stop,
// the step commands and the hook that serves the debugger's messages.
#include "vm/debugger.h"

#include <cstdio>
#include <cstring>

#include "files/boxes.h"
#include "files/crc.h"
#include "files/main_window.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/exit.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "vm/debugger_internal.h"
#include "vm/thread.h"

namespace quenor {
namespace {

constexpr char kDebugSwitch[] = "/DEBUG:";
constexpr size_t kDebugNumberChars = 13;
constexpr u32 kSendTimeoutMs = 2000;   // a debugger that takes no more for this long is gone
constexpr u32 kGoodbyeTimeoutMs = 500;  // the detach notice at exit waits less
constexpr u32 kAttachWaitMs = 10000;

struct TBreakpoint {
  u32 hash;
  i32 line;
};

struct TDebuggerState {
  u32 window = 0;  // the debugger's process id
  int link = -1;
  TBreakpoint breaks[kMaxBreakpoints] = {};
  int count = 0;
  bool resume = false;
  bool stopped = false;
  bool step_next = false;    // the next line
  bool step_same = false;    // the next line at the same or a shallower depth
  bool step_deeper = false;  // the next line at a deeper depth
  bool step_out = false;     // the next line at a shallower depth
  i32 depth = 0;
  i32 thread_filter = -1;
};

TDebuggerState g;
bool g_exit_handler_pushed = false;

void PutU32(std::string& s, u32 v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
u32 GetU32(std::string_view s, size_t at) {
  u32 v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<u32>(static_cast<u8>(s[at + i])) << (8 * i);
  return v;
}

// The link is gone (or useless): forget the debugger and let a waiting engine go on.
void DropLink() {
  if (g.link >= 0) IpcCloseLink(g.link);
  g.link = -1;
  if (g.window) std::fprintf(stderr, "debugger: the debugger (process %u) went away; the engine runs on\n", g.window);
  g.window = 0;
  g.count = 0;
  g.resume = true;
  g.step_next = g.step_same = g.step_deeper = g.step_out = false;
  RemoveMessageHook(&DebuggerHook);
  ReleaseDebugValueIds();
}

bool Post(u32 msg, u64 wParam, i64 lParam, std::string_view data = {}, u32 timeout_ms = kSendTimeoutMs) {
  if (g.link < 0) return false;
  if (IpcPostOnLink(g.link, msg, wParam, lParam, data, timeout_ms)) return true;
  DropLink();
  return false;
}

u64 OwnId() { return static_cast<u64>(CurrentProcessId()); }

// A message to the engine's own window goes through the whole hook chain, as the debugger's own do.
void SendToSelf(u32 msg) {
  if (GetMainWindow()) MainWindowProc(GetMainWindow(), msg, 0, 0);
  else DebuggerHook(0, msg, 0, 0);
}

// Pumps until released (or the link is gone). With `wait_ms` nonzero it gives up after that many
// milliseconds of the engine clock and answers false.
bool PumpUntilReleased(u32 wait_ms) {
  const u32 start = TimeGetTime();
  while (!g.resume) {
    const int handled = ProcessPendingMessages();
    if (g.resume) break;
    if (!IpcLinkAlive(g.link)) {
      DropLink();
      break;
    }
    if (wait_ms && TimeGetTime() - start >= wait_ms) return false;
    if (handled == 0) SleepMs(1);
  }
  return true;
}

// A claimed message: the result the debugger's send gets back.
int Claim(i64 result) {
  SetHookResult(static_cast<i32>(result));
  return 1;
}

int FindBreakpoint(u32 hash, i32 line) {
  for (int i = 0; i < g.count; ++i)
    if (g.breaks[i].hash == hash && g.breaks[i].line == line) return i;
  return -1;
}

i32 AddBreakpoint(u32 hash, i32 line) {
  if (FindBreakpoint(hash, line) >= 0) return 1;
  if (g.count >= kMaxBreakpoints) {
    ShowErrorBox(SJ("BreakPointが多すぎます。"));
    return 1;
  }
  g.breaks[g.count++] = {hash, line};
  return 0;
}

i32 RemoveBreakpoint(u32 hash, i32 line) {
  const int i = FindBreakpoint(hash, line);
  if (i < 0) return 1;
  for (int j = i; j + 1 < g.count; ++j) g.breaks[j] = g.breaks[j + 1];
  --g.count;
  return 0;
}

// A step command while stopped: the flag, the stopped thread's depth and id, then go on.
void Step(bool* flag) {
  if (!g.stopped) return;
  *flag = true;
  TScriptThread* t = CurrentThread();
  g.depth = t ? t->frame_index : 0;
  g.thread_filter = t ? t->id : -1;
  g.resume = true;
}

void Stop(const char* object_name, i32 line) {
  // The flags change before the debugger hears of the stop: an answer that comes at once is
  // then taken as the answer to this stop.
  g.resume = false;
  g.step_next = g.step_same = g.step_deeper = g.step_out = false;
  g.stopped = true;
  TDebugStopRecord r;
  SjisCopy(r.object_name, sizeof r.object_name, object_name ? object_name : "");
  r.line = line;
  PostDebugRecord(kDebugStopRecord, EncodeDebugStopRecord(r));
  PumpUntilReleased(0);
  g.stopped = false;
  ReleaseDebugValueIds();
}

}  // namespace

std::string EncodeDebugStopRecord(const TDebugStopRecord& r) {
  std::string s(64, '\0');
  const size_t n = strnlen(r.object_name, 63);
  std::memcpy(s.data(), r.object_name, n);
  PutU32(s, r.reserved);
  PutU32(s, static_cast<u32>(r.line));
  return s;
}

bool DecodeDebugStopRecord(std::string_view b, TDebugStopRecord* out) {
  if (b.size() != kDebugStopRecordSize) return false;
  std::memcpy(out->object_name, b.data(), 64);
  out->object_name[63] = '\0';
  out->reserved = GetU32(b, 64);
  out->line = static_cast<i32>(GetU32(b, 68));
  return true;
}

std::string EncodeDebugValueRecord(const TDebugValueRecord& r) {
  std::string s;
  PutU32(s, r.hash);
  PutU32(s, r.type);
  PutU32(s, r.kind);
  PutU32(s, r.payload);
  return s;
}

bool DecodeDebugValueRecord(std::string_view b, TDebugValueRecord* out) {
  if (b.size() != kDebugValueRecordSize) return false;
  out->hash = GetU32(b, 0);
  out->type = GetU32(b, 4);
  out->kind = GetU32(b, 8);
  out->payload = GetU32(b, 12);
  return true;
}

// A set record is a value record with the text of a string after it.
std::string EncodeDebugSetRecord(const TDebugSetRecord& r) {
  return EncodeDebugValueRecord({r.hash_or_slot, r.type, r.kind, r.payload}) + r.text;
}

bool DecodeDebugSetRecord(std::string_view b, TDebugSetRecord* out) {
  if (b.size() < kDebugSetRecordSize || b.size() > kDebugSetRecordSize + kDebugStringDataMax) return false;
  TDebugValueRecord v;
  DecodeDebugValueRecord(b.substr(0, kDebugValueRecordSize), &v);
  out->hash_or_slot = v.hash;
  out->type = v.type;
  out->kind = v.kind;
  out->payload = v.payload;
  std::string_view text = b.substr(kDebugSetRecordSize);
  out->text.assign(text.substr(0, text.find('\0')));
  // Only a string carries text.
  return out->type == 2 || text.empty();
}

void PostDebugRecord(u64 kind, std::string_view bytes) { Post(WM_COPYDATA, OwnId(), static_cast<i64>(kind), bytes); }

bool LinkDebuggerForTests(const std::string& path, u32 id) {
  if (g.link >= 0) return false;
  g.link = IpcOpenLink(path, kSendTimeoutMs);
  if (g.link < 0) return false;
  g.window = id;
  AddMessageHook(&DebuggerHook);
  return true;
}

void AttachDebugger(const char* command_line) {
  if (!command_line || g.link >= 0) return;
  const char* at = std::strstr(command_line, kDebugSwitch);
  if (!at) return;
  const std::string digits(at + std::strlen(kDebugSwitch), strnlen(at + std::strlen(kDebugSwitch), kDebugNumberChars));
  const i32 id = ParseIntLikeAtoi(digits.c_str());
  if (id == 0) return;
  if (id < 0) {
    std::fprintf(stderr, "debugger: \"%s\" names no debugger process\n", digits.c_str());
    return;
  }
  // The debugger reaches us through our endpoint, named by our process id.
  if (IpcEndpointPath() != IpcEndpointPathForPid(CurrentProcessId()) && !OpenIpcEndpoint()) {
    std::fprintf(stderr, "debugger: the engine's endpoint cannot be opened; no debugger\n");
    return;
  }
  if (!LinkDebuggerForTests(IpcEndpointPathForPid(id), static_cast<u32>(id))) {
    std::fprintf(stderr, "debugger: process %d has no endpoint of this user; no debugger\n", id);
    return;
  }
  if (!g_exit_handler_pushed) {
    g_exit_handler_pushed = true;
    PushExitHandler(&DetachDebugger);
  }
  if (!Post(kMsgDebugAttach, OwnId(), 0)) return;
  g.resume = false;
  SendToSelf(kMsgDebugClearBreaks);
  if (!Post(kMsgDebugReady, 0, 0)) return;
  while (!PumpUntilReleased(kAttachWaitMs)) {
    const int answer = ShowBox(SJ("デバッガが応答していません。もう１０秒待ちますか？"), GetMainWindowTitle(),
                               kBoxYesNo | kBoxIconError);
    if (answer != kBoxResultYes) RunExitHandlersAndExit(1);
  }
  if (g.link >= 0) SendToSelf(kMsgDebugBreakAnyThread);
}

u32 GetDebuggerWindow() { return g.window; }

void DebuggerLineCheck(const char* object_name, i32 line) {
  if (g.link < 0 || g.stopped) return;
  TScriptThread* t = CurrentThread();
  if (!t) return;
  bool stop = false;
  if (g.thread_filter == -1 || t->id == g.thread_filter) {
    stop = g.step_next || (g.step_same && t->frame_index <= g.depth) || (g.step_deeper && t->frame_index > g.depth) ||
           (g.step_out && t->frame_index < g.depth);
  }
  if (!stop && g.count > 0) stop = FindBreakpoint(ComputeCrc32(object_name ? object_name : ""), line) >= 0;
  if (stop) Stop(object_name, line);
}

int DebuggerHook(WindowId, u32 msg, u64 wParam, i64 lParam) {
  if (g.link < 0) return 0;
  const u32 hash = static_cast<u32>(wParam);
  const i32 line = static_cast<i32>(lParam);
  switch (msg) {
    case kMsgDebugRelease: g.resume = true; return 0;
    case kMsgDebugAddBreak: return Claim(AddBreakpoint(hash, line));
    case kMsgDebugClearBreaks: g.count = 0; return 0;
    case kMsgDebugStepOver: Step(&g.step_same); return 0;
    case kMsgDebugStepNext: Step(&g.step_next); return 0;
    case kMsgDebugStepInto: Step(&g.step_deeper); return 0;
    case kMsgDebugStepOut: Step(&g.step_out); return 0;
    case kMsgDebugContinue:
      if (g.stopped) g.resume = true;
      return 0;
    case kMsgDebugRemoveBreak: return Claim(RemoveBreakpoint(hash, line));
    case kMsgDebugBreakAnyThread:
      g.step_next = true;
      g.thread_filter = -1;
      return 0;
    case kMsgDebugQueryVariable: return Claim(SendVariableByHash(hash, g.stopped));
    case kMsgDebugQueryString: SendStringData(hash); return 0;
    case kMsgDebugQueryLocal: SendLocalSlot(static_cast<i32>(hash), g.stopped); return 0;
    case kMsgDebugLocalWord: return Claim(LocalSlotWord(static_cast<i32>(hash), g.stopped));
    case kMsgDebugVariableWord: return Claim(VariableWordByHash(hash, g.stopped));
    case WM_COPYDATA: {
      const auto* cd = reinterpret_cast<const TCopyData*>(lParam);
      if (!cd || cd->dwData != kDebugSetRecord) return 0;
      std::string_view bytes(static_cast<const char*>(cd->lpData), cd->lpData ? cd->cbData : 0);
      return Claim(StoreFromSetRecord(bytes, g.stopped));
    }
    default: return 0;
  }
}

void DetachDebugger() {
  if (g.link < 0) return;
  IpcPostOnLink(g.link, kMsgDebugDetach, 0, 0, {}, kGoodbyeTimeoutMs);
  IpcCloseLink(g.link);
  g.link = -1;
  g.window = 0;
  g.resume = true;
  RemoveMessageHook(&DebuggerHook);
  ReleaseDebugValueIds();
}

bool IsDebuggerStopped() { return g.stopped; }
int GetBreakpointCount() { return g.count; }

void ResetDebuggerForTests() {
  if (g.link >= 0) IpcCloseLink(g.link);
  RemoveMessageHook(&DebuggerHook);
  ReleaseDebugValueIds();
  g = TDebuggerState{};
}

}  // namespace quenor
