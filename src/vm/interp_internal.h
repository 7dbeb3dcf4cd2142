// Shared pieces of the opcode handlers: bounded operand reads, the code-range cache, faults,
// stack floors, truth and CP932 text comparison.
#pragma once
#include <cstdint>
#include <cstring>

#include "vm/interp.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {

extern i32 g_run_state;

#ifdef QUENOR_TEST_BUILD
namespace vm_detail {
extern bool g_step_limited;
extern u64 g_steps_left;
extern bool g_step_limit_hit;
}  // namespace vm_detail
// Takes n steps of the test budget; false (and the limit marked) when fewer are left.
inline bool TakeSteps(u64 n) {
  using namespace vm_detail;
  if (!g_step_limited) return true;
  if (g_step_limit_hit || g_steps_left < n) {
    g_step_limit_hit = true;
    return false;
  }
  g_steps_left -= n;
  return true;
}
inline bool StepsLeft(u64 n) { return !vm_detail::g_step_limited || (!vm_detail::g_step_limit_hit && vm_detail::g_steps_left >= n); }
#else
inline bool TakeSteps(u64) { return true; }
inline bool StepsLeft(u64) { return true; }
#endif
extern uintptr_t g_code_lo;
extern uintptr_t g_code_hi;

// The start of a turn: a frame whose IP is null returns first. False when the turn ends there.
bool BeginTurn();
// One instruction at the current frame's IP through its checked handler, as the reference loop
// runs every instruction. False when the turn ends.
bool RunCheckedInstruction();

// True while an opcode of the map keeps its built-in handler (no registration replaced it).
bool OpcodeHasBuiltinHandler(u16 op);

// Refreshes the range for `p` and checks again; false when `p .. p+n` lies in no code block.
bool RefreshCodeRange(const u8* p, size_t n);
void InvalidateCodeRangeCache();

// True when n bytes at p lie inside one code block.
inline bool CodeHas(const u8* p, size_t n) {
  auto a = reinterpret_cast<uintptr_t>(p);
  if (a >= g_code_lo && a + n <= g_code_hi && a + n >= a) return true;
  return RefreshCodeRange(p, n);
}

// A malformed instruction: reports and makes the current frame return at once.
void FaultInstruction(const char* what);

// Operand bytes of the current instruction (the IP after the opcode), or null after a fault.
// On success the IP moves past them.
inline const u8* TakeOperands(size_t n) {
  TCallFrame* f = CurrentFrame();
  const u8* p = f->ip;
  if (!CodeHas(p, n)) {
    FaultInstruction("operand");
    return nullptr;
  }
  f->ip = p + n;
  return p;
}

inline i16 LdS16(const u8* p) { i16 v; std::memcpy(&v, p, 2); return v; }
inline u16 LdU16(const u8* p) { u16 v; std::memcpy(&v, p, 2); return v; }
inline u32 LdU32(const u8* p) { u32 v; std::memcpy(&v, p, 4); return v; }
inline i32 LdI32(const u8* p) { i32 v; std::memcpy(&v, p, 4); return v; }
inline void StU32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// Address after a rel32 field plus its offset (computed without pointer overflow).
inline const u8* RelTarget(const u8* after, i32 rel) {
  return reinterpret_cast<const u8*>(reinterpret_cast<uintptr_t>(after) + static_cast<uintptr_t>(static_cast<intptr_t>(rel)));
}

inline bool Beyond(const u8* handler, const u8* ip) {
  return handler && reinterpret_cast<uintptr_t>(handler) > reinterpret_cast<uintptr_t>(ip);
}

// Lowest stack index the current frame may pop down to (the caller's top, or 1 at frame 0).
inline i32 FrameFloor() {
  TScriptThread* t = CurrentThread();
  return t->frame_index > 0 ? t->frames[t->frame_index - 1].top : 1;
}
void StackFault();
// True when the current frame holds at least n values above its floor; reports otherwise.
inline bool StackHas(i32 n) {
  if (CurrentFrame()->top - FrameFloor() >= n) return true;
  StackFault();
  return false;
}

// Stack growth after a push (capacity + 256 when top reaches capacity - 8).
void GrowStack(TScriptThread* t);
// A frame pushed on `prev`: every field cleared, top and base at the previous top, IP and line
// copied (the caller then sets the IP).
inline void InitPushedFrame(TCallFrame* f, const TCallFrame& prev) {
  f->ip = prev.ip;
  f->base = prev.top;
  f->top = prev.top;
  f->discard = 0;
  f->line = prev.line;
  f->decide_handler = f->cancel_handler = f->extra_handler = nullptr;
  f->jump_target = f->exit_handler = nullptr;
  for (i32& h : f->hotspot) h = 0;
  f->read_marks = nullptr;
  f->read_mark_lookup = TReadMarkLookup::kNotYet;
  f->wake_time = 0;
  f->wait_stamp = 0;
}

inline void PushFast(const TValue& v) {
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  t->stack[f->top] = v;
  if (++f->top >= t->stack_capacity - 8) GrowStack(t);
}
inline void PushIntFast(i32 x) {
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  TValue* s = &t->stack[f->top];
  s->kind = kKindLocal;
  SetInt(s, x);
  if (++f->top >= t->stack_capacity - 8) GrowStack(t);
}

inline TValue* StackAt(i32 i) { return &CurrentThread()->stack[i]; }

// Truth of a condition: floats != 0.0, strings longer than "", every other payload != 0.
bool ValueIsTrue(const TValue& v);
// Case-insensitive CP932 comparison: characters compared whole (double-byte above single-byte),
// single-byte letters folded to lower case; double-byte characters are never folded.
int CompareScriptText(const TStringObj* a, const TStringObj* b);
// Concatenation into a new string.
TStringObj* ConcatStrings(const TStringObj* a, const TStringObj* b);
// Integer operations with the engine's rules (wrap, /0, %0, INT_MIN cases, shift & 31).
inline i32 WrapMul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }
inline i32 WrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline i32 WrapSub(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
inline i32 WrapNeg(i32 a) { return static_cast<i32>(0u - static_cast<u32>(a)); }
inline i32 IntDiv(i32 a, i32 b) {
  if (b == 0) return WrapMul(a, 10000);
  if (b == -1) return WrapNeg(a);
  return a / b;
}
inline i32 IntMod(i32 a, i32 b) { return (b == 0 || b == -1) ? 0 : a % b; }
inline i32 IntShl(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) << (b & 31)); }
inline i32 IntShr(i32 a, i32 b) { return a >> (b & 31); }
inline float FloatDivByZeroRule(double a, double b) {
  return static_cast<float>(b == 0.0 ? a / 0.00001 : a / b);
}
// An array variable whose elements an element instruction of type `etype` may use: the array
// of that element type, or for int and float instructions either number array (their 4-byte
// elements are read and written by their bits; only strings and non-arrays are refused).
inline bool ElementTypeUsable(i16 var_type, int etype) {
  if (var_type == etype + kTypeIntArray) return true;
  return etype <= kTypeFloat && (var_type == kTypeIntArray || var_type == kTypeFloatArray);
}
// Replaces an object value by int 0 (numbers expected), releasing it.
inline void DropObjectPayload(TValue* v) {
  if (IsObjectType(v->type)) {
    ReleaseValue(v);
    SetInt(v, 0);
  }
}

// The variable of `key` (FindVariable with the hint); when absent it is created with the
// default of `type`, after the uninitialised-array report when `report_missing`. Null (after a
// fault) when a local slot lies outside the frame.
TValue* FindOrCreateVariable(const TValue& key, i16 type, u8* hint, bool report_missing);

void ReportUndefinedOpcode(u16 op);
void ReportTypeMismatch();
void ReportUninitialisedArray();

// Opcode families.
void OpOperator(u16 op);
void OpIntBinary(u16 op);
void OpFloatBinary(u16 op);
bool IsIntOperatorCode(u16 op);
bool IsFloatOperatorCode(u16 op);
void OpLoadVariable(u16 op);
void OpLoadElement(u16 op);
void OpStoreVariable(u16 op);
void OpStoreElement(u16 op);
void OpFloatToInt(u16 op);
void OpIntToFloat(u16 op);
void OpCall(u16 op);
void OpReturn(u16 op);
void OpJumpIf(u16 op);
void OpSwitch(u16 op);
void OpCaseSubject(u16 op);
void OpCaseTest(u16 op);
void OpArgCheck(u16 op);
void OpLocals(u16 op);
void OpSetHandler(u16 op);
void OpSetAllHandlers(u16 op);
void OpTakeJumpTarget(u16 op);
void OpSetExitHandler(u16 op);
void OpLine(u16 op);
void OpSyscall(u16 op);

}  // namespace quenor
