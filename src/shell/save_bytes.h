// Little-endian fields of the save and system files, read and written byte by byte.
#pragma once
#include <cstring>
#include <vector>

#include "platform/types.h"

namespace quenor::save_bytes {

inline u32 GetU32(const u8* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}
inline i32 GetI32(const u8* p) { return static_cast<i32>(GetU32(p)); }
inline u16 GetU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

inline void PutU32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
  p[2] = static_cast<u8>(v >> 16);
  p[3] = static_cast<u8>(v >> 24);
}
inline void PutI32(u8* p, i32 v) { PutU32(p, static_cast<u32>(v)); }

// Appends to a growing byte image.
inline void AppendU32(std::vector<u8>* out, u32 v) {
  const size_t at = out->size();
  out->resize(at + 4);
  PutU32(out->data() + at, v);
}
inline void AppendI32(std::vector<u8>* out, i32 v) { AppendU32(out, static_cast<u32>(v)); }
inline void AppendBytes(std::vector<u8>* out, const void* p, size_t n) {
  const size_t at = out->size();
  out->resize(at + n);
  if (n) std::memcpy(out->data() + at, p, n);
}

// True when the field of `size` bytes holds a NUL.
inline bool FieldTerminated(const u8* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace quenor::save_bytes
