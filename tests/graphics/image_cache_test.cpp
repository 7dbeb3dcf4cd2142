// Image lookup and cache: name resolution order and memory, hits and LRU eviction under the
// budget, lent pages, difference images and their guards.
#include <gtest/gtest.h>

#include "graphics/image_cache.h"
#include "graphics/image_names.h"
#include "graphics/image_readers.h"
#include "graphics/own_images.h"
#include "image_test_env.h"
#include "rctpack.h"
#include "platform/sjis.h"
#include "vm/handles.h"
#include "png_writer.h"

namespace quenor {
namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallMemFiles(&files_);
    ClearImageCache();
    ResetImageReaderState();
    ResetOwnImageState();
    SetImageCacheBudget(16u << 20);
  }
  void TearDown() override {
    ClearImageCache();
    ResetImageReaderState();
    SetImageCacheBudget(0);
    test::UninstallMemFiles();
    ReleasePageAll();
  }
  // A w x h RCT of one colour.
  void AddRct(const std::string& name, u32 w, u32 h, u8 b, u8 g, u8 r, const std::string& base = "") {
    std::vector<u8> px;
    for (u32 i = 0; i < w * h; ++i) px.insert(px.end(), {b, g, r});
    rctpack::Options opt;
    opt.baseName = base;
    files_.files[name] = rctpack::MakeRct(px, w, h, opt);
  }
  test::MemFiles files_;
};

TEST(ImageNames, BaseExtensionAndMaskNames) {
  EXPECT_EQ(ImageBaseName("event\\bg01.png"), "bg01");
  EXPECT_EQ(ImageBaseName("a/b\\c"), "c");
  const std::string hyo = SJ("表") + std::string("\\bg01");  // 95 5C 5C ...
  EXPECT_EQ(ImageBaseName(hyo), "bg01");
  EXPECT_EQ(ImageBaseName(SJ("表")), SJ("表"));
  EXPECT_EQ(ImageExtension("x.y.PNG"), ".PNG");
  struct Case {
    std::string name;
    int mask;
  } cases[] = {{"abc_", 1}, {"abc_.png", 1}, {"ab_c", 0}, {"abc", 0}, {SJ("ダ") + std::string(".png"), 0},
               {SJ("ダ"), 0}};
  for (const Case& c : cases) EXPECT_EQ(IsMaskName(c.name), c.mask) << c.name;
  EXPECT_EQ(UnmaskedName("chara_.png"), "chara.png");
  EXPECT_EQ(UnmaskedName(SJ("ダ") + std::string(".png")), SJ("ダ") + std::string(".png"));
  EXPECT_EQ(ImageBaseName(std::string(400, 'a')).size(), kImageNameMax);
}

TEST(ImageCacheBudget, HalfTheFreeMemoryWithinSixteenAndTwoHundredFiftySixMiB) {
  struct Case {
    u64 freeBytes, budget;
  } cases[] = {
      {0, 16u << 20},
      {20u << 20, 16u << 20},
      {100u << 20, 50u << 20},
      {(300u << 20) + 2, (150u << 20) + 1},
      {(512u << 20) + 2, 256u << 20},
      {u64{600} << 20, 256u << 20},
      {~u64{0}, 256u << 20},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageCacheBudgetForFreeMemory(c.freeBytes), c.budget) << c.freeBytes;
}

TEST_F(ImageCacheTest, ResolutionOrderAndMemory) {
  files_.files["chara_a.bmp"] = test::MakeBmp(1, 1, 24, {1, 2, 3});
  files_.files["chara_a.png"] = test::MakePng(test::PngDesc{.w = 1, .h = 1, .colourType = 2, .rows = {1, 2, 3}});
  files_.files["bg01.rc8"] = rctpack::MakeRc8({0}, std::vector<u8>(768), 1, 1);
  AddRct("bg01.rct", 1, 1, 0, 0, 0);
  std::string out;
  EXPECT_EQ(ResolveImageName("chara_a", &out), 0);
  EXPECT_EQ(out, "chara_a.png");
  EXPECT_EQ(ResolveImageName("event\\bg01", &out), 0);
  EXPECT_EQ(out, "bg01.rct");
  EXPECT_EQ(ResolveImageName("nothing", &out), -1);
  EXPECT_EQ(out, "nothing");
  // The last probe is remembered: a file added later under a better extension is not seen.
  EXPECT_EQ(ResolveImageName("bg01", &out), 0);
  files_.files["bg01.png"] = files_.files["chara_a.png"];
  EXPECT_EQ(ResolveImageName("BG01", &out), 0);
  EXPECT_EQ(out, "bg01.rct");
}

TEST_F(ImageCacheTest, HitsCostAndLruEviction) {
  // 1000 x 170 24-bit: stride 3000, cost 510,628 bytes; three fit in a tenth of 16 MiB, four
  // do not.
  SetImageCacheBudget((16u << 20) / 10);
  AddRct("a.rct", 1000, 170, 1, 2, 3);
  for (const char* n : {"b.rct", "c.rct", "d.rct"}) files_.files[n] = files_.files["a.rct"];
  TPage* mine = LoadImageCopy("a.rct");
  ReleasePage(LoadImageCopy("a.rct"), true);
  EXPECT_EQ(GetImageCacheHitRate(), 50);
  EXPECT_EQ(GetImageCacheTotalCost(), 3000u * 170 + 1652 - 1024);
  ReleasePage(LoadImageCopy("b.rct"), true);
  ReleasePage(LoadImageCopy("c.rct"), true);
  EXPECT_EQ(ImageCacheOrder(), "c b a");
  ReleasePage(LoadImageCopy("d.rct"), true);
  EXPECT_EQ(ImageCacheOrder(), "d c b");
  EXPECT_TRUE(IsPageLive(mine));  // a script's copy is unaffected
  EXPECT_EQ(mine->Row(169)[2999], 3);
  // An entry larger than the whole budget leaves at once; budget 0 caches nothing.
  SetImageCacheBudget(1000);
  AddRct("big.rct", 100, 100, 0, 0, 0);
  ReleasePage(LoadImageCopy("big.rct"), true);
  EXPECT_EQ(CountImageCacheEntries(), 0);
  SetImageCacheBudget(0);
  ReleasePage(LoadImageCopy("big.rct"), true);
  EXPECT_EQ(CountImageCacheEntries(), 0);
}

TEST_F(ImageCacheTest, LentPageOutlivesEvictionUntilGivenBack) {
  SetImageCacheBudget((16u << 20) / 10);
  AddRct("a.rct", 1000, 170, 9, 9, 9);
  for (const char* n : {"b.rct", "c.rct", "d.rct"}) files_.files[n] = files_.files["a.rct"];
  ReleasePage(LoadImageCopy("a.rct"), true);
  TPage* lent = LoadImageShared("a.rct");  // the cached page itself
  EXPECT_EQ(lent->keep, 1);
  for (const char* n : {"b.rct", "c.rct", "d.rct"}) ReleasePage(LoadImageCopy(n), true);
  ASSERT_TRUE(IsPageLive(lent));
  EXPECT_EQ(lent->Row(5)[5], 9);
  EXPECT_EQ(ImageCacheOrder(), "d c a");  // eviction passed over the lent page
  EXPECT_EQ(ReleasePage(lent, false), 1);  // given back, still cached
  EXPECT_EQ(lent->borrowCount, 0);
  // A lent page whose entry goes is freed when it is given back.
  lent = LoadImageShared("c.rct");
  ClearImageCache();
  ASSERT_TRUE(IsPageLive(lent));
  EXPECT_EQ(ReleasePage(lent, false), 0);
  EXPECT_FALSE(IsPageLive(lent));
  // Two lends of one page (a difference image whose base is already lent): the first give-back
  // after the entry went leaves the page to the second borrower.
  ReleasePage(LoadImageCopy("d.rct"), true);
  TPage* first = LoadImageShared("d.rct");
  TPage* second = LoadImageShared("d.rct");
  ASSERT_EQ(first, second);
  ClearImageCache();
  EXPECT_EQ(ReleasePage(first, false), 1);
  ASSERT_TRUE(IsPageLive(second));
  EXPECT_EQ(second->Row(3)[8], 9);
  EXPECT_EQ(ReleasePage(second, false), 0);
  EXPECT_FALSE(IsPageLive(second));
}

TEST_F(ImageCacheTest, UndecodableFilesGiveAPlaceholderPage) {
  files_.files["bad.png"] = {1, 2, 3};
  files_.files["bad_.png"] = {1, 2, 3};
  TPage* p = LoadImageCopy("bad.png");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 1);
  EXPECT_FALSE(p->is8Bit);
  EXPECT_TRUE(LoadImageCopy("bad_.png")->is8Bit);
  EXPECT_EQ(IsImage24Bit("bad.png"), 0);
}

TEST_F(ImageCacheTest, DifferenceImagesTakeTheBaseUnderPureRed) {
  AddRct("base.rct", 4, 3, 10, 20, 30);
  // Difference image: pure red everywhere except (0, 0) red 254 and (1, 0) blue.
  std::vector<u8> px;
  for (int i = 0; i < 12; ++i) px.insert(px.end(), {0, 0, 255});
  px[2] = 254;
  px[3] = 200;
  px[4] = 0;
  px[5] = 0;
  rctpack::Options opt;
  opt.baseName = "base";  // no extension: resolved as scripts name images
  files_.files["diff.rct"] = rctpack::MakeRct(px, 4, 3, opt);
  TPage* d = LoadImageCopy("diff.rct");
  EXPECT_EQ(d->Row(0)[2], 254);
  EXPECT_EQ(d->Row(0)[3], 200);
  EXPECT_EQ(d->Row(2)[9], 10);
  EXPECT_EQ(d->Row(2)[11], 30);
  // A smaller base only fills the common area.
  AddRct("small.rct", 2, 1, 1, 1, 1);
  opt.baseName = "small.rct";
  files_.files["diff2.rct"] = rctpack::MakeRct(px, 4, 3, opt);
  TPage* d2 = LoadImageCopy("diff2.rct");
  EXPECT_EQ(d2->Row(0)[3], 200);
  EXPECT_EQ(d2->Row(2)[11], 255);
  // A missing base: the retry box, the image unmerged.
  opt.baseName = "gone.rct";
  files_.files["diff3.rct"] = rctpack::MakeRct(px, 4, 3, opt);
  EXPECT_EQ(LoadImageCopy("diff3.rct")->Row(2)[11], 255);
  ASSERT_EQ(files_.retryBoxes.size(), 1u);
  EXPECT_EQ(Cp932ToUtf8(files_.retryBoxes[0]), "差分元画像[gone.rct]が存在しません");
}

TEST_F(ImageCacheTest, SelfReferringDifferenceImagesStop) {
  SetImageCacheBudget(0);  // nothing cached: every level decodes again
  std::vector<u8> px = {0, 0, 255};
  rctpack::Options opt;
  opt.baseName = "loop.rct";
  files_.files["loop.rct"] = rctpack::MakeRct(px, 1, 1, opt);
  TPage* p = LoadImageCopy("loop.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(files_.logs.empty());
}

// Releasing every page (the exit handler) takes the cache entries and the readers' memories
// with it: later loads decode again instead of copying freed pages.
TEST_F(ImageCacheTest, ReleasingEveryPageEmptiesTheCacheAndTheReaderMemories) {
  AddRct("a.rct", 3, 2, 4, 5, 6);
  files_.files["p.png"] = test::MakePng(test::PngDesc{.w = 1, .h = 1, .colourType = 2, .rows = {7, 8, 9}});
  files_.files["b.bmp"] = test::MakeBmp(1, 1, 24, {1, 2, 3});
  for (const char* n : {"a.rct", "p.png", "b.bmp"}) ReleasePage(LoadImageCopy(n), true);
  ASSERT_EQ(CountImageCacheEntries(), 3);
  ReleasePageAll();
  EXPECT_EQ(CountImageCacheEntries(), 0);
  EXPECT_EQ(GetImageCacheTotalCost(), 0u);
  EXPECT_EQ(CountPages(), 0);
  struct Case {
    const char* name;
    u8 firstByte;
  } cases[] = {{"a.rct", 4}, {"p.png", 9}, {"b.bmp", 1}};
  for (const Case& c : cases) {
    TPage* p = LoadImageCopy(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->bits[0], c.firstByte) << c.name;
  }
  // The readers' own loads (no cache involved) decode again too.
  ReleasePageAll();
  EXPECT_EQ(LoadPng("p.png")->bits[0], 9);
  EXPECT_EQ(LoadBmp("b.bmp")->bits[2], 3);
}

// A lent page whose entry went stays until it is given back, across a runtime reset too.
TEST_F(ImageCacheTest, LentPageDroppedFromTheCacheSurvivesAReset) {
  AddRct("a.rct", 4, 4, 9, 9, 9);
  ReleasePage(LoadImageCopy("a.rct"), true);
  TPage* lent = LoadImageShared("a.rct");
  ClearImageCache();
  ReleaseUnkeptPageAll();
  ASSERT_TRUE(IsPageLive(lent));
  EXPECT_EQ(lent->Row(3)[11], 9);
  EXPECT_EQ(ReleasePage(lent, false), 0);
  EXPECT_FALSE(IsPageLive(lent));
}

// Pages the engine makes for itself take no script handle, so the ids a script is given do
// not depend on what the cache and the readers hold.
TEST_F(ImageCacheTest, EnginePagesTakeNoScriptHandles) {
  AddRct("a.rct", 2, 2, 1, 1, 1);
  files_.files["p.png"] = test::MakePng(test::PngDesc{.w = 1, .h = 1, .colourType = 2, .rows = {7, 8, 9}});
  auto idAfter = [&](bool loadImages) {
    ClearHandleTable();
    TPage* first = CreatePage24(1, 1, false);
    const u32 a = ScriptHandleOfPage(first);
    TPage* shown = nullptr;
    if (loadImages) {
      ReleasePage(LoadImageCopy("a.rct"), true);
      ReleasePage(LoadImageCopy("a.rct"), true);                  // a hit
      ReleasePage(LoadImageCopy("nothing_there.png"), true);      // a placeholder
      shown = LoadImageCopy("p.png");                             // reader memory and cache copy
      EXPECT_EQ(CountHandles(HandleKind::kPage), 1u);
    } else {
      shown = CreatePage24(1, 1, false);
    }
    const u32 b = ScriptHandleOfPage(shown);
    ClearImageCache();
    ResetImageReaderState();
    ReleasePageAll();
    return std::pair{a, b};
  };
  const auto plain = idAfter(false), busy = idAfter(true);
  EXPECT_EQ(busy, plain);
  EXPECT_EQ(plain.second, plain.first + 1);
}

}  // namespace
}  // namespace quenor
