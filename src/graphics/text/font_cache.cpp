// The open font cache: storing and copying glyphs, opening a cache by face and size, writing
// it back under the save root, and the rule that says whether a record may use it.
#include <cstdlib>
#include <cstring>

#include "files/accessors.h"
#include "files/archive.h"
#include "files/memory.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_record.h"
#include "platform/sjis.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

// Keeps one font cache open for the process and moves glyphs in and out of it. FontCacheOpen first
// writes and closes the previous cache, then tries an archived file, a saved file and finally an
// empty cache. StoreGlyph appends pixels and marks the cache dirty, which is what makes
// WriteFontCache save it. An empty face means that no cache is open, and a glyph counts as held
// when its offset and advance are both non-zero.
void ClearTables(TFontCacheFile& c) {
  std::memset(c.advance, 0, sizeof c.advance);
  std::memset(c.offset, 0, sizeof c.offset);
}

// Opens a cache file found through the archive sets and folders.
bool ReadArchivedFontCache(const std::string& name, TFontCacheFile* out) {
  if (name.empty() || !FileExists(name.c_str())) return false;
  const u64 size = GetFileSizeByName(name.c_str());
  std::FILE* fp = OpenByName(name.c_str(), "rb");
  if (!fp) return false;
  const bool ok = ReadFontCacheStream(fp, size, out);
  std::fclose(fp);
  return ok;
}

}  // namespace

u32 FontCacheIndex(const char* ch, size_t bytes) {
  if (!ch || bytes == 0) return 0;
  // The trail byte goes in the high half: bytes 0x82 0xA0 give 0xA082. The u8 casts stop a
  // negative char from spreading its sign bits into the index.
  if (bytes >= 2) return (u32(u8(ch[1])) << 8) | u8(ch[0]);
  return u8(ch[0]);
}

bool FontCacheHolds(const TFontCacheFile& c, u32 index) {
  return c.buffer && index < kFcdGlyphSlots && c.offset[index] != 0 && c.advance[index] != 0;
}

bool ResetFontCache(TFontCacheFile& c, const char* face, i32 height4, i32 width4) {
  CloseFontCache(c);
  // CloseFontCache has just emptied c.face, so the face argument must not point into it.
  SjisCopy(c.face, sizeof c.face, face ? face : "");
  c.height4 = height4;
  c.width4 = width4;
  c.buffer = static_cast<u8*>(AllocMemory(kFcdGrowBytes));
  if (!c.buffer) return false;
  c.capacity = kFcdGrowBytes;
  c.used = kFcdFirstGlyph;
  // The reserved first bytes are written out with the glyph data, so they need a defined value.
  std::memset(c.buffer, 0, kFcdFirstGlyph);
  return true;
}

void CloseFontCache(TFontCacheFile& c) {
  std::free(c.buffer);
  c.buffer = nullptr;
  c.face[0] = 0;
  c.capacity = 0;
  c.used = 0;
  c.dirty = 0;
  ClearTables(c);
}

bool StoreGlyph(TFontCacheFile& c, u32 index, i32 advance, const u8* rows, i32 row_step) {
  if (!c.buffer || index >= kFcdGlyphSlots || advance <= 0 || advance > 255 || !rows) return false;
  const i64 n_rows = FontCacheRows(c);
  const i64 bytes = n_rows * advance;
  // Since height4 is four times the row count, this asks for four times the glyph's real size and
  // grows early. For height4 96 and advance 12 it reserves 1,152 bytes for a 288-byte glyph, so a
  // 524,288-byte buffer grows once used reaches 523,120.
  if (static_cast<i64>(advance) * c.height4 + c.used + 16 >= c.capacity) {
    const i64 grown = static_cast<i64>(c.capacity) + kFcdGrowBytes;
    if (grown > INT32_MAX || c.used + bytes > INT32_MAX) return false;
    // The result goes to a temporary because a failed reallocation leaves the old block valid. A
    // successful one may move it, so pointers into the buffer must not be kept across a store.
    auto* b = static_cast<u8*>(ReallocMemory(c.buffer, static_cast<size_t>(grown)));
    if (!b) return false;
    c.buffer = b;
    c.capacity = static_cast<i32>(grown);
  }
  // The buffer grows at most once per call, so a glyph larger than that one step provides is
  // refused here.
  if (c.used + bytes > c.capacity) return false;
  c.advance[index] = static_cast<u8>(advance);
  c.offset[index] = c.used;
  for (i64 r = 0; r < n_rows; ++r) std::memcpy(c.buffer + c.used + r * advance, rows + r * row_step, static_cast<size_t>(advance));
  c.used += static_cast<i32>(bytes);
  c.dirty = 1;
  return true;
}

i32 CopyGlyph(const TFontCacheFile& c, u32 index, u8* out, i32 row_step) {
  // For a held glyph, out needs room for (rows - 1) x row_step + advance bytes; columns past the
  // advance are left as they were.
  if (!FontCacheHolds(c, index) || !out) return 0;
  const i32 n_rows = FontCacheRows(c);
  const size_t adv = c.advance[index];
  const u8* src = c.buffer + c.offset[index];
  for (i32 r = 0; r < n_rows; ++r) std::memcpy(out + static_cast<i64>(r) * row_step, src + static_cast<size_t>(r) * adv, adv);
  return n_rows;
}

TFontCacheFile& OpenFontCache() {
  static auto* c = new TFontCacheFile();
  return *c;
}

void FontCacheOpen(const char* face, i32 height, i32 width) {
  // Must come first: it leaves the buffer null, without which ParseFontCacheFile would refuse to
  // load into this cache.
  WriteFontCache();
  TFontCacheFile& c = OpenFontCache();
  if (!face || !face[0]) return;
  const i32 height4 = static_cast<i32>(static_cast<u32>(height) * 4u);
  const i32 width4 = static_cast<i32>(static_cast<u32>(width) * 4u);
  char bounded[kFcdFaceBytes];
  // The name is built from the same shortened face that ResetFontCache stores, so a later write
  // uses the name looked up here.
  SjisCopy(bounded, sizeof bounded, face);
  const std::string name = FontCacheFileName(bounded, width4, height4);
  if (ReadArchivedFontCache(name, &c) || ReadSavedFontCache(name, &c)) return;
  ResetFontCache(c, bounded, height4, width4);
}

void WriteFontCache() {
  TFontCacheFile& c = OpenFontCache();
  if (!c.face[0]) return;
  if (!GetLoadSaveDisable() && c.dirty) {
    const std::string name = FontCacheFileName(c.face, c.width4, c.height4);
    if (!name.empty()) WriteFontCacheFile(c, VmSaveRootPath("savedata\\" + name));
  }
  CloseFontCache(c);
}

bool FontCacheMatches(const TFontRecord& record, i32 k) {
  const TFontCacheFile& c = OpenFontCache();
  if (!c.face[0] || !c.buffer) return false;
  if (std::strncmp(c.face, record.face, kFcdFaceBytes) != 0) return false;
  // The last test needs k x size / 4 to equal size. At size 24, factor 4 gives height4 96 and 24
  // rows, a match; factor 2 gives 48 and 12 rows, no match.
  return c.height4 == static_cast<i64>(k) * record.size && c.width4 == static_cast<i64>(k) * record.width &&
         FontCacheRows(c) == record.size;
}

}  // namespace quenor
