// The number rules shared by the instruction loops: load updates and modifiers, the int and
// float operators, and the compound stores.
#pragma once
#include "vm/interp_internal.h"

namespace quenor {

enum StoreOp { kAssign = 0, kMul, kDiv, kMod, kAdd, kSub, kShl, kShr, kAnd, kXor, kOr };

// Applies a load's update to an int slot and returns the value read.
inline i32 UpdateInt(u32* payload32, int update) {
  i32 x = static_cast<i32>(*payload32);
  switch (update) {
    case 1: x = WrapAdd(x, 1); *payload32 = static_cast<u32>(x); return x;
    case 2: x = WrapSub(x, 1); *payload32 = static_cast<u32>(x); return x;
    case 3: *payload32 = static_cast<u32>(WrapAdd(x, 1)); return x;
    case 4: *payload32 = static_cast<u32>(WrapSub(x, 1)); return x;
    default: return x;
  }
}

inline float UpdateFloat(u32* bits, int update) {
  float x = BitsToFloat(*bits);
  switch (update) {
    case 1: x = x + 1.0f; *bits = FloatToBits(x); return x;
    case 2: x = x - 1.0f; *bits = FloatToBits(x); return x;
    case 3: *bits = FloatToBits(x + 1.0f); return x;
    case 4: *bits = FloatToBits(x - 1.0f); return x;
    default: return x;
  }
}

inline i32 ModifyInt(i32 x, int mod) {
  switch (mod) {
    case 1: return WrapNeg(x);
    case 2: return x == 0 ? 1 : 0;
    case 3: return ~x;
    default: return x;
  }
}

// The value a number load pushes: the update is applied to the stored word `w` (int, or float
// bits whatever the stored type), the modifier to the pushed copy only (floats: negate only).
inline TValue LoadedNumber(u32 hash, bool is_int, u32* w, int update, int mod) {
  TValue out{};
  out.hash = hash;
  out.kind = kKindLocal;
  if (is_int) {
    SetInt(&out, ModifyInt(UpdateInt(w, update), mod));
  } else {
    const float f = UpdateFloat(w, update);
    SetFloat(&out, mod == 1 ? -f : f);
  }
  return out;
}

// The int operator cells (0x100-0x188, +0) on two ints.
inline i32 IntOperator(u16 op, i32 x, i32 y) {
  i32 r = 0;
  switch (op) {
    case 0x100: r = WrapMul(x, y); break;
    case 0x108: r = IntDiv(x, y); break;
    case 0x110: r = IntMod(x, y); break;
    case 0x118: r = WrapAdd(x, y); break;
    case 0x120: r = WrapSub(x, y); break;
    case 0x128: r = IntShr(x, y); break;
    case 0x130: r = IntShl(x, y); break;
    case 0x138: r = x <= y ? 1 : 0; break;
    case 0x140: r = x < y ? 1 : 0; break;
    case 0x148: r = x >= y ? -1 : 0; break;
    case 0x150: r = x > y ? 1 : 0; break;
    case 0x158: r = x == y ? 1 : 0; break;
    case 0x160: r = x != y ? 1 : 0; break;
    case 0x168: r = x ^ y; break;
    case 0x170: r = (x != 0 && y != 0) ? 1 : 0; break;
    case 0x178: r = (x != 0 || y != 0) ? 1 : 0; break;
    case 0x180: r = x & y; break;
    case 0x188: r = x | y; break;
  }
  return r;
}

inline void BinaryInt(u16 op, TValue* a, const TValue* b) { SetInt(a, IntOperator(op, a->payload.i, b->payload.i)); }

// The float operator cells (+1): ints converted, anything else read as float bits.
inline void BinaryFloat(u16 op, TValue* a, const TValue* b) {
  double x = ValueAsFloat(*a), y = ValueAsFloat(*b);
  switch (op) {
    case 0x101: SetFloat(a, static_cast<float>(x * y)); break;
    case 0x109: SetFloat(a, FloatDivByZeroRule(x, y)); break;
    case 0x119: SetFloat(a, static_cast<float>(x + y)); break;
    case 0x121: SetFloat(a, static_cast<float>(x - y)); break;
    case 0x139: SetInt(a, x <= y ? 1 : 0); break;
    case 0x141: SetInt(a, x < y ? -1 : 0); break;
    case 0x149: SetInt(a, x >= y ? -1 : 0); break;
    case 0x151: SetInt(a, x > y ? 1 : 0); break;
    case 0x159: SetInt(a, x == y ? 1 : 0); break;
    case 0x161: SetInt(a, x != y ? 1 : 0); break;
  }
}

// Int compound (remainder by zero is decided by the caller: a variable keeps its value, an
// element becomes 0).
inline i32 IntCompound(int op, i32 a, i32 b) {
  switch (op) {
    case kMul: return WrapMul(a, b);
    case kDiv: return IntDiv(a, b);
    case kMod: return IntMod(a, b);
    case kAdd: return WrapAdd(a, b);
    case kSub: return WrapSub(a, b);
    case kShl: return IntShl(a, b);
    case kShr: return IntShr(a, b);
    case kAnd: return a & b;
    case kXor: return a ^ b;
    case kOr: return a | b;
    default: return b;
  }
}

inline float FloatCompound(int op, double a, double b, bool element) {
  switch (op) {
    case kMul: return static_cast<float>(a * b);
    case kDiv:
      // An element divided by 0.0 is multiplied by 10,000; a variable follows the operator's rule.
      if (b == 0.0 && element) return static_cast<float>(a * 10000.0);
      return FloatDivByZeroRule(a, b);
    case kAdd: return static_cast<float>(a + b);
    case kSub: return static_cast<float>(a - b);
    default: return static_cast<float>(b);
  }
}


}  // namespace quenor
