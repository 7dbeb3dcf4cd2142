// RenderText with the stub's box glyphs: shadows and outlines (area and draw order), FontBold,
// the cut at the line mask's edge, and how the open font cache is matched, filled and used.
#include "graphics/image_env.h"
#include "text_test_util.h"

namespace quenor::texttest {
namespace {

// Draws and measures short strings through RenderText and MeasureText and checks pixels, returned
// rectangles, dirty cells and glyph counts against fixed numbers. Draw blanks the page and puts
// the cursor at (20, 10), so mask column c lands on page x = 20 + c. The stub's draw_calls tells a
// glyph rendered by the backend from one copied out of the cache. The second fixture adds an open
// font cache in render mode 1. Record, cache, mode and skip state all last from one draw to the
// next, so the order of calls inside a test matters.
class RenderTextTest : public TextTest {
 protected:
  // Draws `text` at (20, 10) on the cleared front page and returns the rectangle.
  TRect Draw(TFontRecord& r, const char* text, i32* advance = nullptr) {
    std::memset(front_->bits, 0, front_->ByteCount());
    r.cursor_x = 20;
    r.cursor_y = 10;
    TRect rect;
    const i32 a = RenderText(&r, front_, text, &rect, true);
    if (advance) *advance = a;
    return rect;
  }
  // Copies whole rows, including any padding, so two draws compare equal only if the page memory
  // matches byte for byte.
  std::vector<u8> PageBytes() const { return std::vector<u8>(front_->bits, front_->bits + front_->ByteCount()); }
};

// At factor 1, "B" (code 66, 66 % 3 = 0) in a 20 x 10 record covers mask columns 1..8 and rows
// 1..18: at the cursor (20, 10) the text covers x 21..28, y 11..28. d = 2 and o = 1.
TEST_F(RenderTextTest, ShadowStylesCoverTheirOffsetsInTheirOrder) {
  constexpr TColor kText = 0xFFFFFF, kNone = 0;
  struct Probe {
    i32 x, y;
    TColor color;
  };
  struct Case {
    const char* name;
    // The top byte is the style and the low 24 bits are the colour: 0x2000040 is style 2 in colour
    // 0x000040.
    u32 shadow;
    i32 font_shadow, fuchidori;
    // Added to the bare 10 x 20 text box: style 0 expects 13 x 21. Turning FontShadow or Fuchidori
    // off leaves the growth of style 4 at 5 and 2, although less is drawn.
    i32 grow_w, grow_h;
    // The black probes pin the outer edge. In style 2 the shadow moves columns 21..28 by d = 2 to
    // 23..30, so x = 30 is coloured and x = 31 stays black.
    std::vector<Probe> probes;
  } cases[] = {
      {"style 0: one shadow at (+d, +o)", 0x0000FF, 1, 1, 3, 1,
       {{28, 28, kText}, {30, 29, 0x0000FF}, {20, 10, kNone}, {31, 29, kNone}}},
      {"style 1: outline", 0x10000FF, 1, 1, 3, 1,
       {{20, 10, 0x0000FF}, {29, 29, 0x0000FF}, {30, 29, kNone}, {24, 20, kText}}},
      {"style 2: outline, then two shadows", 0x2000040, 1, 1, 5, 2,
       {{20, 10, 0x000040}, {30, 30, 0x000040}, {30, 12, 0x000040}, {31, 30, kNone}}},
      {"style 3: light shadows, then the outline over them", 0x3000040, 1, 1, 5, 2,
       {{30, 30, 0x8080C0}, {29, 29, 0x000040}, {20, 10, 0x000040}}},
      {"style 4 with both settings on", 0x4000040, 1, 1, 5, 2,
       {{30, 30, 0x505050 | 0x40}, {20, 10, 0x000040}, {31, 30, kNone}}},
      {"style 4 without FontShadow", 0x4000040, 0, 1, 5, 2, {{30, 30, kNone}, {20, 10, 0x000040}}},
      {"style 4 without Fuchidori", 0x4000040, 1, 0, 5, 2, {{30, 30, 0x505050 | 0x40}, {20, 10, kNone}}},
      {"style 5: the shadow one pixel further right", 0x5000040, 1, 1, 5, 2,
       {{31, 30, 0x505050 | 0x40}, {23, 30, kNone}}},
      {"style 6: the shadow in its own colour", 0x6000040, 1, 1, 5, 2, {{30, 30, 0x000040}}},
      {"style 7 as 6", 0x7000041, 1, 0, 5, 2, {{30, 30, 0x000041}, {20, 10, kNone}}},
      {"-1: none", kNoShadow, 1, 1, 0, 0, {{30, 29, kNone}, {20, 10, kNone}, {28, 28, kText}}},
      {"an unknown style: none", 0x8000040, 1, 1, 0, 0, {{30, 29, kNone}, {20, 10, kNone}}},
  };
  for (const Case& c : cases) {
    WriteInt("FontShadow", c.font_shadow);
    WriteInt("Fuchidori", c.fuchidori);
    TFontRecord r = Record(20, 10);
    r.shadow = c.shadow;
    // Draw blanks the pixels but not the dirty grid, so marks of the previous case would otherwise
    // remain.
    ClearDirty();
    i32 advance = 0;
    const TRect rect = Draw(r, "B", &advance);
    EXPECT_EQ(advance, 10) << c.name;
    EXPECT_EQ(rect, (TRect{20, 10, 10 + c.grow_w, 20 + c.grow_h})) << c.name;
    // The 160 x 60 page has one row of four 40-pixel cells. The widest rectangle ends before x =
    // 35, inside the first cell.
    EXPECT_EQ(DirtyCells(), "1000") << c.name;
    for (const Probe& p : c.probes) EXPECT_EQ(Pixel(front_, p.x, p.y), p.color) << c.name << " at " << p.x << "," << p.y;
  }
}

TEST_F(RenderTextTest, FontBoldThickensTheMaskUpAndLeftByOnePixel) {
  TFontRecord r = Record(20, 10);
  Draw(r, "B");
  EXPECT_EQ(Pixel(front_, 20, 10), 0u);
  EXPECT_EQ(Pixel(front_, 28, 28), 0xFFFFFFu);
  WriteInt("FontBold", 1);
  Draw(r, "B");
  // The ink now spans columns 20..28 instead of 21..28. The unchanged right edge, with column 29
  // still black, shows that the growth goes one way.
  EXPECT_EQ(Pixel(front_, 20, 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(front_, 28, 28), 0xFFFFFFu);
  EXPECT_EQ(Pixel(front_, 29, 28), 0u);
}

TEST_F(RenderTextTest, TextBeyondTheLineMaskIsCutButStillAdvances) {
  UseEnv("CLIENT_WIDTH 64\nCLIENT_HEIGHT 48\n");
  TFontRecord r = Record(20, 10);
  i32 advance = 0;
  const std::string text = std::string(SJ("漢字漢字漢字"));  // 6 x 20 = 120 pixels
  const TRect rect = Draw(r, text.c_str(), &advance);
  EXPECT_EQ(advance, 120);
  // The rectangle reports the full advance, not the part that survived the cut.
  EXPECT_EQ(rect.w, 120);
  ASSERT_EQ(TextLinePage()->width, 64);
  // The fourth character starts at mask column 60: its columns 1..3 are drawn, nothing after.
  EXPECT_EQ(Pixel(front_, 20 + 61, 15), 0xFFFFFFu);
  EXPECT_EQ(Pixel(front_, 20 + 63, 15), 0xFFFFFFu);
  // The page is 160 wide, so black from x = 84 on comes from the 64-column mask and not from the
  // page's edge.
  for (i32 x = 20 + 64; x < 160; ++x) EXPECT_EQ(Pixel(front_, x, 15), 0u) << x;
}

TEST_F(RenderTextTest, EmptyTextDrawsNothing) {
  TFontRecord r = Record(20, 10);
  // Filled with other values first, so the check proves that the call writes the rectangle even
  // when there is nothing to draw.
  TRect rect{1, 2, 3, 4};
  r.cursor_x = 7;
  EXPECT_EQ(RenderText(&r, front_, "", &rect, true), 0);
  EXPECT_EQ(rect, (TRect{7, 0, 0, 0}));
  EXPECT_EQ(DirtyCells(), "0000");
  EXPECT_EQ(stub_.draw_calls, 0);
}

TEST_F(RenderTextTest, MeasuringReducesExtentsAtFactorFour) {
  TFontRecord r = Record(20, 10);
  const std::string text = std::string("A") + SJ("漢") + " ";
  struct Case {
    i32 mode;
    std::vector<i32> widths;
  } cases[] = {{0, {10, 20, 10}}, {1, {9, 20, 9}}};
  for (const Case& c : cases) {
    SetFontRenderMode(c.mode);
    const TTextSize size = MeasureText(r, text, true);
    EXPECT_EQ(TextWidths(), c.widths) << c.mode;
    // The reduction is made per character and then summed: 10 + 20 + 10 = 40 in mode 0, 9 + 20 + 9
    // = 38 in mode 1.
    EXPECT_EQ(size.width, c.widths[0] + c.widths[1] + c.widths[2]) << c.mode;
    EXPECT_EQ(size.height, 20);
  }
  // A character without an advance never measures below 0.
  stub_.SetWidthUnits('A', 0);
  MeasureText(r, "A", true);
  EXPECT_EQ(TextWidths(), std::vector<i32>{0});
}

TEST_F(RenderTextTest, AMissingFaceIsLoggedOnceAndDrawnWithTheDefault) {
  // Static because the log lambda captures nothing; it outlives the test, hence the clear before
  // use.
  static std::vector<std::string> lines;
  lines.clear();
  TImageEnv env;
  env.log = [](std::string_view line) { lines.emplace_back(line); };
  const TImageEnv before = SetImageEnv(env);
  stub_.missing_faces = {"Nope"};
  TFontRecord r = Record(20, 10);
  SetFontRecordFace(r, "Nope");
  // Returns to size 20 after 24, so neither a new size nor a repeated one may log the face again.
  for (i32 size : {20, 24, 20}) {
    r.size = size;
    Draw(r, "B");
  }
  SetFontRecordFace(r, SJ("ＭＳ 明朝"));
  Draw(r, "B");
  // Restored before the ASSERT below, which would leave the test early and keep the hook
  // installed.
  SetImageEnv(before);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "font [Nope] not found, drawn with IPAGothic\n");
  EXPECT_EQ(stub_.requests.size(), 4u);
}

class FontCacheUseTest : public RenderTextTest {
 protected:
  void SetUp() override {
    // The base set-up closes any open cache, so it has to run before FontCacheOpen.
    RenderTextTest::SetUp();
    SetFontRenderMode(1);
    FontCacheOpen(SJ("ＭＳ ゴシック"), 20, 10);
  }
  const TFontCacheFile& Cache() { return OpenFontCache(); }
  u32 Index(const char* ch) { return FontCacheIndex(ch, std::strlen(ch)); }
};

TEST_F(FontCacheUseTest, TheCacheMatchesOnlyItsFaceAndSizeAtFactorFour) {
  EXPECT_STREQ(Cache().face, SJ("ＭＳ ゴシック"));
  EXPECT_EQ(Cache().height4, 80);
  EXPECT_EQ(Cache().width4, 40);
  EXPECT_EQ(FontCacheFileName(Cache().face, 40, 80), std::string(SJ("fc_ＭＳ ゴシック_040x080.fcd")));
  struct Case {
    const char* face;
    // k is the render factor. The last case, 80/40 at factor 1, has the same pixel size as the
    // cache's 20/10 at factor 4 and still must not match.
    i32 size, width, k;
    i32 match;
  } cases[] = {
      {"ＭＳ ゴシック", 20, 10, 4, 1}, {"ＭＳ ゴシック", 20, 10, 1, 0}, {"ＭＳ ゴシック", 20, 12, 4, 0},
      {"ＭＳ ゴシック", 21, 10, 4, 0}, {"ＭＳ 明朝", 20, 10, 4, 0},     {"ＭＳ ゴシック", 80, 40, 1, 0},
  };
  for (const Case& c : cases) {
    TFontRecord r = Record(c.size, c.width);
    SetFontRecordFace(r, SJ(c.face));
    EXPECT_EQ(SelectTextFont(r, c.k), c.match) << c.face << " " << c.size << "/" << c.width << " k" << c.k;
    EXPECT_EQ(r.cache_match, c.match);
  }
}

TEST_F(FontCacheUseTest, AGlyphIsRenderedOnceAndThenCopiedWithTheSamePixels) {
  TFontRecord r = Record(20, 10);
  const std::string text = std::string(SJ("漢")) + "B";
  Draw(r, text.c_str());
  EXPECT_EQ(stub_.draw_calls, 2);
  EXPECT_TRUE(FontCacheHolds(Cache(), Index(SJ("漢"))));
  EXPECT_EQ(Cache().advance[Index(SJ("漢"))], 20);
  EXPECT_EQ(Cache().advance['B'], 9);
  // An empty cache already counts 4 bytes; each glyph adds advance times height: 4 + 400 + 180 =
  // 584.
  EXPECT_EQ(Cache().used, 4 + 20 * 20 + 9 * 20);
  EXPECT_EQ(Cache().dirty, 1);
  const std::vector<u8> first = PageBytes();
  Draw(r, text.c_str());
  // Draw blanked the page, yet the count stays at 2, so the equal pixels below came from the
  // cache.
  EXPECT_EQ(stub_.draw_calls, 2);
  EXPECT_EQ(PageBytes(), first);
  // Rules out that the two draws were equal merely because both were blank.
  EXPECT_NE(first, std::vector<u8>(first.size(), 0));
}

TEST_F(FontCacheUseTest, AClosedOrOtherCacheIsNeverUsedByARecordThatMatchedBefore) {
  TFontRecord r = Record(20, 10);
  Draw(r, "B");
  EXPECT_EQ(r.cache_match, 1);
  FontCacheOpen("", 0, 0);  // closes the cache: its buffer is gone
  // The record still carries cache_match 1 from the first draw, so the match has to be made anew
  // on each draw.
  Draw(r, "B");
  EXPECT_EQ(r.cache_match, 0);
  EXPECT_EQ(stub_.draw_calls, 2);
  FontCacheOpen(SJ("ＭＳ ゴシック"), 24, 12);
  Draw(r, "B");
  EXPECT_EQ(r.cache_match, 0);
  EXPECT_EQ(stub_.draw_calls, 3);
  EXPECT_FALSE(FontCacheHolds(Cache(), 'B'));
  EXPECT_EQ(Cache().used, 4);
}

TEST_F(FontCacheUseTest, SkippingInRenderModeTwoNeitherUsesNorFillsTheCache) {
  SetFontRenderMode(2);
  SetSkipAll(true);
  TFontRecord r = Record(20, 10);
  Draw(r, "B");
  EXPECT_EQ(r.cache_match, 0);
  EXPECT_EQ(Cache().used, 4);
  // Mode and record stay the same, so the skip state alone decides whether the cache is used.
  SetSkipAll(false);
  Draw(r, "B");
  EXPECT_EQ(r.cache_match, 1);
  EXPECT_TRUE(FontCacheHolds(Cache(), 'B'));
}

TEST_F(FontCacheUseTest, AGlyphTooWideForTheAdvanceByteIsDrawnButNotStored) {
  TFontRecord r = Record(20, 10);
  stub_.SetWidthUnits(0x8ABF, 60);  // 漢: an advance of 1200 at factor 4, w = 300
  i32 advance = 0;
  Draw(r, SJ("漢"), &advance);
  // 1200 / 4 = 300 is above 255, the most a byte holds.
  EXPECT_EQ(advance, 300);
  EXPECT_FALSE(FontCacheHolds(Cache(), Index(SJ("漢"))));
  EXPECT_EQ(Cache().used, 4);
  EXPECT_EQ(Pixel(front_, 20 + 130, 15), 0xFFFFFFu);
}

TEST_F(FontCacheUseTest, AGlyphCutAtTheMaskEdgeIsNotStored) {
  TFontRecord r = Record(20, 10);
  std::string text;
  for (int i = 0; i < 31; ++i) text += SJ("字");  // 31 x 20 = 620
  text += "BB";                                   // ending at 629 and 638
  text += SJ("学");                               // 638 .. 658: beyond the 640 columns
  Draw(r, text.c_str());
  EXPECT_TRUE(FontCacheHolds(Cache(), Index(SJ("字"))));
  // Both B's start at page x = 640 or beyond, far outside the 160-pixel page, and B is still
  // stored: the mask's edge decides, not the page's.
  EXPECT_TRUE(FontCacheHolds(Cache(), 'B'));
  EXPECT_FALSE(FontCacheHolds(Cache(), Index(SJ("学"))));
  EXPECT_EQ(Cache().used, 4 + 20 * 20 + 9 * 20);
}

}  // namespace
}  // namespace quenor::texttest
