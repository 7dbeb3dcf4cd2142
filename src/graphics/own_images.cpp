// RCT and RC8: header parsing, the LZ-style code streams, scrambling and the probe memory.
#include "graphics/own_images.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/crc.h"
#include "files/env.h"
#include "graphics/image_env.h"

namespace quenor {
namespace {
// Turns RCT and RC8 files into pages and answers size queries from a remembered header. A load
// reads the file, checks its signature, stores its first bytes as the probe, decodes the code
// stream as tightly packed rows into the page memory and then spreads those rows to the page
// stride. Scrambled files also pass through the shared key table, so SetImageKey has to run before
// they are loaded. The probe and the base name are shared by all loads, and a later load replaces
// them.
u8 g_key[kImageKeyTableBytes] = {};
std::string g_probe_name;
bool g_probe_valid = false;
u8 g_probe_header[kRc8HeaderBytes] = {};
std::string g_base_name;

// The top byte is cast before its shift, since shifting it as an int could run into the sign bit.
u32 ReadU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
u16 ReadU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// Offsets in pixels for an image width (RCT: 32 entries, RC8: 16).
void BuildOffsets(bool rct, i64 w, i64* t) {
  // The position in the table is the index stored in the code byte, so the order of these loops is
  // part of the file format. For RCT with w = 100, entry 0 is -1 (the pixel to the left), entry 6
  // is -97 and entry 9 is -100 (the pixel directly above).
  int n = 0;
  if (rct) {
    for (int i = 1; i <= 6; ++i) t[n++] = -i;
    for (int row = 1; row <= 3; ++row)
      for (int d = 3; d >= -3; --d) t[n++] = -row * w + d;
    for (int d = 2; d >= -2; --d) t[n++] = -4 * w + d;
  } else {
    for (int i = 1; i <= 4; ++i) t[n++] = -i;
    for (int d = 3; d >= -3; --d) t[n++] = -w + d;
    for (int d = 2; d >= -2; --d) t[n++] = -2 * w + d;
  }
}

// Fills out with width * height pixels of P bytes, alternating between literal runs and copies of
// earlier pixels as the code bytes direct. out must have room for the whole image. On false it may
// already hold part of the picture, so callers have to clear it.
bool DecodeStream(bool rct, const u8* code, size_t size, u32 width, u32 height, u8* out) {
  const size_t P = rct ? 3 : 1;
  if (width == 0 || height == 0 || width > static_cast<u32>(kMaxPageSide) || height > static_cast<u32>(kMaxPageSide)) {
    return false;
  }
  const u64 total64 = static_cast<u64>(width) * height * P;
  if (total64 > kMaxPageBytes) return false;
  const size_t total = static_cast<size_t>(total64);
  i64 table[32];
  BuildOffsets(rct, width, table);
  if (size < P) return false;
  // The first pixel is stored raw, with no code byte, so that the first copy has something to
  // refer to.
  std::memcpy(out, code, P);
  size_t pos = P, in = P;
  while (pos < total) {
    if (in >= size) return false;
    const u8 c = code[in++];
    size_t len;
    if (c >= 0x80) {
      // A set top bit means a copy, with the offset index and a short length packed in the same
      // byte. RCT code 0xA5 has index 9 and length bits 1, so it copies 2 pixels from the row
      // above.
      const int idx = rct ? (c >> 2) & 31 : (c >> 3) & 15;
      const int small = rct ? c & 3 : c & 7;
      const int escape = rct ? 3 : 7;
      // The highest short value announces a 16-bit length that continues where the short ones
      // stop: RCT has 1 to 3, then 4 and up; RC8 has 3 to 9, then 10 and up.
      if (small != escape) {
        len = static_cast<size_t>(small) + (rct ? 1 : 3);
      } else {
        if (size - in < 2) return false;
        len = static_cast<size_t>(ReadU16(code + in)) + (rct ? 4 : 10);
        in += 2;
      }
      const i64 off = table[idx] * static_cast<i64>(P);
      if (static_cast<i64>(pos) + off < 0) return false;
      const size_t bytes = len * P;
      if (bytes > total - pos) return false;
      u8* to = out + pos;
      if (off >= 0) {
        // In images three pixels wide or less some codes point at the pixel being written or
        // past it: bytes not yet written, which read as zero.
        std::memset(to, 0, bytes);
      } else {
        // The copy must run forward byte by byte. An RCT offset of -1 with length 4 reads bytes
        // this same loop has just written and so repeats one pixel four times; memmove would not.
        const u8* from = to + off;
        for (size_t i = 0; i < bytes; ++i) to[i] = from[i];  // overlap repeats the pattern
      }
      pos += bytes;
    } else {
      // Literal runs: codes 0 to 0x7E stand for 1 to 127 pixels, and 0x7F takes a 16-bit length
      // counted from 128.
      if (c < 0x7F) {
        len = static_cast<size_t>(c) + 1;
      } else {
        if (size - in < 2) return false;
        len = static_cast<size_t>(ReadU16(code + in)) + 128;
        in += 2;
      }
      const size_t bytes = len * P;
      // Both ends are checked before copying: the room left in the image and the bytes left in the
      // stream.
      if (bytes > total - pos || bytes > size - in) return false;
      std::memcpy(out + pos, code + in, bytes);
      in += bytes;
      pos += bytes;
    }
  }
  // Code bytes left over once the image is full are ignored.
  return true;
}

// Spreads an unpadded array at the start of the page memory to its padded rows.
void SpreadRows(TPage* page, size_t rowBytes) {
  if (static_cast<size_t>(page->stride) == rowBytes) return;
  // Works from the last row up, because each padded row starts at or after its packed source;
  // going down would overwrite rows not yet moved. With 15-byte rows and a stride of 16, row 2
  // moves from byte 30 to byte 32. Row 0 is already in place.
  for (i32 y = page->height - 1; y >= 1; --y) {
    std::memmove(page->Row(y), page->bits + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
}

void Zero(TPage* page) { std::memset(page->bits, 0, page->ByteCount()); }

void RememberProbe(const char* name, const u8* data, size_t size) {
  g_probe_name = name ? name : "";
  // Cleared first, so that fields beyond the end of a short file read as zero and not as the
  // previous file's values.
  std::memset(g_probe_header, 0, sizeof g_probe_header);
  std::memcpy(g_probe_header, data, std::min(size, sizeof g_probe_header));
  g_probe_valid = OwnImageKindOf(g_probe_header, sizeof g_probe_header) != TOwnImageKind::kNone;
  // An unrecognised file is not remembered, so probing the same name again reads it again.
  if (!g_probe_valid) g_probe_name.clear();
}
}  // namespace

void DeriveImageKeyTable(std::string_view salt, std::string_view key, u8* table) {
  std::string seedText;
  seedText.append(salt).append(":").append(key);
  u32 x = ComputeCrc32(seedText);
  for (size_t i = 0; i < kImageKeyTableBytes; i += 4) {
    x = x * 1664525u + 1013904223u;
    // The mix goes into w only and x runs on unmixed. Feeding w back would change the table, and
    // existing scrambled files would no longer decode.
    const u32 w = x ^ (x >> 15);
    table[i] = static_cast<u8>(w);
    table[i + 1] = static_cast<u8>(w >> 8);
    table[i + 2] = static_cast<u8>(w >> 16);
    table[i + 3] = static_cast<u8>(w >> 24);
  }
}

std::string ImageKeySalt() { return GetEnvString(kImageKeySaltEnvKey, kDefaultImageKeySalt); }

void SetImageKey(const char* key) {
  if (!key || !*key) return;
  DeriveImageKeyTable(ImageKeySalt(), key, g_key);
}

void ClearImageKey() { std::memset(g_key, 0, sizeof g_key); }

// The table index starts at 0 on each call, so a block must be passed whole or split at multiples
// of 1024 bytes. A second pass with the same table undoes the first.
void DescrambleImageData(u8* data, size_t size) {
  for (size_t i = 0; i < size; ++i) data[i] ^= g_key[i % kImageKeyTableBytes];
}

TOwnImageKind OwnImageKindOf(const u8* data, size_t size) {
  if (size < 8) return TOwnImageKind::kNone;
  if (std::memcmp(data, "KQZVTC00", 8) == 0) return TOwnImageKind::kRctPlain;
  if (std::memcmp(data, "KQZVTS00", 8) == 0) return TOwnImageKind::kRctScrambled;
  if (std::memcmp(data, "KQZVTC01", 8) == 0) return TOwnImageKind::kRctDiff;
  if (std::memcmp(data, "KQZVTS01", 8) == 0) return TOwnImageKind::kRctScrambledDiff;
  if (std::memcmp(data, "KQZV8_00", 8) == 0) return TOwnImageKind::kRc8;
  return TOwnImageKind::kNone;
}

bool DecodeRctStream(const u8* code, size_t size, u32 width, u32 height, u8* out) {
  return DecodeStream(true, code, size, width, height, out);
}
bool DecodeRc8Stream(const u8* code, size_t size, u32 width, u32 height, u8* out) {
  return DecodeStream(false, code, size, width, height, out);
}

TPage* DecodeRctImage(const u8* data, size_t size, std::string* baseName) {
  if (baseName) baseName->clear();
  const TOwnImageKind kind = OwnImageKindOf(data, size);
  if (kind == TOwnImageKind::kNone || kind == TOwnImageKind::kRc8) return nullptr;
  if (size < kRctHeaderBytes) return nullptr;
  const u32 w = ReadU32(data + 8), h = ReadU32(data + 12), dataSize = ReadU32(data + 16);
  // The sizes are unsigned and widen to 64 bits here, so a header value such as 0x80000000 is
  // refused as too large and does not turn negative.
  if (!PageSizeAllowed(w, h, false)) {
    GraphicsLog("RCT: image size out of range\n");
    return nullptr;
  }
  TPage* page = CreatePage24Raw(static_cast<i32>(w), static_cast<i32>(h), false);
  if (!page) return nullptr;
  size_t offset = kRctHeaderBytes;
  if (kind == TOwnImageKind::kRctDiff || kind == TOwnImageKind::kRctScrambledDiff) {
    if (size < offset + 2) {
      GraphicsLog("RCT: truncated header\n");
      return page;
    }
    const u16 n = ReadU16(data + offset);
    offset += 2;
    // A difference file has a 16-bit name length and the name between header and data. The length
    // must be below 260 and fit in what remains, which also keeps size - offset below from
    // wrapping.
    if (n >= 260 || size - offset < n) {
      GraphicsLog("RCT: bad base-image name\n");
      return page;
    }
    std::string base(reinterpret_cast<const char*>(data + offset), n);
    // Cuts the name at its first zero byte.
    base.resize(std::strlen(base.c_str()));
    if (baseName) *baseName = base;
    offset += n;
  }
  if (size - offset < dataSize) {
    GraphicsLog("RCT: data shorter than its header says\n");
    return page;
  }
  // Descrambling works in place and data is const, so the block is copied first.
  std::vector<u8> buf(data + offset, data + offset + dataSize);
  size_t codeSize = buf.size();
  if (kind == TOwnImageKind::kRctScrambled || kind == TOwnImageKind::kRctScrambledDiff) {
    if (buf.size() < 2) return page;
    DescrambleImageData(buf.data(), buf.size());
    // The last two bytes tell whether the key was right. If they do not match, the page goes back
    // still zeroed, without a log line; if they do, they are left out of the stream.
    if (buf[buf.size() - 2] != kImageKeyMarker[0] || buf[buf.size() - 1] != kImageKeyMarker[1]) return page;
    codeSize -= 2;
  }
  if (!DecodeRctStream(buf.data(), codeSize, w, h, page->bits)) {
    GraphicsLog("RCT: damaged image data\n");
    // A failed decode may have written part of the image.
    Zero(page);
    return page;
  }
  SpreadRows(page, static_cast<size_t>(w) * 3);
  return page;
}

TPage* DecodeRc8Image(const u8* data, size_t size) {
  if (OwnImageKindOf(data, size) != TOwnImageKind::kRc8 || size < kRc8HeaderBytes) return nullptr;
  const u32 w = ReadU32(data + 8), h = ReadU32(data + 12), dataSize = ReadU32(data + 16);
  if (!PageSizeAllowed(w, h, true)) {
    GraphicsLog("RC8: image size out of range\n");
    return nullptr;
  }
  TPage* page = CreatePage8Raw(static_cast<i32>(w), static_cast<i32>(h), false);
  if (!page) return nullptr;
  // The 256 three-byte entries fill header bytes 20 to 787. They are read before the data checks,
  // so a page with damaged pixels still has the file's palette.
  for (int i = 0; i < 256; ++i) {
    const u8* e = data + 20 + 3 * i;
    page->palette[i] = TRgbQuad{e[0], e[1], e[2], 0};
  }
  if (size - kRc8HeaderBytes < dataSize) {
    GraphicsLog("RC8: data shorter than its header says\n");
    return page;
  }
  if (!DecodeRc8Stream(data + kRc8HeaderBytes, dataSize, w, h, page->bits)) {
    GraphicsLog("RC8: damaged image data\n");
    Zero(page);
    return page;
  }
  SpreadRows(page, w);
  return page;
}

TPage* LoadRct(const char* name) {
  std::vector<u8> file;
  if (!ReadImageFile(name, file)) return nullptr;
  const TOwnImageKind kind = OwnImageKindOf(file.data(), file.size());
  if (kind == TOwnImageKind::kNone || kind == TOwnImageKind::kRc8) return nullptr;
  RememberProbe(name, file.data(), file.size());
  std::string base;
  TPage* page = DecodeRctImage(file.data(), file.size(), &base);
  // Set even when no page came back, so the name of an earlier difference image does not linger.
  g_base_name = base;
  return page;
}

TPage* LoadRc8(const char* name) {
  std::vector<u8> file;
  if (!ReadImageFile(name, file)) return nullptr;
  if (OwnImageKindOf(file.data(), file.size()) != TOwnImageKind::kRc8) return nullptr;
  RememberProbe(name, file.data(), file.size());
  g_base_name.clear();
  return DecodeRc8Image(file.data(), file.size());
}

void ProbeOwnHeader(const char* name) {
  if (!name) return;
  // A remembered name is not read again, so a file changed on disk goes unnoticed until another
  // name is probed or the file is loaded.
  if (g_probe_valid && g_probe_name == name) return;
  u8 head[kRc8HeaderBytes] = {};
  size_t got = 0;
  if (ImageFileExists(name)) {
    const size_t limit = std::min<size_t>(ImageFileSize(name), sizeof head);
    if (std::FILE* f = OpenImageFile(name)) {
      got = std::fread(head, 1, limit, f);
      std::fclose(f);
    }
  }
  // A missing file arrives here with got 0 and leaves the probe invalid.
  RememberProbe(name, head, got);
}

i32 OwnImageWidth(const char* name) {
  ProbeOwnHeader(name);
  if (!g_probe_valid || g_probe_name != (name ? name : "")) return 0;
  u32 w = ReadU32(g_probe_header + 8);
  // Only the i32 range is checked: a width of 40000 is reported although the decoders refuse it.
  return w > 0x7FFFFFFFu ? 0 : static_cast<i32>(w);
}

i32 OwnImageHeight(const char* name) {
  ProbeOwnHeader(name);
  if (!g_probe_valid || g_probe_name != (name ? name : "")) return 0;
  u32 h = ReadU32(g_probe_header + 12);
  return h > 0x7FFFFFFFu ? 0 : static_cast<i32>(h);
}

// The pointer holds only until the next load or reset changes the string; copy the text to keep
// it.
const char* GetDifferenceBaseName() { return g_base_name.c_str(); }

void ResetOwnImageState() {
  g_probe_name.clear();
  g_probe_valid = false;
  std::memset(g_probe_header, 0, sizeof g_probe_header);
  g_base_name.clear();
}

}  // namespace quenor
