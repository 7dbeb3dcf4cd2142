// The FreeType backend on the IPA fonts: cell height and average width as the Windows font
// mapper sizes them (worked out here from each font's OS/2 numbers), advances against
// FreeType's own at that size, the substitution table, fall-backs and added font files.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/font.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// FreeType opened by the test itself, with the interpreter the backend uses.
class ReferenceFace {
 public:
  explicit ReferenceFace(const std::string& path) {
    FT_Init_FreeType(&lib_);
    FT_UInt v = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(lib_, "truetype", "interpreter-version", &v);
    if (FT_New_Face(lib_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~ReferenceFace() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_Face face() const { return face_; }
  const TT_OS2* os2() const { return static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2)); }
  // FreeType's hinted monochrome advance of a code point at x / y sizes in 26.6 pixels.
  int Advance(FT_F26Dot6 x, FT_F26Dot6 y, FT_ULong cp) {
    FT_Set_Char_Size(face_, x, y, 72, 72);
    if (FT_Load_Char(face_, cp, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return -1;
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

std::string Family(const std::string& path) {
  ReferenceFace f(path);
  return f.face() ? f.face()->family_name : "";
}

struct MetricCase {
  const char* face;  // Windows name (UTF-8 here)
  const char* family;
  int win_ascent, win_descent, avg_width;  // the font's OS/2 numbers (2048 units per em)
  int height, width;                       // what is asked
  int ppem, x_size;                        // the sizes the Windows rule gives (x in 26.6)
  int ascent, descent;
};

// ppem: the largest size whose rounded Windows ascent and descent fit the cell, starting from
// 2048 x height / (ascent + descent) rounded; the average width at that size is rounded down
// from the OS/2 figure and the x size scaled so that it becomes `width`.
const MetricCase kMetricCases[] = {
    {"ＭＳ ゴシック", "IPAGothic", 1802, 401, 1024, 20, 10, 18, 1280, 16, 4},
    {"ＭＳ ゴシック", "IPAGothic", 1802, 401, 1024, 80, 40, 74, 5120, 65, 14},
    {"ＭＳ ゴシック", "IPAGothic", 1802, 401, 1024, 84, 42, 78, 5376, 69, 15},
    {"ＭＳ ゴシック", "IPAGothic", 1802, 401, 1024, 24, 12, 22, 1536, 19, 4},
    {"ＭＳ 明朝", "IPAMincho", 1802, 455, 1024, 20, 10, 18, 1280, 16, 4},
    {"ＭＳ 明朝", "IPAMincho", 1802, 455, 1024, 80, 40, 73, 5051, 64, 16},
    {"ＭＳ Ｐゴシック", "IPAPGothic", 1802, 401, 956, 80, 40, 74, 5413, 65, 14},
    {"ＭＳ Ｐ明朝", "IPAPMincho", 1802, 455, 973, 80, 40, 73, 5339, 64, 16},
};

TEST(FontMetricsTest, WindowsCellAndWidthRulesOnTheIpaFaces) {
  const char* samples[] = {"A", "g", "漢", "あ", "＠", "ｱ"};
  for (const MetricCase& c : kMetricCases) {
    const std::string label = std::string(c.face) + " " + std::to_string(c.height) + "/" + std::to_string(c.width);
    TFontRequest req;
    req.face = SJ(c.face);
    req.height = c.height;
    req.width = c.width;
    std::unique_ptr<FontFace> face = FreeTypeFontBackend().OpenFace(req);
    ASSERT_FALSE(face->FellBack()) << label;
    ASSERT_EQ(Family(face->SourceFile()), c.family) << label;
    ReferenceFace ref(face->SourceFile());
    ASSERT_TRUE(ref.face() && ref.os2()) << label;
    ASSERT_EQ(ref.face()->units_per_EM, 2048) << label;
    ASSERT_EQ(ref.os2()->usWinAscent, c.win_ascent) << label;
    ASSERT_EQ(ref.os2()->usWinDescent, c.win_descent) << label;
    ASSERT_EQ(ref.os2()->xAvgCharWidth, c.avg_width) << label;

    const TTextMetrics& m = face->Metrics();
    EXPECT_EQ(m.ascent, c.ascent) << label;
    EXPECT_EQ(m.descent, c.descent) << label;
    EXPECT_EQ(m.height, c.ascent + c.descent) << label;
    EXPECT_LE(m.height, c.height) << label;
    EXPECT_EQ(m.ave_char_width, c.width) << label;
    for (const char* s : samples) {
      const std::string ch = SJ(s);
      const std::string utf8 = Cp932ToUtf8(ch);
      FT_ULong cp = static_cast<u8>(utf8[0]);
      if (utf8.size() == 3) cp = ((cp & 0x0F) << 12) | ((u8(utf8[1]) & 0x3F) << 6) | (u8(utf8[2]) & 0x3F);
      EXPECT_EQ(face->CharExtent(ch), ref.Advance(c.x_size, c.ppem * 64, cp)) << label << " " << s;
    }
  }
}

TEST(FontMetricsTest, FixedFacesAtTheEngineSizesGiveTheWidthsTheCalibrationExpects) {
  // The engine measures at four times the size and divides: (cx + 3) / 4 for a double-byte
  // character and one less for a single-byte one.
  struct Case {
    const char* face;
    int size, width;
    int full, half;  // reduced widths
  } cases[] = {
      {"ＭＳ ゴシック", 20, 10, 20, 9}, {"ＭＳ ゴシック", 21, 10, 21, 10},
      {"ＭＳ 明朝", 20, 10, 20, 9},     {"ＭＳ ゴシック", 24, 12, 24, 11},
  };
  for (const Case& c : cases) {
    TFontRequest req;
    req.face = SJ(c.face);
    req.height = 4 * c.size;
    req.width = 4 * c.width + ((c.size & 1) ? 2 : 0);
    std::unique_ptr<FontFace> face = FreeTypeFontBackend().OpenFace(req);
    EXPECT_EQ((face->CharExtent(SJ("漢")) + 3) / 4, c.full) << c.face << c.size;
    EXPECT_EQ((face->CharExtent("A") + 3) / 4 - 1, c.half) << c.face << c.size;
  }
}

TEST(FontMetricsTest, SubstitutionTableAndFallBack) {
  struct Case {
    const char* face;
    const char* family;  // expected family of the file drawn from
    bool fell_back;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic", false}, {"MS Mincho", "IPAMincho", false}, {"メイリオ", "IPAPGothic", false},
      {"IPAPMincho", "IPAPMincho", false},   {"No Such Face 1234", "IPAGothic", true},
      {"", "IPAGothic", true},
  };
  for (const Case& c : cases) {
    TFontRequest req;
    req.face = SJ(c.face);
    req.height = 20;
    std::unique_ptr<FontFace> face = FreeTypeFontBackend().OpenFace(req);
    EXPECT_EQ(face->FellBack(), c.fell_back) << c.face;
    EXPECT_EQ(Family(face->SourceFile()), c.family) << c.face;
  }
  EXPECT_EQ(SubstitutedFamily(SJ("ＭＳ Ｐ明朝")), "IPAPMincho");
  EXPECT_EQ(SubstitutedFamily("Arial"), "");
}

TEST(FontMetricsTest, DrawingPutsInkOnlyInsideTheRasterWithTheBaselineAtTheAscent) {
  TFontRequest req;
  req.face = SJ("ＭＳ ゴシック");
  req.height = 20;
  req.width = 10;
  std::unique_ptr<FontFace> face = FreeTypeFontBackend().OpenFace(req);
  // "_" sits just below the baseline; "￣" (overline) near the top of the cell.
  std::vector<u8> bits(40 * 30, 255);
  const TByteRaster r{bits.data(), 40, 30, 40};
  face->DrawChar(r, 20, 5, "_");
  int lowest = -1, leftmost = 99, rightmost = -1;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (bits[y * 40 + x] == 0) {
        lowest = std::max(lowest, y);
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      } else {
        EXPECT_EQ(bits[y * 40 + x], 255);
      }
  EXPECT_GE(lowest, 5 + face->Metrics().ascent);
  EXPECT_LT(lowest, 5 + face->Metrics().height);
  // Centred on x 20 within its advance of 10: the pen starts at 15.
  EXPECT_GE(leftmost, 15);
  EXPECT_LT(rightmost, 25);
  // Drawn at the raster's edge: clipped, never written outside.
  std::vector<u8> small(8 * 8 + 8, 255);
  face->DrawChar(TByteRaster{small.data(), 8, 8, 8}, 0, -10, SJ("漢"));
  face->DrawChar(TByteRaster{small.data(), 8, 8, 8}, 7, 4, SJ("漢"));
  for (int i = 64; i < 72; ++i) EXPECT_EQ(small[i], 255) << i;
}

TEST(FontMetricsTest, AddedFontFilesAreThisProcesssOnlyAndRemovedTogether) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("quenor-font-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  TFontRequest req;
  req.face = SJ("ＭＳ ゴシック");
  const std::string ipa = FreeTypeFontBackend().OpenFace(req)->SourceFile();
  const std::string copy = (dir / "game.ttf").string();
  std::filesystem::copy_file(ipa, copy);
  std::ofstream((dir / "text.ttf").string()) << "not a font";
  EXPECT_FALSE(FreeTypeFontBackend().AddFontFile((dir / "text.ttf").string()));
  EXPECT_FALSE(FreeTypeFontBackend().AddFontFile((dir / "missing.ttf").string()));
  ASSERT_TRUE(FreeTypeFontBackend().AddFontFile(copy));
  auto app_files = [] {
    std::vector<std::string> files;
    if (FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &f) == FcResultMatch) files.emplace_back(reinterpret_cast<char*>(f));
      }
    }
    return files;
  };
  EXPECT_EQ(app_files(), std::vector<std::string>{copy});
  FreeTypeFontBackend().RemoveFontFiles();
  EXPECT_TRUE(app_files().empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quenor
