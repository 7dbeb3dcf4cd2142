// Values in save and system files: the snapshot copy, the 16-byte value records and the blob
// of string and array records written once per shared object, and the checked reader that
// rebuilds the sharing.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types.h"
#include "vm/value.h"

namespace quenor {

constexpr size_t kValueRecordBytes = 16;
constexpr size_t kStringRecordHead = 12;  // refcount, own offset, size; then the text
constexpr size_t kArrayRecordHead = 20;   // refcount, own offset, dim0, dim1, dim2
constexpr size_t kArrayRecordExtra = 4;   // the word without meaning (after the elements, or
                                          // before the slots of a string array)

// Copies values for a snapshot: strings are shared (one more reference), arrays are copied
// once per source array, so values that shared an array share its copy. A copy of a string
// array shares the element strings (strings never change once made).
class TSnapshotCopier {
 public:
  void Copy(TValue* dst, const TValue& src);

 private:
  std::unordered_map<const TArrayObj*, TArrayObj*> copies_;
};

// Writes value records and the blob. Objects go to the blob in the order the writer first
// meets them; a string array's element strings met for the first time follow its record. The
// blob's size is the size of what was written, so measuring and writing are one walk.
class TBlobWriter {
 public:
  TBlobWriter() = default;
  ~TBlobWriter();
  TBlobWriter(const TBlobWriter&) = delete;
  TBlobWriter& operator=(const TBlobWriter&) = delete;
  // Appends the value's 16-byte record to `records` (and its object to the blob when new).
  void AddValue(const TValue& v, std::vector<u8>* records);
  const std::vector<u8>& Blob() const { return blob_; }

 private:
  i32 AddString(const TStringObj* s);
  i32 AddArray(const TArrayObj* a, i16 type);
  struct Placeholder {
    TStringObj* s;
    TArrayObj* a;
  };
  std::vector<u8> blob_;
  std::unordered_map<const void*, i32> offsets_;
  std::vector<Placeholder> placeholders_;
};

// Reads value records against a blob. Check every record first: a record passes only when
// its type is 0 to 5 and, for strings and arrays, its offset names a whole record of the
// matching kind inside the blob (own offset as written, size covering a terminated text,
// dimensions of at least 1 whose product the engine allows, string-array slots -1 or whole
// string records). Build then makes the values; objects named by one offset are made once
// and shared. Build may be called only for records that passed the check.
class TBlobReader {
 public:
  TBlobReader(const u8* blob, size_t size) : blob_(blob), size_(size) {}
  ~TBlobReader();
  TBlobReader(const TBlobReader&) = delete;
  TBlobReader& operator=(const TBlobReader&) = delete;

  bool CheckRecord(const u8* record, std::string* why);
  // Makes the value (name hash and type from the record, the storage kind given).
  void Build(TValue* dst, const u8* record, i16 kind);

 private:
  bool CheckObject(i32 offset, i16 type, std::string* why);
  bool CheckString(i32 offset, std::string* why);
  TStringObj* BuildString(i32 offset);
  void* BuildObject(i32 offset, i16 type);
  const u8* blob_;
  size_t size_;
  std::unordered_map<i32, i16> checked_;  // offset -> the type it was checked as
  std::unordered_map<i32, void*> built_;  // offset -> the object made (one reference held)
};

// The element count of an array record's dimensions, or -1 when a dimension is below 1 or
// the product is more than the engine allows (computed without overflow).
i64 CheckedElementCount(i32 dim0, i32 dim1, i32 dim2);

}  // namespace quenor
