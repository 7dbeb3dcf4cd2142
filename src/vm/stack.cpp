// The value stack helpers of the current thread: push, pop, drop range, array element index.
#include <cstdlib>
#include <cstring>

#include "vm/interp_internal.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "platform/sjis.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace {
inline void GrowAfterPush(TScriptThread* t, i32 top) {
  // Growing after the push keeps more than eight free slots, so the next push can write without a
  // check. With capacity 256 the stack grows once top reaches 248.
  if (top >= t->stack_capacity - 8) GrowStack(t);
}
}  // namespace

void GrowStack(TScriptThread* t) {
  i32 cap = t->stack_capacity + 256;
  auto* s = static_cast<TValue*>(VmRealloc(t->stack, sizeof(TValue) * static_cast<size_t>(cap)));
  // Clears just the added slots. It uses the old capacity as the starting point, so it must run
  // before stack_capacity is updated.
  std::memset(s + t->stack_capacity, 0, sizeof(TValue) * 256);
  // The block may have moved, so pointers into the stack taken before a push, including those from
  // StackTop, can be stale after it.
  t->stack = s;
  t->stack_capacity = cap;
}

namespace {
inline TValue* PushSlot() {
  // Gives the first free slot without claiming it; the value counts only after FinishPush has
  // raised top.
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  return &t->stack[f->top];
}

inline void FinishPush() {
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  ++f->top;
  GrowAfterPush(t, f->top);
}
}  // namespace

TValue* StackTop() {
  TCallFrame* f = CurrentFrame();
  return &CurrentThread()->stack[f->top - 1];
}

void StackPop() {
  TCallFrame* f = CurrentFrame();
  if (f->top <= 1) return;  // slot 0 is never popped
  --f->top;
  ReleaseValue(&CurrentThread()->stack[f->top]);
}

void StackPushValue(const TValue& v) {
  *PushSlot() = v;
  // The value is copied before this call can move the stack, so v may itself refer to a stack
  // slot.
  FinishPush();
}

void StackPushInt(i32 x) {
  TValue* s = PushSlot();
  s->kind = kKindLocal;
  SetInt(s, x);
  FinishPush();
}

void StackPushFloat(u32 bits) {
  TValue* s = PushSlot();
  s->kind = kKindLocal;
  SetFloatBits(s, bits);
  FinishPush();
}

void StackPushFloatValue(float f) { StackPushFloat(FloatToBits(f)); }

void StackPushStringObj(TStringObj* str) {
  TValue* s = PushSlot();
  // Popped slots are used again, so the kind is written on every push instead of being taken over
  // from the last value.
  s->kind = kKindLocal;
  s->type = kTypeString;
  s->payload.raw = 0;
  // The pointer is stored as given and no further reference is taken here.
  s->payload.s = str;
  FinishPush();
}

void StackPushString(const char* text) { StackPushStringObj(NewString(text)); }

void StackDropRange(i32 from, i32 to, bool discard) {
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  // Slot 0 is outside every range, as it is in StackPop.
  if (from < 1) from = 1;
  if (to < from) to = from;
  if (discard) {
    for (i32 i = to - 1; i >= from; --i) ReleaseValue(&t->stack[i]);
    f->top = from;
    return;
  }
  if (to == from) {
    // Nothing to move: the result is an int 0 so the caller still gets one value.
    f->top = from;
    StackPushInt(0);
    return;
  }
  // The last value of the range survives. For 3 to 7, slots 5, 4 and 3 are released, slot 6 moves
  // down to 3, and top becomes 4.
  for (i32 i = to - 2; i >= from; --i) ReleaseValue(&t->stack[i]);
  t->stack[from] = t->stack[to - 1];
  f->top = from + 1;
}

i64 ArrayElementIndex(const TValue& array, int n) {
  i32 idx[3] = {0, 0, 0};
  if (n < 1) n = 1;
  if (n > 3) n = 3;
  TCallFrame* f = CurrentFrame();
  TScriptThread* t = CurrentThread();
  // Indices are ints: popping them only lowers top (a non-int index is released properly).
  for (int k = 0; k < n; ++k) {
    // With too few values on the stack the remaining indices stay 0.
    if (f->top <= 1) break;
    TValue* v = &t->stack[f->top - 1];
    idx[k] = v->type == kTypeInt ? v->payload.i : (v->type == kTypeFloat ? FloatToIntTrunc(v->payload.f) : 0);
    StackPop();
  }
  // This test follows the pops, so the indices are off the stack on the error path too.
  if (!IsArrayType(array.type) || !array.payload.a || array.payload.a->dim0 < 1 || array.payload.a->dim1 < 1 ||
      array.payload.a->dim2 < 1) {
    ReportScriptError(SJ("配列が初期化されていません。"));
    return -1;
  }
  const TArrayObj* a = array.payload.a;
  auto wrap = [](i32 i, i32 d) -> i64 {
    // Indices wrap in both directions: with size 4, index 5 becomes 1 and -1 becomes 3.
    i64 r = static_cast<i64>(i) % d;
    return r < 0 ? r + d : r;
  };
  // The last index pushed belongs to the innermost dimension. With dimensions 2, 3 and 4 and idx
  // of 1, 2 and 1, the position is 1 + 2*4 + 1*3*4 = 21.
  i64 pos = wrap(idx[0], a->dim2);
  if (n >= 2) pos += wrap(idx[1], a->dim1) * a->dim2;
  if (n >= 3) pos += wrap(idx[2], a->dim0) * a->dim1 * a->dim2;
  return pos;
}

}  // namespace quenor
