// Building the fast loop's per-byte table: the instruction at each offset is checked to lie
// whole in the code with its jump targets, and the common forms and runs get their entries.
#include "vm/fast_table.h"

#include <cstring>

#include "vm/interp_internal.h"
#include "vm/number_ops.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace {

// Bytes before a written byte where an instruction reading it may start: the longest fused
// run of fixed-size instructions (load 10, push 6, comparison 2, jump 6) and then some.
constexpr u32 kRewriteWindow = 32;

// One instruction as the matchers below see it. The len field must be tested before op or p is
// relied on: op can hold a real opcode while len is 0, and p stays null when nothing whole was
// found.
struct Decoded {
  u16 op = 0;
  size_t len = 0;  // 0: not whole, or its opcode runs through its own handler
  const u8* p = nullptr;  // operands
};

// Takes a 64-bit offset so that a caller can add up instruction lengths and pass the sum
// unchecked; an offset at or past the end gives a Decoded with len 0. The opcode is read only once
// InstructionLength has accepted the bytes.
Decoded At(const u8* code, u32 size, u64 offset) {
  Decoded d;
  if (offset >= size) return d;
  const u8* at = code + offset;
  d.len = InstructionLength(at, code + size);
  if (!d.len) return d;
  d.op = LdU16(at);
  if (!OpcodeHasBuiltinHandler(d.op)) d.len = 0;
  d.p = at + 2;
  return d;
}

// The low three bits of an operator opcode carry the operand type, 0 being int, so 0x118 passes
// while 0x11A, the same operator on strings, does not.
bool IsIntOperator(u16 op) { return op >= 0x100 && op <= 0x188 && (op & 7) == 0; }
bool IsIntComparison(u16 op) { return op >= 0x138 && op <= 0x160 && (op & 7) == 0; }

// A plain or updating int load of a local: flags scope 3, type 0, no modifier.
bool IsLocalIntLoad(const Decoded& d, int* update) {
  // On a false return *update is left untouched, so the caller's initial value stands.
  if (d.op != 0x802 || !d.len) return false;
  const i16 flags = LdS16(d.p);
  if (((flags >> 5) & 7) != kKindLocal || ((flags >> 8) & 7) != kTypeInt || ((flags >> 3) & 3) != 0) return false;
  *update = flags & 7;
  return true;
}

// The displacement counts from the end of the jump: a 6-byte jump at offset 10 with rel -16 lands
// on 0. A target equal to size is accepted because the table has one extra entry there. The sum is
// done in 64 bits, so it cannot wrap.
bool TargetInside(u32 size, u64 after, i32 rel) {
  const i64 t = static_cast<i64>(after) + rel;
  return t >= 0 && t <= static_cast<i64>(size);
}

// Matches the longest run that starts at offset by decoding one instruction after another, and
// returns 0 when no run fits so that FastOpAt falls back to Single. The first instruction must
// already have a nonzero len.
u8 Fused(const u8* code, u32 size, u32 offset, const Decoded& first) {
  int update = 0;
  if (IsLocalIntLoad(first, &update)) {
    const Decoded second = At(code, size, offset + first.len);
    // An updating load fuses only when the next instruction pops the loaded value; with the value
    // gone, updates 1 and 3 can share the increment entry, and 2 and 4 the decrement entry.
    if (update >= 1 && update <= 4) {
      if (!second.len || second.op != 0x82F) return 0;
      const bool up = update == 1 || update == 3;
      const u64 third_at = offset + first.len + second.len;
      const Decoded third = At(code, size, third_at);
      // A jump that leaves the code is kept out of the run; the two-instruction form is used
      // instead and the jump is reached through its own entry.
      if (third.len && third.op == 0x82C && TargetInside(size, third_at + third.len, LdI32(third.p)))
        return up ? kFastIncrementJump : kFastDecrementJump;
      return up ? kFastIncrement : kFastDecrement;
    }
    if (update == 0 && second.len && second.op == 0x837) {
      const i16 flags = LdS16(second.p);
      // For example, flags 0x0860 give scope 3, element type 0 and one index, with the low five
      // bits clear, which selects the local element entry. The shift keeps the sign, so negative
      // flags give a negative nidx and are refused.
      const int scope = (flags >> 5) & 7, etype = (flags >> 8) & 7, nidx = flags >> 11;
      if (nidx != 1 || etype > kTypeFloat || (flags & 0x1F) != 0) return 0;
      if (scope == kKindLocal) return kFastIndexLocalElement;
      if (scope == kKindGlobal) return kFastIndexGlobalElement;
      return 0;
    }
    if (update != 0 || !second.len || second.op != 0x800) return 0;
    const u64 third_at = offset + first.len + second.len;
    const Decoded third = At(code, size, third_at);
    if (!third.len || !IsIntOperator(third.op)) return 0;
    // A comparison without a usable conditional jump after it is not lost: it drops to the switch
    // below and takes kFastLocalConstOp as a three-instruction run.
    if (IsIntComparison(third.op)) {
      const u64 fourth_at = third_at + third.len;
      const Decoded fourth = At(code, size, fourth_at);
      if (fourth.len && (fourth.op == 0x82D || fourth.op == 0x82E) && TargetInside(size, fourth_at + fourth.len, LdI32(fourth.p))) {
        if (fourth.op == 0x82D) return kFastCompareBranch;
        switch (third.op) {
          case 0x140: return kFastCompareLtFalse;
          case 0x138: return kFastCompareLeFalse;
          case 0x150: return kFastCompareGtFalse;
          case 0x148: return kFastCompareGeFalse;
          case 0x158: return kFastCompareEqFalse;
          // Only 0x160 can arrive here, since IsIntComparison admits six opcodes and the other
          // five have cases.
          default: return kFastCompareNeFalse;
        }
      }
    }
    switch (third.op) {
      case 0x118: return kFastLocalConstAdd;
      case 0x120: return kFastLocalConstSub;
      case 0x100: return kFastLocalConstMul;
      default: return kFastLocalConstOp;
    }
  }
  if (first.op == 0x800) {
    const Decoded second = At(code, size, offset + first.len);
    if (second.len && IsIntOperator(second.op)) {
      switch (second.op) {
        case 0x118: return kFastConstAdd;
        case 0x120: return kFastConstSub;
        case 0x100: return kFastConstMul;
        default: return kFastConstOp;
      }
    }
  }
  return 0;
}

// Picks the entry for one instruction on its own. It reads operands through d.p without a test, so
// d.len must be nonzero; forms with no entry of their own get kFastGeneric.
u8 Single(u32 size, u32 offset, const Decoded& d) {
  const u16 op = d.op;
  switch (op) {
    case 0x800: return kFastPushInt;
    case 0x803: return kFastPushFloat;
    case 0x801: return kFastPushString;
    case 0x802: {
      const i16 flags = LdS16(d.p);
      const int scope = (flags >> 5) & 7, type = (flags >> 8) & 7;
      const bool plain = (flags & 7) == 0 && ((flags >> 3) & 3) == 0;
      if (scope == kKindLocal) {
        // The plain int load is tested first because the number entry after it also accepts ints,
        // including those with update or modifier bits.
        if (type == kTypeInt && plain) return kFastLoadLocalInt;
        if (type <= kTypeFloat) return kFastLoadLocalNumber;
        if (type == kTypeString) return kFastLoadLocalString;
      } else if (scope <= kKindGlobal) {
        if (type <= kTypeFloat) return kFastLoadGlobalNumber;
        if (type == kTypeString) return kFastLoadGlobalString;
      }
      return kFastGeneric;
    }
    case 0x837: {
      const i16 flags = LdS16(d.p);
      const int scope = (flags >> 5) & 7, etype = (flags >> 8) & 7, nidx = flags >> 11;
      if (nidx == 1 && etype <= kTypeFloat && scope == kKindGlobal && (flags & 0x1F) == 0) return kFastLoadGlobalElement;
      if (nidx == 1 && etype <= kTypeFloat && scope == kKindLocal && (flags & 0x1F) == 0) return kFastLoadLocalElement;
      // Reached by one-index int and float elements that the two stricter tests above refused,
      // such as those with any of the low five flag bits set.
      if (nidx == 1 && etype <= kTypeFloat && (scope == kKindLocal || scope <= kKindGlobal)) return kFastLoadElement1;
      return kFastGeneric;
    }
    case 0x118: return kFastIntAdd;
    case 0x120: return kFastIntSub;
    case 0x100: return kFastIntMul;
    case 0x140: return kFastIntLt;
    case 0x138: return kFastIntLe;
    case 0x150: return kFastIntGt;
    case 0x148: return kFastIntGe;
    case 0x158: return kFastIntEq;
    case 0x160: return kFastIntNe;
    case 0x11A: return kFastConcat;
    // The target is checked here, while the table is built; a jump out of the code becomes generic
    // and so goes through the checked handler.
    case 0x82C: return TargetInside(size, offset + 6u, LdI32(d.p)) ? kFastJump : kFastGeneric;
    case 0x82D: return TargetInside(size, offset + 6u, LdI32(d.p)) ? kFastJumpTrue : kFastGeneric;
    case 0x82E: return TargetInside(size, offset + 6u, LdI32(d.p)) ? kFastJumpFalse : kFastGeneric;
    case 0x82F: return kFastPop;
    case 0x80F: return kFastCall;
    case 0x810: return kFastCallDrop;
    case 0x82B: return kFastReturn;
    case 0x834: case 0x835: return kFastSyscall;
    default: break;
  }
  // Int operators with their own case have already returned, so this takes the remainder, such as
  // 0x108.
  if (IsIntOperator(op)) return kFastIntOther;
  if (op >= 0x101 && op <= 0x161 && (op & 7) == 1 && OperatorCellDefined(op)) return kFastFloatBinary;
  if (op >= 0x1B0 && op < 0x270) {
    // Variable stores: the assigns of the three kinds to locals, the int assign to tables, and
    // the int compound stores to locals.
    int rel = op - 0x1B0;
    // The store opcodes form two halves of 0x60, the upper one being the drop forms. Opcode 0x218
    // gives rel 0x68, so drop is set and rel becomes 8, which is operation 1 on type 0.
    const bool drop = rel >= 0x60;
    if (drop) rel -= 0x60;
    const int operation = rel >> 3, type = rel & 7;
    const int scope = (LdS16(d.p) >> 5) & 7;
    if (operation == kAssign && scope == kKindLocal) {
      if (type == kTypeInt) return drop ? kFastStoreLocalIntDrop : kFastStoreLocalInt;
      if (type == kTypeFloat) return drop ? kFastStoreLocalFloatDrop : kFastStoreLocalFloat;
      if (type == kTypeString) return drop ? kFastStoreLocalStringDrop : kFastStoreLocalString;
    }
    if (operation == kAssign && scope <= kKindGlobal && type == kTypeInt) return drop ? kFastStoreGlobalIntDrop : kFastStoreGlobalInt;
    // Add is tested ahead of the range check below so that it gets its dedicated entry rather than
    // the shared compound one.
    if (operation == kAdd && type == kTypeInt && scope == kKindLocal) return drop ? kFastCompoundLocalAddDrop : kFastCompoundLocalAdd;
    if (operation > kAssign && operation <= kOr && type == kTypeInt && scope == kKindLocal)
      return drop ? kFastCompoundLocalIntDrop : kFastCompoundLocalInt;
  }
  return kFastGeneric;
}

}  // namespace

// Gives how many instructions an entry stands for, and must agree with the runs Fused matches:
// load, push, comparison and jump make 4. A new fused entry needs a case here, or it would count
// as 1.
int FastOpSteps(u8 fast_op) {
  switch (fast_op) {
    case kFastCompareBranch:
    case kFastCompareLtFalse:
    case kFastCompareLeFalse:
    case kFastCompareGtFalse:
    case kFastCompareGeFalse:
    case kFastCompareEqFalse:
    case kFastCompareNeFalse: return 4;
    case kFastIncrementJump:
    case kFastDecrementJump:
    case kFastLocalConstOp:
    case kFastLocalConstAdd:
    case kFastLocalConstSub:
    case kFastLocalConstMul: return 3;
    case kFastIncrement:
    case kFastDecrement:
    case kFastIndexLocalElement:
    case kFastIndexGlobalElement:
    case kFastConstOp:
    case kFastConstAdd:
    case kFastConstSub:
    case kFastConstMul: return 2;
    default: return 1;
  }
}

// Fused runs are tried before the single form, since a run's first instruction would usually match
// on its own too.
u8 FastOpAt(const u8* code, u32 size, u32 offset) {
  const Decoded d = At(code, size, offset);
  if (!d.len) return kFastGeneric;
  if (u8 fused = Fused(code, size, offset, d)) return fused;
  return Single(size, offset, d);
}

// An existing table is refilled in place, so code_size must not have grown since it was allocated.
void BuildFastTable(TScriptObject* o) {
  if (!o->code) return;
  if (!o->fast) o->fast = static_cast<u8*>(VmAlloc(static_cast<size_t>(o->code_size) + 1));
  // Every byte offset gets an entry, not just instruction starts, so a jump into the middle of a
  // fused run finds the entry for the instruction it lands on.
  for (u32 i = 0; i < o->code_size; ++i) o->fast[i] = FastOpAt(o->code, o->code_size, i);
  o->fast[o->code_size] = kFastGeneric;  // falling off the end is found by the checked path
}

void RebuildAllFastTables() {
  for (TScriptObject* o = GetObjectList(); o; o = o->next) BuildFastTable(o);
}

// Must be called after the bytes have changed, because the entries are computed again from the
// code as it stands. An object without a table has nothing to refresh.
void CodeBytesWritten(const u8* address, size_t n) {
  TScriptObject* o = FindLiveObjectByCode(address);
  if (!o || !o->fast) return;
  const u32 at = static_cast<u32>(address - o->code);
  // A 4-byte write at offset 100 redoes entries 68 to 103. Entries past the write are unaffected
  // because decoding only looks forward. The comparison keeps the unsigned subtraction from
  // wrapping near the start of the code.
  const u32 from = at > kRewriteWindow ? at - kRewriteWindow : 0;
  const u64 end = static_cast<u64>(at) + n;
  for (u32 i = from; i < end && i < o->code_size; ++i) o->fast[i] = FastOpAt(o->code, o->code_size, i);
}

}  // namespace quenor
