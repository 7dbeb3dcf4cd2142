// The start-up cache builder: which env sets are built, that its glyphs are those RenderText
// draws, that a usable file is kept and a damaged one rebuilt, and the progress dialog.
#include <filesystem>
#include <fstream>

#include "files/platform_helpers.h"
#include "graphics/text/font_prebuild.h"
#include "platform/window.h"
#include "text_test_util.h"

namespace quenor::texttest {
namespace {

class TitleRecorder : public NullWindowBackend {
 public:
  void SetPlatformTitle(WindowId id, const std::string& utf8) override {
    titles.push_back(utf8);
    NullWindowBackend::SetPlatformTitle(id, utf8);
  }
  std::vector<std::string> titles;
};

class FontPrebuildTest : public TextTest {
 protected:
  void TearDown() override {
    CloseModelessDialog();
    SetWindowBackend(nullptr);
    ResetWindowLayer();
    TextTest::TearDown();
  }
  std::string Saved(const char* face, int w4, int h4) {
    return dir_ + "/savedata/" + Cp932ToUtf8(FontCacheFileName(SJ(face), w4, h4));
  }
};

TEST_F(FontPrebuildTest, BuiltGlyphsAreTheOnesRenderTextDraws) {
  UseEnv(std::string("FC_NAME ") + SJ("ＭＳ|明朝") + "\nFC_HEIGHT 21\nFC_WIDTH 10\n");  // "|" is a blank
  BuildFontCache();
  ASSERT_TRUE(std::filesystem::exists(Saved("ＭＳ 明朝", 40, 84)));
  // One font at four times the size, an odd height widening it by 2; every listed character
  // drawn four times (overstruck, the face being a mincho face).
  ASSERT_EQ(stub_.requests.size(), 1u);
  EXPECT_EQ(stub_.requests[0].height, 84);
  EXPECT_EQ(stub_.requests[0].width, 42);
  EXPECT_EQ(stub_.requests[0].charset, 128);
  EXPECT_EQ(stub_.draw_calls, 4 * kBuiltInCharacterCount);

  // Drawn from the built cache, and drawn afresh with an empty one: the same pixels.
  SetFontRenderMode(1);
  TFontRecord r = Record(21, 10);
  SetFontRecordFace(r, SJ("ＭＳ 明朝"));
  const std::string text = std::string(SJ("漢字あ、"));
  FontCacheOpen(SJ("ＭＳ 明朝"), 21, 10);
  const u32 kan = FontCacheIndex(SJ("漢"), 2);
  EXPECT_TRUE(FontCacheHolds(OpenFontCache(), kan));
  EXPECT_EQ(OpenFontCache().advance[kan], 21);  // (84 + 3) / 4
  const int draws = stub_.draw_calls;
  r.cursor_x = 3;
  RenderText(&r, front_, text, nullptr, true);
  EXPECT_EQ(stub_.draw_calls, draws);
  const std::vector<u8> cached(front_->bits, front_->bits + front_->ByteCount());
  UseEnv("LOADSAVEDISABLE 1\n");
  FontCacheOpen("", 0, 0);
  std::memset(front_->bits, 0, front_->ByteCount());
  RenderText(&r, front_, text, nullptr, true);
  EXPECT_EQ(stub_.draw_calls, draws + 4 * 4);
  EXPECT_EQ(std::vector<u8>(front_->bits, front_->bits + front_->ByteCount()), cached);
}

TEST_F(FontPrebuildTest, AUsableFileIsKeptAndADamagedOneRebuilt) {
  UseEnv("FC_NAME2 G\nFC_HEIGHT2 20\nFC_WIDTH2 10\n");
  EXPECT_TRUE(FontCacheNeedsBuilding("G", 20, 10));
  BuildFontCache2();
  const std::string path = Saved("G", 40, 80);
  ASSERT_TRUE(std::filesystem::exists(path));
  const auto size = std::filesystem::file_size(path);
  EXPECT_FALSE(FontCacheNeedsBuilding("G", 20, 10));
  const int draws = stub_.draw_calls;
  BuildFontCache2();
  EXPECT_EQ(stub_.draw_calls, draws);
  std::filesystem::resize_file(path, size - 1);
  EXPECT_TRUE(FontCacheNeedsBuilding("G", 20, 10));
  BuildFontCache2();
  EXPECT_EQ(stub_.draw_calls, 2 * draws);
  EXPECT_EQ(std::filesystem::file_size(path), size);
}

TEST_F(FontPrebuildTest, SetsWithoutAFaceOrASizeBuildNothing) {
  const char* envs[] = {"", "FC_NAME G\nFC_HEIGHT 20\n", "FC_NAME G\nFC_WIDTH 10\n", "FC_HEIGHT 20\nFC_WIDTH 10\n",
                        "FC_NAME G\nFC_HEIGHT -20\nFC_WIDTH 10\n",
                        "LOADSAVEDISABLE 1\nFC_NAME G\nFC_HEIGHT 20\nFC_WIDTH 10\n"};
  for (const char* env : envs) {
    UseEnv(env);
    BuildStartupFontCaches();
    EXPECT_TRUE(stub_.requests.empty()) << env;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/savedata"));
}

TEST_F(FontPrebuildTest, StartUpShowsProgressInTheWaitDialogWhileBothSetsBuild) {
  TitleRecorder windows;
  SetWindowBackend(&windows);
  UseEnv("FC_NAME A\nFC_HEIGHT 16\nFC_WIDTH 8\nFC_NAME2 B\nFC_HEIGHT2 16\nFC_WIDTH2 8\n");
  BuildStartupFontCaches();
  EXPECT_TRUE(std::filesystem::exists(Saved("A", 32, 64)));
  EXPECT_TRUE(std::filesystem::exists(Saved("B", 32, 64)));
  EXPECT_EQ(GetModelessDialog(), 0u);
  ASSERT_FALSE(windows.titles.empty());
  EXPECT_EQ(windows.titles.front(), "NAMECACHE 64/4444");
  EXPECT_EQ(windows.titles.back(), "NAMECACHE 4444/4444");
  // Quiet mode: built without a dialog; nothing to build: no dialog either.
  windows.titles.clear();
  std::filesystem::remove(Saved("A", 32, 64));
  ForceScriptErrorMode(1);
  BuildStartupFontCaches();
  EXPECT_TRUE(std::filesystem::exists(Saved("A", 32, 64)));
  ForceScriptErrorMode(0);
  BuildStartupFontCaches();
  EXPECT_TRUE(windows.titles.empty());
  EXPECT_TRUE(windows.windows.empty() || !windows.windows.back().alive);
}

}  // namespace
}  // namespace quenor::texttest
