// The test-only RCT/RC8 writer.
#include "own_image_encoder.h"

#include <cstring>

#include "graphics/own_images.h"
#include "image_test_env.h"

namespace quenor::test {

// Copies the first pixel raw, then works greedily: at each position the longest match over the
// table becomes a back reference, or the pixel is queued as a literal when no match is long
// enough. px must hold w * h * P bytes and at least one pixel, since the first P bytes are read
// without a check.
std::vector<u8> EncodeOwnStream(const std::vector<u8>& px, u32 w, u32 h, int P, bool useReferences) {
  const bool rct = P == 3;
  const size_t total = static_cast<size_t>(w) * h * P;
  // An entry's index goes into the code byte, so the order here must be the decoder's: 32 entries
  // fit five bits for RCT, 16 fit four for RC8.
  std::vector<i64> table;
  if (rct) {
    for (int i = 1; i <= 6; ++i) table.push_back(-i);
    for (int r = 1; r <= 3; ++r)
      for (int d = 3; d >= -3; --d) table.push_back(-r * static_cast<i64>(w) + d);
    for (int d = 2; d >= -2; --d) table.push_back(-4 * static_cast<i64>(w) + d);
  } else {
    for (int i = 1; i <= 4; ++i) table.push_back(-i);
    for (int d = 3; d >= -3; --d) table.push_back(-static_cast<i64>(w) + d);
    for (int d = 2; d >= -2; --d) table.push_back(-2 * static_cast<i64>(w) + d);
  }
  // Each maximum is what a u16 holds plus its bias: 65535 + 4, 65535 + 10 and 65535 + 128. Longer
  // runs are split over several codes.
  const size_t minRef = rct ? 1 : 3, maxRef = rct ? 65539 : 65545, maxLit = 65663;
  std::vector<u8> out(px.begin(), px.begin() + P);
  std::vector<u8> lit;
  auto flush = [&] {
    size_t pos = 0;
    while (pos < lit.size()) {
      size_t n = std::min((lit.size() - pos) / P, maxLit);
      // A short count is stored less one, so 127 pixels give 0x7E and 0x7F stays free to announce
      // a u16 count.
      if (n < 128) {
        out.push_back(static_cast<u8>(n - 1));
      } else {
        out.push_back(0x7F);
        PutU16(out, static_cast<u32>(n - 128));
      }
      out.insert(out.end(), lit.begin() + pos, lit.begin() + pos + n * P);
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
        // In narrow images an entry can point at or past the current pixel, as -w + 3 does for w =
        // 2. It is skipped, as is one reaching before the first pixel.
        if (off >= 0 || static_cast<i64>(pos) + off < 0) continue;
        size_t len = 0;
        while (pos + (len + 1) * P <= total && len < maxRef &&
               std::memcmp(&px[pos + len * P], &px[pos + len * P + off], P) == 0) {
          // Byte-wise overlap: the decoder repeats, so comparing with px at pos+off holds.
          ++len;
        }
        if (len > best) {
          best = len;
          bestIdx = static_cast<int>(idx);
        }
      }
    }
    if (best >= minRef) {
      // Queued literals come earlier in the image, so they must be written before the reference.
      flush();
      const int small = rct ? 3 : 7;
      const size_t base = rct ? 1 : 3;
      const int shift = rct ? 2 : 3;
      // The low bits hold the length less its base, with their top value as the escape. RCT length
      // 2 at index 9 gives 0xA5; length 5 at index 0 gives 0x83 and a u16 of 1.
      if (best - base < static_cast<size_t>(small)) {
        out.push_back(static_cast<u8>(0x80 | bestIdx << shift | (best - base)));
      } else {
        out.push_back(static_cast<u8>(0x80 | bestIdx << shift | small));
        PutU16(out, static_cast<u32>(best - (rct ? 4 : 10)));
      }
      pos += best * P;
    } else {
      lit.insert(lit.end(), px.begin() + pos, px.begin() + pos + P);
      pos += P;
    }
  }
  flush();
  return out;
}

namespace {
std::vector<u8> Finish(std::vector<u8> file, std::vector<u8> data, const OwnImageOptions& opt) {
  if (opt.scrambled) {
    // The marker goes in before the XOR, so it is scrambled with the data and counted in the size
    // field.
    data.push_back(kImageKeyMarker[0]);
    data.push_back(kImageKeyMarker[1]);
    u8 table[kImageKeyTableBytes];
    DeriveImageKeyTable(opt.salt.empty() ? ImageKeySalt() : opt.salt, opt.key, table);
    for (size_t i = 0; i < data.size(); ++i) data[i] ^= table[i % kImageKeyTableBytes];
  }
  file[16] = static_cast<u8>(data.size());
  file[17] = static_cast<u8>(data.size() >> 8);
  file[18] = static_cast<u8>(data.size() >> 16);
  file[19] = static_cast<u8>(data.size() >> 24);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}
}  // namespace

std::vector<u8> MakeRct(const std::vector<u8>& pixels, u32 w, u32 h, const OwnImageOptions& opt) {
  const bool diff = !opt.baseName.empty();
  std::string sig = std::string("KQZVT") + (opt.scrambled ? "S" : "C") + (diff ? "01" : "00");
  std::vector<u8> file(sig.begin(), sig.end());
  PutU32(file, w);
  PutU32(file, h);
  PutU32(file, 0);
  if (diff) {
    PutU16(file, static_cast<u32>(opt.baseName.size()));
    file.insert(file.end(), opt.baseName.begin(), opt.baseName.end());
  }
  // The size field sits at 16 in every kind; the base name follows it.
  std::vector<u8> data = EncodeOwnStream(pixels, w, h, 3, opt.useReferences);
  return Finish(file, data, opt);
}

std::vector<u8> MakeRc8(const std::vector<u8>& indices, const std::vector<u8>& palette, u32 w, u32 h,
                        const OwnImageOptions& opt) {
  std::string sig = "KQZV8_00";
  std::vector<u8> file(sig.begin(), sig.end());
  PutU32(file, w);
  PutU32(file, h);
  PutU32(file, 0);
  file.insert(file.end(), palette.begin(), palette.end());
  // The code stream starts at 20 + 768 = 788, so a short palette is padded with zeros.
  file.resize(788, 0);
  return Finish(file, EncodeOwnStream(indices, w, h, 1, opt.useReferences), opt);
}

}  // namespace quenor::test
