// Expression opcodes: operators, variable and element loads, numeric conversions, and the
// truth, comparison and concatenation rules they share with the other families.
#include <climits>
#include <cstring>
#include <string>

#include "platform/sjis.h"
#include "vm/interp_internal.h"
#include "vm/number_ops.h"
#include "vm/script_errors.h"
#include "vm/variables.h"

namespace quenor {
namespace {
// Character units of a CP932 text: double-byte characters whole as lead<<8|trail (always above
// single bytes, never folded), single bytes as themselves with ASCII letters folded to lower case.
int CompareUnits(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  auto unit = [](std::string_view s, size_t* k) -> u32 {
    u8 c = static_cast<u8>(s[*k]);
    if (IsSjisLeadByte(c) && *k + 1 < s.size()) {
      u32 u = static_cast<u32>(c) << 8 | static_cast<u8>(s[*k + 1]);
      *k += 2;
      return u;
    }
    *k += 1;
    return (c >= 'A' && c <= 'Z') ? c + 32u : c;
  };
  while (i < a.size() && j < b.size()) {
    u32 ua = unit(a, &i), ub = unit(b, &j);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string_view TextOf(const TStringObj* s) { return s ? std::string_view(s->text, StringLength(s)) : std::string_view(); }

void PushDefault(u32 hash, i16 type) {
  TValue v{};
  v.hash = hash;
  v.type = type;
  v.kind = kKindLocal;
  InitValue(&v);
  StackPushValue(v);
}

}  // namespace

bool IsIntOperatorCode(u16 op) {
  switch (op) {
    case 0x100: case 0x108: case 0x110: case 0x118: case 0x120: case 0x128: case 0x130: case 0x138:
    case 0x140: case 0x148: case 0x150: case 0x158: case 0x160: case 0x168: case 0x170: case 0x178:
    case 0x180: case 0x188: return true;
    default: return false;
  }
}

bool IsFloatOperatorCode(u16 op) {
  switch (op) {
    case 0x101: case 0x109: case 0x119: case 0x121: case 0x139: case 0x141: case 0x149: case 0x151:
    case 0x159: case 0x161: return true;
    default: return false;
  }
}

namespace {
bool IsStringOperator(u16 op) {
  switch (op) {
    case 0x11A: case 0x13A: case 0x142: case 0x14A: case 0x152: case 0x15A: case 0x162: return true;
    default: return false;
  }
}

bool IsArrayOperator(u16 op) { return (op >= 0x15B && op <= 0x15D) || (op >= 0x163 && op <= 0x165); }

void StringOperator(u16 op) {
  TValue* a = StackAt(CurrentFrame()->top - 2);
  TValue* b = StackAt(CurrentFrame()->top - 1);
  const TStringObj* sa = a->type == kTypeString ? a->payload.s : nullptr;
  const TStringObj* sb = b->type == kTypeString ? b->payload.s : nullptr;
  if (op == 0x11A) {
    TStringObj* r = ConcatStrings(sa, sb);
    StackPop();
    StackPop();
    StackPushStringObj(r);
    return;
  }
  int c = CompareUnits(TextOf(sa), TextOf(sb));
  i32 r = 0;
  switch (op) {
    case 0x13A: r = c <= 0; break;
    case 0x142: r = c < 0; break;
    case 0x14A: r = c >= 0; break;
    case 0x152: r = c > 0; break;
    case 0x15A: r = c == 0; break;
    case 0x162: r = c != 0; break;
  }
  StackPop();
  StackPop();
  StackPushInt(r);
}

void ArrayOperator(u16 op) {
  TValue* a = StackAt(CurrentFrame()->top - 2);
  TValue* b = StackAt(CurrentFrame()->top - 1);
  bool same = IsObjectType(a->type) && IsObjectType(b->type) && a->payload.a == b->payload.a;
  i32 r = op <= 0x15D ? (same ? 1 : 0) : (same ? 0 : 1);
  StackPop();
  StackPop();
  StackPushInt(r);
}
}  // namespace

bool ValueIsTrue(const TValue& v) {
  switch (v.type) {
    case kTypeInt: return v.payload.i != 0;
    case kTypeFloat: return BitsToFloat(v.payload.f_bits) != 0.0f;
    case kTypeString: return v.payload.s && v.payload.s->size > 1;
    default: return v.payload.a != nullptr;
  }
}

int CompareScriptText(const TStringObj* a, const TStringObj* b) {
  return CompareUnits(TextOf(a), TextOf(b));
}

TStringObj* ConcatStrings(const TStringObj* a, const TStringObj* b) {
  // Written straight into the new string (whose size is checked there).
  const std::string_view x = TextOf(a), y = TextOf(b);
  TStringObj* s = NewStringBytes(nullptr, x.size() + y.size());
  if (!x.empty()) std::memcpy(s->text, x.data(), x.size());
  if (!y.empty()) std::memcpy(s->text + x.size(), y.data(), y.size());
  return s;
}

void ReportTypeMismatch() {
  ReportScriptError(std::string(SJ("発見した変数のタイプが違うエラー")) + "\n" + SJ("スタックに積まれて居ないのに参照したんではないか？"));
}

void ReportUninitialisedArray() { ReportScriptError(SJ("Array : イニシャライズされていない配列を参照しました")); }

void OpOperator(u16 op) {
  if (op >= 0x190) {
    if (op == 0x191 || op == 0x1A8 || op == 0x1A9) return;
    if (op != 0x190 && op != 0x198 && op != 0x1A0 && op != 0x1A1) {
      ReportUndefinedOpcode(op);
      return;
    }
    if (!StackHas(1)) return;
    TValue* v = StackTop();
    if (IsObjectType(v->type)) DropObjectPayload(v);
    u32 w = v->payload.f_bits;
    switch (op) {
      case 0x190: v->payload.raw = w == 0 ? 1u : 0u; break;  // type kept
      case 0x198: v->payload.raw = ~w; break;                 // type kept
      case 0x1A0: v->payload.raw = static_cast<u32>(WrapNeg(static_cast<i32>(w))); break;
      case 0x1A1: v->payload.raw = FloatToBits(-BitsToFloat(w)); break;
    }
    return;
  }
  // Int and float operators have handlers of their own (OpIntBinary, OpFloatBinary).
  if (!IsStringOperator(op) && !IsArrayOperator(op)) {
    ReportUndefinedOpcode(op);
    return;
  }
  if (!StackHas(2)) return;
  if (IsStringOperator(op)) StringOperator(op);
  else ArrayOperator(op);
}

namespace {
// Int and float operators: the result goes into A's slot and B leaves without a release (an
// object operand is replaced by int 0 first).
template <void (*kBinary)(u16, TValue*, const TValue*)>
void NumberBinary(u16 op) {
  TCallFrame* f = CurrentFrame();
  if (!StackHas(2)) return;
  TValue* a = &CurrentThread()->stack[f->top - 2];
  TValue* b = a + 1;
  DropObjectPayload(a);
  DropObjectPayload(b);
  kBinary(op, a, b);
  --f->top;
}
}  // namespace

void OpIntBinary(u16 op) { NumberBinary<BinaryInt>(op); }
void OpFloatBinary(u16 op) { NumberBinary<BinaryFloat>(op); }

TValue* FindOrCreateVariable(const TValue& key, i16 type, u8* hint, bool report_missing) {
  if (TValue* v = FindVariable(key, hint)) return v;
  if (report_missing) ReportUninitialisedArray();
  TValue nv = key;
  nv.type = type;
  InitValue(&nv);
  TValue* v = CreateVariable(nv, hint);
  if (!v) {
    ReleaseValue(&nv);
    FaultInstruction("local slot");
  }
  return v;
}

void OpLoadVariable(u16) {
  const u8* p = TakeOperands(8);
  if (!p) return;
  i16 flags = LdS16(p);
  u32 hash = LdU32(p + 2);
  u8* hint = const_cast<u8*>(p + 6);
  int update = flags & 7, mod = (flags >> 3) & 3, scope = (flags >> 5) & 7;
  i16 type = static_cast<i16>((flags >> 8) & 7);
  if (type > kTypeStringArray || scope > kKindLocal) {
    FaultInstruction("flags");
    return;
  }
  TValue key{};
  key.hash = hash;
  key.kind = static_cast<i16>(scope);
  // Locals are the slots between the frame base and its top; a missing variable is created.
  TValue* v = FindOrCreateVariable(key, type, hint, false);
  if (!v) return;
  bool ok = type == kTypeFloat ? (v->type == kTypeInt || v->type == kTypeFloat) : v->type == type;
  if (!ok) {
    ReportTypeMismatch();
    // A number read as an object (or the reverse) cannot use the payload: push the default.
    if (IsObjectType(type) || IsObjectType(v->type)) {
      PushDefault(hash, type);
      return;
    }
  }
  if (type == kTypeInt || type == kTypeFloat) {
    // The variable is updated before the push, which may move the stack that locals live in.
    u32 w = v->payload.f_bits;
    const TValue out = LoadedNumber(hash, type == kTypeInt, &w, update, mod);
    v->payload.f_bits = w;
    PushFast(out);
    return;
  }
  TValue copy;
  CopyValue(&copy, *v);
  copy.hash = hash;
  copy.type = type;
  copy.kind = kKindLocal;
  StackPushValue(copy);
}

void OpLoadElement(u16) {
  const u8* p = TakeOperands(8);
  if (!p) return;
  i16 flags = LdS16(p);
  u32 hash = LdU32(p + 2);
  u8* hint = const_cast<u8*>(p + 6);
  int update = flags & 7, mod = (flags >> 3) & 3, scope = (flags >> 5) & 7;
  int etype = (flags >> 8) & 7;
  int nidx = flags >> 11;
  if (etype > kTypeString || scope > kKindLocal || nidx < 1 || nidx > 3) {
    FaultInstruction("flags");
    return;
  }
  if (!StackHas(nidx)) return;
  i16 vtype = static_cast<i16>(etype + kTypeIntArray);
  TValue key{};
  key.hash = hash;
  key.kind = static_cast<i16>(scope);
  TValue* v = FindOrCreateVariable(key, vtype, hint, true);
  if (!v) return;
  if (!ElementTypeUsable(v->type, etype)) {
    // Not an array, or strings against numbers: the variable is left alone and a default is used.
    ReportTypeMismatch();
    for (int i = 0; i < nidx; ++i) StackPop();
    PushDefault(hash, static_cast<i16>(etype));
    return;
  }
  TArrayObj* a = v->payload.a;
  AddRefArray(a);  // held while the indices are popped and the result pushed
  TValue av = *v;
  i64 pos = ArrayElementIndex(av, nidx);
  if (pos < 0) {
    PushDefault(hash, static_cast<i16>(etype));
    ReleaseArray(a);
    return;
  }
  TArrayElement* el = &a->elements[pos];
  if (etype == kTypeString) {
    TStringObj* s = el->s;
    if (s) AddRefString(s);
    else s = NewString("");
    StackPushStringObj(s);
    StackTop()->hash = hash;
  } else {
    u32 w = el->f_bits;
    const TValue out = LoadedNumber(hash, etype == kTypeInt, &w, update, mod);
    el->raw = w;
    StackPushValue(out);
  }
  ReleaseArray(a);
}

void OpFloatToInt(u16) {
  if (!StackHas(1)) return;
  TValue* v = StackTop();
  if (v->type == kTypeFloat) SetInt(v, FloatToIntTrunc(BitsToFloat(v->payload.f_bits)));
}

void OpIntToFloat(u16) {
  if (!StackHas(1)) return;
  TValue* v = StackTop();
  if (v->type == kTypeInt) SetFloat(v, static_cast<float>(v->payload.i));
}

}  // namespace quenor
