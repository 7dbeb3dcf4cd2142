// The engine's own image formats: RCT (24-bit; plain, scrambled, difference, scrambled
// difference) and RC8 (8-bit with palette), their header probe and the scrambling key.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "graphics/page.h"

namespace quenor {

constexpr size_t kRctHeaderBytes = 20;
constexpr size_t kRc8HeaderBytes = 788;
constexpr size_t kImageKeyTableBytes = 1024;
// The two bytes every scrambled data block ends with once descrambled with the right key.
constexpr u8 kImageKeyMarker[2] = {0x51, 0x4B};
// The env key that salts the key derivation, and the salt used when the env file has none.
constexpr const char* kImageKeySaltEnvKey = "IMAGEKEYSALT";
constexpr const char* kDefaultImageKeySalt = "quenor-image-key-1";

// The 1024-byte key table for a key text and a salt: a CRC-32 of salt, ":" and key seeds a
// 32-bit LCG (x = x * 1664525 + 1013904223) whose outputs, mixed as x ^ (x >> 15), are stored as
// 256 little-endian words. The engine and the scrambling tool share this one function.
void DeriveImageKeyTable(std::string_view salt, std::string_view key, u8* table);
// The salt from the env file (IMAGEKEYSALT), or the default.
std::string ImageKeySalt();

// A non-empty key builds the key table; an empty or null text changes nothing.
void SetImageKey(const char* key);
// Forgets the key (the table returns to all zero); tests and runtime start.
void ClearImageKey();
// XORs data byte i with table byte (i mod 1024), in place.
void DescrambleImageData(u8* data, size_t size);

enum class TOwnImageKind { kNone = 0, kRctPlain, kRctScrambled, kRctDiff, kRctScrambledDiff, kRc8 };
// The kind by signature (the first 8 bytes), kNone when it is none of the five.
TOwnImageKind OwnImageKindOf(const u8* data, size_t size);

// Decoders of whole files held in memory. Null for a wrong signature or a header whose size
// makes no page; a page of the header's size with zeroed pixels (and a log line unless it is a
// wrong key) for truncated or damaged data. *baseName gets the difference base name (empty for
// the plain kinds).
TPage* DecodeRctImage(const u8* data, size_t size, std::string* baseName);
TPage* DecodeRc8Image(const u8* data, size_t size);

// Code-stream decoders into an unpadded array of w * h pixels (3 or 1 bytes each); false when
// a code reads past the data, refers before the start, or runs past the end of the image. A
// reference to the pixel being written or beyond (narrow images) gives zero bytes.
bool DecodeRctStream(const u8* code, size_t size, u32 width, u32 height, u8* out);
bool DecodeRc8Stream(const u8* code, size_t size, u32 width, u32 height, u8* out);

// Loaders by engine name (through the archive), new unkept pages.
TPage* LoadRct(const char* name);
TPage* LoadRc8(const char* name);
// Fills the probe memory (the last name probed or loaded, compared exactly, and its first
// 788 bytes) unless the name is the remembered one.
void ProbeOwnHeader(const char* name);
i32 OwnImageWidth(const char* name);
i32 OwnImageHeight(const char* name);
// Base-image name of the last RCT read (empty after a plain RCT or any RC8).
const char* GetDifferenceBaseName();
// Tests: forgets the probe memory and the base name.
void ResetOwnImageState();

}  // namespace quenor
