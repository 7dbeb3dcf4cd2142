// Values, strings and arrays: creation, reference counting, defaults and the live-object count.
#include "vm/value.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/memory.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace {
#ifdef QUENOR_TEST_BUILD
i64 g_live_strings = 0;
i64 g_live_arrays = 0;
#define QUENOR_COUNT(var, d) ((var) += (d))
#else
#define QUENOR_COUNT(var, d) ((void)0)
#endif

}  // namespace

float BitsToFloat(u32 bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

u32 FloatToBits(float f) {
  u32 b;
  std::memcpy(&b, &f, 4);
  return b;
}

float ValueAsFloat(const TValue& v) {
  return v.type == kTypeInt ? static_cast<float>(v.payload.i) : BitsToFloat(v.payload.f_bits);
}

i32 FloatToIntTrunc(double f) {
  if (!(f > -2147483649.0 && f < 2147483648.0)) return INT_MIN;
  return static_cast<i32>(f);
}

i32 ValueToInt(const TValue& v) {
  if (v.type == kTypeInt) return v.payload.i;
  if (v.type == kTypeFloat) return FloatToIntTrunc(v.payload.f);
  return 0;
}

float ValueToFloat(const TValue& v) {
  if (v.type == kTypeInt) return static_cast<float>(v.payload.i);
  if (v.type == kTypeFloat) return v.payload.f;
  return 0.0f;
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUENOR_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QUENOR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QUENOR_POISON(p, n) ((void)(p), (void)(n))
#define QUENOR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Small strings come from free lists, one per 16-byte class of block size up to 128 bytes; the
// blocks are carved from chunks and kept for reuse. A block on a list is poisoned for the
// address sanitizer except for its link, so that a released string read again is still found.
constexpr size_t kStringClassBytes = 16;
constexpr size_t kStringClasses = 8;
constexpr size_t kStringsPerChunk = 64;

// A free block keeps its link in bytes 8-15 (the save scratch and size of a string), so that
// the refcount of a released string stays poisoned.
struct FreeBlock {
  u64 unused;
  FreeBlock* next;
};
FreeBlock* g_free_strings[kStringClasses];
constexpr size_t kLinkAt = offsetof(FreeBlock, next);
inline void PoisonFreeBlock(FreeBlock* b, size_t bytes) {
  QUENOR_POISON(b, kLinkAt);
  QUENOR_POISON(reinterpret_cast<char*>(b) + kLinkAt + sizeof(FreeBlock*), bytes - kLinkAt - sizeof(FreeBlock*));
}

inline size_t StringBlockBytes(i32 size) { return offsetof(TStringObj, text) + static_cast<size_t>(size); }
// Class index of a block, or kStringClasses for one that the lists do not serve.
inline size_t StringClass(size_t block) { return block <= kStringClassBytes * kStringClasses ? (block - 1) / kStringClassBytes : kStringClasses; }

[[gnu::noinline]] void RefillStrings(size_t cls) {
  const size_t bytes = (cls + 1) * kStringClassBytes;
  auto* chunk = static_cast<char*>(VmAlloc(bytes * kStringsPerChunk));
  for (size_t i = 0; i < kStringsPerChunk; ++i) {
    auto* b = reinterpret_cast<FreeBlock*>(chunk + i * bytes);
    b->next = g_free_strings[cls];
    g_free_strings[cls] = b;
    PoisonFreeBlock(b, bytes);
  }
}

inline void* AllocStringBlock(size_t block) {
  const size_t cls = StringClass(block);
  if (cls >= kStringClasses) return VmAlloc(block);
  if (!g_free_strings[cls]) RefillStrings(cls);
  FreeBlock* b = g_free_strings[cls];
  g_free_strings[cls] = b->next;
  QUENOR_UNPOISON(b, (cls + 1) * kStringClassBytes);
  return b;
}

inline void FreeStringBlock(TStringObj* s) {
  const size_t cls = StringClass(StringBlockBytes(s->size));
  if (cls >= kStringClasses) {
    std::free(s);
    return;
  }
  auto* b = reinterpret_cast<FreeBlock*>(s);
  b->next = g_free_strings[cls];
  g_free_strings[cls] = b;
  PoisonFreeBlock(b, (cls + 1) * kStringClassBytes);
}

}  // namespace

TStringObj* NewStringSized(const char* bytes, i32 size) {
  if (size < 1) size = 1;
  auto* s = static_cast<TStringObj*>(AllocStringBlock(StringBlockBytes(size)));
  s->refcount = 1;
  s->save_scratch = 0;
  s->size = size;
  if (bytes && size > 1) std::memcpy(s->text, bytes, static_cast<size_t>(size - 1));
  s->text[size - 1] = '\0';
  QUENOR_COUNT(g_live_strings, 1);
  return s;
}

TStringObj* NewStringBytes(const char* bytes, size_t len) {
  // The size field (text and NUL) is an i32: a longer text cannot be held at all.
  if (len > 0x7FFFFFF0u) {
    ReportOutOfMemory("malloc");
    VmOutOfMemory("string", len);
  }
  return NewStringSized(bytes, static_cast<i32>(len + 1));
}

TStringObj* NewString(const char* text) { return NewStringBytes(text ? text : "", text ? std::strlen(text) : 0); }

void AddRefString(TStringObj* s) {
  if (s) ++s->refcount;
}

void ReleaseString(TStringObj* s) {
  if (!s) return;
  if (--s->refcount <= 0) {
    FreeStringBlock(s);
    QUENOR_COUNT(g_live_strings, -1);
  }
}

bool ArrayDimsValid(i64 dim0, i64 dim1, i64 dim2) {
  if (dim0 < 1 || dim1 < 1 || dim2 < 1) return false;
  if (dim0 > kMaxArrayElements || dim1 > kMaxArrayElements || dim2 > kMaxArrayElements) return false;
  // Two factors of at most 2^24 cannot overflow; the third is multiplied in only after them.
  return dim0 * dim1 <= kMaxArrayElements && dim0 * dim1 * dim2 <= kMaxArrayElements;
}

TArrayObj* NewArray(i16 type, i32 dim0, i32 dim1, i32 dim2) {
  if (!IsArrayType(type) || !ArrayDimsValid(dim0, dim1, dim2)) return nullptr;
  i64 n = static_cast<i64>(dim0) * dim1 * dim2;
  size_t bytes = offsetof(TArrayObj, elements) + static_cast<size_t>(n) * sizeof(TArrayElement);
  auto* a = static_cast<TArrayObj*>(VmAlloc(bytes));
  a->refcount = 1;
  a->save_scratch = 0;
  a->dim0 = dim0;
  a->dim1 = dim1;
  a->dim2 = dim2;
  a->element_type = type - kTypeIntArray;
  for (i64 i = 0; i < n; ++i) {
    a->elements[i].raw = 0;
    if (type == kTypeStringArray) a->elements[i].s = NewString("");
  }
  QUENOR_COUNT(g_live_arrays, 1);
  return a;
}

void AddRefArray(TArrayObj* a) {
  if (a) ++a->refcount;
}

void ReleaseArray(TArrayObj* a) {
  if (!a) return;
  if (--a->refcount > 0) return;
  if (a->element_type == kTypeString) {
    i64 n = ArrayElementCount(a);
    for (i64 i = 0; i < n; ++i) ReleaseString(a->elements[i].s);
  }
  std::free(a);
  QUENOR_COUNT(g_live_arrays, -1);
}

void CopyValue(TValue* dst, const TValue& src) {
  *dst = src;
  if (src.type == kTypeString) AddRefString(src.payload.s);
  else if (IsArrayType(src.type)) AddRefArray(src.payload.a);
}

void ReleaseObjectValue(TValue* slot) {
  if (slot->type == kTypeString) ReleaseString(slot->payload.s);
  else if (IsArrayType(slot->type)) ReleaseArray(slot->payload.a);
}

void InitValue(TValue* v) {
  switch (v->type) {
    case kTypeInt: v->payload.raw = 0; break;
    case kTypeFloat: v->payload.raw = 0; break;
    case kTypeString: v->payload.raw = 0; v->payload.s = NewString(""); break;
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray: v->payload.raw = 0; v->payload.a = NewArray(v->type, 1, 1, 1); break;
    default: v->type = kTypeInt; v->payload.raw = 0; break;
  }
}

i64 GetLiveStringCount() {
#ifdef QUENOR_TEST_BUILD
  return g_live_strings;
#else
  return 0;
#endif
}

i64 GetLiveArrayCount() {
#ifdef QUENOR_TEST_BUILD
  return g_live_arrays;
#else
  return 0;
#endif
}

}  // namespace quenor
