// Reading a ".cur" cursor file: directory, bitmap header, palette, colour rows and AND mask.
#include "shell/cursor_file.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenor {
namespace {

// Turns the bytes of a cursor file into one RGBA image of kCursorSize squared with a matching
// hotspot. ParseCursorFile picks the directory entry of the closest size, checks that its header,
// palette, rows and mask lie inside the data, decodes it at its own size and then scales it. The
// checks come before the reads they cover. A failed check goes through Fail, which leaves a reason
// in the error string and the output image empty.
u16 Rd16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; the top byte as a plain int could run into the sign bit.
u32 Rd32(const u8* p) { return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
                               (static_cast<u32>(p[3]) << 24); }

bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

// One 16-byte directory entry; the offset counts from the start of the file.
struct Entry {
  int w, h;
  int hot_x, hot_y;
  u32 bytes, offset;
};

}  // namespace

// The data may be null, but both output pointers must be valid: the image is reset at once and the
// error is written on failure.
bool ParseCursorFile(const u8* data, size_t size, TResourceImage* out, std::string* error) {
  *out = TResourceImage{};
  if (!data || size < 6 || size > kCursorFileMax) return Fail(error, "too short or too long");
  // Type 2 is a cursor; an icon file has the same layout with type 1.
  if (Rd16(data) != 0 || Rd16(data + 2) != 2) return Fail(error, "not a cursor file");
  const u16 count = Rd16(data + 4);
  if (count == 0) return Fail(error, "no image");
  if (6 + static_cast<size_t>(count) * 16 > size) return Fail(error, "directory beyond the file");
  // The entry nearest to 32 x 32 (0 in a size byte stands for 256).
  Entry best{};
  int best_distance = -1;
  for (u16 i = 0; i < count; ++i) {
    const u8* e = data + 6 + static_cast<size_t>(i) * 16;
    Entry c{e[0] ? e[0] : 256, e[1] ? e[1] : 256, Rd16(e + 4), Rd16(e + 6), Rd32(e + 8), Rd32(e + 12)};
    const int distance = std::abs(c.w - kCursorSize) + std::abs(c.h - kCursorSize);
    // A tie keeps the earlier entry: 16 x 16 and 48 x 48 are both 32 away from 32 x 32, so the
    // first in the file wins.
    if (best_distance < 0 || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  // Subtracting after the first test avoids a 32-bit overflow that adding offset and length could
  // give. The 40 bytes are the smallest bitmap header read below.
  if (best.offset > size || best.bytes > size - best.offset || best.bytes < 40) return Fail(error, "image beyond the file");
  const u8* img = data + best.offset;
  if (std::memcmp(img, "\x89PNG", 4) == 0) return Fail(error, "PNG images are not read");
  const u32 header = Rd32(img);
  if (header < 40 || header > best.bytes) return Fail(error, "bad bitmap header");
  const i32 w = static_cast<i32>(Rd32(img + 4));
  const i32 h2 = static_cast<i32>(Rd32(img + 8));  // the colour rows and the mask rows
  const u16 planes = Rd16(img + 12), bits = Rd16(img + 14);
  const u32 compression = Rd32(img + 16);
  // Only positive heights pass, so the rows are known to be bottom-up. A 32 x 32 cursor has 64
  // here.
  if (w <= 0 || w > 256 || h2 <= 0 || h2 % 2 != 0 || h2 / 2 > 256 || planes != 1 || compression != 0)
    return Fail(error, "bad bitmap size or kind");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return Fail(error, "unsupported depth");
  const i32 h = h2 / 2;
  u32 colours = bits <= 8 ? Rd32(img + 32) : 0;
  // A count of 0 means the full palette, and one too large is cut to it: 16 colours at 4 bits.
  if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
  const size_t palette_at = header;
  const size_t xor_at = palette_at + static_cast<size_t>(colours) * 4;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits and take 32 bytes; their mask
  // row takes 4.
  const size_t xor_stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  const size_t and_stride = (static_cast<size_t>(w) + 31) / 32 * 4;
  const size_t and_at = xor_at + xor_stride * static_cast<size_t>(h);
  // The mask lies last, so this one test covers the palette and colour rows as well.
  if (and_at + and_stride * static_cast<size_t>(h) > best.bytes) return Fail(error, "rows beyond the image");
  if (best.hot_x >= w || best.hot_y >= h) return Fail(error, "hotspot outside the image");
  // Rows are stored bottom-up; the AND mask hides a pixel with 1 (32-bit images carry alpha).
  std::vector<u8> rgba(static_cast<size_t>(w) * h * 4);
  bool any_alpha = false;
  for (i32 y = 0; y < h; ++y) {
    const u8* row = img + xor_at + xor_stride * static_cast<size_t>(h - 1 - y);
    const u8* mask = img + and_at + and_stride * static_cast<size_t>(h - 1 - y);
    for (i32 x = 0; x < w; ++x) {
      u8 r = 0, g = 0, b = 0, a = 255;
      if (bits == 32 || bits == 24) {
        const u8* p = row + static_cast<size_t>(x) * (bits / 8);
        b = p[0], g = p[1], r = p[2];
        if (bits == 32) {
          a = p[3];
          any_alpha |= a != 0;
        }
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel sits in the high bits: at 4 bits, pixel 0 shifts by 4 and pixel 1 by
        // 0. An index past the palette falls back to colour 0.
        const u32 index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const u8* c = img + palette_at + static_cast<size_t>(index < colours ? index : 0) * 4;
        b = c[0], g = c[1], r = c[2];
      }
      const bool hidden = (mask[x / 8] >> (7 - x % 8)) & 1;
      u8* o = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      o[0] = r, o[1] = g, o[2] = b;
      o[3] = (bits == 32) ? a : (hidden ? 0 : 255);
    }
  }
  // A 32-bit image without any alpha uses its AND mask, as older cursors do.
  if (bits == 32 && !any_alpha)
    for (i32 y = 0; y < h; ++y) {
      const u8* mask = img + and_at + and_stride * static_cast<size_t>(h - 1 - y);
      for (i32 x = 0; x < w; ++x) rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  // To 32 x 32 by the nearest pixel, the hotspot with it.
  out->width = out->height = kCursorSize;
  out->rgba.assign(static_cast<size_t>(kCursorSize) * kCursorSize * 4, 0);
  for (int y = 0; y < kCursorSize; ++y)
    for (int x = 0; x < kCursorSize; ++x) {
      // Rounding down keeps the source inside the image: for a width of 48, column 31 reads 46;
      // for 16 it reads 15.
      const size_t sx = static_cast<size_t>(x) * w / kCursorSize, sy = static_cast<size_t>(y) * h / kCursorSize;
      std::memcpy(&out->rgba[(static_cast<size_t>(y) * kCursorSize + x) * 4], &rgba[(sy * w + sx) * 4], 4);
    }
  // The hotspot was checked against the source size, so it stays inside the result: 24 of 48
  // becomes 16.
  out->hot_x = best.hot_x * kCursorSize / w;
  out->hot_y = best.hot_y * kCursorSize / h;
  return true;
}

}  // namespace quenor
