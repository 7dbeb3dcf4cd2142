// The font cache: pre-rendered glyphs of one face and size, kept in memory while open and
// stored in ".fcd" files between runs; the file layout, its validation, and the open cache.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

struct TFontRecord;

constexpr size_t kFcdFaceBytes = 260;
constexpr size_t kFcdGlyphSlots = 65536;
constexpr size_t kFcdHeaderBytes = 327960;  // face, sizes, advances, offsets, capacity, used, pointer
constexpr i32 kFcdGrowBytes = 0x80000;       // the glyph buffer grows by this much
constexpr i32 kFcdFirstGlyph = 4;            // offset 0 means "not cached", so data starts here

// A font cache: the memory image of the file's header and a glyph buffer. A glyph of index c
// is height4 / 4 rows of advance[c] bytes each at buffer + offset[c], one byte per pixel
// (255 background, 0 full ink). Index: a single-byte character by its byte, a double-byte one
// by trail * 256 + lead.
struct TFontCacheFile {
  char face[kFcdFaceBytes] = {};  // "" = no cache open
  i32 width4 = 0;                 // 4 x the character cell width
  i32 height4 = 0;                // 4 x the character height
  u8 advance[kFcdGlyphSlots] = {};
  i32 offset[kFcdGlyphSlots] = {};
  i32 capacity = 0;
  i32 used = 0;
  u8* buffer = nullptr;  // AllocMemory block of `capacity` bytes, or null
  i32 dirty = 0;
};

// The character index of the character at the start of `text` (1 or 2 bytes).
u32 FontCacheIndex(const char* ch, size_t bytes);

// Rows per stored glyph (height4 / 4).
inline i32 FontCacheRows(const TFontCacheFile& c) { return c.height4 / 4; }
// 1 when the cache holds the glyph (offset and advance both non-zero).
bool FontCacheHolds(const TFontCacheFile& c, u32 index);
// Empties the cache for a face and the two sizes: tables cleared, a fresh buffer of
// kFcdGrowBytes, used = 4, not dirty. False (and no buffer) when memory is short.
bool ResetFontCache(TFontCacheFile& c, const char* face, i32 height4, i32 width4);
// Frees the buffer and closes the cache (face "", tables cleared, not dirty).
void CloseFontCache(TFontCacheFile& c);

// Stores `advance` columns of rows taken `row_step` bytes apart; the buffer grows by
// kFcdGrowBytes when advance x height4 + used + 16 reaches the capacity. Refused (false, nothing
// stored) for an advance of 0 or of 256 and more, which the byte cannot hold, and when the
// buffer cannot grow.
bool StoreGlyph(TFontCacheFile& c, u32 index, i32 advance, const u8* rows, i32 row_step);
// Copies the rows of a held glyph to `out`, `row_step` apart; returns the row count (0 when
// the glyph is not held).
i32 CopyGlyph(const TFontCacheFile& c, u32 index, u8* out, i32 row_step);

// The file name: "fc_%s_%03dx%03d.fcd" with the face, 4 x width and 4 x height ("fca_" with
// env FONTCACHESMART set). Empty when the face cannot be part of a file name (empty, or a
// single-byte "\", "/" or ":" in it), so such a cache is kept in memory only.
std::string FontCacheFileName(const char* face, i32 width4, i32 height4);

// Reads a whole file image into `out` (whose buffer must be null). Refused without touching
// `out`: a file shorter than the header, no NUL in the face, a height4 below 4 or a negative
// width4, a `used` below 4 or beyond the glyph data the file holds, and any held glyph whose
// offset lies below 4 or whose rows end beyond `used`. Held glyphs only count: an offset with
// advance 0 (or the reverse) is cleared. The buffer gets used + kFcdGrowBytes bytes.
bool ParseFontCacheFile(const u8* data, size_t size, TFontCacheFile* out);
// The file image: the header field by field (little-endian, zeros after the face's NUL, 0 for
// the pointer field) and `used` bytes of glyph data.
std::vector<u8> SerializeFontCache(const TFontCacheFile& c);
// Writes the file image atomically to the host path; false when it cannot.
bool WriteFontCacheFile(const TFontCacheFile& c, const std::string& host_path);
// Reads a file image from a stream holding `available` bytes from its position on, then
// validates it as ParseFontCacheFile does.
bool ReadFontCacheStream(std::FILE* fp, u64 available, TFontCacheFile* out);
// Reads and validates the save-root file "savedata\<name>" into `out`.
bool ReadSavedFontCache(const std::string& name, TFontCacheFile* out);

// The open cache (one at a time).
TFontCacheFile& OpenFontCache();
// font_cache_open: writes and closes the open cache, then opens the cache of face with
// 4 x height and 4 x width: the file of that name through the archive sets and folders, else
// "savedata\<name>" under the save root, else an empty cache. An empty face leaves none open.
void FontCacheOpen(const char* face, i32 height, i32 width);
// When a cache is open: writes it (only when dirty and env LOADSAVEDISABLE is 0) to
// "savedata\<name>" under the save root, then closes it.
void WriteFontCache();
// The cache-match rule: a cache is open for the record's face byte for byte, its height4 is
// k x size and its width4 k x width, and its glyphs have the record's size in rows (which
// makes a match at factor 1 impossible).
bool FontCacheMatches(const TFontRecord& record, i32 k);

}  // namespace quenor
