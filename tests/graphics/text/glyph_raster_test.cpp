// Glyph pixels from the stub backend's box glyphs: the 4 x 4 reduction, drawing at factors 1
// and 4 with and without overstrike, FontBold, and the built-in character list.
#include <cstring>

#include "graphics/text/font_prebuild.h"
#include "text_test_util.h"

namespace quenor::texttest {
namespace {

class GlyphRasterTest : public TextTest {
 protected:
  std::unique_ptr<FontFace> Open(i32 height, i32 width) {
    TFontRequest r;
    r.face = "stub";
    r.height = height;
    r.width = width;
    return stub_.OpenFace(r);
  }
};

TEST_F(GlyphRasterTest, ReductionWeighsTheCentreTwice) {
  struct Case {
    const char* name;
    std::vector<int> ink;  // indices 0..15 of the 4 x 4 block that are 0 (the rest 255)
    u8 expected;
  } cases[] = {
      {"blank", {}, 255},
      {"full", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
      {"centre four", {5, 6, 9, 10}, 153},
      {"border twelve", {0, 1, 2, 3, 4, 7, 8, 11, 12, 13, 14, 15}, 102},
      {"one corner", {0}, 242},
      {"one centre", {6}, 229},
      {"top row", {0, 1, 2, 3}, 204},
  };
  for (const Case& c : cases) {
    u8 block[4 * 7];
    std::memset(block, 255, sizeof block);
    for (int i : c.ink) block[(i / 4) * 7 + i % 4] = 0;
    EXPECT_EQ(ReduceBlock4x4(block, 7), c.expected) << c.name;
  }
}

TEST_F(GlyphRasterTest, StubGlyphsAtFactorFourReduceToTheseBytes) {
  // A 16 x 8 request (size 4 and width 2 at factor 4): a double-byte character advances 16, so
  // w = 4; its box covers columns 10..23 and rows 2 + code % 3 .. 15 of the raster.
  auto face = Open(16, 8);
  struct Case {
    const char* name;
    const char* ch;
    bool overstrike;
    std::vector<std::vector<int>> rows;
  } cases[] = {
      {"code % 3 == 0", "\x88\xA1", false, {{191, 127, 127, 127}, {127, 0, 0, 0}, {127, 0, 0, 0}, {127, 0, 0, 0}}},
      {"code % 3 == 1", "\x88\x9F", false, {{229, 204, 204, 204}, {127, 0, 0, 0}, {127, 0, 0, 0}, {127, 0, 0, 0}}},
      {"code % 3 == 1, overstruck", "\x88\x9F", true, {{51, 51, 51, 51}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    u8 out[4 * 6];
    std::memset(out, 0xEE, sizeof out);
    RenderGlyphAt4(face.get(), c.ch, 4, 4, c.overstrike, out, 6, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(out[y * 6 + x], c.rows[y][x]) << c.name << " at " << x << "," << y;
      EXPECT_EQ(out[y * 6 + 4], 0xEE) << c.name << ": wrote past its columns";
    }
  }
}

TEST_F(GlyphRasterTest, StubGlyphsAtFactorOneAreCopiedFromHalfTheAdvance) {
  // A 4 x 2 request: a double-byte character advances 4, drawn at x 4 its box covers
  // columns 3..4 (3..5 overstruck at x 5), copied from column 2.
  auto face = Open(4, 2);
  struct Case {
    bool overstrike;
    const char* expected;
  } cases[] = {
      {false, "....\n.##.\n.##.\n....\n"},
      {true, "....\n.###\n.###\n....\n"},
  };
  for (const Case& c : cases) {
    u8 out[4 * 5];
    std::memset(out, 255, sizeof out);
    RenderGlyphAt1(face.get(), "\x88\xA1", 4, 4, c.overstrike, out, 5, 4);
    EXPECT_EQ(MaskText(out, 5, 4, 4), c.expected) << c.overstrike;
  }
}

TEST_F(GlyphRasterTest, WideGlyphIsDrawnWholeAndNothingOutsideTheRasterIsRead) {
  // Three times the usual full width: an advance of 48, w = 12 columns, more than a raster of
  // four times the font's width (32 columns) holds.
  auto face = Open(16, 8);
  stub_.SetWidthUnits(0x88A1, 12);
  std::vector<u8> out(12 * 4, 0xEE);
  RenderGlyphAt4(face.get(), "\x88\xA1", 12, 4, false, out.data(), 12, 12);
  // Pen at 49 - 24 = 25, box 26..71, read from column 24: the first block is half covered and
  // every other column is ink to the last.
  EXPECT_EQ(out[12 + 0], 127);
  for (int x = 1; x < 12; ++x) EXPECT_EQ(out[12 + x], 0) << x;
  EXPECT_EQ(out[0 + 11], 127);
}

TEST_F(GlyphRasterTest, FontBoldTakesTheSmallestOfEachTwoByTwoBlock) {
  struct Case {
    const char* before;
    const char* after;
    int cols;  // columns processed: the text's advance
  } cases[] = {
      {".....\n.#...\n.....\n.....\n", "##...\n##...\n.....\n.....\n", 5},
      {".....\n.....\n.....\n...##\n", ".....\n.....\n..##.\n...##\n", 5},
      // Columns beyond the advance stay as they are.
      {".....\n..#..\n.....\n.....\n", ".#...\n.##..\n.....\n.....\n", 3},
  };
  for (const Case& c : cases) {
    u8 bits[4 * 8];
    std::memset(bits, 255, sizeof bits);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        if (c.before[y * 6 + x] == '#') bits[y * 8 + x] = 0;
    EmboldenMask(bits, 8, 4, c.cols);
    EXPECT_EQ(MaskText(bits, 8, 4, 5), c.after) << c.before;
  }
}

TEST_F(GlyphRasterTest, BuiltInListHoldsDistinctDoubleByteCharactersInAscendingOrder) {
  const std::string_view list(BuiltInCharacterList());
  ASSERT_EQ(list.size(), 2u * kBuiltInCharacterCount);
  u32 previous = 0;
  for (size_t i = 0; i < list.size(); i += 2) {
    ASSERT_TRUE(IsSjisLeadByte(static_cast<u8>(list[i]))) << i;
    const u32 code = (u32(u8(list[i])) << 8) | u8(list[i + 1]);
    EXPECT_GT(code, previous) << i;
    previous = code;
  }
  EXPECT_EQ(list.substr(0, 2), SJ("　"));
  EXPECT_NE(list.find(SJ("漢")), std::string_view::npos);
  EXPECT_NE(list.find(SJ("ヶ")), std::string_view::npos);
}

}  // namespace
}  // namespace quenor::texttest
