// Store opcodes: assignment and compound assignment to variables and to array elements, each in a
// keep form and a discard form (keep + 0x60).
#include <string>

#include "platform/sjis.h"
#include "vm/interp_internal.h"
#include "vm/number_ops.h"
#include "vm/opcodes.h"
#include "vm/script_errors.h"
#include "vm/variables.h"

namespace quenor {
namespace {
// Drops the value slot after a discard-form store (numbers need no release).
void DropStored() {
  TValue* v = StackTop();
  if (IsObjectType(v->type)) StackPop();
  else --CurrentFrame()->top;
}

struct VOperands {
  i16 flags;
  u32 hash;
  u8* hint;
  int scope;
};

bool ReadV(VOperands* o) {
  const u8* p = TakeOperands(8);
  if (!p) return false;
  o->flags = LdS16(p);
  o->hash = LdU32(p + 2);
  o->hint = const_cast<u8*>(p + 6);
  o->scope = (o->flags >> 5) & 7;
  if (o->scope > kKindLocal) {
    FaultInstruction("flags");
    return false;
  }
  return true;
}
}  // namespace

void OpStoreVariable(u16 opcode) {
  bool discard = opcode >= 0x210;
  int rel = opcode - (discard ? 0x210 : 0x1B0);
  int op = rel >> 3, type = rel & 7;
  if (!StoreCellDefined(op, type, false)) {
    ReportUndefinedOpcode(opcode);
    return;
  }
  VOperands o;
  if (!ReadV(&o) || !StackHas(1)) return;
  TValue* v = StackTop();
  if (o.scope == kKindLocal && static_cast<i64>(CurrentFrame()->base) + LdS16(o.hint) == CurrentFrame()->top - 1) {
    // The value itself cannot be its own target.
    FaultInstruction("local slot");
    return;
  }
  v->hash = o.hash;
  v->kind = static_cast<i16>(o.scope);
  if (op == kAssign) {
    if (type == kTypeInt) {
      DropObjectPayload(v);
      if (v->type == kTypeFloat) SetInt(v, FloatToIntTrunc(BitsToFloat(v->payload.f_bits)));
      v->type = kTypeInt;
    } else if (type == kTypeFloat) {
      DropObjectPayload(v);
      if (v->type == kTypeInt) SetFloat(v, static_cast<float>(v->payload.i));
      v->type = kTypeFloat;
    } else {
      if (v->type != type) {
        ReportTypeMismatch();
        ReleaseValue(v);
        v->type = static_cast<i16>(type);
        InitValue(v);
      }
      CopyValue(v, *v);  // the variable takes its own reference
    }
    if (!CreateVariable(*v, o.hint)) {
      if (IsObjectType(v->type)) ReleaseValue(v);  // the reference meant for the variable
      FaultInstruction("local slot");
      return;
    }
    if (discard) DropStored();
    return;
  }
  TValue key{};
  key.hash = o.hash;
  key.kind = static_cast<i16>(o.scope);
  // A number operation takes V as a number; a missing variable is created with V's type.
  if (type != kTypeString) DropObjectPayload(v);
  TValue* var = FindOrCreateVariable(key, v->type, o.hint, false);
  if (!var) return;
  v = StackTop();
  if (type == kTypeString) {
    // String append: the variable gets a new string; V is popped; the keep form pushes the result.
    if (var->type != kTypeString) {
      ReportTypeMismatch();
      ReleaseValue(var);
      var->type = kTypeString;
      InitValue(var);
    }
    const TStringObj* rhs = v->type == kTypeString ? v->payload.s : nullptr;
    TStringObj* r = ConcatStrings(var->payload.s, rhs);
    ReleaseString(var->payload.s);
    var->payload.raw = 0;
    var->payload.s = r;
    StackPop();
    if (!discard) {
      AddRefString(r);
      StackPushStringObj(r);
      StackTop()->hash = o.hash;
    }
    return;
  }
  if (IsObjectType(var->type)) {
    ReportTypeMismatch();
    ReleaseValue(var);
    var->type = static_cast<i16>(type);
    InitValue(var);
  }
  // The variable's payload is used by its bits as the operation's type (an int variable under
  // a float operation is read as float bits); the result goes into the payload and the
  // variable keeps its type.
  if (type == kTypeInt) {
    i32 a = var->payload.i, b = v->payload.i;
    if (op == kMod && b == 0) {
      SetInt(v, 0);  // the variable keeps its value
    } else {
      i32 r = IntCompound(op, a, b);
      var->payload.raw = static_cast<u32>(r);
      SetInt(v, r);
    }
  } else {
    float r = FloatCompound(op, BitsToFloat(var->payload.f_bits), ValueAsFloat(*v), false);
    var->payload.raw = FloatToBits(r);
    SetFloat(v, r);
  }
  if (discard) --CurrentFrame()->top;
}

void OpStoreElement(u16 opcode) {
  bool discard = opcode >= 0x2D0;
  int rel = opcode - (discard ? 0x2D0 : 0x270);
  int op = rel >> 3, type = rel & 7;
  if (!StoreCellDefined(op, type, true)) {
    ReportUndefinedOpcode(opcode);
    return;
  }
  VOperands o;
  if (!ReadV(&o)) return;
  int etype = (o.flags >> 8) & 7;
  int nidx = o.flags >> 11;
  if (etype > kTypeString || nidx < 1 || nidx > 3) {
    FaultInstruction("flags");
    return;
  }
  if (!StackHas(nidx + 1)) return;
  i16 vtype = static_cast<i16>(etype + kTypeIntArray);
  TValue key{};
  key.hash = o.hash;
  key.kind = static_cast<i16>(o.scope);
  TValue* var = FindOrCreateVariable(key, vtype, o.hint, true);
  if (!var) return;
  TArrayObj* a = nullptr;
  i64 pos = -1;
  if (!ElementTypeUsable(var->type, etype)) {
    ReportTypeMismatch();
    for (int i = 0; i < nidx; ++i) StackPop();
  } else {
    a = var->payload.a;
    AddRefArray(a);
    TValue av = *var;
    pos = ArrayElementIndex(av, nidx);
  }
  TValue* v = StackTop();
  if (pos < 0) {
    // No element to store into: the value is left or dropped as the form says.
    if (discard) StackPop();
    ReleaseArray(a);
    return;
  }
  TArrayElement* el = &a->elements[pos];
  if (etype == kTypeString) {
    const TStringObj* rhs = v->type == kTypeString ? v->payload.s : nullptr;
    if (!rhs) ReportTypeMismatch();
    if (op == kAssign) {
      TStringObj* s = rhs ? const_cast<TStringObj*>(rhs) : NewString("");
      if (rhs) AddRefString(s);
      ReleaseString(el->s);
      el->s = s;
      if (discard) StackPop();
    } else {
      TStringObj* r = ConcatStrings(el->s, rhs);
      ReleaseString(el->s);
      el->s = r;
      StackPop();
      if (!discard) {
        AddRefString(r);
        StackPushStringObj(r);
        StackTop()->hash = o.hash;
      }
    }
    ReleaseArray(a);
    return;
  }
  DropObjectPayload(v);
  if (op == kAssign) {
    el->raw = v->payload.f_bits;  // the payload as it stands, without conversion
  } else if (etype == kTypeInt) {
    i32 b = v->payload.i;
    el->raw = static_cast<u32>(op == kMod && b == 0 ? 0 : IntCompound(op, el->i, b));
  } else {
    el->raw = FloatToBits(FloatCompound(op, BitsToFloat(el->f_bits), ValueAsFloat(*v), true));
  }
  // The keep form leaves V itself, the right operand.
  if (discard) --CurrentFrame()->top;
  ReleaseArray(a);
}

}  // namespace quenor
