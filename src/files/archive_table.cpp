// Reading and checking the header and entry table of an .arc file held in memory.
#include <cstring>

#include "files/archive.h"

namespace quenor {
namespace {

constexpr char kMagicV1[16] = "QuenorArcV1.000";
constexpr char kMagicV2[16] = "QuenorArcV2.000";
constexpr char kMagicV3[16] = "QuenorArcV3.000";

u32 Rd32(const u8* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}

// 1, 2 or 3 for a known magic (all 16 bytes compared), else 0.
int MagicVersion(const u8* p) {
  if (std::memcmp(p, kMagicV1, 16) == 0) return 1;
  if (std::memcmp(p, kMagicV2, 16) == 0) return 2;
  if (std::memcmp(p, kMagicV3, 16) == 0) return 3;
  return 0;
}

u64 RowSize(int version) {
  return version == 1 ? kArcPairSizeV1 : version == 2 ? kArcEntrySizeV2 : kArcEntrySizeV3;
}

}  // namespace

u64 ArcTableBytes(const u8* header28) {
  int version = MagicVersion(header28);
  if (version == 0) return 0;
  u64 rows = Rd32(header28 + 16);
  if (version == 1) ++rows;  // the closing pair holds the end of the data
  return kArcHeaderSize + rows * RowSize(version);
}

bool ReadArcTable(const u8* data, size_t size, u64 file_size, ArcTable* out) {
  if (size < kArcHeaderSize || file_size < size) return false;
  int version = MagicVersion(data);
  if (version == 0) return false;
  ArcTable t;
  std::memcpy(t.header.magic, data, 16);
  t.header.count = Rd32(data + 16);
  t.header.reserved1 = Rd32(data + 20);
  t.header.reserved2 = Rd32(data + 24);
  const u64 count = t.header.count;
  if (version != 1 && count == 0) return false;
  // The count is checked against the file before anything is allocated for it.
  const u64 table_end = ArcTableBytes(data);
  if (table_end > file_size || table_end > size) return false;
  const u8* rows = data + kArcHeaderSize;
  if (version == 1) {
    t.kind = kSetArc32;
    t.entries32.resize(count);
    for (u64 i = 0; i < count; ++i) {
      const u8* r = rows + i * kArcPairSizeV1;
      u32 offset = Rd32(r + 4), next = Rd32(r + kArcPairSizeV1 + 4);
      if (next < offset) return false;  // sizes come from the next offset: they must ascend
      t.entries32[i] = {Rd32(r), offset, next - offset};
    }
    t.data_end = Rd32(rows + count * kArcPairSizeV1 + 4);
  } else if (version == 2) {
    t.kind = kSetArc32;
    t.entries32.resize(count);
    for (u64 i = 0; i < count; ++i) {
      const u8* r = rows + i * kArcEntrySizeV2;
      TArcEntry32 e{Rd32(r), Rd32(r + 4), Rd32(r + 8)};
      u64 end = static_cast<u64>(e.offset) + e.size;
      if (end > t.data_end) t.data_end = end;
      t.entries32[i] = e;
    }
  } else {
    t.kind = kSetArc64;
    t.entries64.resize(count);
    for (u64 i = 0; i < count; ++i) {
      const u8* r = rows + i * kArcEntrySizeV3;
      TArcEntry64 e{Rd32(r), Rd32(r + 4), Rd32(r + 8), Rd32(r + 12)};
      u64 end = static_cast<u64>(e.offset) + e.size;
      if (end > t.data_end) t.data_end = end;
      t.entries64[i] = e;
    }
  }
  // The file must end exactly where the data ends.
  if (t.data_end == 0 || t.data_end != file_size) return false;
  *out = std::move(t);
  return true;
}

}  // namespace quenor
