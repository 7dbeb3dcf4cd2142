// Name hashes: the standard CRC-32 and the engine's own 64-bit CRC used for every keyed lookup.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// CRC-32 of ISO-HDLC (zlib/PNG): reflected 0xEDB88320, init and final XOR all ones.
// "123456789" gives 0xCBF43926; an empty text gives 0. Bytes are taken as unsigned, no folding.
u32 ComputeCrc32(const void* data, size_t size);
u32 ComputeCrc32(std::string_view text);
u32 ComputeCrc32(const char* text);

// The engine's 64-bit CRC: reflected table CRC with table constant 0x85E1C3D753D46D27 XORed
// before the shift, init and final XOR all ones. "123456789" gives 0xB86883E6FA710A9F.
// Files hold it as the low 32-bit word followed by the high word.
u64 ComputeCrc64(const void* data, size_t size);
u64 ComputeCrc64(std::string_view text);
u64 ComputeCrc64(const char* text);

// Table entry i of each hash (for checks of the tables themselves).
u32 Crc32TableEntry(u8 i);
u64 Crc64TableEntry(u8 i);

}  // namespace quenor
