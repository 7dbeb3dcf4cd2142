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
// Taking the address of a label is a GNU extension. With it each inline form jumps straight to the
// next one; without it they share one switch. OP and DISPATCH hide the difference, so the
// instruction bodies are written once.
#define QUENOR_COMPUTED_GOTO 1
#else
#define QUENOR_COMPUTED_GOTO 0
#endif

namespace quenor {
namespace {

// A temporary as the pushes write it: type and kind set, the slot's name hash kept.
inline void SetTemp(TValue* s, i16 type, u64 payload) { SetValueWords(s, MakeValueHead(s->hash, type, kKindLocal), payload); }
// The cast through u32 leaves the upper half of the payload zero: -1 is stored as
// 0x00000000FFFFFFFF, not as 64 set bits.
inline void SetTempInt(TValue* s, i32 x) { SetTemp(s, kTypeInt, static_cast<u32>(x)); }

// C++ division truncates toward zero, so the remainder of a negative index is negative and needs
// `d` added: with d = 10, -1 gives 9, -10 gives 0 and 12 gives 2. `d` must not be 0.
inline i64 WrapIndex(i32 i, i32 d) {
  const i64 r = static_cast<i64>(i) % d;
  return r < 0 ? r + d : r;
}

// An eternal or global table as it stands (one not made yet holds no slot, so no hint matches
// and the checked path makes it).
inline TVariableTable* TableOfScope(int scope) {
  return scope == kKindEternal ? &vm_detail::g_eternal_table : &vm_detail::g_global_table;
}

// Writes that leave memory as it was are skipped: a store the processor must retire is dearer
// than the load that tells it is not needed.
inline void KeepHash(TValue* v, u32 hash) {
  if (v->hash != hash) v->hash = hash;
}
inline void KeepElement(TArrayElement* el, u32 w) {
  if (el->raw != w) el->raw = w;
}
// Touches 32 bits, so the other half of a variable's payload stays as it was, unlike KeepElement,
// which sets the whole raw word of an element.
inline void KeepBits(u32* at, u32 w) {
  if (*at != w) *at = w;
}

// A plain read of a number element with one index, wrapped into the last dimension as the
// checked path does it; the element keeps only its 32 bits, as a read through that path leaves
// it. Every array has dimensions of at least 1 (NewArray makes no others).
inline u32 ElementBits(TArrayObj* a, i32 index) {
  // The unsigned comparison settles both ends at once, since a negative index becomes a huge
  // number. With dim2 = 4, index 2 is used directly, 5 wraps to 1 and -1 to 3. The division in
  // WrapIndex is paid for out-of-range indices alone.
  TArrayElement* el = &a->elements[static_cast<u32>(index) < static_cast<u32>(a->dim2) ? index : WrapIndex(index, a->dim2)];
  const u32 w = el->f_bits;
  KeepElement(el, w);
  return w;
}

// The slow side of a push that reached the growth mark.
[[gnu::noinline]] void GrowAfterPush(TScriptThread* t) { GrowStack(t); }

}  // namespace

// Runs instructions until the step allowance is used up, a handler leaves the run state, or no
// frame is left. The locals are the truth while inline forms run, and the frame's own ip and top
// are stale then. So whatever leaves the inline code must first write them back, and must reload
// afterwards if the turn goes on.
void RunTurnFast() {
  if (!BeginTurn()) return;

  // The machine in locals: thread, frame, stack base, the first free slot `sp`, the lowest
  // slot this frame may pop to `fl`, the growth mark, and the instruction pointer.
  TScriptThread* t;
  // Points into the thread's frame array, so a call moves to f + 1 and a return indexes the array
  // again. It is a different block from the value stack, and SET_STACK therefore leaves it alone.
  TCallFrame* f;
  TValue* st;
  TValue* sp;
  TValue* fl;
  TValue* mark;
  uintptr_t bp;  // the address of the frame's base slot, which locals count from
  const u8* ip;
  // The object whose table serves the instructions (none yet), and the table as an offset from
  // its code so that the entry of `ip` is ip[delta].
  const TScriptObject* serving = nullptr;
  intptr_t delta = 0;
  // The number of the code state that `serving` was looked up under. It is compared after a
  // handler has run, not before each instruction.
  u32 epoch = vm_detail::g_code_epoch;

// Kept as an integer because a local's address is formed before it is checked: base plus a bad
// hint may point outside the stack, which pointer arithmetic does not allow.
#define SET_BASE() bp = reinterpret_cast<uintptr_t>(st) + static_cast<uintptr_t>(static_cast<intptr_t>(f->base)) * sizeof(TValue)
// Rebuilds each pointer into the stack from indices, and must follow anything that may have moved
// the block. The floor is the caller's top, so a frame can reach its arguments but not the
// caller's values; the first frame has floor 1. A capacity of 64 puts the mark at slot 56.
#define SET_STACK(top_index)                                              \
  do {                                                                    \
    st = t->stack;                                                        \
    sp = st + (top_index);                                                \
    mark = st + t->stack_capacity - 8;                                    \
    fl = st + (t->frame_index > 0 ? t->frames[t->frame_index - 1].top : 1); \
    SET_BASE();                                                           \
  } while (0)
// Takes the whole machine from the globals, for use after code that may have changed thread, frame
// or stack. It dereferences the current frame, so the caller must know that there is one.
#define RELOAD()          \
  do {                    \
    t = CurrentThread();  \
    f = CurrentFrame();   \
    SET_STACK(f->top);    \
    ip = f->ip;           \
  } while (0)
#define TOP() static_cast<i32>(sp - st)
// Publishes the ip and top that checked handlers and the next turn start from. Leaving it out
// would run an instruction again or lose the values pushed since the last write.
#define SYNC()     \
  do {             \
    f->ip = ip;    \
    f->top = TOP(); \
  } while (0)
  // After a push: the stack grows when the top reaches capacity - 8.
#define GROW_CHECK()                   \
  do {                                 \
    if (sp >= mark) [[unlikely]] {     \
      const i32 top_now = TOP();       \
      GrowAfterPush(t);                \
      SET_STACK(top_now);              \
    }                                  \
  } while (0)
// The step is taken before the form has tested its operands. A form that then declines must
// therefore leave through generic_counted, which returns the step, and not through generic.
#define STEP()                        \
  do {                                \
    if (!TakeSteps(1)) goto step_out; \
  } while (0)
// With fewer than n steps left, the run is not taken whole: the checked path does its first
// instruction and the rest follow from their own table entries, so the turn ends at the same
// instruction as in single steps. This looks without taking, which is why fused forms may still
// decline through plain generic.
#define FUSED_STEPS(n)               \
  do {                               \
    if (!StepsLeft(n)) goto generic; \
  } while (0)
#define TAKE_FUSED(n) (void)TakeSteps(n)
  // The slot of a local: base + the signed hint, inside the frame's live slots.
#define LOCAL_AT(var, hint_at, bound, otherwise)                                                    \
  const uintptr_t var##_addr = bp + static_cast<uintptr_t>(static_cast<intptr_t>(LdS16(hint_at))) * sizeof(TValue); \
  if (var##_addr < reinterpret_cast<uintptr_t>(st + 1) || var##_addr >= reinterpret_cast<uintptr_t>(bound)) goto otherwise; \
  TValue* const var = reinterpret_cast<TValue*>(var##_addr);
// With base 13, a hint of -2 names slot 11. Slot 0 is refused, as is everything from `bound` up.
// Loads pass the top as the bound; stores pass the value being stored, so that source and target
// differ. The variable's hash is not compared here.
#define LOCAL(var, hint_at, bound) LOCAL_AT(var, hint_at, bound, generic_counted)
  // The same for the first instruction of a fused run (which falls back to the checked path).
#define FUSED_LOCAL(var, hint_at) LOCAL_AT(var, hint_at, sp, generic)

  // BeginTurn has accepted the turn, so the first load of the locals comes from the current thread
  // and frame.
  RELOAD();

#if QUENOR_COMPUTED_GOTO
  // Indexed by the table byte, so the order must be that of the kFast values. A new form needs its
  // label at the matching place; the switch build goes by name and would not show a wrong order.
  static const void* const kLabels[kFastOpCount] = {
      &&L_kFastGeneric,           &&L_kFastPushInt,           &&L_kFastPushFloat,          &&L_kFastPushString,
      &&L_kFastLoadLocalInt,      &&L_kFastLoadLocalNumber,   &&L_kFastLoadGlobalNumber,   &&L_kFastLoadLocalString,
      &&L_kFastLoadGlobalString,  &&L_kFastIntAdd,            &&L_kFastIntSub,             &&L_kFastIntMul,
      &&L_kFastIntLt,             &&L_kFastIntLe,             &&L_kFastIntGt,              &&L_kFastIntGe,
      &&L_kFastIntEq,             &&L_kFastIntNe,             &&L_kFastIntOther,           &&L_kFastFloatBinary,
      &&L_kFastConcat,            &&L_kFastStoreLocalInt,     &&L_kFastStoreLocalIntDrop,  &&L_kFastStoreLocalFloat,
      &&L_kFastStoreLocalFloatDrop, &&L_kFastStoreLocalString, &&L_kFastStoreLocalStringDrop, &&L_kFastStoreGlobalInt,
      &&L_kFastStoreGlobalIntDrop, &&L_kFastCompoundLocalInt, &&L_kFastCompoundLocalIntDrop, &&L_kFastCompoundLocalAdd,
      &&L_kFastCompoundLocalAddDrop, &&L_kFastLoadElement1,   &&L_kFastLoadGlobalElement, &&L_kFastLoadLocalElement,
      &&L_kFastJump,              &&L_kFastJumpTrue,          &&L_kFastJumpFalse,          &&L_kFastPop,
      &&L_kFastCall,              &&L_kFastCallDrop,          &&L_kFastReturn,             &&L_kFastSyscall,
      &&L_kFastCompareBranch,     &&L_kFastCompareLtFalse,    &&L_kFastCompareLeFalse,     &&L_kFastCompareGtFalse,
      &&L_kFastCompareGeFalse,    &&L_kFastCompareEqFalse,    &&L_kFastCompareNeFalse,     &&L_kFastIncrement,         &&L_kFastDecrement,         &&L_kFastIncrementJump,      &&L_kFastDecrementJump,
      &&L_kFastLocalConstOp,      &&L_kFastLocalConstAdd,     &&L_kFastLocalConstSub,      &&L_kFastLocalConstMul,
      &&L_kFastConstOp,           &&L_kFastConstAdd,          &&L_kFastConstSub,           &&L_kFastConstMul,
      &&L_kFastIndexLocalElement, &&L_kFastIndexGlobalElement,
  };
#define OP(name) L_##name:
// The table has a byte for each offset in the code, and ip[delta] is the one that belongs to `ip`.
// No range check is made, so `ip` must be inside the serving object.
#define DISPATCH() goto* kLabels[ip[delta]]
#else
#define OP(name) case name:
#define DISPATCH() goto dispatch
#endif

arrive:
  // The IP came from a handler: code may have been installed or freed meanwhile.
  if (epoch != vm_detail::g_code_epoch) {
    // The remembered object may be gone, so it is forgotten before its code pointer and size are
    // consulted again.
    epoch = vm_detail::g_code_epoch;
    serving = nullptr;
  }
// The unsigned difference rejects addresses below the code as well as past its end. Calls and
// returns come here, skipping the epoch test, because they may cross into another object; staying
// in the same one costs just this comparison.
enter:
  // The IP came from a handler, a call or a return: find the table that serves it.
  if (!serving || reinterpret_cast<uintptr_t>(ip) - reinterpret_cast<uintptr_t>(serving->code) >= serving->code_size) {
    TScriptObject* o = FindLiveObjectByCode(ip);
    // Code without a table still runs: the checked path does one instruction, and control comes
    // back here for the next.
    if (!o || !o->fast) goto generic;
    serving = o;
    // One offset serves the whole object, so moving `ip` moves the table position with it and no
    // second pointer has to be kept in step.
    delta = o->fast - o->code;
  }
  DISPATCH();

#if !QUENOR_COMPUTED_GOTO
dispatch:
  switch (ip[delta]) {
#endif

  OP(kFastGeneric) goto generic;

  OP(kFastPushInt) {
    // The layout is a u16 opcode and a 32-bit constant, 6 bytes together. The float push reads the
    // same shape and stores the bits unconverted.
    STEP();
    SetTempInt(sp, LdI32(ip + 2));
    ++sp;
    ip += 6;
    // Checked after the write: the mark lies 8 slots below the end, so the slot at `sp` exists
    // whenever an instruction starts. Growing may move the block, and SET_STACK then derives `sp`
    // and the rest anew.
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastPushFloat) {
    STEP();
    SetTemp(sp, kTypeFloat, LdU32(ip + 2));
    ++sp;
    ip += 6;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastPushString) {
    STEP();
    const i16 len = LdS16(ip + 2);
    const char* bytes = reinterpret_cast<const char*>(ip + 4);
    TStringObj* str;
    // The length counts the bytes stored in the code, including a closing zero if there is one,
    // and this picks the constructor that fits. An empty literal is handled first because
    // bytes[len - 1] would read in front of the text.
    if (len == 0) str = NewString("");
    else if (bytes[len - 1] == 0) str = NewStringSized(bytes, len);
    else str = NewStringBytes(bytes, static_cast<size_t>(len));
    // The slot takes over the new string's reference, so nothing is released here. The hash
    // becomes 0, whereas the number pushes keep what the slot had.
    SetValueWords(sp, MakeValueHead(0, kTypeString, kKindLocal), reinterpret_cast<uintptr_t>(str));
    ++sp;
    // The text lies inside the instruction: with 5 stored bytes the next opcode is at ip + 9.
    ip += 4 + len;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadLocalInt) {
    STEP();
    // Variable instructions share one 10-byte layout: opcode, flags at 2, the name's hash at 4 and
    // the slot hint at 8. The slot's type is tested at run time, because a local may hold
    // something else by now.
    LOCAL(v, ip + 8, sp)
    if (v->type != kTypeInt) goto generic_counted;
    // The copy carries the hash from the instruction, so the value on the stack still tells which
    // variable it came from.
    SetValueWords(sp, MakeValueHead(LdU32(ip + 4), kTypeInt, kKindLocal), static_cast<u32>(v->payload.i));
    ++sp;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadLocalNumber) {
    STEP();
    const i16 flags = LdS16(ip + 2);
    LOCAL(v, ip + 8, sp)
    const bool is_int = ((flags >> 8) & 7) == kTypeInt;
    // An int load insists on an int, while a float load also accepts an int. A float variable read
    // by an int load goes to the checked path.
    if (is_int ? v->type != kTypeInt : (v->type != kTypeInt && v->type != kTypeFloat)) goto generic_counted;
    u32 w = v->payload.f_bits;
    // LoadedNumber gets the address of a copy of the bits, because the operations in the low five
    // flag bits may change the variable as it is read. KeepBits then writes the copy back, which
    // costs no store when nothing changed.
    const TValue out = LoadedNumber(LdU32(ip + 4), is_int, &w, flags & 7, (flags >> 3) & 3);
    KeepBits(&v->payload.f_bits, w);
    *sp = out;
    ++sp;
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
    // The hint is a guess at the slot. It counts when it is inside the table and the slot there
    // bears the right hash; otherwise the checked path looks the variable up. The range test must
    // come first, as the hash is read through the hint.
    if (hint >= tab->count || tab->slots[hint].hash != hash) goto generic_counted;
    TValue* v = &tab->slots[hint];
    const bool is_int = ((flags >> 8) & 7) == kTypeInt;
    if (is_int ? v->type != kTypeInt : (v->type != kTypeInt && v->type != kTypeFloat)) goto generic_counted;
    u32 w = v->payload.f_bits;
    const TValue out = LoadedNumber(hash, is_int, &w, flags & 7, (flags >> 3) & 3);
    KeepBits(&v->payload.f_bits, w);
    *sp = out;
    ++sp;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadLocalString) {
    STEP();
    LOCAL(v, ip + 8, sp)
    if (v->type != kTypeString) goto generic_counted;
    // The variable and the stack now share one string object, and the later pop or store will
    // release the stack's reference. Without this the variable's own reference would be used up.
    AddRefString(v->payload.s);
    SetValueWords(sp, MakeValueHead(LdU32(ip + 4), kTypeString, kKindLocal), v->payload.raw);
    ++sp;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

  OP(kFastLoadGlobalString) {
    STEP();
    const u32 hash = LdU32(ip + 4);
    TVariableTable* tab = TableOfScope((LdS16(ip + 2) >> 5) & 7);
    const u16 hint = LdU16(ip + 8);
    // The type is tested along with the hint, before anything is changed, so a variable that now
    // holds a number is left to the checked path.
    if (hint >= tab->count || tab->slots[hint].hash != hash || tab->slots[hint].type != kTypeString) goto generic_counted;
    const TValue* v = &tab->slots[hint];
    AddRefString(v->payload.s);
    SetValueWords(sp, MakeValueHead(hash, kTypeString, kKindLocal), v->payload.raw);
    ++sp;
    ip += 10;
    GROW_CHECK();
    DISPATCH();
  }

// The result overwrites the left operand's payload, and its type and hash stay. The floor test
// stands first so that the types of slots outside the frame are not consulted. No growth check is
// needed, since the top goes down.
#define INT_BINARY(name, expr)                                      \
  OP(name) {                                                        \
    STEP();                                                         \
    TValue* a = sp - 2;                                             \
    if (a < fl || (a[0].type | a[1].type) != kTypeInt) goto generic_counted; \
    const i32 x = a[0].payload.i, y = a[1].payload.i;               \
    a->payload.raw = static_cast<u32>(expr);                        \
    --sp;                                                           \
    ip += 2;                                                        \
    DISPATCH();                                                     \
  }
  // Greater-or-equal gives -1 for true where the other comparisons here give 1, so 5 >= 3 stores
  // 0x00000000FFFFFFFF. Scripts can see this number, so the fused comparison below has to use the
  // same value.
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
    TValue* a = sp - 2;
    // Mixed ints and floats stay inline. Operands that are objects hold references, which dropping
    // the right slot by moving `sp` would leak, so they go to the checked path.
    if (a < fl || IsObjectType(a[0].type) || IsObjectType(a[1].type)) goto generic_counted;
    BinaryFloat(LdU16(ip), a, a + 1);
    --sp;
    ip += 2;
    DISPATCH();
  }

  OP(kFastConcat) {
    STEP();
    TValue* a = sp - 2;
    if (a < fl || a[0].type != kTypeString || a[1].type != kTypeString) goto generic_counted;
    // The new string is built before either operand is released, as a release may free the text
    // being copied. Both operands may be the same object; each slot has its own reference, so two
    // releases are right.
    TStringObj* r = ConcatStrings(a[0].payload.s, a[1].payload.s);
    ReleaseString(a[1].payload.s);
    ReleaseString(a[0].payload.s);
    SetValueWords(a, MakeValueHead(a->hash, kTypeString, kKindLocal), reinterpret_cast<uintptr_t>(r));
    --sp;
    ip += 2;
    GROW_CHECK();
    DISPATCH();
  }

  // Assigns to a local: the value on top takes the variable's hash and kind, then its record
  // goes into the slot (the old contents released); the keep form leaves it on the stack. The
  // slot may not be the value's own.
#define STORE_LOCAL_NUMBER(name, drop, value_type, payload_expr)       \
  OP(name) {                                                           \
    STEP();                                                            \
    TValue* v = sp - 1;                                                \
    if (v < fl || (v->type != kTypeInt && v->type != kTypeFloat)) goto generic_counted; \
    LOCAL(s, ip + 8, v)                                                \
    const u64 head = MakeValueHead(LdU32(ip + 4), value_type, kKindLocal); \
    const u64 payload = (payload_expr);                                \
    if (drop) KeepHash(v, static_cast<u32>(head)); /* all a dead slot keeps */ \
    else SetValueWords(v, head, payload);                              \
    ReleaseValue(s);                                                   \
    SetValueWords(s, head, payload);                                   \
    if (drop) --sp;                                                    \
    ip += 10;                                                          \
    DISPATCH();                                                        \
  }
  // Int assign truncates a float; float assign converts an int; the other payload stays as is.
#define AS_INT (v->type == kTypeFloat ? static_cast<u32>(FloatToIntTrunc(BitsToFloat(v->payload.f_bits))) : v->payload.raw)
// An int 3 becomes the bits 0x40400000. The conversion goes by value, as copying the int's bits
// would give a tiny float.
#define AS_FLOAT (v->type == kTypeInt ? FloatToBits(static_cast<float>(v->payload.i)) : v->payload.raw)
  // The target slot is not asked for its old type or hash: it takes both from the head, and
  // ReleaseValue first lets go of whatever it held. The payload is worked out before that release.
  // In the drop form the value's slot falls above the top, so its type and payload need no write.
  STORE_LOCAL_NUMBER(kFastStoreLocalInt, false, kTypeInt, AS_INT)
  STORE_LOCAL_NUMBER(kFastStoreLocalIntDrop, true, kTypeInt, AS_INT)
  STORE_LOCAL_NUMBER(kFastStoreLocalFloat, false, kTypeFloat, AS_FLOAT)
  STORE_LOCAL_NUMBER(kFastStoreLocalFloatDrop, true, kTypeFloat, AS_FLOAT)
#undef STORE_LOCAL_NUMBER

#define STORE_LOCAL_STRING(name, drop)                                             \
  OP(name) {                                                                       \
    STEP();                                                                        \
    TValue* v = sp - 1;                                                            \
    if (v < fl || v->type != kTypeString) goto generic_counted;                    \
    LOCAL(s, ip + 8, v)                                                            \
    const u64 head = MakeValueHead(LdU32(ip + 4), kTypeString, kKindLocal);        \
    const u64 payload = v->payload.raw;                                            \
    SetValueWords(v, head, payload);                                               \
    AddRefString(v->payload.s);                                                    \
    ReleaseValue(s);                                                               \
    SetValueWords(s, head, payload);                                               \
    if (drop) {                                                                    \
      --sp;                                                                        \
      ReleaseString(sp->payload.s);                                                \
    }                                                                              \
    ip += 10;                                                                      \
    DISPATCH();                                                                    \
  }
  STORE_LOCAL_STRING(kFastStoreLocalString, false)
  STORE_LOCAL_STRING(kFastStoreLocalStringDrop, true)
#undef STORE_LOCAL_STRING

#define STORE_GLOBAL_INT(name, drop)                                                   \
  OP(name) {                                                                           \
    STEP();                                                                            \
    TValue* v = sp - 1;                                                                \
    const int scope = (LdS16(ip + 2) >> 5) & 7;                                        \
    const u32 hash = LdU32(ip + 4);                                                    \
    TVariableTable* tab = TableOfScope(scope);                                         \
    const u16 hint = LdU16(ip + 8);                                                    \
    if (v < fl || hint >= tab->count || tab->slots[hint].hash != hash ||               \
        (v->type != kTypeInt && v->type != kTypeFloat))                                \
      goto generic_counted;                                                            \
    const u64 head = MakeValueHead(hash, kTypeInt, static_cast<i16>(scope));           \
    const u64 payload = AS_INT;                                                        \
    if (drop) KeepHash(v, hash);                                                       \
    else SetValueWords(v, head, payload);                                              \
    TValue* s = &tab->slots[hint];                                                     \
    ReleaseValue(s);                                                                   \
    SetValueWords(s, head, payload);                                                   \
    if (drop) --sp;                                                                    \
    ip += 10;                                                                          \
    DISPATCH();                                                                        \
  }
  STORE_GLOBAL_INT(kFastStoreGlobalInt, false)
  STORE_GLOBAL_INT(kFastStoreGlobalIntDrop, true)
#undef STORE_GLOBAL_INT
#undef AS_INT
#undef AS_FLOAT

  // Compound int stores to a local: the result goes into the variable's payload (its type kept)
  // and, as an int, into the value's slot.
#define COMPOUND_LOCAL_INT(name, drop, operation_expr)                          \
  OP(name) {                                                                    \
    STEP();                                                                     \
    TValue* v = sp - 1;                                                         \
    if (v < fl || IsObjectType(v->type)) goto generic_counted;                  \
    LOCAL(var, ip + 8, v)                                                       \
    if (IsObjectType(var->type)) goto generic_counted;                          \
    const int operation = (operation_expr);                                     \
    const u64 head = MakeValueHead(LdU32(ip + 4), kTypeInt, kKindLocal);        \
    const i32 b = v->payload.i;                                                 \
    i32 r = 0;                                                                  \
    if (operation != kMod || b != 0) {                                          \
      r = IntCompound(operation, var->payload.i, b);                            \
      var->payload.raw = static_cast<u32>(r);                                   \
    }                                                                           \
    if (drop) KeepHash(v, static_cast<u32>(head));                              \
    else SetValueWords(v, head, static_cast<u32>(r));                           \
    if (drop) --sp;                                                             \
    ip += 10;                                                                   \
    DISPATCH();                                                                 \
  }
#define OPERATION_OF_OPCODE (((LdU16(ip) - 0x1B0) % 0x60) >> 3)
  COMPOUND_LOCAL_INT(kFastCompoundLocalInt, false, OPERATION_OF_OPCODE)
  COMPOUND_LOCAL_INT(kFastCompoundLocalIntDrop, true, OPERATION_OF_OPCODE)
  COMPOUND_LOCAL_INT(kFastCompoundLocalAdd, false, kAdd)
  COMPOUND_LOCAL_INT(kFastCompoundLocalAddDrop, true, kAdd)
#undef OPERATION_OF_OPCODE
#undef COMPOUND_LOCAL_INT

  OP(kFastLoadElement1) {
    // The general read with one index: it handles a local, global or eternal array, and the
    // operations that change the element. The two plain forms further down leave these choices
    // out.
    STEP();
    if (sp - 1 < fl) goto generic_counted;
    const i16 flags = LdS16(ip + 2);
    const int scope = (flags >> 5) & 7, etype = (flags >> 8) & 7;
    const u32 hash = LdU32(ip + 4);
    TValue* var;
    // A local is found by its hint alone, while a table slot must also match the hash, as its
    // place may have changed.
    if (scope == kKindLocal) {
      LOCAL(local, ip + 8, sp)
      var = local;
    } else {
      TVariableTable* tab = TableOfScope(scope);
      const u16 hint = LdU16(ip + 8);
      if (hint >= tab->count || tab->slots[hint].hash != hash) goto generic_counted;
      var = &tab->slots[hint];
    }
    // For a local the bound lets the hint name the index's own slot. That slot holds an int, so
    // the array test turns the case away.
    if ((var->type != kTypeIntArray && var->type != kTypeFloatArray) || sp[-1].type != kTypeInt) goto generic_counted;
    TArrayObj* a = var->payload.a;
    if (!a) goto generic_counted;
    TValue* d = sp - 1;  // the index leaves, the element takes its slot
    const i32 index = d->payload.i;
    // The low five bits are the two operation fields that LoadedNumber takes. With both zero the
    // element is not modified, and its bits can be copied without going through LoadedNumber.
    if ((flags & 0x1F) == 0) {
      // A plain read: the element's bits as the instruction's type.
      SetValueWords(d, MakeValueHead(hash, static_cast<i16>(etype), kKindLocal), ElementBits(a, index));
    } else {
      // The wrapped position is kept as a pointer because the element may be written as well as
      // read: the operation works on `w`, and KeepElement puts it back into the same place.
      TArrayElement* el = &a->elements[static_cast<u32>(index) < static_cast<u32>(a->dim2) ? index : WrapIndex(index, a->dim2)];
      u32 w = el->f_bits;
      // `out` is complete before `*d` is overwritten. The index in that slot was copied out above,
      // and an int holds no reference, so no release is due.
      const TValue out = LoadedNumber(hash, etype == kTypeInt, &w, flags & 7, (flags >> 3) & 3);
      KeepElement(el, w);
      *d = out;
    }
    ip += 10;
    DISPATCH();
  }

  // Plain reads of an element with one index, of a global or a local array: the element's
  // bits as the instruction's type take the index's slot (the top stays where it is).
#define READ_ELEMENT(var)                                                                                  \
  if ((var->type != kTypeIntArray && var->type != kTypeFloatArray) || sp[-1].type != kTypeInt) goto generic_counted; \
  TArrayObj* a = var->payload.a;                                                                           \
  if (!a) goto generic_counted;                                                                            \
  TValue* d = sp - 1;                                                                                      \
  const u32 w = ElementBits(a, d->payload.i);                                                              \
  SetValueWords(d, MakeValueHead(LdU32(ip + 4), static_cast<i16>((LdS16(ip + 2) >> 8) & 7), kKindLocal), w); \
  ip += 10;                                                                                                \
  DISPATCH();

  OP(kFastLoadGlobalElement) {
    STEP();
    // The index must belong to this frame. Just below the floor lie the caller's values.
    if (sp - 1 < fl) goto generic_counted;
    const TVariableTable& tab = vm_detail::g_global_table;
    const u16 hint = LdU16(ip + 8);
    if (hint >= tab.count) goto generic_counted;
    const TValue* var = &tab.slots[hint];
    // Global slots are confirmed by hash after the range test, so a hint that has gone stale costs
    // a checked read and never yields another variable's array.
    if (var->hash != LdU32(ip + 4)) goto generic_counted;
    READ_ELEMENT(var)
  }

  OP(kFastLoadLocalElement) {
    STEP();
    if (sp - 1 < fl) goto generic_counted;
    // Nothing but the slot's range and its type is checked here; the hash in the instruction
    // serves to label the result.
    LOCAL(var, ip + 8, sp)
    READ_ELEMENT(var)
  }
#undef READ_ELEMENT

  OP(kFastJump) {
    STEP();
    // The offset is taken from the end of the 6-byte instruction. DISPATCH follows with the same
    // delta, so a jump must stay inside the object it is in.
    ip = RelTarget(ip + 6, LdI32(ip + 2));
    DISPATCH();
  }

// The truth is read before the release, because a string or array may be freed by it. Lowering
// `sp` first leaves the slot's contents in place, so it can still be tested and released.
#define JUMP_IF(name, when)                                           \
  OP(name) {                                                          \
    STEP();                                                           \
    if (sp - 1 < fl) goto generic_counted;                            \
    --sp;                                                             \
    const bool truth = ValueIsTrue(*sp);                              \
    ReleaseValue(sp);                                                 \
    ip = truth == (when) ? RelTarget(ip + 6, LdI32(ip + 2)) : ip + 6; \
    DISPATCH();                                                       \
  }
  // Both forms consume the value whether or not they jump, so the two paths go on with the same
  // stack height.
  JUMP_IF(kFastJumpTrue, true)
  JUMP_IF(kFastJumpFalse, false)
#undef JUMP_IF

  OP(kFastPop) {
    STEP();
    if (sp - 1 < fl) goto generic_counted;
    // The slot is left first and released second; its reference is the one thing that must not be
    // forgotten.
    --sp;
    ReleaseValue(sp);
    ip += 2;
    DISPATCH();
  }

// All tests stand before the first change, so a declined call can start afresh. With top 20 and
// argc 2, the arguments are in 18 and 19 and the count goes into 20. The callee is set up while
// the caller's top is 21; then that top drops to 18, which becomes the callee's floor and marks
// where the return cleans up.
#define CALL(name, drop)                                                                        \
  OP(name) {                                                                                    \
    STEP();                                                                                     \
    const i16 argc = LdS16(ip + 10);                                                            \
    const u8* target = ResolveCallCache(LdU32(ip + 6), LdU32(ip + 2));                          \
    if (argc < 0 || argc > sp - fl || !target || t->frame_index + 1 >= kMaxFrames) goto generic_counted; \
    f->discard = drop;                                                                          \
    SetTempInt(sp, argc);                                                                       \
    ++sp;                                                                                       \
    GROW_CHECK();                                                                               \
    f->ip = ip + 12;                                                                            \
    f->top = TOP();                                                                             \
    TCallFrame* callee = f + 1;                                                                 \
    InitPushedFrame(callee, *f);                                                                \
    ++t->frame_index;                                                                           \
    vm_detail::g_current_frame = callee;                                                        \
    f->top -= argc + 1;                                                                         \
    fl = st + f->top;                                                                           \
    f = callee;                                                                                 \
    SET_BASE();                                                                                 \
    f->ip = target;                                                                             \
    ip = target;                                                                                \
    goto enter;                                                                                 \
  }
  // The drop flag is written to the caller's frame, where it waits until the return reads it. The
  // saved ip is ip + 12, the end of the call instruction.
  CALL(kFastCall, 0)
  CALL(kFastCallDrop, 1)
#undef CALL

  OP(kFastReturn) {
    STEP();
    // Frames with an exit handler, and the thread's first frame, need more than a step back to the
    // caller, so the checked return does them.
    if (f->exit_handler || t->frame_index == 0) goto generic_counted;
    // Kept before `f` changes, since the callee's top is in no frame field at this point.
    TValue* const to_slot = sp;  // the callee's top
    --t->frame_index;
    f = &t->frames[t->frame_index];
    vm_detail::g_current_frame = f;
    // The callee's stack is cleaned as StackDropRange does it, under the caller's discard flag.
    TValue* from = st + (f->top < 1 ? 1 : f->top);
    // A callee's top below that point makes the range empty instead of negative.
    TValue* to = to_slot < from ? from : to_slot;
    if (f->discard) {
      // Everything goes, the result included, from the top down.
      for (TValue* v = to - 1; v >= from; --v) ReleaseValue(v);
      sp = from;
    } else if (to == from) {
      sp = from;
      // The caller's code expects a value here, so an empty range supplies an int 0.
      SetTempInt(sp, 0);
      ++sp;
      GROW_CHECK();
    } else {
      // The topmost value is the result and is spared. With the range from 18 up to 22, slots 20,
      // 19 and 18 are released, slot 21 moves to 18 and the new top is 19. The move passes the
      // reference on, so no count changes.
      for (TValue* v = to - 2; v >= from; --v) ReleaseValue(v);
      MoveValueWords(from, to - 1);
      sp = from + 1;
    }
    // The caller's frame gets its real top again, and the floor and base are recomputed for it.
    // They still described the callee until now.
    f->top = TOP();
    fl = st + (t->frame_index > 0 ? t->frames[t->frame_index - 1].top : 1);
    SET_BASE();
    ip = f->ip;
    if (!ip) [[unlikely]] {
      // A caller whose IP was cleared unwinds at once, as the return handler goes on doing.
      OpReturn(0x82B);
      // The checked return may have ended the run or removed the last frame, and RELOAD needs a
      // frame to read.
      if (g_run_state != kRunOn || !CurrentFrame()) return;
      RELOAD();
      goto arrive;
    }
    goto enter;
  }

  OP(kFastSyscall) {
    STEP();
    // The ip is set past the instruction beforehand, because a waiting handler that is not
    // finished gets it moved back by these same 8 bytes to run the call again next time.
    f->ip = ip + 8;
    f->top = TOP();
    // The count is sign-extended first: -1 arrives as 0xFFFFFFFF, which DispatchSyscall recognises
    // as reaching below the base, where 65535 would be a different number.
    const i32 rs = DispatchSyscall(*t, LdU32(ip + 2), static_cast<u32>(static_cast<i32>(LdS16(ip + 6))), LdU16(ip) == 0x834);
    // The returned state is adopted only while the global one still says to run, so a state the
    // handler set itself is not overwritten.
    if (rs != kRunOn && g_run_state == kRunOn) g_run_state = rs;
    if (g_run_state != kRunOn || !CurrentFrame()) return;
    // A handler may push frames, as event_fire does, grow the stack or select another thread, so
    // none of the locals can be kept.
    RELOAD();
    goto arrive;
  }

  // load.i local; push.i K; comparison; jt / jf. The two pushed slots keep what the single
  // instructions leave there.
#define COMPARE_BRANCH(name, expr, branch_when)                                          \
  OP(name) {                                                                             \
    FUSED_STEPS(4);                                                                      \
    FUSED_LOCAL(v, ip + 8)                                                               \
    if (v->type != kTypeInt || sp + 2 >= mark) goto generic;                             \
    TAKE_FUSED(4);                                                                       \
    const i32 x = v->payload.i, k = LdI32(ip + 12);                                      \
    const i32 r = (expr);                                                                \
    KeepHash(sp, LdU32(ip + 4)); /* both pushed slots end above the top: only hashes last */ \
    ip = (r != 0) == (branch_when) ? RelTarget(ip + 24, LdI32(ip + 20)) : ip + 24;       \
    DISPATCH();                                                                          \
  }
  // The run is 24 bytes: load 10, push 6, comparison 2, jump 6. In the forms that branch on false,
  // `x < 10` with x = 10 gives 0 and jumps; with x = 9 it gives 1 and goes on at ip + 24. Near the
  // growth mark the run is declined, so the stack grows in the single pushes as it would without
  // fusing.
  COMPARE_BRANCH(kFastCompareBranch, IntOperator(LdU16(ip + 16), x, k), LdU16(ip + 18) == 0x82D)
  COMPARE_BRANCH(kFastCompareLtFalse, x < k ? 1 : 0, false)
  COMPARE_BRANCH(kFastCompareLeFalse, x <= k ? 1 : 0, false)
  COMPARE_BRANCH(kFastCompareGtFalse, x > k ? 1 : 0, false)
  COMPARE_BRANCH(kFastCompareGeFalse, x >= k ? -1 : 0, false)
  COMPARE_BRANCH(kFastCompareEqFalse, x == k ? 1 : 0, false)
  COMPARE_BRANCH(kFastCompareNeFalse, x != k ? 1 : 0, false)
#undef COMPARE_BRANCH

  // load.i local ++ / --; pop: the variable counts, the popped copy leaves only its hash.
#define COUNT_LOCAL(name, step)                                  \
  OP(name) {                                                     \
    FUSED_STEPS(2);                                              \
    FUSED_LOCAL(v, ip + 8)                                       \
    if (v->type != kTypeInt || sp + 1 >= mark) goto generic;     \
    TAKE_FUSED(2);                                               \
    v->payload.f_bits += static_cast<u32>(step);                 \
    KeepHash(sp, LdU32(ip + 4));                                 \
    ip += 12;                                                    \
    DISPATCH();                                                  \
  }
  COUNT_LOCAL(kFastIncrement, 1)
  COUNT_LOCAL(kFastDecrement, -1)
#undef COUNT_LOCAL

  // The same, then the jump back to the loop's head.
#define COUNT_LOCAL_JUMP(name, step)                             \
  OP(name) {                                                     \
    FUSED_STEPS(3);                                              \
    FUSED_LOCAL(v, ip + 8)                                       \
    if (v->type != kTypeInt || sp + 1 >= mark) goto generic;     \
    TAKE_FUSED(3);                                               \
    v->payload.f_bits += static_cast<u32>(step);                 \
    KeepHash(sp, LdU32(ip + 4));                                 \
    ip = RelTarget(ip + 18, LdI32(ip + 14));                     \
    DISPATCH();                                                  \
  }
  COUNT_LOCAL_JUMP(kFastIncrementJump, 1)
  COUNT_LOCAL_JUMP(kFastDecrementJump, -1)
#undef COUNT_LOCAL_JUMP

#define LOCAL_CONST_OP(name, expr)                                                     \
  OP(name) {                                                                           \
    FUSED_STEPS(3);                                                                    \
    FUSED_LOCAL(v, ip + 8)                                                             \
    if (v->type != kTypeInt || sp + 2 >= mark) goto generic;                           \
    TAKE_FUSED(3);                                                                     \
    const i32 x = v->payload.i, k = LdI32(ip + 12);                                    \
    SetValueWords(sp, MakeValueHead(LdU32(ip + 4), kTypeInt, kKindLocal), static_cast<u32>(expr)); \
    ++sp; /* the constant's slot ends above the top with its hash untouched */         \
    ip += 18;                                                                          \
    DISPATCH();                                                                        \
  }
  LOCAL_CONST_OP(kFastLocalConstOp, IntOperator(LdU16(ip + 16), x, k))
  LOCAL_CONST_OP(kFastLocalConstAdd, WrapAdd(x, k))
  LOCAL_CONST_OP(kFastLocalConstSub, WrapSub(x, k))
  LOCAL_CONST_OP(kFastLocalConstMul, WrapMul(x, k))
#undef LOCAL_CONST_OP

#define CONST_OP(name, expr)                                                 \
  OP(name) {                                                                 \
    FUSED_STEPS(2);                                                          \
    TValue* const a = sp - 1;                                                \
    if (a < fl || a->type != kTypeInt || sp + 1 >= mark) goto generic;       \
    TAKE_FUSED(2);                                                           \
    const i32 x = a->payload.i, k = LdI32(ip + 2);                           \
    a->payload.raw = static_cast<u32>(expr);                                 \
    ip += 8;                                                                 \
    DISPATCH();                                                              \
  }
  CONST_OP(kFastConstOp, IntOperator(LdU16(ip + 6), x, k))
  CONST_OP(kFastConstAdd, WrapAdd(x, k))
  CONST_OP(kFastConstSub, WrapSub(x, k))
  CONST_OP(kFastConstMul, WrapMul(x, k))
#undef CONST_OP

  // load.i local; a plain element read with it as the index: the element takes the slot the
  // index's copy would have had. The array is looked up below the top, as the read would find
  // it (the slot of the copy holds an int, never an array).
#define INDEX_ELEMENT(name, FIND_ARRAY)                                                  \
  OP(name) {                                                                             \
    FUSED_STEPS(2);                                                                      \
    FUSED_LOCAL(j, ip + 8)                                                               \
    if (j->type != kTypeInt || sp < fl || sp + 1 >= mark) goto generic;                  \
    FIND_ARRAY                                                                           \
    if ((var->type != kTypeIntArray && var->type != kTypeFloatArray) || !var->payload.a) goto generic; \
    TAKE_FUSED(2);                                                                       \
    const u32 w = ElementBits(var->payload.a, j->payload.i);                             \
    SetValueWords(sp, MakeValueHead(LdU32(ip + 14), static_cast<i16>((LdS16(ip + 12) >> 8) & 7), kKindLocal), w); \
    ++sp;                                                                                \
    ip += 20;                                                                            \
    DISPATCH();                                                                          \
  }
  INDEX_ELEMENT(kFastIndexLocalElement, FUSED_LOCAL(var, ip + 18))
  INDEX_ELEMENT(kFastIndexGlobalElement,
                const TVariableTable& tab = vm_detail::g_global_table;
                const u16 hint = LdU16(ip + 18);
                if (hint >= tab.count || tab.slots[hint].hash != LdU32(ip + 14)) goto generic;
                const TValue* var = &tab.slots[hint];)
#undef INDEX_ELEMENT

#if !QUENOR_COMPUTED_GOTO
  }
#endif

// The checked path runs the instruction from its start, so its step is handed back here to be
// counted once. This holds only if the form has changed nothing yet: an inline form must finish
// its tests before its first write to the stack, a variable or a reference count.
generic_counted:
  // An inline form that does not take this case: the instruction's step is already counted.
#ifdef QUENOR_TEST_BUILD
  if (vm_detail::g_step_limited) ++vm_detail::g_steps_left;
#endif
generic:
  // The handler works on the frame and not on the locals, so ip and top must be written before it
  // runs.
  SYNC();
  // False ends the turn. The locals are out of date by then and are not written back, which would
  // undo what the handler stored.
  if (!RunCheckedInstruction()) return;
  RELOAD();
  // Goes through the epoch test, because the instruction just run may have installed or freed
  // code.
  goto arrive;

// The instruction that found no step left has not changed anything, and `ip` still points at it,
// so the next turn begins with it.
step_out:
  SYNC();
  g_run_state = kRunEndTurn;
  return;

#undef SET_STACK
#undef RELOAD
#undef TOP
#undef SYNC
#undef GROW_CHECK
#undef STEP
#undef FUSED_STEPS
#undef TAKE_FUSED
#undef LOCAL
#undef LOCAL_AT
#undef SET_BASE
#undef FUSED_LOCAL
#undef OP
#undef DISPATCH
}

}  // namespace quenor
