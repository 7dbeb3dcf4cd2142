// CRC-32 and the engine's CRC-64: tables built at compile time, so every thread sees them complete.
#include "files/crc.h"

#include <array>
#include <cstring>

namespace quenor {
namespace {

constexpr std::array<u32, 256> MakeCrc32Table() {
  std::array<u32, 256> t{};
  for (u32 i = 0; i < 256; ++i) {
    u32 x = i;
    for (int k = 0; k < 8; ++k) x = (x & 1) ? (x >> 1) ^ 0xEDB88320u : x >> 1;
    t[i] = x;
  }
  return t;
}

// The engine XORs its constant before the shift; that equals shifting first and XORing the
// constant shifted right by one.
constexpr std::array<u64, 256> MakeCrc64Table() {
  std::array<u64, 256> t{};
  for (u64 i = 0; i < 256; ++i) {
    u64 x = i;
    for (int k = 0; k < 8; ++k) {
      if (x & 1) x ^= 0x85E1C3D753D46D27ull;
      x >>= 1;
    }
    t[i] = x;
  }
  return t;
}

constexpr std::array<u32, 256> kCrc32Table = MakeCrc32Table();
constexpr std::array<u64, 256> kCrc64Table = MakeCrc64Table();

static_assert(kCrc64Table[128] == 0x42F0E1EBA9EA3693ull);
static_assert(kCrc64Table[1] == 0x3C3B78E888D80FE1ull);
static_assert(kCrc64Table[255] == 0x1416D7A787B7FAA0ull);
static_assert(kCrc32Table[1] == 0x77073096u);

}  // namespace

u32 ComputeCrc32(const void* data, size_t size) {
  const u8* p = static_cast<const u8*>(data);
  u32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
  return ~crc;
}

u32 ComputeCrc32(std::string_view text) { return ComputeCrc32(text.data(), text.size()); }
u32 ComputeCrc32(const char* text) { return text ? ComputeCrc32(text, std::strlen(text)) : 0; }

u64 ComputeCrc64(const void* data, size_t size) {
  const u8* p = static_cast<const u8*>(data);
  u64 crc = ~0ull;
  for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kCrc64Table[(crc ^ p[i]) & 0xFF];
  return ~crc;
}

u64 ComputeCrc64(std::string_view text) { return ComputeCrc64(text.data(), text.size()); }
u64 ComputeCrc64(const char* text) { return text ? ComputeCrc64(text, std::strlen(text)) : 0; }

u32 Crc32TableEntry(u8 i) { return kCrc32Table[i]; }
u64 Crc64TableEntry(u8 i) { return kCrc64Table[i]; }

}  // namespace quenor
