// The snapshot copy, the value-record and blob writer, and the checked blob reader.
#include "shell/save_blob.h"

#include <cstring>

#include "shell/save_bytes.h"

namespace quenor {

using namespace save_bytes;

// Copies script values into a snapshot, writes them as fixed-size records plus a blob of strings
// and arrays, and rebuilds them from those bytes. Maps keyed by object address or blob offset let
// objects shared by several values stay shared at each stage. On reading, CheckRecord must accept
// a record before Build sees it, because Build follows offsets and sizes without testing them.
// Array dimensions from a blob pass through the element count here, which answers -1 for a
// dimension below 1 or a total over the limit.
i64 CheckedElementCount(i32 dim0, i32 dim1, i32 dim2) {
  if (dim0 < 1 || dim1 < 1 || dim2 < 1) return -1;
  i64 n = dim0;
  if (n > kMaxArrayElements) return -1;
  n *= dim1;  // both at most 2^31: no overflow
  // The limit is tested after each step because the product of three large i32 values can exceed
  // 64 bits; the last multiplication starts from an already bounded number.
  if (n > kMaxArrayElements) return -1;
  n *= dim2;
  if (n > kMaxArrayElements) return -1;
  return n;
}

// ---- snapshot ----

void TSnapshotCopier::Copy(TValue* dst, const TValue& src) {
  *dst = src;
  if (src.type == kTypeString) {
    // Strings are shared with the live value, not duplicated, so the snapshot takes its own
    // reference.
    AddRefString(src.payload.s);
    return;
  }
  if (!IsArrayType(src.type)) return;
  const TArrayObj* a = src.payload.a;
  if (!a) return;
  // Two values naming one array get one common copy, as in the live data. The key is the live
  // array's address, so that array must stay alive while the copier is in use; a reused address
  // would find the wrong copy.
  if (auto it = copies_.find(a); it != copies_.end()) {
    AddRefArray(it->second);
    dst->payload.a = it->second;
    return;
  }
  TArrayObj* c = NewArray(src.type, a->dim0, a->dim1, a->dim2);
  const i64 n = ArrayElementCount(a);
  for (i64 i = 0; i < n; ++i) {
    if (src.type == kTypeStringArray) {
      // The new array already has strings in its slots; each is released before the shared one
      // replaces it.
      ReleaseString(c->elements[i].s);
      c->elements[i].s = a->elements[i].s;
      AddRefString(a->elements[i].s);
    } else {
      c->elements[i].raw = a->elements[i].raw;
    }
  }
  // The map holds no reference: the copy lives in the snapshot table as long as the copier.
  copies_[a] = c;
  dst->payload.a = c;
}

// ---- writer ----

TBlobWriter::~TBlobWriter() {
  // Placeholders are kept until the writer goes, because offsets_ knows objects by address: one
  // freed earlier could give its address to another object, which would then be taken as already
  // written.
  for (const Placeholder& p : placeholders_) {
    if (p.s) ReleaseString(p.s);
    if (p.a) ReleaseArray(p.a);
  }
}

i32 TBlobWriter::AddString(const TStringObj* s) {
  // Each string object is written once; later uses get the offset of that first record.
  if (auto it = offsets_.find(s); it != offsets_.end()) return it->second;
  const i32 at = static_cast<i32>(blob_.size());
  offsets_[s] = at;
  AppendI32(&blob_, s->refcount);
  // The record carries its own offset, which the reader compares with the place it was sent to.
  AppendI32(&blob_, at);
  AppendI32(&blob_, s->size);
  AppendBytes(&blob_, s->text, static_cast<size_t>(s->size));
  return at;
}

i32 TBlobWriter::AddArray(const TArrayObj* a, i16 type) {
  if (auto it = offsets_.find(a); it != offsets_.end()) return it->second;
  const i32 at = static_cast<i32>(blob_.size());
  offsets_[a] = at;
  const i64 n = ArrayElementCount(a);
  AppendI32(&blob_, a->refcount);
  AppendI32(&blob_, at);
  AppendI32(&blob_, a->dim0);
  AppendI32(&blob_, a->dim1);
  AppendI32(&blob_, a->dim2);
  // The two layouts differ: plain elements follow the dimensions directly with a zero word after
  // them, while a string array has the zero word first and then its offset slots. BuildObject
  // reads each kind accordingly.
  if (type != kTypeStringArray) {
    for (i64 i = 0; i < n; ++i) AppendU32(&blob_, static_cast<u32>(a->elements[i].i));
    AppendU32(&blob_, 0);
    return at;
  }
  AppendU32(&blob_, 0);
  const size_t slots = blob_.size();
  // All slots are reserved before any string is added, so they stay contiguous and the strings
  // land behind them.
  blob_.resize(slots + static_cast<size_t>(n) * 4);
  // The element strings met for the first time follow the array record, in element order.
  for (i64 i = 0; i < n; ++i) {
    const TStringObj* s = a->elements[i].s;
    // -1 marks an empty slot, because 0 is a valid offset: that of the first record in the blob.
    const i32 off = s ? AddString(s) : -1;
    // The blob's address is fetched anew for each slot, since AddString can grow the vector and
    // move its bytes.
    PutI32(blob_.data() + slots + static_cast<size_t>(i) * 4, off);
  }
  return at;
}

void TBlobWriter::AddValue(const TValue& v, std::vector<u8>* records) {
  u8 rec[kValueRecordBytes];
  PutU32(rec, v.hash);
  PutI32(rec + 4, v.type);
  if (IsObjectType(v.type)) {
    // A value without its object (never made by the engine) is written as an empty one.
    i32 off;
    if (v.type == kTypeString) {
      if (!v.payload.s) placeholders_.push_back({NewString(""), nullptr});
      off = AddString(v.payload.s ? v.payload.s : placeholders_.back().s);
    } else {
      if (!v.payload.a) placeholders_.push_back({nullptr, NewArray(v.type, 1, 1, 1)});
      off = AddArray(v.payload.a ? v.payload.a : placeholders_.back().a, v.type);
    }
    // Object records hold the blob offset at byte 8 and zero at 12; plain values put their kind at
    // 8 and their payload at 12.
    PutI32(rec + 8, off);
    PutU32(rec + 12, 0);
  } else {
    PutI32(rec + 8, v.kind);
    PutU32(rec + 12, static_cast<u32>(v.payload.i));
  }
  AppendBytes(records, rec, sizeof rec);
}

// ---- reader ----

TBlobReader::~TBlobReader() {
  for (auto& [offset, obj] : built_) {
    // built_ keeps untyped pointers, so the type accepted by CheckObject decides which release is
    // used. Only the reader's own reference goes; values filled by Build hold theirs.
    const auto t = checked_.find(offset);
    if (t == checked_.end()) continue;
    if (t->second == kTypeString) ReleaseString(static_cast<TStringObj*>(obj));
    else ReleaseArray(static_cast<TArrayObj*>(obj));
  }
}

bool TBlobReader::CheckString(i32 offset, std::string* why) {
  // Widening to 64 bits before the addition keeps a large offset from wrapping past the size test.
  if (offset < 0 || static_cast<u64>(offset) + kStringRecordHead > size_) {
    *why = "string record outside the blob";
    return false;
  }
  const u8* p = blob_ + offset;
  if (GetI32(p + 4) != offset) {
    *why = "string record with another own offset";
    return false;
  }
  const i32 size = GetI32(p + 8);
  if (size < 1 || static_cast<u64>(offset) + kStringRecordHead + static_cast<u64>(size) > size_) {
    *why = "string size outside the blob";
    return false;
  }
  // The closing NUL guarantees that strlen in BuildObject stops inside the record.
  if (p[kStringRecordHead + static_cast<size_t>(size) - 1] != 0) {
    *why = "string without its NUL";
    return false;
  }
  return true;
}

bool TBlobReader::CheckObject(i32 offset, i16 type, std::string* why) {
  if (auto it = checked_.find(offset); it != checked_.end()) {
    // A record already accepted is not walked again, but it must be asked for as the same type,
    // since BuildObject returns one object for each offset whatever type is requested.
    if (it->second == type) return true;
    *why = "one blob record taken as two kinds";
    return false;
  }
  if (type == kTypeString) {
    if (!CheckString(offset, why)) return false;
    checked_[offset] = type;
    return true;
  }
  if (offset < 0 || static_cast<u64>(offset) + kArrayRecordHead + kArrayRecordExtra > size_) {
    *why = "array record outside the blob";
    return false;
  }
  const u8* p = blob_ + offset;
  if (GetI32(p + 4) != offset) {
    *why = "array record with another own offset";
    return false;
  }
  const i64 n = CheckedElementCount(GetI32(p + 8), GetI32(p + 12), GetI32(p + 16));
  if (n < 0) {
    *why = "array dimensions";
    return false;
  }
  if (static_cast<u64>(offset) + kArrayRecordHead + kArrayRecordExtra + static_cast<u64>(n) * 4 > size_) {
    *why = "array elements outside the blob";
    return false;
  }
  // Marked before the slots are walked, so a slot that points back at this array is found here and
  // refused as a second kind.
  checked_[offset] = type;
  if (type != kTypeStringArray) return true;
  const u8* slots = p + kArrayRecordHead + kArrayRecordExtra;
  for (i64 i = 0; i < n; ++i) {
    const i32 s = GetI32(slots + i * 4);
    if (s == -1) continue;
    if (!CheckObject(s, kTypeString, why)) {
      // The mark is withdrawn on failure, otherwise a later check of the same offset would accept
      // the array.
      checked_.erase(offset);
      return false;
    }
  }
  return true;
}

bool TBlobReader::CheckRecord(const u8* record, std::string* why) {
  const i32 type = GetI32(record + 4);
  // The range is tested on the full 32-bit number, before the cast to i16 could turn an oversized
  // value into a valid type.
  if (type < kTypeInt || type > kTypeStringArray) {
    *why = "value type";
    return false;
  }
  if (!IsObjectType(static_cast<i16>(type))) return true;
  return CheckObject(GetI32(record + 8), static_cast<i16>(type), why);
}

TStringObj* TBlobReader::BuildString(i32 offset) {
  // A fresh string that is not entered in built_, so its first reference belongs to the caller.
  if (offset == -1) return NewString("");
  return static_cast<TStringObj*>(BuildObject(offset, kTypeString));
}

void* TBlobReader::BuildObject(i32 offset, i16 type) {
  if (auto it = built_.find(offset); it != built_.end()) return it->second;
  const u8* p = blob_ + offset;
  void* made = nullptr;
  if (type == kTypeString) {
    const i32 size = GetI32(p + 8);
    // The text up to its first NUL, as the engine's strings hold it.
    const char* text = reinterpret_cast<const char*>(p + kStringRecordHead);
    made = NewStringBytes(text, std::strlen(text));
    (void)size;
  } else {
    TArrayObj* a = NewArray(type, GetI32(p + 8), GetI32(p + 12), GetI32(p + 16));
    const i64 n = ArrayElementCount(a);
    if (type == kTypeStringArray) {
      const u8* slots = p + kArrayRecordHead + kArrayRecordExtra;
      for (i64 i = 0; i < n; ++i) {
        TStringObj* s = BuildString(GetI32(slots + i * 4));
        // A string from the blob already has its first reference held by built_, so the slot needs
        // one more; the fresh string made for -1 passes its only reference to the slot.
        if (GetI32(slots + i * 4) != -1) AddRefString(s);
        ReleaseString(a->elements[i].s);
        a->elements[i].s = s;
      }
    } else {
      const u8* e = p + kArrayRecordHead;
      for (i64 i = 0; i < n; ++i) a->elements[i].raw = GetU32(e + i * 4);
    }
    made = a;
  }
  // Stored by offset, so later records naming it receive the same object and sharing is restored.
  built_[offset] = made;
  return made;
}

void TBlobReader::Build(TValue* dst, const u8* record, i16 kind) {
  // Overwrites dst without releasing anything, so it must not hold a reference that is still
  // needed.
  std::memset(dst, 0, sizeof *dst);
  dst->hash = GetU32(record);
  const i16 type = static_cast<i16>(GetI32(record + 4));
  dst->type = type;
  // The kind comes from the caller; the one AddValue stored at byte 8 of a plain record is not
  // read.
  dst->kind = kind;
  if (!IsObjectType(type)) {
    dst->payload.raw = GetU32(record + 12);
    return;
  }
  void* obj = BuildObject(GetI32(record + 8), type);
  if (type == kTypeString) {
    dst->payload.s = static_cast<TStringObj*>(obj);
    // The value gets its own reference and therefore outlives the reader, whose destructor drops
    // the one in built_.
    AddRefString(dst->payload.s);
  } else {
    dst->payload.a = static_cast<TArrayObj*>(obj);
    AddRefArray(dst->payload.a);
  }
}

}  // namespace quenor
