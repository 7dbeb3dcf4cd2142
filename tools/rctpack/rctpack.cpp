// The RCT/RC8 writer: greedy back references over the format's offset tables, the file
// headers, scrambling with the engine's key derivation, and the PNG conversions.
#include "rctpack.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "graphics/image_readers.h"
#include "graphics/own_images.h"

namespace quenor::rctpack {
// Low byte first, and only the low 16 bits are kept: 0x1234 is stored as 34 12.
void PutU16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
void PutU32(std::vector<u8>& v, u32 x) {
  PutU16(v, x & 0xFFFF);
  PutU16(v, x >> 16);
}

namespace {

// Offsets in pixels for a width, in code order (RCT 32, RC8 16).
std::vector<i64> Offsets(bool rct, i64 w) {
  std::vector<i64> t;
  if (rct) {
    // The position in this table is the number written into a reference code, so the order must
    // match the decoder's. RCT has 6 + 21 + 5 = 32 entries, which fill five bits; RC8 has 4 + 7 +
    // 5 = 16, which fill four. At small widths some entries are not negative, for example -w + 3
    // at width 2, and EncodeStream skips those.
    for (int i = 1; i <= 6; ++i) t.push_back(-i);
    for (int r = 1; r <= 3; ++r)
      for (int d = 3; d >= -3; --d) t.push_back(-r * w + d);
    for (int d = 2; d >= -2; --d) t.push_back(-4 * w + d);
  } else {
    for (int i = 1; i <= 4; ++i) t.push_back(-i);
    for (int d = 3; d >= -3; --d) t.push_back(-w + d);
    for (int d = 2; d >= -2; --d) t.push_back(-2 * w + d);
  }
  return t;
}

// The marker is appended before the XOR, so it is scrambled along with the data and comes back
// only under the same key table. The result is two bytes longer than the input.
std::vector<u8> Scramble(std::vector<u8> data, const Options& opt) {
  data.push_back(kImageKeyMarker[0]);
  data.push_back(kImageKeyMarker[1]);
  u8 table[kImageKeyTableBytes];
  DeriveImageKeyTable(opt.salt.empty() ? std::string(kDefaultImageKeySalt) : opt.salt, opt.key, table);
  for (size_t i = 0; i < data.size(); ++i) data[i] ^= table[i % kImageKeyTableBytes];
  return data;
}

std::vector<u8> Finish(std::vector<u8> file, const std::vector<u8>& data) {
  // Bytes 16 to 19 follow the 8-byte signature, the width and the height. The size stored is that
  // of the final data, including the marker when it is scrambled.
  for (int i = 0; i < 4; ++i) file[16 + i] = static_cast<u8>(data.size() >> (8 * i));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}
}  // namespace

// Writes the first pixel raw, then codes that are either a run of literal pixels or a reference to
// earlier ones. At each position the longest reference is taken without looking ahead. P is the
// number of bytes per pixel, 3 for RCT and otherwise RC8 rules apply. An empty picture or too few
// pixel bytes gives an empty stream.
std::vector<u8> EncodeStream(const std::vector<u8>& px, u32 w, u32 h, int P, bool useReferences) {
  const bool rct = P == 3;
  const size_t total = static_cast<size_t>(w) * h * P;
  if (total == 0 || px.size() < total) return {};
  const std::vector<i64> table = Offsets(rct, w);
  // Lengths in pixels: references 1..65539 (RCT) or 3..65545 (RC8), literals up to 65663.
  const size_t minRef = rct ? 1 : 3, maxRef = rct ? 65539 : 65545, maxLit = 65663;
  std::vector<u8> out(px.begin(), px.begin() + P);
  std::vector<u8> lit;
  auto flush = [&] {
    size_t pos = 0;
    while (pos < lit.size()) {
      // A clear top bit marks literals. Up to 127 pixels take one byte holding n - 1; from 128 on,
      // 0x7F is followed by n - 128 in 16 bits, so 128 gives 7F 00 00 and 65663 is the most one
      // code can hold. Longer runs are split.
      const size_t n = std::min((lit.size() - pos) / P, maxLit);
      if (n < 128) {
        out.push_back(static_cast<u8>(n - 1));
      } else {
        out.push_back(0x7F);
        PutU16(out, static_cast<u32>(n - 128));
      }
      out.insert(out.end(), lit.begin() + static_cast<long>(pos), lit.begin() + static_cast<long>(pos + n * P));
      pos += n * P;
    }
    lit.clear();
  };
  size_t pos = P;
  while (pos < total) {
    size_t best = 0;
    int bestIdx = -1;
    if (useReferences) {
      for (size_t idx = 0; idx < table.size(); ++idx) {
        const i64 off = table[idx] * P;
        // Only offsets into pixels already written (narrow images have others).
        if (off >= 0 || static_cast<i64>(pos) + off < 0) continue;
        size_t len = 0;
        // The decoder copies byte by byte, so an overlapping source repeats: comparing the
        // wanted pixels with those `off` bytes earlier holds for overlaps too.
        while (pos + (len + 1) * P <= total && len < maxRef &&
               std::memcmp(&px[pos + len * P], &px[static_cast<size_t>(static_cast<i64>(pos + len * P) + off)], P) == 0) {
          ++len;
        }
        // Strictly greater, so that among equal lengths the earliest table entry wins.
        if (len > best) {
          best = len;
          bestIdx = static_cast<int>(idx);
        }
      }
    }
    if (best >= minRef) {
      // Pending literals come before this reference in the picture, so they must be written first.
      flush();
      const int escape = rct ? 3 : 7;
      const size_t base = rct ? 1 : 3;
      const int shift = rct ? 2 : 3;
      if (best - base < static_cast<size_t>(escape)) {
        // The top bit marks a reference, then come the table index and the length less its
        // minimum. RCT index 6 with length 2 gives 0x80 | 6 << 2 | 1 = 0x99; RC8 index 4 with
        // length 5 gives 0x80 | 4 << 3 | 2 = 0xA2.
        out.push_back(static_cast<u8>(0x80 | bestIdx << shift | static_cast<int>(best - base)));
      } else {
        out.push_back(static_cast<u8>(0x80 | bestIdx << shift | escape));
        // The highest length value is the escape, so the 16-bit count starts at the first length
        // the short form cannot hold: 4 for RCT, 10 for RC8.
        PutU16(out, static_cast<u32>(best - (rct ? 4 : 10)));
      }
      pos += best * P;
    } else {
      lit.insert(lit.end(), px.begin() + static_cast<long>(pos), px.begin() + static_cast<long>(pos + P));
      pos += P;
    }
  }
  // Literals at the end of the picture have no reference after them to trigger the flush.
  flush();
  return out;
}

std::vector<u8> MakeRct(const std::vector<u8>& pixels, u32 w, u32 h, const Options& opt) {
  const bool diff = !opt.baseName.empty();
  // A scrambled difference image gets "KQZVTS01", a plain full one "KQZVTC00".
  const std::string sig = std::string("KQZVT") + (opt.scrambled ? "S" : "C") + (diff ? "01" : "00");
  std::vector<u8> file(sig.begin(), sig.end());
  PutU32(file, w);
  PutU32(file, h);
  PutU32(file, 0);  // data size, filled in by Finish
  if (diff) {
    // The base name stands between the fixed header and the data, as a 16-bit length and the bytes
    // without a terminator. CheckRoundTrip skips the same 2 + length bytes.
    PutU16(file, static_cast<u32>(opt.baseName.size()));
    file.insert(file.end(), opt.baseName.begin(), opt.baseName.end());
  }
  std::vector<u8> data = EncodeStream(pixels, w, h, 3, opt.useReferences);
  if (opt.scrambled) data = Scramble(std::move(data), opt);
  return Finish(file, data);
}

std::vector<u8> MakeRc8(const std::vector<u8>& indices, const std::vector<u8>& palette, u32 w, u32 h,
                        const Options& opt) {
  const std::string sig = "KQZV8_00";
  std::vector<u8> file(sig.begin(), sig.end());
  PutU32(file, w);
  PutU32(file, h);
  PutU32(file, 0);
  file.insert(file.end(), palette.begin(), palette.begin() + static_cast<long>(std::min<size_t>(palette.size(), 768)));
  // A short palette is filled up with zeros, because the pixel data must start at a fixed offset.
  file.resize(kRc8HeaderBytes, 0);
  // RC8 data is not scrambled, whatever opt.scrambled says.
  return Finish(file, EncodeStream(indices, w, h, 1, opt.useReferences));
}

bool ReadPngPicture(const std::vector<u8>& file, Picture* out, std::string* error) {
  TPage* colour = nullptr;
  TPage* mask = nullptr;
  TPngInfo info;
  const TPngResult r = DecodePngBuffer(file.data(), file.size(), &info, &colour, &mask, false, false);
  if (r != TPngResult::kOk || !colour) {
    *error = r == TPngResult::kBadBitDepth ? "not a PNG of 8 bits per channel" : "not a PNG that can be read";
    ReleasePage(colour, true);
    ReleasePage(mask, true);
    return false;
  }
  out->width = static_cast<u32>(colour->width);
  out->height = static_cast<u32>(colour->height);
  out->bgr.clear();
  out->mask.clear();
  // Copied row by row, so the output is tightly packed whatever the spacing of the page's rows.
  for (i32 y = 0; y < colour->height; ++y) {
    out->bgr.insert(out->bgr.end(), colour->Row(y), colour->Row(y) + 3 * static_cast<size_t>(colour->width));
    if (mask) out->mask.insert(out->mask.end(), mask->Row(y), mask->Row(y) + mask->width);
  }
  ReleasePage(colour, true);
  ReleasePage(mask, true);
  return true;
}

std::vector<u8> GreyRamp() {
  std::vector<u8> pal(768);
  // Three equal bytes per entry: bytes 600 to 602 are all 200.
  for (size_t i = 0; i < 768; ++i) pal[i] = static_cast<u8>(i / 3);
  return pal;
}

// A grey picture uses its levels as indices; others get palette entries in order of first
// appearance. Colours are matched exactly and not reduced, so a 257th one makes it fail.
bool IndexPicture(const Picture& pic, std::vector<u8>* indices, std::vector<u8>* palette, std::string* error) {
  const size_t n = static_cast<size_t>(pic.width) * pic.height;
  indices->assign(n, 0);
  bool grey = true;
  for (size_t i = 0; i < n && grey; ++i) {
    grey = pic.bgr[3 * i] == pic.bgr[3 * i + 1] && pic.bgr[3 * i] == pic.bgr[3 * i + 2];
  }
  if (grey) {
    for (size_t i = 0; i < n; ++i) (*indices)[i] = pic.bgr[3 * i];
    *palette = GreyRamp();
    return true;
  }
  std::map<u32, u8> seen;
  palette->assign(768, 0);
  for (size_t i = 0; i < n; ++i) {
    const u8* p = &pic.bgr[3 * i];
    // Packs the three bytes into one number, so that equal colours have equal map keys.
    const u32 key = p[0] | p[1] << 8 | static_cast<u32>(p[2]) << 16;
    auto it = seen.find(key);
    if (it == seen.end()) {
      if (seen.size() == 256) {
        *error = "more than 256 colours (an RC8 holds a palette of 256)";
        return false;
      }
      const u8 at = static_cast<u8>(seen.size());
      std::memcpy(&(*palette)[3 * at], p, 3);
      it = seen.emplace(key, at).first;
    }
    (*indices)[i] = it->second;
  }
  return true;
}

size_t MarkUnchangedPixels(Picture* pic, const Picture& base) {
  size_t lost = 0;
  const size_t n = static_cast<size_t>(pic->width) * pic->height;
  for (size_t i = 0; i < n; ++i) {
    u8* p = &pic->bgr[3 * i];
    const u8* b = &base.bgr[3 * i];
    const bool red = p[0] == 0 && p[1] == 0 && p[2] == 255;
    // Tested before `red`, so a pixel that is pure red in both pictures is not counted as lost:
    // the base shows the same colour there.
    if (std::memcmp(p, b, 3) == 0) {
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;
    } else if (red) {
      ++lost;
    }
  }
  return lost;
}

// Reads the finished file back with the engine's own decoders, taking the size from its header.
// `opt` must be the one it was written with, as it supplies the key, the salt and the length of
// the base name.
bool CheckRoundTrip(const std::vector<u8>& file, const std::vector<u8>& pixels, const Options& opt,
                    std::string* error) {
  const TOwnImageKind kind = OwnImageKindOf(file.data(), file.size());
  const bool rc8 = kind == TOwnImageKind::kRc8;
  const size_t header = rc8 ? kRc8HeaderBytes : kRctHeaderBytes + (opt.baseName.empty() ? 0 : 2 + opt.baseName.size());
  if (kind == TOwnImageKind::kNone || file.size() < header) {
    *error = "the written file has no valid header";
    return false;
  }
  const u32 w = file[8] | file[9] << 8 | file[10] << 16 | static_cast<u32>(file[11]) << 24;
  const u32 h = file[12] | file[13] << 8 | file[14] << 16 | static_cast<u32>(file[15]) << 24;
  std::vector<u8> data(file.begin() + static_cast<long>(header), file.end());
  if (opt.scrambled && !rc8) {
    u8 table[kImageKeyTableBytes];
    DeriveImageKeyTable(opt.salt.empty() ? std::string(kDefaultImageKeySalt) : opt.salt, opt.key, table);
    for (size_t i = 0; i < data.size(); ++i) data[i] ^= table[i % kImageKeyTableBytes];
    if (data.size() < 2 || data[data.size() - 2] != kImageKeyMarker[0] || data.back() != kImageKeyMarker[1]) {
      *error = "the key check marker does not come back";
      return false;
    }
    // The marker is no part of the pixel stream and is removed before decoding.
    data.resize(data.size() - 2);
  }
  std::vector<u8> out(static_cast<size_t>(w) * h * (rc8 ? 1 : 3));
  const bool ok = rc8 ? DecodeRc8Stream(data.data(), data.size(), w, h, out.data())
                      : DecodeRctStream(data.data(), data.size(), w, h, out.data());
  if (!ok || out != pixels) {
    *error = "the engine's decoder does not give the same pixels back";
    return false;
  }
  return true;
}

}  // namespace quenor::rctpack
