// Reading a game's cursor file: the directory entry nearest 32 x 32, the depths with their
// palettes and AND masks, the scaling to 32 x 32 with the hotspot, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/cursor_file.h"

namespace quenor {
namespace {

void Put16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
void Put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}

// A cursor file of one w x h image at `bits` per pixel. Pixel (x, y) (top row first) gets colour
// index / grey value `px(x, y)`; the AND mask hides the pixels where `hide(x, y)`; 32-bit pixels
// carry alpha `alpha`.
template <class Px, class Hide>
std::vector<u8> MakeCursor(int w, int h, int bits, int hot_x, int hot_y, Px px, Hide hide, u8 alpha = 0) {
  std::vector<u8> image;
  Put32(image, 40);
  Put32(image, static_cast<u32>(w));
  Put32(image, static_cast<u32>(h * 2));
  Put16(image, 1);
  Put16(image, static_cast<u32>(bits));
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  if (bits <= 8)
    for (u32 i = 0; i < (1u << bits); ++i) {  // palette: entry i is grey i * 255 / (2^bits - 1)
      const u8 g = static_cast<u8>(i * 255 / ((1u << bits) - 1));
      image.insert(image.end(), {g, g, g, 0});
    }
  const size_t xor_stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4, and_stride = (static_cast<size_t>(w) + 31) / 32 * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<u8> row(xor_stride, 0);
    for (int x = 0; x < w; ++x) {
      const u32 v = px(x, y);
      if (bits >= 24) {
        const size_t at = static_cast<size_t>(x) * (bits / 8);
        row[at] = static_cast<u8>(v), row[at + 1] = static_cast<u8>(v >> 8), row[at + 2] = static_cast<u8>(v >> 16);
        if (bits == 32) row[at + 3] = alpha;
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        row[bit / 8] |= static_cast<u8>(v << (8 - bits - bit % 8));
      }
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<u8> row(and_stride, 0);
    for (int x = 0; x < w; ++x)
      if (hide(x, y)) row[x / 8] |= static_cast<u8>(0x80 >> (x % 8));
    image.insert(image.end(), row.begin(), row.end());
  }
  std::vector<u8> f;
  Put16(f, 0);
  Put16(f, 2);
  Put16(f, 1);
  f.push_back(static_cast<u8>(w));
  f.push_back(static_cast<u8>(h));
  f.push_back(0);
  f.push_back(0);
  Put16(f, static_cast<u32>(hot_x));
  Put16(f, static_cast<u32>(hot_y));
  Put32(f, static_cast<u32>(image.size()));
  Put32(f, 22);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

const u8* Px(const TResourceImage& img, int x, int y) { return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]; }

TEST(CursorFile, DepthsPalettesMasksAndTheHotspot) {
  TResourceImage img;
  std::string error;
  // 1 bit, 32 x 32: white left half, black right half, the bottom rows hidden.
  auto c1 = MakeCursor(32, 32, 1, 3, 4, [](int x, int) { return x < 16 ? 1u : 0u; }, [](int, int y) { return y >= 30; });
  ASSERT_TRUE(ParseCursorFile(c1.data(), c1.size(), &img, &error)) << error;
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.hot_x, 3);
  EXPECT_EQ(img.hot_y, 4);
  EXPECT_EQ(Px(img, 0, 0)[0], 255);
  EXPECT_EQ(Px(img, 20, 0)[0], 0);
  EXPECT_EQ(Px(img, 20, 0)[3], 255);
  EXPECT_EQ(Px(img, 0, 31)[3], 0);
  // 8 bits, 16 x 16: scaled up two times, the hotspot with it.
  auto c8 = MakeCursor(16, 16, 8, 5, 7, [](int x, int y) { return static_cast<u32>(x * 16 + y); }, [](int, int) { return false; });
  ASSERT_TRUE(ParseCursorFile(c8.data(), c8.size(), &img, &error)) << error;
  EXPECT_EQ(img.hot_x, 10);
  EXPECT_EQ(img.hot_y, 14);
  EXPECT_EQ(Px(img, 6, 9)[0], 3 * 16 + 4);  // source pixel (3, 4)
  EXPECT_EQ(Px(img, 7, 9)[0], 3 * 16 + 4);
  // 4 bits and 24 bits.
  auto c4 = MakeCursor(32, 32, 4, 0, 0, [](int x, int) { return static_cast<u32>(x % 16); }, [](int x, int) { return x == 31; });
  ASSERT_TRUE(ParseCursorFile(c4.data(), c4.size(), &img, &error)) << error;
  EXPECT_EQ(Px(img, 15, 0)[1], 255);
  EXPECT_EQ(Px(img, 31, 0)[3], 0);
  auto c24 = MakeCursor(32, 32, 24, 1, 1, [](int, int) { return 0x112233u; }, [](int, int) { return false; });
  ASSERT_TRUE(ParseCursorFile(c24.data(), c24.size(), &img, &error)) << error;
  EXPECT_EQ(Px(img, 5, 5)[0], 0x11);
  EXPECT_EQ(Px(img, 5, 5)[2], 0x33);
  // 32 bits: the alpha bytes, or the AND mask when every alpha byte is 0.
  auto ca = MakeCursor(32, 32, 32, 0, 0, [](int, int) { return 0x445566u; }, [](int, int) { return true; }, 200);
  ASSERT_TRUE(ParseCursorFile(ca.data(), ca.size(), &img, &error)) << error;
  EXPECT_EQ(Px(img, 3, 3)[3], 200);
  auto cm = MakeCursor(32, 32, 32, 0, 0, [](int, int) { return 0x445566u; }, [](int x, int) { return x < 8; }, 0);
  ASSERT_TRUE(ParseCursorFile(cm.data(), cm.size(), &img, &error)) << error;
  EXPECT_EQ(Px(img, 3, 3)[3], 0);
  EXPECT_EQ(Px(img, 9, 3)[3], 255);
}

TEST(CursorFile, DamagedFilesAreRefusedWithTheirReason) {
  const auto good = MakeCursor(32, 32, 1, 3, 4, [](int, int) { return 0u; }, [](int, int) { return false; });
  struct Case {
    const char* reason;
    std::vector<u8> bytes;
  } cases[] = {
      {"too short or too long", {0, 0, 2}},
      {"not a cursor file", [&] { auto b = good; b[2] = 1; return b; }()},  // an icon
      {"no image", [&] { auto b = good; b[4] = 0; return b; }()},
      {"directory beyond the file", [&] { auto b = good; b[4] = 200; return b; }()},
      {"image beyond the file", [&] { auto b = good; b[18] = 0xFF; b[19] = 0xFF; return b; }()},
      {"image beyond the file", std::vector<u8>(good.begin(), good.begin() + 60)},
      {"PNG images are not read", [&] { auto b = good; std::memcpy(&b[22], "\x89PNG", 4); return b; }()},
      {"unsupported depth", [&] { auto b = good; b[22 + 14] = 16; return b; }()},
      {"bad bitmap size or kind", [&] { auto b = good; b[22 + 8] = 33; return b; }()},  // odd double height
      {"bad bitmap size or kind", [&] { auto b = good; b[22 + 16] = 1; return b; }()},  // compressed
      {"hotspot outside the image", [&] { auto b = good; b[10] = 40; return b; }()},
      {"rows beyond the image", [&] { auto b = good; b[22 + 4] = 200; b[22 + 8] = 144; b[22 + 9] = 1; return b; }()},
  };
  for (const Case& c : cases) {
    TResourceImage img;
    std::string error;
    EXPECT_FALSE(ParseCursorFile(c.bytes.data(), c.bytes.size(), &img, &error)) << c.reason;
    EXPECT_EQ(error, c.reason);
  }
}

}  // namespace
}  // namespace quenor
