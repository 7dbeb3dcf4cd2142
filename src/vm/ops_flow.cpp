// Control-flow opcodes: calls and returns, conditional jumps, switch and case tests, argument
// checks and locals, button handlers, jump targets, exit handlers, the line opcode, system calls.
#include <cstring>
#include <string>

#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/fast_table.h"
#include "vm/host.h"
#include "vm/interp_internal.h"
#include "vm/object.h"
#include "vm/read_marks.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/variables.h"

namespace quenor {
namespace {
// Moves script execution between places in the bytecode and between call frames. Handlers with
// operands fetch them through TakeOperands, return at once on null, and then mostly redirect the
// ip of a frame. OpCall leaves the arguments and their count just below the new frame, where
// OpArgCheck tests them and OpReturn later drops them. OpCaseSubject parks the switch value in a
// thread variable that OpCaseTest compares against. Button and exit handlers wait in the frame
// until a press or OpReturn takes them.
constexpr u32 kSwitchSubjectKey = 0x11F91FD3;

// A type byte above kTypeStringArray becomes type 0, so a value is still pushed and later slots
// keep their positions.
void PushDefaultOfType(u8 type) {
  TValue v{};
  v.kind = kKindLocal;
  v.type = static_cast<i16>(type <= kTypeStringArray ? type : 0);
  InitValue(&v);
  StackPushValue(v);
}

// Zeroes the wait fields too, so a wait begun at the old position does not carry over to the
// target.
void JumpFrameTo(TCallFrame* f, const u8* target) {
  f->ip = target;
  f->wake_time = 0;
  f->wait_stamp = 0;
}
}  // namespace

void OpCall(u16 op) {
  const u8* p = TakeOperands(10);
  if (!p) return;
  u32 key = LdU32(p);
  u32 cache = LdU32(p + 4);
  i16 argc = LdS16(p + 8);
  TScriptThread* t = CurrentThread();
  TCallFrame* caller = CurrentFrame();
  i32 avail = caller->top - FrameFloor();
  if (argc < 0 || argc > avail) {
    FaultInstruction("argument count");
    return;
  }
  // Kept in the caller's frame because OpReturn reads it there once the callee is gone.
  caller->discard = op == 0x810 ? 1 : 0;
  StackPushInt(argc);
  PushFrame(t);
  // Hands the arguments and the count to the callee. With argc 2 and a caller top of 12, the count
  // goes to slot 12 and the caller's top ends at 10, which is where OpReturn starts dropping.
  t->frames[t->frame_index - 1].top -= argc + 1;
  const u8* target = ResolveCallCache(cache, key);
  if (!target) {
    target = FindScriptFunction(key);
    u32 idx = AddCallCacheEntry(key, target);
    // Index 0 is not stored. A new index is written over the operand in the bytecode itself, so
    // the next run of this call passes it to ResolveCallCache.
    if (idx && idx != cache) {
      StU32(const_cast<u8*>(p + 4), idx);
      CodeBytesWritten(p + 4, 4);
    }
  }
  CurrentFrame()->ip = target;
}

void OpReturn(u16) {
  TScriptThread* t = CurrentThread();
  for (;;) {
    TCallFrame* f = ThreadFrame(t);
    // The handler is cleared before it runs, so the return that ends it goes on to leave the
    // frame.
    if (f->exit_handler) {
      f->ip = f->exit_handler;
      f->exit_handler = nullptr;
      return;
    }
    if (t->frame_index > 0) {
      i32 callee_top = f->top;
      --t->frame_index;
      SelectThread(t);
      TCallFrame* caller = CurrentFrame();
      StackDropRange(caller->top, callee_top, caller->discard != 0);
      // A caller without an ip has nowhere to resume, so the loop returns from that frame as well.
      if (!caller->ip) continue;
      return;
    }
    switch (t->state) {
      case kThreadRunning: t->state = kThreadEnding; break;
      case kThreadExitHandlers: t->state = kThreadExitDone; break;
      case kThreadRestarted: t->state = kThreadEnded; break;
      default:
        // Ending states re-run the return next turn until the settle step acts.
        if (f->ip) f->ip -= 2;
        break;
    }
    SetRunState(kRunEndTurn);
    return;
  }
}

void OpJumpIf(u16 op) {
  const u8* p = TakeOperands(4);
  if (!p || !StackHas(1)) return;
  bool truth = ValueIsTrue(*StackTop());
  StackPop();
  // 0x82D jumps on true, the other form on false. The offset counts from the end of the operand.
  if (truth == (op == 0x82D)) CurrentFrame()->ip = RelTarget(p + 4, LdI32(p));
}

void OpSwitch(u16) {
  const u8* p = TakeOperands(2);
  if (!p) return;
  i16 n = LdS16(p);
  if (n < 1) {
    FaultInstruction("switch table");
    return;
  }
  const u8* table = TakeOperands(static_cast<size_t>(n) * 4);
  if (!table || !StackHas(1)) return;
  TValue* top = StackTop();
  i32 v = top->type == kTypeInt ? top->payload.i : (top->type == kTypeFloat ? FloatToIntTrunc(top->payload.f) : -1);
  StackPop();
  // The last entry is the default. With n = 4, values 0 to 2 pick their own entry, while 3, 7, -1
  // and non-numbers all pick entry 3.
  i32 k = (v < 0 || v >= n) ? n - 1 : v;
  // Each offset counts from the end of its own entry, not from the end of the table.
  const u8* entry = table + 4 * k;
  CurrentFrame()->ip = RelTarget(entry + 4, LdI32(entry));
}

void OpCaseSubject(u16) {
  const u8* p = TakeOperands(4);
  if (!p || !StackHas(1)) return;
  TValue* v = StackTop();
  v->hash = kSwitchSubjectKey;
  v->kind = kKindThread;
  CreateVariable(*v, nullptr);
  --CurrentFrame()->top;  // the variable took the reference
  CurrentFrame()->ip = RelTarget(p + 4, LdI32(p));
}

void OpCaseTest(u16 op) {
  const u8* p = TakeOperands(4);
  if (!p || !StackHas(1)) return;
  const TValue* top = StackTop();
  TValue key{};
  key.hash = kSwitchSubjectKey;
  key.kind = kKindThread;
  const TValue* s = FindVariable(key, nullptr);
  TValue zero{};
  SetInt(&zero, 0);
  // Without a stored subject the test runs against integer 0.
  if (!s) s = &zero;
  int c = 0;
  bool comparable = true;
  if (top->type == kTypeInt) {
    // The case value's type decides the comparison: an integer case 2 equals a float subject 2.9,
    // which is truncated to 2, but a float case 2.0 does not.
    i32 b = s->type == kTypeInt ? s->payload.i : (s->type == kTypeFloat ? FloatToIntTrunc(s->payload.f) : 0);
    c = top->payload.i < b ? -1 : (top->payload.i > b ? 1 : 0);
  } else if (top->type == kTypeFloat) {
    float a = top->payload.f;
    float b = (s->type == kTypeInt || s->type == kTypeFloat) ? ValueAsFloat(*s) : 0.0f;
    c = a < b ? -1 : (a > b ? 1 : 0);
    // With a NaN on either side none of the five tests holds, not even the "or equal" ones.
    if (!(a == a && b == b)) comparable = false;
  } else if (top->type == kTypeString) {
    c = CompareScriptText(top->payload.s, s->type == kTypeString ? s->payload.s : nullptr);
  } else {
    // Arrays: identity for equality; no order.
    bool same = IsObjectType(s->type) && s->payload.a == top->payload.a;
    c = same ? 0 : 1;
    if (op != 0x831) comparable = false;
  }
  bool holds = false;
  // The sign of c is that of case value minus subject: case 5 against subject 3 gives 1, which
  // satisfies 0x832 and 0x839.
  if (comparable) {
    switch (op) {
      case 0x831: holds = c == 0; break;
      case 0x832: holds = c > 0; break;
      case 0x833: holds = c < 0; break;
      case 0x838: holds = c <= 0; break;
      case 0x839: holds = c >= 0; break;
    }
  }
  // The jump is taken when the test fails; a match falls through to the next instruction.
  if (!holds) CurrentFrame()->ip = RelTarget(p + 4, LdI32(p));
}

void OpArgCheck(u16) {
  const u8* p = TakeOperands(2);
  if (!p) return;
  i16 n = LdS16(p);
  if (n < 0) {
    FaultInstruction("parameter list");
    return;
  }
  const u8* types = TakeOperands(static_cast<size_t>(n));
  if (!types) return;
  TCallFrame* f = CurrentFrame();
  i32 base = f->base;
  const TValue* cnt = base >= 1 ? StackAt(base - 1) : nullptr;
  i32 count = cnt && cnt->type == kTypeInt ? cnt->payload.i : 0;
  if (count < 0) count = 0;
  // Keeps the check below inside the stack: with base 5 at most 3 arguments count, and the lowest
  // slot read is 1.
  if (count > base - 2) count = base - 2 < 0 ? 0 : base - 2;
  if (n > count) {
    ReportScriptError(SJ("関数のパラメータが不足しています。"));
    // Pushed in reverse so that types[0] ends up directly under the count, the layout OpCall
    // leaves. Moving base past the new count makes these defaults the parameters.
    for (i32 i = n - 1; i >= 0; --i) PushDefaultOfType(types[i]);
    StackPushInt(n);
    CurrentFrame()->base = CurrentFrame()->top;
    return;
  }
  for (i32 i = 1; i <= n; ++i) {
    if (StackAt(base - 1 - i)->type != types[i - 1])
      ReportScriptError(SJ("関数のパラメータが(%d個中、%d番目)間違っています。"), static_cast<int>(n), static_cast<int>(i));
  }
}

void OpLocals(u16) {
  const u8* p = TakeOperands(2);
  if (!p) return;
  i16 n = LdS16(p);
  if (n < 0) {
    FaultInstruction("local list");
    return;
  }
  const u8* types = TakeOperands(static_cast<size_t>(n));
  if (!types) return;
  // Unlike the parameter defaults, these go in list order, so the first type gets the lowest slot.
  for (i32 i = 0; i < n; ++i) PushDefaultOfType(types[i]);
}

void OpSetHandler(u16 op) {
  const u8* p = TakeOperands(4);
  if (!p) return;
  const u8* h = RelTarget(p + 4, LdI32(p));
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  const u8** slot = op == 0x83B ? &f->decide_handler : (op == 0x83D ? &f->cancel_handler : &f->extra_handler);
  u32* press = op == 0x83B ? &t->decide_press : (op == 0x83D ? &t->cancel_press : &t->extra_press);
  *slot = h;
  // A press that came before the handler was set is used up now, together with the handler.
  if (*press) {
    JumpFrameTo(f, h);
    *slot = nullptr;
    *press = 0;
  }
}

void OpSetAllHandlers(u16) {
  const u8* p = TakeOperands(4);
  if (!p) return;
  const u8* h = RelTarget(p + 4, LdI32(p));
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  f->decide_handler = f->cancel_handler = f->extra_handler = h;
  struct { const u8** slot; u32* press; } order[3] = {
      {&f->decide_handler, &t->decide_press}, {&f->extra_handler, &t->extra_press}, {&f->cancel_handler, &t->cancel_press}};
  // Every pending press is consumed here; handlers without one stay set for later.
  for (auto& o : order) {
    if (*o.press) {
      JumpFrameTo(f, h);
      *o.slot = nullptr;
      *o.press = 0;
    }
  }
}

void OpTakeJumpTarget(u16) {
  TScriptThread* t = CurrentThread();
  // Searches from the innermost frame outwards and redirects one frame at most. No frame is
  // popped, so an outer frame continues at its target only when control returns to it.
  for (i32 i = t->frame_index; i >= 0; --i) {
    TCallFrame& f = t->frames[i];
    if (Beyond(f.jump_target, f.ip)) {
      const u8* target = f.jump_target;
      f.jump_target = nullptr;
      JumpFrameTo(&f, target);
      return;
    }
  }
}

void OpSetExitHandler(u16) {
  const u8* p = TakeOperands(4);
  if (!p) return;
  TCallFrame* f = CurrentFrame();
  f->exit_handler = RelTarget(p + 4, LdI32(p));
  f->wake_time = f->wait_stamp = 0;
}

void OpLine(u16) {
  const u8* p = TakeOperands(2);
  if (!p) return;
  u16 line = LdU16(p);  // an unsigned line number: no negative bitmap offsets
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  f->line = line;
  // Steps back over the two-byte opcode to the start of the instruction.
  const u8* at = p - 2;
  TScriptObject* obj = FindObjectByCode(at);
  if (t->id == 0) {
    // The record is taken from the object each time, so a reload or a freed record never leaves
    // a stale pointer in the frame.
    TReadMarkRecord* r = obj ? obj->read_marks : nullptr;
    f->read_marks = r;
    f->read_mark_lookup = r ? TReadMarkLookup::kFound : TReadMarkLookup::kNone;
    // Without a record only the outermost frame clears the flag; a called function leaves its
    // caller's value standing.
    if (r) SetLineRead(MarkReadLine(r, line) ? 1 : 0);
    else if (t->frame_index == 0) SetLineRead(0);
  }
  const char* ro = GetReadObjectsText();
  // Comes after the record's result so that it overrides it, and applies to every thread.
  if (obj && ro[0] && std::strstr(ro, obj->name)) SetLineRead(1);
  GetVmHost()->DebuggerLine(obj ? obj->name : "", line);
}

void OpSyscall(u16 op) {
  const u8* p = TakeOperands(6);
  if (!p) return;
  u32 key = LdU32(p);
  i16 argc = LdS16(p + 4);
  i32 rs = DispatchSyscall(*CurrentThread(), key, static_cast<u32>(static_cast<i32>(argc)), op == 0x834);
  // A run state already set during the call wins over the returned one.
  if (rs != kRunOn && GetRunState() == kRunOn) SetRunState(rs);
}

}  // namespace quenor
