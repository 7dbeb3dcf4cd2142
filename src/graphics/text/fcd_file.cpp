// The ".fcd" file: its name, the header read and written field by field, and validation of
// every field before a glyph of a file is used.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/accessors.h"
#include "files/memory.h"
#include "graphics/text/font_cache.h"
#include "platform/atomic_file.h"
#include "platform/format.h"
#include "platform/host_file.h"
#include "platform/sjis.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

// Converts a font cache between its in-memory form and a ".fcd" byte image, using fixed header
// offsets so that struct padding and pointer size do not matter. On the way in, the header is read
// first, then the glyph bytes it declares, and the whole image is checked before the cache is
// filled. On the way out, the serialized image goes to an atomic write. A cache being read into
// must have a null buffer, and it owns the one it receives.
constexpr size_t kOffWidth = 260;
constexpr size_t kOffHeight = 264;
constexpr size_t kOffAdvance = 268;
constexpr size_t kOffOffsets = kOffAdvance + kFcdGlyphSlots;        // 65,804
constexpr size_t kOffCapacity = kOffOffsets + 4 * kFcdGlyphSlots;   // 327,948
constexpr size_t kOffUsed = kOffCapacity + 4;                       // 327,952
constexpr size_t kOffPointer = kOffUsed + 4;                        // 327,956
// Ties the chained offsets to the header size: 327,956 + 4 = 327,960. Changing one field without
// the other constants stops the build here.
static_assert(kOffPointer + 4 == kFcdHeaderBytes, "header layout");

// Widening to u32 before the shifts keeps a top byte of 0x80 or more from overflowing a signed
// int, and the result does not depend on host byte order.
i32 GetI32(const u8* p) {
  return static_cast<i32>(u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24));
}
void PutI32(u8* p, i32 v) {
  const u32 u = static_cast<u32>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(u >> (8 * i));
}

}  // namespace

std::string FontCacheFileName(const char* face, i32 width4, i32 height4) {
  if (!face || !face[0]) return std::string();
  const std::string_view f(face);
  // SjisFind is needed because the second byte of a Shift-JIS character can equal a backslash; a
  // plain byte search would reject such a face.
  if (SjisFind(f, '\\') != std::string_view::npos || SjisFind(f, '/') != std::string_view::npos ||
      SjisFind(f, ':') != std::string_view::npos) {
    return std::string();
  }
  const char* fmt = GetFontCacheSmart() ? "fca_%s_%03dx%03d.fcd" : "fc_%s_%03dx%03d.fcd";
  return FormatText(fmt, {face, width4, height4});
}

bool ParseFontCacheFile(const u8* data, size_t size, TFontCacheFile* out) {
  if (!data || size < kFcdHeaderBytes || out->buffer) return false;
  if (!std::memchr(data, 0, kFcdFaceBytes)) return false;
  const i32 width4 = GetI32(data + kOffWidth);
  const i32 height4 = GetI32(data + kOffHeight);
  const i32 used = GetI32(data + kOffUsed);
  if (height4 < 4 || width4 < 0) return false;
  if (used < kFcdFirstGlyph || static_cast<u64>(used) > size - kFcdHeaderBytes) return false;
  // Keeps the later used + kFcdGrowBytes within an i32.
  if (used > INT32_MAX - kFcdGrowBytes) return false;
  const u64 rows = static_cast<u64>(height4 / 4);
  const u8* advances = data + kOffAdvance;
  for (size_t i = 0; i < kFcdGlyphSlots; ++i) {
    const i32 off = GetI32(data + kOffOffsets + 4 * i);
    if (off == 0 || advances[i] == 0) continue;
    // The u64 sum cannot wrap. With height4 96 and advance 12, a glyph takes 24 x 12 = 288 bytes,
    // so at offset 4 it needs used to be at least 292.
    if (off < kFcdFirstGlyph || static_cast<u64>(off) + rows * advances[i] > static_cast<u64>(used)) return false;
  }
  // Allocated after the checks and before the first write to out, so a failed allocation also
  // leaves out unchanged.
  auto* buffer = static_cast<u8*>(AllocMemory(static_cast<size_t>(used) + kFcdGrowBytes));
  if (!buffer) return false;
  std::memcpy(out->face, data, kFcdFaceBytes);
  out->width4 = width4;
  out->height4 = height4;
  for (size_t i = 0; i < kFcdGlyphSlots; ++i) {
    const i32 off = GetI32(data + kOffOffsets + 4 * i);
    const bool held = off != 0 && advances[i] != 0;
    out->advance[i] = held ? advances[i] : 0;
    out->offset[i] = held ? off : 0;
  }
  // The capacity stored in the file is not read; this value describes the block just allocated.
  out->capacity = used + kFcdGrowBytes;
  out->used = used;
  out->buffer = buffer;
  std::memcpy(buffer, data + kFcdHeaderBytes, static_cast<size_t>(used));
  out->dirty = 0;
  return true;
}

std::vector<u8> SerializeFontCache(const TFontCacheFile& c) {
  const size_t used = c.buffer && c.used > 0 ? static_cast<size_t>(c.used) : 0;
  std::vector<u8> out(kFcdHeaderBytes + used, 0);
  // At most 259 bytes are copied into the zeroed image, so the face field keeps the NUL that
  // ParseFontCacheFile requires.
  const size_t face_len = strnlen(c.face, kFcdFaceBytes - 1);
  std::memcpy(out.data(), c.face, face_len);
  PutI32(&out[kOffWidth], c.width4);
  PutI32(&out[kOffHeight], c.height4);
  std::memcpy(&out[kOffAdvance], c.advance, kFcdGlyphSlots);
  for (size_t i = 0; i < kFcdGlyphSlots; ++i) PutI32(&out[kOffOffsets + 4 * i], c.offset[i]);
  PutI32(&out[kOffCapacity], c.capacity);
  PutI32(&out[kOffUsed], static_cast<i32>(used));
  if (used) std::memcpy(&out[kFcdHeaderBytes], c.buffer, used);
  return out;
}

bool WriteFontCacheFile(const TFontCacheFile& c, const std::string& host_path) {
  if (host_path.empty()) return false;
  const std::vector<u8> bytes = SerializeFontCache(c);
  return WriteFileAtomic(host_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ReadFontCacheStream(std::FILE* fp, u64 available, TFontCacheFile* out) {
  if (!fp || available < kFcdHeaderBytes) return false;
  std::vector<u8> data(kFcdHeaderBytes);
  if (std::fread(data.data(), 1, data.size(), fp) != data.size()) return false;
  const i32 used = GetI32(&data[kOffUsed]);
  // Checked before the resize, so a damaged count cannot ask for more memory than the file could
  // fill. Bytes after the declared glyph data are ignored.
  if (used < kFcdFirstGlyph || static_cast<u64>(used) > available - kFcdHeaderBytes) return false;
  data.resize(kFcdHeaderBytes + static_cast<size_t>(used));
  if (std::fread(&data[kFcdHeaderBytes], 1, static_cast<size_t>(used), fp) != static_cast<size_t>(used)) return false;
  return ParseFontCacheFile(data.data(), data.size(), out);
}

bool ReadSavedFontCache(const std::string& name, TFontCacheFile* out) {
  if (name.empty()) return false;
  const std::string path = VmSaveRootPath("savedata\\" + name);
  HostFileInfo info;
  if (path.empty() || !StatHostPath(path, &info) || !info.is_regular) return false;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  const bool ok = ReadFontCacheStream(fp, info.size, out);
  std::fclose(fp);
  return ok;
}

}  // namespace quenor
