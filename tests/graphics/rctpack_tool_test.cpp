// The rctpack tool: its conversions (grey and coloured indices, masks, difference images) and
// the command itself, whose files the engine's loaders read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/env.h"
#include "graphics/image_cache.h"
#include "graphics/image_readers.h"
#include "graphics/own_images.h"
#include "image_test_env.h"
#include "platform/sjis.h"
#include "png_writer.h"
#include "rctpack.h"

namespace quenor {
namespace {
namespace fs = std::filesystem;

// An RGBA PNG of w x h whose pixel i is (i, 2i, 3i) with alpha 255 - i (rows R,G,B,A).
std::vector<u8> RgbaPng(int w, int h) {
  test::PngDesc d{.w = w, .h = h, .colourType = 6, .rows = {}, .palette = {}, .transAlpha = {}};
  for (int i = 0; i < w * h; ++i) d.rows.insert(d.rows.end(), {static_cast<u8>(i), static_cast<u8>(2 * i), static_cast<u8>(3 * i), static_cast<u8>(255 - i)});
  return test::MakePng(d);
}

TEST(RctpackConversions, IndicesMasksAndDifferences) {
  rctpack::Picture pic, grey;
  std::string error;
  ASSERT_TRUE(rctpack::ReadPngPicture(RgbaPng(3, 2), &pic, &error)) << error;
  EXPECT_EQ(pic.bgr, (std::vector<u8>{0, 0, 0, 3, 2, 1, 6, 4, 2, 9, 6, 3, 12, 8, 4, 15, 10, 5}));
  EXPECT_EQ(pic.mask, (std::vector<u8>{0, 1, 2, 3, 4, 5}));  // 255 - alpha
  // Coloured pictures index their colours in first-seen order; grey ones keep their levels.
  std::vector<u8> idx, pal;
  pic.bgr[9] = 0, pic.bgr[10] = 0, pic.bgr[11] = 0;  // pixel 3 repeats pixel 0
  ASSERT_TRUE(rctpack::IndexPicture(pic, &idx, &pal, &error));
  EXPECT_EQ(idx, (std::vector<u8>{0, 1, 2, 0, 3, 4}));
  EXPECT_EQ(std::vector<u8>(pal.begin() + 3, pal.begin() + 6), (std::vector<u8>{3, 2, 1}));
  grey.width = 2, grey.height = 1, grey.bgr = {7, 7, 7, 200, 200, 200};
  ASSERT_TRUE(rctpack::IndexPicture(grey, &idx, &pal, &error));
  EXPECT_EQ(idx, (std::vector<u8>{7, 200}));
  EXPECT_EQ(pal[3 * 200 + 2], 200);
  rctpack::Picture many;
  many.width = 257, many.height = 1;
  for (int i = 0; i < 257; ++i) many.bgr.insert(many.bgr.end(), {static_cast<u8>(i), static_cast<u8>(i >> 8), 1});
  EXPECT_FALSE(rctpack::IndexPicture(many, &idx, &pal, &error));
  EXPECT_NE(error.find("256"), std::string::npos);
  // Difference: equal pixels turn pure red; a pure-red pixel over another base pixel is counted.
  rctpack::Picture a, b;
  a.width = b.width = 3, a.height = b.height = 1;
  a.bgr = {1, 2, 3, 0, 0, 255, 9, 9, 9};
  b.bgr = {1, 2, 3, 5, 5, 5, 8, 8, 8};
  EXPECT_EQ(rctpack::MarkUnchangedPixels(&a, b), 1u);
  EXPECT_EQ(a.bgr, (std::vector<u8>{0, 0, 255, 0, 0, 255, 9, 9, 9}));
}

class RctpackToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quenor-rctpack-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    test::InstallMemFiles(&files_);
    ClearImageCache();
    ResetOwnImageState();
    ClearImageKey();
  }
  void TearDown() override {
    ClearImageKey();
    SetEnvTextForTests("");
    ClearImageCache();
    test::UninstallMemFiles();
    ReleasePageAll();
    fs::remove_all(dir_);
  }
  void Put(const std::string& name, const std::vector<u8>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs the tool; returns its exit status and keeps what it wrote to stderr.
  int Run(const std::string& args) {
    const fs::path err = dir_ / "stderr.txt";
    const std::string cmd = "cd \"" + dir_.string() + "\" && \"" QUENOR_BINARY_DIR "/tools/rctpack/rctpack\" " + args +
                            " >/dev/null 2>\"" + err.string() + "\" </dev/null";
    const int w = std::system(cmd.c_str());
    const std::vector<u8> e = test::ReadHostFile(err.string());
    stderr_.assign(e.begin(), e.end());
    return w != -1 && (w & 0x7F) == 0 ? (w >> 8) & 0xFF : -1;
  }
  // The engine's loader on a written file, under the engine name `as`.
  TPage* Load(const std::string& file, const std::string& as) {
    files_.files[as] = test::ReadHostFile((dir_ / file).string());
    return LoadImageCopy(as.c_str());
  }
  static std::vector<u8> Visible(const TPage* p) {
    std::vector<u8> v;
    const size_t row = static_cast<size_t>(p->width) * (p->is8Bit ? 1 : 3);
    for (i32 y = 0; y < p->height; ++y) v.insert(v.end(), p->Row(y), p->Row(y) + row);
    return v;
  }
  fs::path dir_;
  std::string stderr_;
  test::MemFiles files_;
};

TEST_F(RctpackToolTest, WritesEveryKindTheEngineReads) {
  ASSERT_TRUE(fs::exists(QUENOR_BINARY_DIR "/tools/rctpack/rctpack")) << "rctpack is built with test_graphics";
  Put("chara.png", RgbaPng(7, 5));
  rctpack::Picture pic;
  std::string error;
  ASSERT_TRUE(rctpack::ReadPngPicture(RgbaPng(7, 5), &pic, &error));
  // Plain RCT and the mask as an RC8: together they make a sprite image with its mask.
  ASSERT_EQ(Run("rct chara.png chara.rct"), 0) << stderr_;
  ASSERT_EQ(Run("rc8 chara.png chara_.rc8 --mask"), 0) << stderr_;
  TPage* colour = Load("chara.rct", "chara.rct");
  EXPECT_EQ(Visible(colour), pic.bgr);
  TPage* mask = Load("chara_.rc8", "chara_.rc8");
  ASSERT_TRUE(mask->is8Bit);
  EXPECT_EQ(Visible(mask), pic.mask);
  EXPECT_EQ(mask->palette[34].green, 34);
  // Scrambled with a Japanese key and the game's salt: read with that env salt and key only.
  ASSERT_EQ(Run("rct chara.png s.rct --key 鍵です --salt mygame"), 0) << stderr_;
  SetEnvTextForTests("IMAGEKEYSALT\tmygame\n[EOF]\n");
  SetImageKey(SJ("鍵です"));
  EXPECT_EQ(Visible(Load("s.rct", "s.rct")), pic.bgr);
  SetImageKey("another");
  ClearImageCache();
  EXPECT_EQ(Visible(Load("s.rct", "s2.rct")), std::vector<u8>(pic.bgr.size(), 0));
  // A difference image against a base: the engine puts the base back under the unchanged pixels.
  rctpack::Picture changed = pic;
  test::PngDesc d{.w = 7, .h = 5, .colourType = 2, .rows = {}, .palette = {}, .transAlpha = {}};
  for (size_t i = 0; i < 35; ++i) {
    const u8 r = i == 10 ? 250 : pic.bgr[3 * i + 2];
    d.rows.insert(d.rows.end(), {r, pic.bgr[3 * i + 1], pic.bgr[3 * i]});
    changed.bgr[3 * i + 2] = r;
  }
  Put("chara2.png", test::MakePng(d));
  ASSERT_EQ(Run("rct chara2.png chara2.rct --base chara --against chara.png"), 0) << stderr_;
  const std::vector<u8> diff = test::ReadHostFile((dir_ / "chara2.rct").string());
  EXPECT_EQ(std::string(diff.begin(), diff.begin() + 8), "KQZVTC01");
  ClearImageCache();
  TPage* merged = Load("chara2.rct", "chara2.rct");
  EXPECT_EQ(Visible(merged), changed.bgr);
  // A palette picture as an RC8 keeps its colours.
  test::PngDesc p{.w = 4, .h = 1, .colourType = 3, .rows = {0, 1, 1, 2}, .palette = {10, 20, 30, 40, 50, 60, 70, 80, 90}, .transAlpha = {}};
  Put("pal.png", test::MakePng(p));
  ASSERT_EQ(Run("rc8 pal.png pal.rc8"), 0) << stderr_;
  TPage* pal = Load("pal.rc8", "pal.rc8");
  const u8* px = pal->Row(0);
  EXPECT_EQ(px[1], px[2]);
  EXPECT_EQ(pal->palette[px[3]].red, 70);
  EXPECT_EQ(pal->palette[px[3]].blue, 90);
}

TEST_F(RctpackToolTest, RefusesWhatItCannotWrite) {
  Put("chara.png", RgbaPng(7, 5));
  test::PngDesc opaque{.w = 2, .h = 1, .colourType = 2, .rows = {1, 2, 3, 4, 5, 6}, .palette = {}, .transAlpha = {}};
  Put("opaque.png", test::MakePng(opaque));
  Put("small.png", RgbaPng(2, 2));
  test::PngDesc many{.w = 300, .h = 1, .colourType = 2, .rows = {}, .palette = {}, .transAlpha = {}};
  for (int i = 0; i < 300; ++i) many.rows.insert(many.rows.end(), {static_cast<u8>(i), static_cast<u8>(i >> 8), 0});
  Put("many.png", test::MakePng(many));
  Put("junk.png", {1, 2, 3});
  struct Case {
    const char* args;
    int status;
    const char* message;  // part of what it says
  } cases[] = {
      {"rc8 opaque.png o.rc8 --mask", 1, "no transparency"},
      {"rc8 many.png m.rc8", 1, "more than 256 colours"},
      {"rct chara.png d.rct --base small --against small.png", 1, "same size"},
      {"rct junk.png j.rct", 1, "junk.png"},
      {"rct missing.png x.rct", 1, "cannot read"},
      {"rct chara.png x.rct --salt s", 2, "usage"},
      {"rc8 chara.png x.rc8 --key k", 2, "usage"},
      {"tga chara.png x.tga", 2, "usage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.args;
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << c.args << ": " << stderr_;
  }
  for (const char* out : {"o.rc8", "m.rc8", "d.rct", "j.rct", "x.rct", "x.rc8"}) EXPECT_FALSE(fs::exists(dir_ / out)) << out;
}

}  // namespace
}  // namespace quenor
