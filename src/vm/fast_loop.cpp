// The fast instruction loop: thread, frame, stack, top and instruction pointer in locals, the
// common instructions and fused runs inline, each testing its common case first; everything
// else (and every case an inline form does not take) runs through the checked handler, as the
// reference loop would run it, so every fault and report stays the same.
#include "vm/fast_loop.h"

#include "vm/dispatch.h"
#include "vm/fast_table.h"
#include "vm/interp_internal.h"
#include "vm/number_ops.h"
#include "vm/object.h"
#include "vm/variables.h"

#if defined(__GNUC__)
#define QUENOR_COMPUTED_GOTO 1
#else
#define QUENOR_COMPUTED_GOTO 0
#endif

namespace quenor {
namespace {

inline void SetTempInt(TValue* s, i32 x) {
  SetTypeKind(s, kTypeInt, kKindLocal);
  s->payload.raw = static_cast<u32>(x);
}

inline i64 WrapIndex(i32 i, i32 d) {
  const i64 r = static_cast<i64>(i) % d;
  return r < 0 ? r + d : r;
}

inline TVariableTable* TableOfScope(int scope) { return scope == kKindEternal ? GetEternalTable() : GetGlobalTable(); }

}  // namespace

void RunTurnFast(OpcodeHandler const* ops) {
  if (!CurrentFrame()->ip) {
    if (!TakeSteps(1)) {
      g_run_state = kRunEndTurn;
      return;
    }
    OpReturn(0x82B);
    if (g_run_state != kRunOn) return;
  }

  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  TValue* st = t->stack;
  i32 top = f->top;
  i32 floor = t->frame_index > 0 ? t->frames[t->frame_index - 1].top : 1;
  const u8* ip = f->ip;
  // The object whose table serves the instructions: [lo, hi) and its table.
  const u8* lo = nullptr;
  const u8* hi = nullptr;
  const u8* fast = nullptr;
  u32 epoch = vm_detail::g_code_epoch;

#define RELOAD()                                                              \
  do {                                                                        \
    t = CurrentThread();                                                      \
    f = CurrentFrame();                                                       \
    st = t->stack;                                                            \
    top = f->top;                                                             \
    ip = f->ip;                                                               \
    floor = t->frame_index > 0 ? t->frames[t->frame_index - 1].top : 1;       \
  } while (0)
#define GROW_CHECK()                    \
  do {                                  \
    if (top >= t->stack_capacity - 8) { \
      GrowStack(t);                     \
      st = t->stack;                    \
    }                                   \
  } while (0)
#define STEP()                        \
  do {                                \
    if (!TakeSteps(1)) goto step_out; \
  } while (0)
#define FUSED_STEPS(n)                   \
  do {                                   \
    if (!StepsLeft(n)) goto generic;     \
  } while (0)
#define TAKE_FUSED(n) (void)TakeSteps(n)

#if QUENOR_COMPUTED_GOTO
  static const void* const kLabels[kFastOpCount] = {
      &&L_kFastGeneric,           &&L_kFastPushInt,           &&L_kFastPushFloat,          &&L_kFastPushString,
      &&L_kFastLoadLocalInt,      &&L_kFastLoadLocalNumber,   &&L_kFastLoadGlobalNumber,   &&L_kFastLoadLocalString,
      &&L_kFastLoadGlobalString,  &&L_kFastIntAdd,            &&L_kFastIntSub,             &&L_kFastIntMul,
      &&L_kFastIntLt,             &&L_kFastIntLe,             &&L_kFastIntGt,              &&L_kFastIntGe,
      &&L_kFastIntEq,             &&L_kFastIntNe,             &&L_kFastIntOther,           &&L_kFastFloatBinary,
      &&L_kFastConcat,            &&L_kFastStoreLocalInt,     &&L_kFastStoreLocalIntDrop,  &&L_kFastStoreLocalFloat,
      &&L_kFastStoreLocalFloatDrop, &&L_kFastStoreLocalString, &&L_kFastStoreLocalStringDrop, &&L_kFastStoreGlobalInt,
      &&L_kFastStoreGlobalIntDrop, &&L_kFastCompoundLocalInt, &&L_kFastCompoundLocalIntDrop, &&L_kFastLoadElement1,
      &&L_kFastJump,              &&L_kFastJumpTrue,          &&L_kFastJumpFalse,          &&L_kFastPop,
      &&L_kFastCall,              &&L_kFastCallDrop,          &&L_kFastReturn,             &&L_kFastSyscall,
      &&L_kFastCompareBranch,     &&L_kFastIncrement,         &&L_kFastLocalConstOp,       &&L_kFastConstOp,
  };
#define OP(name) L_##name:
#define DISPATCH() goto* kLabels[fast[ip - lo]]
#else
#define OP(name) case name:
#define DISPATCH() goto dispatch
#endif

arrive:
  // The IP came from a handler, a call or a return: find the table that serves it.
  if (epoch != vm_detail::g_code_epoch) {
    epoch = vm_detail::g_code_epoch;
    lo = hi = nullptr;
  }
  if (!(ip >= lo && ip < hi)) {
    TScriptObject* o = FindLiveObjectByCode(ip);
    if (!o || !o->fast) goto generic;
    lo = o->code;
    hi = o->code + o->code_size;
    fast = o->fast;
  }
  DISPATCH();

#if !QUENOR_COMPUTED_GOTO
dispatch:
  switch (fast[ip - lo]) {
#endif

  OP(kFastGeneric) goto generic;

  OP(kFastPushInt) {
    STEP();
    SetTempInt(st + top, LdI32(ip + 2));
    ++top;
    ip += 6;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastPushFloat) {
    STEP();
    TValue* s = st + top;
    SetTypeKind(s, kTypeFloat, kKindLocal);
    s->payload.raw = LdU32(ip + 2);
    ++top;
    ip += 6;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastPushString) {
    STEP();
    const i16 len = LdS16(ip + 2);
    const char* bytes = reinterpret_cast<const char*>(ip + 4);
    TStringObj* str;
    if (len == 0) str = NewString("");
    else if (bytes[len - 1] == 0) str = NewStringSized(bytes, len);
    else str = NewStringBytes(bytes, static_cast<size_t>(len));
    TValue* s = st + top;
    SetTypeKind(s, kTypeString, kKindLocal);
    s->payload.raw = 0;
    s->payload.s = str;
    s->hash = 0;
    ++top;
    ip += 4 + len;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadLocalInt) {
    STEP();
    const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
    if (slot < 1 || slot >= top || st[slot].type != kTypeInt) goto generic_counted;
    TValue* d = st + top;
    d->hash = LdU32(ip + 4);
    SetTempInt(d, st[slot].payload.i);
    ++top;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadLocalNumber) {
    STEP();
    const i16 flags = LdS16(ip + 2);
    const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
    if (slot < 1 || slot >= top) goto generic_counted;
    TValue* v = st + slot;
    const bool is_int = ((flags >> 8) & 7) == kTypeInt;
    if (is_int ? v->type != kTypeInt : (v->type != kTypeInt && v->type != kTypeFloat)) goto generic_counted;
    u32 w = v->payload.f_bits;
    const TValue out = LoadedNumber(LdU32(ip + 4), is_int, &w, flags & 7, (flags >> 3) & 3);
    v->payload.f_bits = w;
    st[top] = out;
    ++top;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadGlobalNumber) {
    STEP();
    const i16 flags = LdS16(ip + 2);
    const u32 hash = LdU32(ip + 4);
    TVariableTable* tab = TableOfScope((flags >> 5) & 7);
    const u16 hint = LdU16(ip + 8);
    if (hint >= tab->count || tab->slots[hint].hash != hash) goto generic_counted;
    TValue* v = &tab->slots[hint];
    const bool is_int = ((flags >> 8) & 7) == kTypeInt;
    if (is_int ? v->type != kTypeInt : (v->type != kTypeInt && v->type != kTypeFloat)) goto generic_counted;
    u32 w = v->payload.f_bits;
    const TValue out = LoadedNumber(hash, is_int, &w, flags & 7, (flags >> 3) & 3);
    v->payload.f_bits = w;
    st[top] = out;
    ++top;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadLocalString) {
    STEP();
    const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
    if (slot < 1 || slot >= top || st[slot].type != kTypeString) goto generic_counted;
    AddRefString(st[slot].payload.s);
    TValue* d = st + top;
    d->hash = LdU32(ip + 4);
    SetTypeKind(d, kTypeString, kKindLocal);
    d->payload = st[slot].payload;
    ++top;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadGlobalString) {
    STEP();
    const u32 hash = LdU32(ip + 4);
    TVariableTable* tab = TableOfScope((LdS16(ip + 2) >> 5) & 7);
    const u16 hint = LdU16(ip + 8);
    if (hint >= tab->count || tab->slots[hint].hash != hash || tab->slots[hint].type != kTypeString) goto generic_counted;
    const TValue* v = &tab->slots[hint];
    AddRefString(v->payload.s);
    TValue* d = st + top;
    d->hash = hash;
    SetTypeKind(d, kTypeString, kKindLocal);
    d->payload = v->payload;
    ++top;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

#define INT_BINARY(name, expr)                                              \
  OP(name) {                                                                \
    STEP();                                                                 \
    if (top - floor < 2) goto generic_counted;                              \
    TValue* a = st + top - 2;                                               \
    if ((a[0].type | a[1].type) != kTypeInt) goto generic_counted;          \
    const i32 x = a[0].payload.i, y = a[1].payload.i;                       \
    a->payload.raw = static_cast<u32>(expr);                                \
    --top;                                                                  \
    ip += 2;                                                                \
    DISPATCH();                                                             \
  }
  INT_BINARY(kFastIntAdd, WrapAdd(x, y))
  INT_BINARY(kFastIntSub, WrapSub(x, y))
  INT_BINARY(kFastIntMul, WrapMul(x, y))
  INT_BINARY(kFastIntLt, x < y ? 1 : 0)
  INT_BINARY(kFastIntLe, x <= y ? 1 : 0)
  INT_BINARY(kFastIntGt, x > y ? 1 : 0)
  INT_BINARY(kFastIntGe, x >= y ? -1 : 0)
  INT_BINARY(kFastIntEq, x == y ? 1 : 0)
  INT_BINARY(kFastIntNe, x != y ? 1 : 0)
  INT_BINARY(kFastIntOther, IntOperator(LdU16(ip), x, y))
#undef INT_BINARY

  OP(kFastFloatBinary) {
    STEP();
    if (top - floor < 2) goto generic_counted;
    TValue* a = st + top - 2;
    if (IsObjectType(a[0].type) || IsObjectType(a[1].type)) goto generic_counted;
    BinaryFloat(LdU16(ip), a, a + 1);
    --top;
    ip += 2;
    DISPATCH();
  }

  OP(kFastConcat) {
    STEP();
    if (top - floor < 2) goto generic_counted;
    TValue* a = st + top - 2;
    if (a[0].type != kTypeString || a[1].type != kTypeString) goto generic_counted;
    TStringObj* r = ConcatStrings(a[0].payload.s, a[1].payload.s);
    ReleaseString(a[1].payload.s);
    ReleaseString(a[0].payload.s);
    SetTypeKind(a, kTypeString, kKindLocal);
    a->payload.raw = 0;
    a->payload.s = r;
    --top;
    ip += 2;
    GROW_CHECK();
    DISPATCH();
  }

  // Assigns to a local: the value on top takes the variable's hash and kind, then its record
  // goes into the slot (the old contents released); the keep form leaves it on the stack.
#define LOCAL_SLOT_FOR_STORE(slot_var)                                             \
  if (top - floor < 1) goto generic_counted;                                       \
  const i64 slot_var = static_cast<i64>(f->base) + LdS16(ip + 8);                  \
  if (slot_var < 1 || slot_var >= top - 1) goto generic_counted;

#define STORE_LOCAL_NUMBER(name, drop, type_ok, convert)          \
  OP(name) {                                                      \
    STEP();                                                       \
    LOCAL_SLOT_FOR_STORE(slot)                                    \
    TValue* v = st + top - 1;                                     \
    if (!(type_ok)) goto generic_counted;                         \
    v->hash = LdU32(ip + 4);                                      \
    v->kind = kKindLocal;                                         \
    convert;                                                      \
    TValue* s = st + slot;                                        \
    ReleaseValue(s);                                              \
    *s = *v;                                                      \
    if (drop) --top;                                              \
    ip += 10;                                                     \
    DISPATCH();                                                   \
  }
#define TO_INT                                                                        \
  if (v->type == kTypeFloat) SetInt(v, FloatToIntTrunc(BitsToFloat(v->payload.f_bits))); \
  v->type = kTypeInt
#define TO_FLOAT                                                             \
  if (v->type == kTypeInt) SetFloat(v, static_cast<float>(v->payload.i));    \
  v->type = kTypeFloat
  STORE_LOCAL_NUMBER(kFastStoreLocalInt, false, v->type == kTypeInt || v->type == kTypeFloat, TO_INT)
  STORE_LOCAL_NUMBER(kFastStoreLocalIntDrop, true, v->type == kTypeInt || v->type == kTypeFloat, TO_INT)
  STORE_LOCAL_NUMBER(kFastStoreLocalFloat, false, v->type == kTypeInt || v->type == kTypeFloat, TO_FLOAT)
  STORE_LOCAL_NUMBER(kFastStoreLocalFloatDrop, true, v->type == kTypeInt || v->type == kTypeFloat, TO_FLOAT)
#undef STORE_LOCAL_NUMBER

#define STORE_LOCAL_STRING(name, drop)                      \
  OP(name) {                                                \
    STEP();                                                 \
    LOCAL_SLOT_FOR_STORE(slot)                              \
    TValue* v = st + top - 1;                               \
    if (v->type != kTypeString) goto generic_counted;       \
    v->hash = LdU32(ip + 4);                                \
    v->kind = kKindLocal;                                   \
    AddRefString(v->payload.s);                             \
    TValue* s = st + slot;                                  \
    ReleaseValue(s);                                        \
    *s = *v;                                                \
    if (drop) {                                             \
      --top;                                                \
      ReleaseString(st[top].payload.s);                     \
    }                                                       \
    ip += 10;                                               \
    DISPATCH();                                             \
  }
  STORE_LOCAL_STRING(kFastStoreLocalString, false)
  STORE_LOCAL_STRING(kFastStoreLocalStringDrop, true)
#undef STORE_LOCAL_STRING

#define STORE_GLOBAL_INT(name, drop)                                                        \
  OP(name) {                                                                                \
    STEP();                                                                                 \
    if (top - floor < 1) goto generic_counted;                                              \
    const int scope = (LdS16(ip + 2) >> 5) & 7;                                             \
    const u32 hash = LdU32(ip + 4);                                                         \
    TVariableTable* tab = TableOfScope(scope);                                              \
    const u16 hint = LdU16(ip + 8);                                                         \
    TValue* v = st + top - 1;                                                               \
    if (hint >= tab->count || tab->slots[hint].hash != hash ||                              \
        (v->type != kTypeInt && v->type != kTypeFloat))                                     \
      goto generic_counted;                                                                 \
    v->hash = hash;                                                                         \
    v->kind = static_cast<i16>(scope);                                                      \
    TO_INT;                                                                                 \
    TValue* s = &tab->slots[hint];                                                          \
    ReleaseValue(s);                                                                        \
    *s = *v;                                                                                \
    if (drop) --top;                                                                        \
    ip += 10;                                                                               \
    DISPATCH();                                                                             \
  }
  STORE_GLOBAL_INT(kFastStoreGlobalInt, false)
  STORE_GLOBAL_INT(kFastStoreGlobalIntDrop, true)
#undef STORE_GLOBAL_INT
#undef TO_INT
#undef TO_FLOAT

#define COMPOUND_LOCAL_INT(name, drop)                                                  \
  OP(name) {                                                                            \
    STEP();                                                                             \
    LOCAL_SLOT_FOR_STORE(slot)                                                          \
    TValue* v = st + top - 1;                                                           \
    TValue* var = st + slot;                                                            \
    if (IsObjectType(v->type) || IsObjectType(var->type)) goto generic_counted;         \
    const u16 op = LdU16(ip);                                                           \
    const int operation = ((op - 0x1B0) % 0x60) >> 3;                                   \
    v->hash = LdU32(ip + 4);                                                            \
    v->kind = kKindLocal;                                                               \
    const i32 b = v->payload.i;                                                         \
    if (operation == kMod && b == 0) {                                                  \
      SetInt(v, 0);                                                                     \
    } else {                                                                            \
      const i32 r = IntCompound(operation, var->payload.i, b);                          \
      var->payload.raw = static_cast<u32>(r);                                           \
      SetInt(v, r);                                                                     \
    }                                                                                   \
    if (drop) --top;                                                                    \
    ip += 10;                                                                           \
    DISPATCH();                                                                         \
  }
  COMPOUND_LOCAL_INT(kFastCompoundLocalInt, false)
  COMPOUND_LOCAL_INT(kFastCompoundLocalIntDrop, true)
#undef COMPOUND_LOCAL_INT
#undef LOCAL_SLOT_FOR_STORE

  OP(kFastLoadElement1) {
    STEP();
    if (top - floor < 1) goto generic_counted;
    const i16 flags = LdS16(ip + 2);
    const int scope = (flags >> 5) & 7, etype = (flags >> 8) & 7;
    const u32 hash = LdU32(ip + 4);
    TValue* var;
    if (scope == kKindLocal) {
      const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
      if (slot < 1 || slot >= top) goto generic_counted;
      var = st + slot;
    } else {
      TVariableTable* tab = TableOfScope(scope);
      const u16 hint = LdU16(ip + 8);
      if (hint >= tab->count || tab->slots[hint].hash != hash) goto generic_counted;
      var = &tab->slots[hint];
    }
    if ((var->type != kTypeIntArray && var->type != kTypeFloatArray) || st[top - 1].type != kTypeInt) goto generic_counted;
    TArrayObj* a = var->payload.a;
    if (!a || a->dim0 < 1 || a->dim1 < 1 || a->dim2 < 1) goto generic_counted;
    --top;
    TArrayElement* el = &a->elements[WrapIndex(st[top].payload.i, a->dim2)];
    u32 w = el->f_bits;
    const TValue out = LoadedNumber(hash, etype == kTypeInt, &w, flags & 7, (flags >> 3) & 3);
    el->raw = w;
    st[top] = out;
    ++top;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastJump) {
    STEP();
    ip = RelTarget(ip + 6, LdI32(ip + 2));
    DISPATCH();
  }

#define JUMP_IF(name, when)                              \
  OP(name) {                                             \
    STEP();                                              \
    if (top - floor < 1) goto generic_counted;           \
    const bool truth = ValueIsTrue(st[top - 1]);         \
    --top;                                               \
    ReleaseValue(st + top);                              \
    ip = truth == (when) ? RelTarget(ip + 6, LdI32(ip + 2)) : ip + 6; \
    DISPATCH();                                          \
  }
  JUMP_IF(kFastJumpTrue, true)
  JUMP_IF(kFastJumpFalse, false)
#undef JUMP_IF

  OP(kFastPop) {
    STEP();
    if (top - floor < 1) goto generic_counted;
    --top;
    ReleaseValue(st + top);
    ip += 2;
    DISPATCH();
  }

#define CALL(name, drop)                                                                       \
  OP(name) {                                                                                   \
    STEP();                                                                                    \
    const i16 argc = LdS16(ip + 10);                                                           \
    const u8* target = ResolveCallCache(LdU32(ip + 6), LdU32(ip + 2));                         \
    if (argc < 0 || argc > top - floor || !target || t->frame_index + 1 >= kMaxFrames) goto generic_counted; \
    f->discard = drop;                                                                         \
    SetTempInt(st + top, argc);                                                                \
    ++top;                                                                                     \
    GROW_CHECK();                                                                              \
    f->ip = ip + 12;                                                                           \
    f->top = top;                                                                              \
    TCallFrame* callee = f + 1;                                                                \
    InitPushedFrame(callee, *f);                                                               \
    ++t->frame_index;                                                                          \
    vm_detail::g_current_frame = callee;                                                       \
    f->top -= argc + 1;                                                                        \
    floor = f->top;                                                                            \
    f = callee;                                                                                \
    f->ip = target;                                                                            \
    ip = target;                                                                               \
    goto arrive;                                                                               \
  }
  CALL(kFastCall, 0)
  CALL(kFastCallDrop, 1)
#undef CALL

  OP(kFastReturn) {
    STEP();
    if (f->exit_handler || t->frame_index == 0) goto generic_counted;
    const i32 callee_top = top;
    --t->frame_index;
    f = &t->frames[t->frame_index];
    vm_detail::g_current_frame = f;
    // The callee's stack is cleaned as StackDropRange does it, under the caller's discard flag.
    i32 from = f->top < 1 ? 1 : f->top;
    i32 to = callee_top < from ? from : callee_top;
    if (f->discard) {
      for (i32 i = to - 1; i >= from; --i) ReleaseValue(st + i);
      top = from;
    } else if (to == from) {
      top = from;
      SetTempInt(st + top, 0);
      ++top;
      GROW_CHECK();
    } else {
      for (i32 i = to - 2; i >= from; --i) ReleaseValue(st + i);
      st[from] = st[to - 1];
      top = from + 1;
    }
    f->top = top;
    floor = t->frame_index > 0 ? t->frames[t->frame_index - 1].top : 1;
    ip = f->ip;
    if (!ip) {
      // A caller whose IP was cleared unwinds at once, as the return handler goes on doing.
      OpReturn(0x82B);
      if (g_run_state != kRunOn || !CurrentFrame()) return;
      RELOAD();
    }
    goto arrive;
  }

  OP(kFastSyscall) {
    STEP();
    f->ip = ip + 8;
    f->top = top;
    const i32 rs = DispatchSyscall(*t, LdU32(ip + 2), static_cast<u32>(static_cast<i32>(LdS16(ip + 6))), LdU16(ip) == 0x834);
    if (rs != kRunOn && g_run_state == kRunOn) g_run_state = rs;
    if (g_run_state != kRunOn || !CurrentFrame()) return;
    RELOAD();
    goto arrive;
  }

  OP(kFastCompareBranch) {
    FUSED_STEPS(4);
    const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
    if (slot < 1 || slot >= top || st[slot].type != kTypeInt || top + 2 >= t->stack_capacity - 8) goto generic;
    TAKE_FUSED(4);
    const i32 k = LdI32(ip + 12);
    const i32 r = IntOperator(LdU16(ip + 16), st[slot].payload.i, k);
    TValue* d = st + top;
    d->hash = LdU32(ip + 4);
    SetTempInt(d, r);
    SetTempInt(d + 1, k);
    ip = (r != 0) == (LdU16(ip + 18) == 0x82D) ? RelTarget(ip + 24, LdI32(ip + 20)) : ip + 24;
    DISPATCH();
  }

  OP(kFastIncrement) {
    FUSED_STEPS(2);
    const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
    if (slot < 1 || slot >= top || st[slot].type != kTypeInt || top + 1 >= t->stack_capacity - 8) goto generic;
    TAKE_FUSED(2);
    u32 w = st[slot].payload.f_bits;
    const TValue out = LoadedNumber(LdU32(ip + 4), true, &w, LdS16(ip + 2) & 7, 0);
    st[slot].payload.f_bits = w;
    st[top] = out;
    ip += 12;
    DISPATCH();
  }

  OP(kFastLocalConstOp) {
    FUSED_STEPS(3);
    const i64 slot = static_cast<i64>(f->base) + LdS16(ip + 8);
    if (slot < 1 || slot >= top || st[slot].type != kTypeInt || top + 2 >= t->stack_capacity - 8) goto generic;
    TAKE_FUSED(3);
    const i32 k = LdI32(ip + 12);
    TValue* d = st + top;
    d->hash = LdU32(ip + 4);
    SetTempInt(d, IntOperator(LdU16(ip + 16), st[slot].payload.i, k));
    SetTempInt(d + 1, k);
    ++top;
    ip += 18;
    DISPATCH();
  }

  OP(kFastConstOp) {
    FUSED_STEPS(2);
    if (top - floor < 1 || st[top - 1].type != kTypeInt || top + 1 >= t->stack_capacity - 8) goto generic;
    TAKE_FUSED(2);
    const i32 k = LdI32(ip + 2);
    TValue* a = st + top - 1;
    SetTempInt(a + 1, k);
    a->payload.raw = static_cast<u32>(IntOperator(LdU16(ip + 6), a->payload.i, k));
    ip += 8;
    DISPATCH();
  }

#if !QUENOR_COMPUTED_GOTO
  }
#endif

generic_counted:
  // An inline form that does not take this case: the instruction's step is already counted.
#ifdef QUENOR_TEST_BUILD
  ++vm_detail::g_steps_left;
#endif
generic:
  // The instruction at `ip` through its checked handler, exactly as the reference loop runs it.
  f->ip = ip;
  f->top = top;
  if (!TakeSteps(1)) {
    g_run_state = kRunEndTurn;
    return;
  }
  if (!ip) {
    OpReturn(0x82B);
  } else if (!CodeHas(ip, 2)) {
    FaultInstruction("address");
  } else {
    const u16 op = LdU16(ip);
    f->ip = ip + 2;
    if (op < kOpcodeLimit) ops[op](op);
    else ReportUndefinedOpcode(op);
  }
  if (g_run_state != kRunOn || !CurrentFrame()) return;
  RELOAD();
  goto arrive;

step_out:
  f->ip = ip;
  f->top = top;
  g_run_state = kRunEndTurn;
  return;

#undef RELOAD
#undef GROW_CHECK
#undef STEP
#undef FUSED_STEPS
#undef TAKE_FUSED
#undef OP
#undef DISPATCH
}

}  // namespace quenor
