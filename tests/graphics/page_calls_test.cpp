// The page calls as the dispatcher runs them: creation and its size rules, image files with
// and without masks, draw modes, release and what it refuses, alpha pages attached and
// detached, sizes of pages and of image files (with the retry of a missing file), the image key.
#include <cstring>

#include "gfx_call_test_env.h"
#include "graphics/own_images.h"
#include "png_writer.h"

namespace quenor {
namespace {

class PageCallTest : public test::GfxCallTest {
 protected:
  TPage* PageOf(i32 handle) { return PageFromHandle(static_cast<u32>(handle)); }
};

TEST_F(PageCallTest, CreateRaisesSmallSizesAndRefusesHugeOnes) {
  struct Case {
    const char* call;
    std::vector<TValue> args;
    i32 w, h;  // 0: no page
    bool eight, alpha;
    std::vector<std::string> reports;
  } cases[] = {
      {"page_create", {I(3), I(2)}, 3, 2, false, false, {}},
      {"page_create", {I(4), I(4), I(0)}, 4, 4, true, false, {}},
      {"page_create", {I(0), I(5)}, 1, 5, false, false, {"page_create : 大きさが０以下のページは作成できません"}},
      {"page_create", {I(-7), I(-1), I(0)}, 1, 1, true, false, {"page_create : 大きさが０以下のページは作成できません"}},
      {"page_create", {I(40000), I(10)}, 0, 0, false, false, {"page_create : 大きすぎるページは作成できません"}},
      {"page_create", {I(30000), I(30000)}, 0, 0, false, false, {"page_create : 大きすぎるページは作成できません"}},
      {"page_create_withalfa", {I(5), I(3)}, 5, 3, false, true, {}},
      {"page_create_withalfa", {I(5), I(0), I(0)}, 5, 1, true, true, {"page_create_withalfa : 大きさが０以下のページは作成できません"}},
  };
  for (const Case& c : cases) {
    TPage* p = PageOf(RunList(c.call, c.args));
    EXPECT_EQ(Reports(), c.reports) << c.call;
    if (c.w == 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr) << c.call;
    EXPECT_EQ((std::pair{p->width, p->height}), (std::pair{c.w, c.h}));
    EXPECT_EQ(p->is8Bit != 0, c.eight);
    EXPECT_EQ(p->keep, 0);
    EXPECT_EQ(Visible(p), std::vector<u8>(Visible(p).size(), 0));
    if (c.eight) {
      EXPECT_EQ(p->palette[200].red, 200);  // the grey ramp
    }
    ASSERT_EQ(p->alphaPage != nullptr, c.alpha);
    if (c.alpha) {
      EXPECT_EQ(p->ownsAlpha, 1);
      EXPECT_TRUE(p->alphaPage->is8Bit);
      EXPECT_EQ(Visible(p->alphaPage), std::vector<u8>(5 * static_cast<size_t>(c.h), 0));
    }
  }
}

TEST_F(PageCallTest, FilesMasksAndMissingFiles) {
  AddRct("bg.rct", 3, 2, std::vector<u8>(18, 40));
  AddRc8("bg_.rc8", 3, 2, {0, 1, 2, 3, 4, 5});
  TPage* p = PageOf(Run("page_create_file", {S("data\\bg.png")}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((std::pair{p->width, p->height}), (std::pair{3, 2}));
  EXPECT_EQ(Pixel(p, 2, 1), std::vector<u8>(3, 40));
  EXPECT_EQ(p->alphaPage, nullptr);
  TPage* q = PageOf(Run("page_create_file_withalfa", {S("bg")}));
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->alphaPage, nullptr);
  EXPECT_EQ(q->ownsAlpha, 1);
  EXPECT_EQ(q->alphaPage->Row(1)[2], 5);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  // Missing: a 1 x 1 page, 8-bit for a mask name, reported under page_create_file.
  TPage* m = PageOf(Run("page_create_file", {S("none")}));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ((std::tuple{m->width, m->height, m->is8Bit}), (std::tuple{1, 1, 0}));
  EXPECT_EQ(Reports(), One("page_create_file : ファイル[none]が存在しません"));
  TPage* m8 = PageOf(Run("page_create_file_withalfa", {S("none_")}));
  ASSERT_NE(m8, nullptr);
  EXPECT_EQ(m8->is8Bit, 1);
  EXPECT_EQ(m8->alphaPage, nullptr);
  EXPECT_EQ(Reports(), One("page_create_file : ファイル[none_]が存在しません"));
  // A full-colour mask of the image's size serves through its blue bytes; one of another size
  // is refused and the page goes without.
  AddRct("grey.rct", 2, 1, std::vector<u8>(6, 9));
  AddRct("grey_.rct", 2, 1, {100, 1, 1, 200, 2, 2});
  TPage* g = PageOf(Run("page_create_file_withalfa", {S("grey")}));
  ASSERT_NE(g->alphaPage, nullptr);
  EXPECT_EQ((std::vector<u8>{g->alphaPage->bits[0], g->alphaPage->bits[1]}), (std::vector<u8>{100, 200}));
  AddRct("odd.rct", 2, 1, std::vector<u8>(6, 9));
  AddRc8("odd_.rc8", 1, 1, {0});
  TPage* o = PageOf(Run("page_create_file_withalfa", {S("odd")}));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->alphaPage, nullptr);
  EXPECT_EQ(Reports(), One("page_create_file : ページの大きさをそろえる必要が有ります。"));
}

TEST_F(PageCallTest, DrawModeMarksOnlyAChange) {
  TPage* p = Solid(8, 8, 0);
  TSprite* s = NewSprite(Solid(2, 2, 0), 0, 0, 2, 2, p);  // gives p a grid
  (void)s;
  ComposeFrame();
  ASSERT_EQ(test::GridCells(p), "00");
  EXPECT_EQ(Run("page_drawmode", {H(p), I(3)}), 0);
  EXPECT_EQ(p->drawMode, 3);
  EXPECT_EQ(test::GridCells(p), "11");
  ComposeFrame();
  Run("page_drawmode", {H(p), I(3)});
  EXPECT_EQ(test::GridCells(p), "00");
  Run("page_drawmode", {H(Solid(2, 2, 0, true)), I(1)});
  EXPECT_EQ(Reports(), One("page_drawmode : ８ビットページは変更できません"));
  Run("page_drawmode", {I(99), I(1)});
  EXPECT_EQ(Reports(), One("page_drawmode : ページが存在しません"));
}

TEST_F(PageCallTest, ReleaseRefusesPagesStillShown) {
  const char* shown = "page_release : 指定されたページはスプライトに参照されています\n先にスプライトを解放してください";
  TPage* src = Solid(4, 4, 1);
  TPage* alpha = AlphaOf(src, 0);
  TPage* dst = Solid(8, 8, 0);
  TSprite* s = NewSprite(src, 0, 0, 4, 4, dst);
  struct Case {
    TPage* page;
    const char* text;
  } cases[] = {{src, shown}, {dst, shown}, {alpha, shown}, {front_, "page_release : 表示中のページは解放できません"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Run("page_release", {H(c.page)}), 0);
    EXPECT_EQ(Reports(), One(c.text));
    EXPECT_TRUE(IsPageLive(c.page));
  }
  // After the sprite is gone the source goes, its owned alpha page with it.
  Run("sprite_release", {HS(s)});
  Run("page_release", {H(src)});
  EXPECT_FALSE(IsPageLive(src));
  EXPECT_FALSE(IsPageLive(alpha));
  // An owned alpha page the script released first: only the page is freed.
  TPage* p = PageOf(Run("page_create_withalfa", {I(2), I(2)}));
  TPage* pa = p->alphaPage;
  Run("page_release", {H(pa)});
  EXPECT_FALSE(IsPageLive(pa));
  EXPECT_EQ(p->alphaPage, nullptr);
  Run("page_release", {H(p)});
  EXPECT_FALSE(IsPageLive(p));
  // A kept page stays; a bad handle is reported.
  TPage* kept = CreatePage24(2, 2, true);
  Run("page_release", {H(kept)});
  EXPECT_TRUE(IsPageLive(kept));
  Run("page_release", {I(7)});
  EXPECT_EQ(Reports(), One("page_release : ページが存在しません"));
}

TEST_F(PageCallTest, AlphaPagesAttachedAndDetached) {
  TPage* p = Solid(4, 2, 0);
  TPage* a8 = Solid(4, 2, 9, true);
  struct Case {
    std::vector<TValue> args;
    const char* text;
  } refusals[] = {
      {{I(5), H(a8)}, "set_antidata : 設定の親ページが存在しません"},
      {{H(p), I(5)}, "set_antidata : αページが存在しません"},
      {{H(p), H(Solid(4, 2, 0))}, "page_set_antidata : αデータのページは８ビットで無いといけません"},
      {{H(p), H(Solid(4, 3, 0, true))}, "page_set_antidata : ページの大きさをそろえる必要が有ります。"},
      {{H(p), H(Solid(3, 2, 0, true))}, "page_set_antidata : ページの大きさをそろえる必要が有ります。"},
  };
  for (const Case& c : refusals) {
    RunList("page_set_antidata", c.args);
    EXPECT_EQ(Reports(), One(c.text));
    EXPECT_EQ(p->alphaPage, nullptr);
  }
  // Attached, not owned: releasing the page leaves it.
  Run("page_set_antidata", {H(p), H(a8)});
  EXPECT_EQ(p->alphaPage, a8);
  EXPECT_EQ(p->ownsAlpha, 0);
  EXPECT_EQ(Run("get_alfapage", {H(p)}), static_cast<i32>(ScriptHandleOfPage(a8)));
  // Replacing an owned alpha page frees it; 0 detaches.
  TPage* q = PageOf(Run("page_create_withalfa", {I(4), I(2)}));
  TPage* owned = q->alphaPage;
  Run("page_set_antidata", {H(q), I(0)});
  EXPECT_FALSE(IsPageLive(owned));
  EXPECT_EQ(q->alphaPage, nullptr);
  EXPECT_EQ(q->ownsAlpha, 0);
  Run("page_release", {H(p)});
  EXPECT_TRUE(IsPageLive(a8));
  // get_alfapage of a sprite answers for its source page.
  TSprite* s = NewSprite(q, 0, 0, 4, 2, front_);
  EXPECT_EQ(Run("get_alfapage", {HS(s)}), 0);
  Run("page_set_antidata", {H(q), H(a8)});
  EXPECT_EQ(Run("get_alfapage", {HS(s)}), static_cast<i32>(ScriptHandleOfPage(a8)));
  EXPECT_EQ(Run("get_alfapage", {I(123)}), 0);
  EXPECT_EQ(Reports(), One("get_alfapage : 指定ページが存在しません"));
}

test::MemFiles* g_files = nullptr;
int g_seen = 0;
// The error box of a missing file, answered by supplying the file before Retry.
bool AddOnReport(std::string_view) {
  g_files->files["late.rct"] = rctpack::MakeRct(std::vector<u8>(3 * 7 * 5, 1), 7, 5);
  ++g_seen;
  return true;
}

TEST_F(PageCallTest, SizesOfPagesAndFiles) {
  TPage* p = Solid(6, 3, 0);
  EXPECT_EQ(Run("page_len_x", {H(p)}), 6);
  EXPECT_EQ(Run("page_len_y", {H(p)}), 3);
  EXPECT_EQ(Run("page_exists", {H(p)}), 1);
  EXPECT_EQ(Run("page_exists", {I(0)}), 0);
  EXPECT_EQ(Run("page_len_x", {I(1)}), 0);
  EXPECT_EQ(Reports(), One("page_len_x : ページが存在しません"));
  EXPECT_EQ(Run("page_len_y", {I(1)}), 0);
  EXPECT_EQ(Reports(), One("page_len_y : ページが存在しません"));

  test::PngDesc png;
  png.w = 9, png.h = 4, png.colourType = 0;  // grey
  png.rows.assign(36, 7);
  files_.files["a.png"] = test::MakePng(png);
  AddRct("b.rct", 5, 8, std::vector<u8>(120, 0));
  AddRc8("c.rc8", 11, 2, std::vector<u8>(22, 0));
  files_.files["d.bmp"] = test::MakeBmp(3, 6, 24, std::vector<u8>(54, 0));
  struct Case {
    const char* name;
    i32 w, h;
  } cases[] = {{"a", 9, 4}, {"folder\\b.png", 5, 8}, {"c", 11, 2}, {"d", 3, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(Run("pic_len_x", {S(c.name)}), c.w) << c.name;
    EXPECT_EQ(Run("pic_len_y", {S(c.name)}), c.h) << c.name;
  }
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  // Missing in the quiet mode: 1 without a word; otherwise reported (under pic_len_x for both
  // calls) and looked up again after the box, which lets the user supply the file.
  ForceScriptErrorMode(1);
  EXPECT_EQ(Run("pic_len_y", {S("none")}), 1);
  ForceScriptErrorMode(0);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  g_files = &files_;
  g_seen = 0;
  TScriptErrorHooks hooks = GetScriptErrorHooks();
  hooks.show_retry_error_box = AddOnReport;
  SetScriptErrorHooks(hooks);
  EXPECT_EQ(Run("pic_len_y", {S("late")}), 5);
  EXPECT_EQ(g_seen, 1);
}

TEST_F(PageCallTest, ImageKeyOpensScrambledImages) {
  rctpack::Options opt;
  opt.scrambled = true;
  opt.key = "secret";
  files_.files["s.rct"] = rctpack::MakeRct(std::vector<u8>(12, 66), 2, 2, opt);
  ClearImageKey();
  Run("set_image_key", {S("")});  // changes nothing: still no key
  TPage* before = PageFromHandle(static_cast<u32>(Run("page_create_file", {S("s")})));
  EXPECT_EQ(Pixel(before, 0, 0), std::vector<u8>(3, 0));
  Run("set_image_key", {S("secret")});
  TPage* after = PageFromHandle(static_cast<u32>(Run("page_create_file", {S("s")})));
  EXPECT_EQ(Pixel(after, 1, 1), std::vector<u8>(3, 66));
  ClearImageKey();
}

}  // namespace
}  // namespace quenor
