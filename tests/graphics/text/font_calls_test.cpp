// The font system calls run as the interpreter runs them: the stack, faces and sizes, colours,
// the output page, single-string output with and without a box, the render mode and font files.
#include <filesystem>
#include <fstream>

#include "text_test_util.h"

namespace quenor::texttest {
namespace {

class FontCallsTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    StartCalls();
  }
  TFontRecord* Top() { return PeekFontRecord(CurrentThread()); }
  int Depth() {
    int n = 0;
    for (TFontRecord* r = Top(); r; r = r->next) ++n;
    return n;
  }
  TValue Handle(TPage* p) { return I(static_cast<i32>(ScriptHandleOfPage(p))); }
};

TEST_F(FontCallsTest, PushPopAndThreadResetKeepTheStack) {
  EXPECT_EQ(Depth(), 0);
  Call("font_pop");  // nothing on an empty stack
  EXPECT_EQ(Depth(), 0);
  Call("font_push");
  Call("font_push");
  EXPECT_EQ(Depth(), 2);
  EXPECT_EQ(Top()->page, front_);
  EXPECT_EQ(Top()->size, 20);
  EXPECT_STREQ(Top()->face, SJ("ＭＳ ゴシック"));
  Call("font_pop");
  EXPECT_EQ(Depth(), 1);
  ResetThread(CurrentThread());
  EXPECT_EQ(Depth(), 0);
  // The next output call starts a fresh default record.
  Call("fontout_color", {I(0x123456)});
  ASSERT_EQ(Depth(), 1);
  EXPECT_EQ(Top()->color, 0x123456u);
  EXPECT_EQ(Top()->width, 10);
}

TEST_F(FontCallsTest, FontoutFontSetsFaceAndResetsOnlyAnOmittedSize) {
  Call("fontout_font", {S(SJ("ＭＳ 明朝")), I(24), I(12), I(30), I(1)});
  EXPECT_EQ(Top()->mincho, 1);
  EXPECT_EQ(Top()->size, 24);
  EXPECT_EQ(Top()->width, 12);
  EXPECT_EQ(Top()->line_pitch, 30);
  EXPECT_EQ(Top()->proportional, 1);
  Call("fontout_font", {S(SJ("ＭＳ ゴシック"))});
  EXPECT_STREQ(Top()->face, SJ("ＭＳ ゴシック"));
  EXPECT_EQ(Top()->mincho, 0);
  EXPECT_EQ(Top()->size, 20);
  EXPECT_EQ(Top()->width, 12);
  EXPECT_EQ(Top()->line_pitch, 30);
  EXPECT_EQ(Top()->proportional, 1);
  // A face longer than 31 bytes is cut before the character that would not fit.
  const std::string long_face = std::string(SJ("あいうえおかきくけこさしすせそた")) + "x";
  Call("fontout_font", {S(long_face.c_str())});
  EXPECT_EQ(std::string(Top()->face), long_face.substr(0, 30));
  ReleaseHeld();
}

TEST_F(FontCallsTest, FontoutColorAloneTurnsTheShadowOff) {
  Call("fontout_color", {I(0xFF0000), I(0x1000000)});
  EXPECT_EQ(Top()->shadow, 0x1000000u);
  Call("fontout_color", {I(0xFF0000)});
  EXPECT_EQ(Top()->color, 0xFF0000u);
  EXPECT_EQ(Top()->shadow, kNoShadow);
}

TEST_F(FontCallsTest, FontoutLocateFallsBackToTheFrontPageForAMissingPage) {
  TPage* other = CreatePage24(32, 32, false);
  Call("fontout_locate", {Handle(other), I(5), I(7)});
  EXPECT_EQ(Top()->page, other);
  EXPECT_EQ(Top()->cursor_x, 5);
  EXPECT_EQ(Top()->cursor_y, 7);
  EXPECT_TRUE(Reports().empty());
  Call("fontout_locate", {I(0x7FFF0000), I(1), I(2)});
  EXPECT_TRUE(ReportedOnly(SJ("fontout_locate: 出力先ページが存在しません")));
  EXPECT_EQ(Top()->page, front_);
  EXPECT_EQ(Top()->cursor_x, 1);
}

TEST_F(FontCallsTest, FontoutOnAReleasedPageReportsAndDrawsNothing) {
  TPage* other = CreatePage24(32, 32, false);
  Call("fontout_locate", {Handle(other), I(0), I(0)});
  ReleasePage(other, true);
  EXPECT_EQ(Top()->page, nullptr);
  Call("fontout", {S("AB")});
  EXPECT_TRUE(ReportedOnly(SJ("fontout: 出力先ページが存在しません")));
  EXPECT_EQ(InkBounds(), TRect{});
  EXPECT_EQ(DirtyCells(), "0000");
  EXPECT_EQ(Top()->cursor_x, 0);
  ReleaseHeld();
}

TEST_F(FontCallsTest, FontoutAdvancesTheCursorAndPlacesTextInABox) {
  // At factor 1 the stub gives "AB" 10 + 10 and "漢" 20: W = 40 for "AB漢". Drawn at (x, y),
  // its first ink is column x + 1 of "A" and row y + 1 of "B" (code 66, 66 % 3 = 0).
  struct Case {
    const char* name;
    std::vector<i32> box;  // width, height, align; empty: no box
    i32 drawn_x, drawn_y, end_x;
  } cases[] = {
      {"no box", {}, 10, 20, 50},
      {"right", {120, 40, -2}, 90, 30, 130},
      {"left", {120, 40, -1}, 10, 30, 50},
      {"centred by default", {120, 40}, 50, 30, 90},
      {"any other align centres", {121, 41, 7}, 50, 30, 90},
      {"box narrower than the text", {20, 10, 0}, 0, 15, 40},
  };
  const std::string text = std::string("AB") + SJ("漢");
  for (const Case& c : cases) {
    Call("fontout_locate", {Handle(front_), I(10), I(20)});
    std::memset(front_->bits, 0, front_->ByteCount());
    ClearDirty();
    std::vector<TValue> args = {S(text.c_str())};
    for (i32 v : c.box) args.push_back(I(v));
    if (args.size() == 1) Call("fontout", {args[0]});
    else if (args.size() == 3) Call("fontout", {args[0], args[1], args[2]});
    else Call("fontout", {args[0], args[1], args[2], args[3]});
    const TRect ink = InkBounds();
    EXPECT_EQ(ink.x, c.drawn_x + 1) << c.name;
    EXPECT_EQ(ink.y, c.drawn_y + 1) << c.name;
    EXPECT_EQ(ink.x + ink.w, c.drawn_x + 39) << c.name;  // the kanji's box ends 1 short of its advance
    std::string cells;  // cells of 40 pixels that [drawn_x, drawn_x + 40) touches
    for (int col = 0; col < 4; ++col) cells += (col * 40 < c.drawn_x + 40 && (col + 1) * 40 > c.drawn_x) ? '1' : '0';
    EXPECT_EQ(DirtyCells(), cells) << c.name;
    EXPECT_EQ(Top()->cursor_x, c.end_x) << c.name;
    EXPECT_EQ(Top()->cursor_y, 20) << c.name;
  }
  EXPECT_TRUE(Reports().empty());
  ReleaseHeld();
}

TEST_F(FontCallsTest, RenderModeGivesTheRasterFactor) {
  struct Case {
    i32 mode;
    bool skipping;
    i32 factor;
  } cases[] = {{0, false, 1}, {0, true, 1}, {2, false, 4}, {2, true, 1}, {1, false, 4}, {7, true, 4}, {-1, false, 4}};
  for (const Case& c : cases) {
    Call("font_render_mode_set", {I(c.mode)});
    SetSkipAll(c.skipping);
    EXPECT_EQ(GetRasterFactor(), c.factor) << c.mode << " " << c.skipping;
  }
}

TEST_F(FontCallsTest, LoadFontLooksInTheFolderThenItsFontFolder) {
  std::filesystem::create_directories(dir_ + "/Font");
  std::ofstream(dir_ + "/here.ttf") << "x";
  std::ofstream(dir_ + "/Font/there.TTF") << "x";
  std::filesystem::create_directories(dir_ + "/folder.ttf");
  Call("load_font", {S("HERE.ttf")});
  Call("load_font", {S("there.ttf")});
  ASSERT_EQ(stub_.added_files.size(), 2u);
  EXPECT_EQ(stub_.added_files[0], dir_ + "/here.ttf");
  EXPECT_EQ(stub_.added_files[1], dir_ + "/Font/there.TTF");
  EXPECT_TRUE(Reports().empty());
  // Missing, a folder, and a name too long for the engine's paths: reported, nothing added.
  const std::string long_name(300, 'a');
  for (const std::string& name : {std::string("missing.ttf"), std::string("folder.ttf"), long_name}) {
    Reports().clear();
    Call("load_font", {S(name.c_str())});
    EXPECT_TRUE(ReportedOnly(("load_font: " + std::string(SJ("ファイル[")) + name + SJ("]が存在しません")).c_str()))
        << name;
  }
  EXPECT_EQ(stub_.added_files.size(), 2u);
  // Newest first.
  ASSERT_EQ(LoadedFontFiles().size(), 2u);
  EXPECT_EQ(LoadedFontFiles()[0], dir_ + "/Font/there.TTF");
  RemoveFont();
  EXPECT_EQ(stub_.removes, 1);
  EXPECT_TRUE(LoadedFontFiles().empty());
  ReleaseHeld();
}

}  // namespace
}  // namespace quenor::texttest
