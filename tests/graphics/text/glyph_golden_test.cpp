// Text drawn with the real IPA fonts, compared with images made once from them: a kanji, a
// kana, a Latin letter and a full-width symbol at factors 1 and 4 in every shadow style. The
// images hold the FreeType version in their names; with QUENOR_WRITE_GOLDEN=1 the test writes
// them anew into the fixtures folder instead of comparing.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "text_test_util.h"

namespace quenor::texttest {
namespace {

constexpr u32 kStyles[] = {0x0000000, 0x1000000, 0x2000000, 0x3000000, 0x4000000,
                           0x5000000, 0x6000000, 0x7000000, 0x7F000000};
constexpr i32 kRowHeight = 26;

class GlyphGoldenTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    SetFontBackend(nullptr);  // FreeType
    UseFrontPage(CreatePage24(80, kRowHeight * static_cast<i32>(std::size(kStyles)), false));
  }
  // Every style, one row each, at the current render mode.
  void DrawRows() {
    std::memset(front_->bits, 0x30, front_->ByteCount());
    TFontRecord r = Record(20, 10);
    r.color = 0xF0F0F0;
    const std::string text = std::string(SJ("漢あ")) + "A" + SJ("＠");
    for (size_t i = 0; i < std::size(kStyles); ++i) {
      r.shadow = kStyles[i] | 0x2060A0;
      r.cursor_x = 2;
      r.cursor_y = 2 + kRowHeight * static_cast<i32>(i);
      RenderText(&r, front_, text, nullptr, true);
    }
  }
  // The page as a binary PPM (R, G, B).
  std::string Ppm() const {
    std::string out = "P6\n" + std::to_string(front_->width) + " " + std::to_string(front_->height) + "\n255\n";
    for (i32 y = 0; y < front_->height; ++y) {
      for (i32 x = 0; x < front_->width; ++x) {
        const u8* p = front_->Row(y) + 3 * x;
        out += static_cast<char>(p[2]);
        out += static_cast<char>(p[1]);
        out += static_cast<char>(p[0]);
      }
    }
    return out;
  }
  static std::string FixturePath(const char* factor) {
    return std::string(QUENOR_FIXTURES) + "/fonts/glyphs-freetype-" + FontRasteriserVersion() + "-" + factor + ".ppm";
  }
  // Compares with (or writes) the fixture; a difference leaves the drawn image in the test folder.
  void Check(const char* factor) {
    const std::string path = FixturePath(factor), image = Ppm();
    if (const char* w = std::getenv("QUENOR_WRITE_GOLDEN"); w && std::string(w) == "1") {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << image;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no images for FreeType " << FontRasteriserVersion() << " (" << path << ")";
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    if (image != expected) std::ofstream(dir_ + "/" + factor + ".ppm", std::ios::binary) << image;
    EXPECT_TRUE(image == expected) << "drawn image differs from " << path;
  }
};

TEST_F(GlyphGoldenTest, FactorOne) {
  SetFontRenderMode(0);
  DrawRows();
  Check("k1");
}

TEST_F(GlyphGoldenTest, FactorFour) {
  SetFontRenderMode(1);
  DrawRows();
  Check("k4");
}

TEST_F(GlyphGoldenTest, RenderModeTwoDrawsAtOneWhileSkippingAndAtFourOtherwise) {
  SetFontRenderMode(0);
  DrawRows();
  const std::string k1 = Ppm();
  SetFontRenderMode(1);
  DrawRows();
  const std::string k4 = Ppm();
  ASSERT_NE(k1, k4);
  SetFontRenderMode(2);
  SetSkipAll(true);
  DrawRows();
  EXPECT_TRUE(Ppm() == k1);
  SetSkipAll(false);
  DrawRows();
  EXPECT_TRUE(Ppm() == k4);
}

}  // namespace
}  // namespace quenor::texttest
