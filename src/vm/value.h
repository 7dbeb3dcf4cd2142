// Script values: the 16-byte TValue, reference-counted strings and arrays, and the value stack
// helpers through which the interpreter and every system-call handler touch the current stack.
#pragma once
#include <cstddef>
#include <cstring>

#include "platform/types.h"

namespace quenor {

enum TValueType : i16 {
  kTypeInt = 0,
  kTypeFloat = 1,
  kTypeString = 2,
  kTypeIntArray = 3,
  kTypeFloatArray = 4,
  kTypeStringArray = 5,
};

enum TStorageKind : i16 {
  kKindEternal = 0,
  kKindGlobal = 1,
  kKindThread = 2,
  kKindLocal = 3,  // locals and temporaries
};

// Heap string: refcount, save scratch (used only by the save code), size including the NUL, text.
struct TStringObj {
  i32 refcount;
  i32 save_scratch;
  i32 size;
  char text[1];  // `size` bytes, the last one NUL
};

struct TArrayObj;

// One array element: an int, float bits, or (string arrays) a string pointer (may be null).
union TArrayElement {
  i32 i;
  u32 f_bits;
  float f;
  TStringObj* s;
  u64 raw;
};

// Heap array {dim0, dim1, dim2}; the last index varies fastest; a 1-D array of n is {1,1,n}.
struct TArrayObj {
  i32 refcount;
  i32 save_scratch;
  i32 dim0;
  i32 dim1;
  i32 dim2;
  i32 element_type;  // kTypeInt, kTypeFloat or kTypeString
  TArrayElement elements[1];  // dim0*dim1*dim2 elements
};

// Largest element count an array may have (bounded so that sizes never overflow).
constexpr i64 kMaxArrayElements = 1 << 24;

union TValuePayload {
  i32 i;
  u32 f_bits;
  float f;
  TStringObj* s;
  TArrayObj* a;
  u64 raw;
};

// Every stack slot and variable: name hash, type, storage kind, 8-byte payload.
struct TValue {
  u32 hash;
  i16 type;  // TValueType
  i16 kind;  // TStorageKind
  TValuePayload payload;
};
static_assert(sizeof(TValue) == 16, "TValue is 16 bytes");

inline bool IsObjectType(i16 type) { return type >= kTypeString && type <= kTypeStringArray; }
inline bool IsArrayType(i16 type) { return type >= kTypeIntArray && type <= kTypeStringArray; }

// A value as two 8-byte words: the head (hash, type, kind) and the payload. Writing whole words
// and copying word by word lets the processor forward a store to the next load of the slot.
static_assert(offsetof(TValue, hash) == 0 && offsetof(TValue, type) == 4 && offsetof(TValue, kind) == 6 &&
                  offsetof(TValue, payload) == 8,
              "TValue layout");
inline u64 MakeValueHead(u32 hash, i16 type, i16 kind) {
  return hash | static_cast<u64>(static_cast<u16>(type)) << 32 | static_cast<u64>(static_cast<u16>(kind)) << 48;
}
inline void SetValueWords(TValue* d, u64 head, u64 payload) {
  std::memcpy(d, &head, 8);
  std::memcpy(&d->payload, &payload, 8);
}
inline void MoveValueWords(TValue* d, const TValue* s) {
  u64 head, payload;
  std::memcpy(&head, s, 8);
  std::memcpy(&payload, &s->payload, 8);
  SetValueWords(d, head, payload);
}

// Type and storage kind in one 4-byte store (the name hash is left as it is).
inline void SetTypeKind(TValue* v, i16 type, i16 kind) {
  const u32 tk = static_cast<u16>(type) | static_cast<u32>(static_cast<u16>(kind)) << 16;
  static_assert(offsetof(TValue, kind) == offsetof(TValue, type) + 2, "type and kind are adjacent");
  std::memcpy(&v->type, &tk, 4);
}

// Payload setters that keep the upper payload bytes clear.
inline void SetInt(TValue* v, i32 x) { v->type = kTypeInt; v->payload.raw = static_cast<u32>(x); }
inline void SetFloat(TValue* v, float x) { v->type = kTypeFloat; v->payload.raw = 0; v->payload.f = x; }
inline void SetFloatBits(TValue* v, u32 bits) { v->type = kTypeFloat; v->payload.raw = bits; }
float BitsToFloat(u32 bits);
u32 FloatToBits(float f);
// The value as float: ints converted, everything else read as float bits.
float ValueAsFloat(const TValue& v);
// float -> int by truncation; NaN and out-of-range give INT_MIN as the hardware does.
i32 FloatToIntTrunc(double f);
// The value as an int argument: an int as it is, a float truncated, anything else (a string or
// an array, whose payload is a pointer) 0.
i32 ValueToInt(const TValue& v);
// The value as a float argument: an int converted, a float as it is, anything else 0.0.
float ValueToFloat(const TValue& v);

// Strings. A new string has refcount 1. `size` counts the NUL; the text is always terminated.
TStringObj* NewString(const char* text);                    // size strlen+1
TStringObj* NewStringBytes(const char* bytes, size_t len);  // len bytes then a NUL (size len+1)
TStringObj* NewStringSized(const char* bytes, i32 size);    // size bytes from `bytes`, last forced to NUL
void AddRefString(TStringObj* s);
void ReleaseString(TStringObj* s);
// Text length without the NUL (size-1, never below 0).
inline size_t StringLength(const TStringObj* s) { return s->size > 0 ? static_cast<size_t>(s->size - 1) : 0; }

// Arrays. `type` is the array value type (3, 4 or 5). Dimensions must each be >= 1 and their
// product at most kMaxArrayElements; otherwise null is returned (callers report). Elements
// start at 0 / 0.0 / a new empty string each.
TArrayObj* NewArray(i16 type, i32 dim0, i32 dim1, i32 dim2);
bool ArrayDimsValid(i64 dim0, i64 dim1, i64 dim2);
inline i64 ArrayElementCount(const TArrayObj* a) { return static_cast<i64>(a->dim0) * a->dim1 * a->dim2; }
void AddRefArray(TArrayObj* a);
void ReleaseArray(TArrayObj* a);  // string arrays drop their element strings when freed

// Reference rules: CopyValue adds one reference for types 2-5, ReleaseValue drops one and
// leaves the slot as it was. InitValue gives a value (type set) its default payload.
void CopyValue(TValue* dst, const TValue& src);
void ReleaseObjectValue(TValue* slot);  // types 2-5 only
inline void ReleaseValue(TValue* slot) {
  if (IsObjectType(slot->type)) ReleaseObjectValue(slot);
}
void InitValue(TValue* v);

// Live string and array objects (test build only; 0 otherwise). Tests compare with a baseline.
i64 GetLiveStringCount();
i64 GetLiveArrayCount();
inline i64 GetLiveObjectCount() { return GetLiveStringCount() + GetLiveArrayCount(); }

// Stack helpers: they act on the current thread and its current frame (vm/thread.h).
TValue* StackTop();
void StackPop();
void StackPushValue(const TValue& v);  // hands the caller's reference to the stack
void StackPushInt(i32 x);
void StackPushFloat(u32 bits);
void StackPushFloatValue(float f);
void StackPushString(const char* text);
void StackPushStringObj(TStringObj* s);  // hands over the reference of `s`
// Discard: releases from..to-1, top = from. Keep: releases from..to-2, moves to-1 into from,
// top = from+1. With from == to and keep, an int 0 is placed as the result.
void StackDropRange(i32 from, i32 to, bool discard);
// Pops n (1-3) int indices (top first) and maps them to an element position of `array`
// (each index wrapped with a non-negative modulo). A missing or malformed array reports and
// yields -1: callers then use a dummy element.
i64 ArrayElementIndex(const TValue& array, int n);

}  // namespace quenor
