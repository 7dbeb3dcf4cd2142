// The interpreter loop: run state, the tick (clock, turns, settle, frame step, buttons, sleep),
// the opcode table and the inline opcodes.
#include "vm/interp.h"

#include <string>
#include <vector>

#include "files/env.h"
#include "platform/sjis.h"
#include "vm/fast_loop.h"
#include "vm/fast_table.h"
#include "vm/host.h"
#include "vm/interp_internal.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/thread.h"

namespace quenor {

// Drives the script threads in ticks. RunScriptTick gives each live thread of a snapshot one turn,
// settles ending threads, lets the host compose and pump, hands button presses to the frames'
// handlers and then sleeps. Within a turn, instructions go through g_ops or run in the fast loop,
// and a handler ends the turn by moving g_run_state away from kRunOn. The tick's steps answer -1
// to go on, or a run state that RunScriptVm passes to its caller.
i32 g_run_state = 0;
// Bounds of the code block used last. With both at 0 a read of one byte or more misses the cache,
// and CodeHas turns to RefreshCodeRange.
uintptr_t g_code_lo = 0;
uintptr_t g_code_hi = 0;

#ifdef QUENOR_TEST_BUILD
namespace vm_detail {
bool g_step_limited = false;
u64 g_steps_left = 0;
bool g_step_limit_hit = false;
}  // namespace vm_detail
#endif

namespace {
bool g_return_to_title = false;
// -1 means not read yet: the next due frame in RunScriptTick fetches AGGSKIP and keeps the mapped
// divisor here.
i32 g_aggskip = -1;
u32 g_frame_counter = 0;
bool g_force_frame = false;

OpcodeHandler g_ops[0x900];
OpcodeHandler g_builtin_ops[0x900];  // the table as built, for registrations that are removed
bool g_overridden[0x900];  // an opcode of the map whose handler a registration replaced
bool g_ops_ready = false;

// The serial tells a thread from a later one that happens to sit at the same address, which the
// pointer alone cannot do.
struct SnapEntry {
  TScriptThread* t;
  u64 serial;
};

// The list is copied because a turn or a settle step may start or free threads during the walk.
// Threads started meanwhile wait for the next snapshot, and users pass each entry through
// LiveEntry before touching it.
std::vector<SnapEntry> TakeSnapshot() {
  std::vector<SnapEntry> v;
  TScriptThread** list = BuildQunList();
  if (!list) return v;
  for (TScriptThread** p = list; *p; ++p) v.push_back({*p, (*p)->serial});
  return v;
}

TScriptThread* LiveEntry(const SnapEntry& e) {
  TScriptThread* t = IsThreadLive(e.t);
  return t && t->serial == e.serial ? t : nullptr;
}

void OpUndefined(u16 op) { ReportUndefinedOpcode(op); }

void OpPushInt(u16) {
  if (const u8* p = TakeOperands(4)) PushIntFast(LdI32(p));
}

void OpPushFloat(u16) {
  if (const u8* p = TakeOperands(4)) StackPushFloat(LdU32(p));
}

void OpPushString(u16) {
  const u8* p = TakeOperands(2);
  if (!p) return;
  i16 len = LdS16(p);
  if (len < 0) {
    FaultInstruction("string length");
    return;
  }
  const u8* bytes = TakeOperands(static_cast<size_t>(len));
  if (!bytes) return;
  TStringObj* s;
  // The length may or may not count a closing NUL. Bytes 61 62 00 with length 3 go to
  // NewStringSized as they are; 61 62 with length 2 go to NewStringBytes.
  if (len == 0) s = NewString("");
  else if (bytes[len - 1] == 0) s = NewStringSized(reinterpret_cast<const char*>(bytes), len);
  else s = NewStringBytes(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len));  // adds the NUL
  StackPushStringObj(s);
  StackTop()->hash = 0;
}

void OpJump(u16) {
  // The offset counts from the end of the operand. For a jump at offset 10 the operand lies at 12
  // to 15, so 8 leads to 24 and -6 back to the jump itself. The target is not checked here but
  // when the next instruction is fetched.
  if (const u8* p = TakeOperands(4)) CurrentFrame()->ip = RelTarget(p + 4, LdI32(p));
}

void OpPop(u16) {
  // StackHas measures from the frame's floor, so a surplus pop faults instead of eating the
  // caller's values.
  if (StackHas(1)) StackPop();
}

void OpClearHandlers(u16) {
  TCallFrame* f = CurrentFrame();
  f->decide_handler = f->cancel_handler = f->extra_handler = nullptr;
}

void OpSetJumpTarget(u16) {
  if (const u8* p = TakeOperands(4)) CurrentFrame()->jump_target = RelTarget(p + 4, LdI32(p));
}

void BuildOpTable() {
  for (auto& h : g_ops) h = OpUndefined;
  for (u16 op = 0x100; op <= 0x1A9; ++op)
    g_ops[op] = IsIntOperatorCode(op) ? OpIntBinary : IsFloatOperatorCode(op) ? OpFloatBinary : OpOperator;
  for (u16 op = 0x1B0; op <= 0x267; ++op) g_ops[op] = OpStoreVariable;
  for (u16 op = 0x270; op <= 0x327; ++op) g_ops[op] = OpStoreElement;
  g_ops[0x800] = OpPushInt;
  g_ops[0x801] = OpPushString;
  g_ops[0x802] = OpLoadVariable;
  g_ops[0x803] = OpPushFloat;
  g_ops[0x80F] = g_ops[0x810] = OpCall;
  g_ops[0x829] = OpLocals;
  g_ops[0x82B] = OpReturn;
  g_ops[0x82C] = OpJump;
  g_ops[0x82D] = g_ops[0x82E] = OpJumpIf;
  g_ops[0x82F] = OpPop;
  g_ops[0x830] = OpCaseSubject;
  g_ops[0x831] = g_ops[0x832] = g_ops[0x833] = g_ops[0x838] = g_ops[0x839] = OpCaseTest;
  g_ops[0x834] = g_ops[0x835] = OpSyscall;
  g_ops[0x836] = OpArgCheck;
  g_ops[0x837] = OpLoadElement;
  g_ops[0x83A] = OpLine;
  g_ops[0x83B] = g_ops[0x83C] = g_ops[0x83D] = OpSetHandler;
  g_ops[0x843] = OpSetAllHandlers;
  g_ops[0x83E] = OpFloatToInt;
  g_ops[0x83F] = OpIntToFloat;
  g_ops[0x844] = OpClearHandlers;
  g_ops[0x845] = OpSetJumpTarget;
  g_ops[0x846] = OpTakeJumpTarget;
  g_ops[0x847] = OpSetExitHandler;
  g_ops[0x850] = OpSwitch;
  // Cells of the operator and store ranges that the map leaves out are not instructions.
  for (u16 op = 0; op < kOpcodeLimit; ++op)
    if (BuiltinOpcodeLayout(op) == TOperandLayout::kUndefined) g_ops[op] = OpUndefined;
  // Copied after the sweep above, so that removing a registration from an undefined cell brings
  // OpUndefined back.
  for (u16 op = 0; op < kOpcodeLimit; ++op) g_builtin_ops[op] = g_ops[op];
  g_ops_ready = true;
}

void EnsureOpTable() {
  if (!g_ops_ready) BuildOpTable();
}

// Settle: ending threads run their exit handlers, then restart or are freed.
i32 Settle() {
  // An ending thread passes through here in stages: first its frames are pointed at their exit
  // handlers, and once its state is kThreadExitDone a later call restarts or frees it. Without
  // exit handlers both stages happen in one call.
  std::vector<SnapEntry> snap = TakeSnapshot();
  if (snap.empty()) return kRunNothingLeft;
  bool main_ended = false;
  for (const SnapEntry& e : snap) {
    TScriptThread* t = LiveEntry(e);
    if (!t) continue;
    if (t->state == kThreadEnded) {
      if (t->id == 0) main_ended = true;
      FreeThread(t);
      continue;
    }
    bool restart_step = t->state == kThreadExitDone;
    if (t->state == kThreadEnding) {
      if (t->id == 0) main_ended = true;
      bool any = false;
      // Every frame is prepared at once, not just the innermost. A frame with an exit handler
      // resumes there; one without gets a null IP, which makes it return as soon as it is run.
      for (i32 i = 0; i <= t->frame_index; ++i) {
        TCallFrame& f = t->frames[i];
        // An ending frame no longer takes button jumps: it only unwinds.
        f.decide_handler = f.cancel_handler = f.extra_handler = nullptr;
        if (f.exit_handler) {
          f.ip = f.exit_handler;
          // Cleared before the handler runs, so that it is started only once.
          f.exit_handler = nullptr;
          f.wake_time = f.wait_stamp = 0;
          any = true;
        } else {
          f.ip = nullptr;
        }
      }
      if (any) t->state = kThreadExitHandlers;
      else restart_step = true;
    }
    if (!restart_step) continue;
    if (t->restart_entry) {
      TCallFrame* cur = ThreadFrame(t);
      // Read before the memset, which wipes this same frame when the thread is at frame 0. The
      // restarted frame sits above the old top: with top 7, slot 7 receives int 0, and base and
      // top become 8.
      i32 top = cur->top;
      t->stack[top].kind = kKindLocal;
      SetInt(&t->stack[top], 0);
      std::memset(&t->frames[0], 0, sizeof(TCallFrame));
      t->frames[0].base = t->frames[0].top = top + 1;
      t->frames[0].ip = t->restart_entry;
      t->frame_index = 0;
      t->state = kThreadRestarted;
      t->restart_entry = nullptr;
      if (t == CurrentThread()) SelectThread(t);
    } else {
      FreeThread(t);
    }
  }
  // The end of thread 0 ends the others too. Only threads still in kThreadRunning are marked, so
  // one already in its exit handlers or just restarted is not sent round again. A new snapshot is
  // needed because the loop above may have freed threads.
  if (main_ended) {
    std::vector<SnapEntry> again = TakeSnapshot();
    if (again.empty()) return kRunNothingLeft;
    for (const SnapEntry& e : again)
      if (TScriptThread* t = LiveEntry(e))
        if (t->state == kThreadRunning) t->state = kThreadEnding;
  }
  return -1;
}

// Dropping all three handlers allows a frame one jump until the script sets new ones. The thread's
// stored presses are cleared only for the innermost frame; a jump in an outer frame leaves them in
// place.
void JumpToHandler(TScriptThread* t, i32 fi, const u8* handler) {
  TCallFrame& f = t->frames[fi];
  f.ip = handler;
  f.decide_handler = f.cancel_handler = f.extra_handler = nullptr;
  f.wake_time = 0;
  if (fi == t->frame_index) t->decide_press = t->cancel_press = t->extra_press = 0;
}

i32 DeliverButtons(VmHost* host) {
  std::vector<SnapEntry> snap = TakeSnapshot();
  if (snap.empty()) return kRunNothingLeft;
  host->SnapshotInputState();
  // Each press is consumed once per tick, before the loop, and then offered to every thread in the
  // snapshot.
  u32 d = host->ConsumePress(130);
  u32 c = host->ConsumePress(131);
  u32 x = host->ConsumePress(136);
  for (const SnapEntry& e : snap) {
    TScriptThread* t = LiveEntry(e);
    if (!t) continue;
    if (d) t->decide_press = d;
    if (c) t->cancel_press = c;
    if (x) t->extra_press = x;
    bool skip = false;
    // Skipping acts like a decide press, so a thread without any press still has to be asked.
    // ShouldSkip is called with that thread selected, and the earlier selection is put back
    // afterwards, as null if that thread is no longer live. With a decide press the question is
    // needless.
    if (!d && !c && !x) {
      TScriptThread* prev = SelectThread(t);
      skip = ShouldSkip() != 0;
      SelectThread(IsThreadLive(prev));
      if (!skip) continue;
    } else if (!d) {
      TScriptThread* prev = SelectThread(t);
      skip = ShouldSkip() != 0;
      SelectThread(IsThreadLive(prev));
    }
    for (i32 i = 0; i <= t->frame_index; ++i) {
      TCallFrame& f = t->frames[i];
      // A handler is taken only while it lies ahead of the frame's IP: at offset 200 it is reached
      // from 120 but ignored from 240. Decide is tested first, and its jump clears the other
      // handlers, so it wins over a cancel in the same tick. An outer frame keeps its new IP until
      // the frames above it return.
      if ((d || skip) && Beyond(f.decide_handler, f.ip)) JumpToHandler(t, i, f.decide_handler);
      if (c && Beyond(f.cancel_handler, f.ip)) JumpToHandler(t, i, f.cancel_handler);
      if (x && Beyond(f.extra_handler, f.ip)) JumpToHandler(t, i, f.extra_handler);
    }
  }
  return -1;
}
}  // namespace

void SetRunState(i32 state) { g_run_state = state; }
i32 GetRunState() { return g_run_state; }

void SetHoldFlag(bool on) { SetClockHold(on); }
bool GetHoldFlag() { return GetClockHold(); }
void SetForceFrameFlag(bool on) { g_force_frame = on; }
u32 GetFrameCounter() { return g_frame_counter; }
void SetReturnToTitle(bool on) { g_return_to_title = on; }
void ResetFrameSkipDivisor() { g_aggskip = -1; }

i32 MapFrameSkipDivisor(i32 n) {
  if (n <= 0) return 0;
  if (n <= 3) return n + 1;
  return 4;
}

void RegisterOpcodeHandler(u16 opcode, OpcodeHandler handler) {
  // Opcodes of the map keep their layout; any other opcode becomes an instruction whose
  // operands only its handler knows.
  RegisterOpcodeHandler(opcode, handler,
                        BuiltinOpcodeLayout(opcode) != TOperandLayout::kUndefined ? BuiltinOpcodeLayout(opcode) : TOperandLayout::kOpaque);
}

void RegisterOpcodeHandler(u16 opcode, OpcodeHandler handler, TOperandLayout layout) {
  // The table must exist before it is changed: a later build would overwrite the registration, and
  // a null handler would find no built-in entry to restore.
  EnsureOpTable();
  if (opcode >= kOpcodeLimit) return;
  // A null handler removes the registration: an opcode of the map gets its built-in handler
  // back, any other becomes undefined again.
  g_ops[opcode] = handler ? handler : g_builtin_ops[opcode];
  SetOpcodeLayout(opcode, handler ? layout : TOperandLayout::kUndefined);
  // A replaced built-in handler no longer runs inline; a new layout changes lengths.
  g_overridden[opcode] = handler && BuiltinOpcodeLayout(opcode) != TOperandLayout::kUndefined;
  // Comes last because the tables depend on the layout and on the override flag set above.
  RebuildAllFastTables();
}

bool OpcodeHasBuiltinHandler(u16 op) { return op < kOpcodeLimit && !g_overridden[op]; }

// Looks up the block that holds p and caches it even if the n bytes do not fit. In a block from
// 1000 to 1100, 4 bytes at 1098 end at 1102 and are refused. The second comparison catches an
// address sum that wraps. When no block holds p, the old range stays.
bool RefreshCodeRange(const u8* p, size_t n) {
  const u8* b = nullptr;
  const u8* e = nullptr;
  if (!FindCodeRange(p, &b, &e)) return false;
  g_code_lo = reinterpret_cast<uintptr_t>(b);
  g_code_hi = reinterpret_cast<uintptr_t>(e);
  auto a = reinterpret_cast<uintptr_t>(p);
  return a + n <= g_code_hi && a + n >= a;
}

// Needed when a code block goes away, since CodeHas would otherwise go on accepting addresses
// inside it.
void InvalidateCodeRangeCache() { g_code_lo = g_code_hi = 0; }

// The null IP is what makes the frame return: the run state is left alone, so the turn goes on and
// the next step runs OpReturn.
void FaultInstruction(const char* what) {
  ReportScriptError(SJ("不正なコードです（%s）。この関数から戻ります"), what);
  if (CurrentFrame()) CurrentFrame()->ip = nullptr;
}

void StackFault() { FaultInstruction("stack"); }

void ReportUndefinedOpcode(u16 op) { ReportScriptError(SJ("コード[%04X]は定義されていません"), static_cast<unsigned>(op)); }

i16 ReadCodeS16() {
  const u8* p = TakeOperands(2);
  return p ? LdS16(p) : 0;
}
u16 ReadCodeU16() {
  const u8* p = TakeOperands(2);
  return p ? LdU16(p) : 0;
}
u32 ReadCodeU32() {
  const u8* p = TakeOperands(4);
  return p ? LdU32(p) : 0;
}
const u8* ReadCodeBytes(size_t len) { return TakeOperands(len); }
void RewindIp(u32 bytes) {
  TCallFrame* f = CurrentFrame();
  // After a fault the IP is null and must stay so, or the frame would not return. To run an
  // instruction again, count the opcode word too: 6 bytes for one with a 4-byte operand.
  if (f && f->ip) f->ip -= bytes;
}

i16 FetchCodeWord() { return ReadCodeS16(); }

namespace {
TInterpreterLoop g_loop = TInterpreterLoop::kFast;

// The reference loop: every instruction through its handler, every operand and stack access
// checked there.
void RunTurnReference() {
  if (!BeginTurn()) return;
  while (RunCheckedInstruction()) {
  }
}
}  // namespace

bool BeginTurn() {
  if (CurrentFrame()->ip) return true;
  if (!TakeSteps(1)) {
    g_run_state = kRunEndTurn;
    return false;
  }
  // Runs the return handler as if a return instruction stood at the null IP, at the cost of one
  // step.
  OpReturn(0x82B);
  return g_run_state == kRunOn;
}

bool RunCheckedInstruction() {
  TCallFrame* f = CurrentFrame();
  if (!TakeSteps(1)) {
    g_run_state = kRunEndTurn;
    return false;
  }
  const u8* ip = f->ip;
  if (!ip) {
    OpReturn(0x82B);
  } else if (!CodeHas(ip, 2)) {
    FaultInstruction("address");
  } else {
    const u16 op = LdU16(ip);
    // The IP moves past the opcode word before the handler runs, since handlers read their
    // operands from there and jumps overwrite it.
    f->ip = ip + 2;
    if (op < kOpcodeLimit) g_ops[op](op);
    else ReportUndefinedOpcode(op);
  }
  // The frame is asked for anew because the handler may have called, returned or ended the thread,
  // leaving f out of date.
  return g_run_state == kRunOn && CurrentFrame();
}

void SelectInterpreterLoop(TInterpreterLoop loop) { g_loop = loop; }
TInterpreterLoop GetInterpreterLoop() { return g_loop; }

// The caller sets the run state to kRunOn beforehand, as RunScriptTick does. With another state
// left over, the reference loop stops after a single instruction.
void RunCurrentThreadTurn() {
  EnsureOpTable();
  if (!CurrentThread()) return;
  if (g_loop == TInterpreterLoop::kFast) RunTurnFast();
  else RunTurnReference();
}

void ResetInterpreterLoopState() {
  g_return_to_title = false;
  g_aggskip = -1;
  g_frame_counter = 0;
  g_force_frame = false;
  g_run_state = kRunOn;
}

void SetStepLimit(u64 steps) {
#ifdef QUENOR_TEST_BUILD
  vm_detail::g_step_limited = steps != 0;
  vm_detail::g_steps_left = steps;
  vm_detail::g_step_limit_hit = false;
#else
  (void)steps;
#endif
}

bool StepLimitReached() {
#ifdef QUENOR_TEST_BUILD
  return vm_detail::g_step_limit_hit;
#else
  return false;
#endif
}

i32 RunScriptTick() {
  EnsureOpTable();
  VmHost* host = GetVmHost();
  UpdateTickClock();
  std::vector<SnapEntry> snap = TakeSnapshot();
  if (snap.empty()) return kRunNothingLeft;
  for (const SnapEntry& e : snap) {
    TScriptThread* t = LiveEntry(e);
    if (!t) continue;
    SelectThread(t);
    g_run_state = kRunOn;
    RunCurrentThreadTurn();
    i32 rs = g_run_state;
    // The turn itself may have freed the thread, so pointer and serial are checked again before
    // its state is read. If the ended thread is thread 0, the whole run stops here without a
    // settle step.
    if (IsThreadLive(t) && t->serial == e.serial && t->state == kThreadEnded) {
      bool main = t->id == 0;
      FreeThread(t);
      if (main) rs = g_run_state = kRunNothingLeft;
    }
    // Only these two states leave the tick. A yield or a spent turn just passes control to the
    // next thread.
    if (rs == kRunLoadSave || rs == kRunNothingLeft) return rs;
  }
  if (ResolveThreadOwners()) {
    i32 r = Settle();
    if (r >= 0) return r;
  }
  // While the clock is held, composing, polling, the message pump and pending requests are left
  // out, but buttons are still delivered below.
  bool hold = GetClockHold();
  if (!hold) {
    if (host->IsFrameDue(g_force_frame)) {
      if (g_aggskip < 0) g_aggskip = MapFrameSkipDivisor(GetEnvInt("AGGSKIP", 0));
      bool compose = true;
      if (IsForcedSkip()) compose = false;
      else if (g_aggskip != 0 && GetSkipSuppress() == 0 && ShouldSkip()) compose = (g_frame_counter % static_cast<u32>(g_aggskip)) == 0;
      if (compose) host->ComposeFrame();
      ++g_frame_counter;
      g_force_frame = false;
      if (host->IsFullScreen()) host->UpdateFullScreenMenuReveal();
    }
    host->PollJoystick();
    host->ProcessPendingMessages();
    if (host->GetScreenLockCount() == 0) {
      host->RaiseBusyRequestEvent();
      if (host->RunPendingRequest()) {
        g_run_state = kRunLoadSave;
        return kRunLoadSave;
      }
      // Looked at only with the screen unlocked, and after pending requests, so a load takes
      // precedence over the return to title.
      if (g_return_to_title) return kRunNothingLeft;
    }
  }
  i32 r = DeliverButtons(host);
  if (r >= 0) return r;
  // Asked again instead of using the value from above, so that a change made since then counts in
  // this tick.
  if (!GetClockHold()) {
    host->UpdateWatchList();
    u32 ms = GetSleepTime();
    if (ms) host->Sleep(ms);
  }
  return -1;
}

i32 RunScriptVm() {
  // A flag left from an earlier run would otherwise end this one at its first unlocked tick.
  g_return_to_title = false;
  for (;;) {
    i32 r = RunScriptTick();
    if (r >= 0) return r;
  }
}

}  // namespace quenor
