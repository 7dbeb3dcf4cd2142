// The sprite system calls run as the interpreter runs them: creation forms and their reports,
// masks, release of owned pages, hiding, clipping, pasting, stacking, queries, bad handles,
// and the screen-lock and invalidate calls.
#include <cstring>

#include "compose_test_env.h"
#include "graphics/own_images.h"
#include "image_test_env.h"
#include "platform/sjis.h"
#include "rctpack.h"
#include "vm/dispatch_fixture.h"

namespace quenor {
namespace {

class SpriteCallTest : public disptest::DispatchFixture {
 protected:
  void SetUp() override {
    DispatchFixture::SetUp();
    test::BeginCompose("CLIENT_WIDTH\t64\nCLIENT_HEIGHT\t48\n");
    RegisterSpriteSyscalls();
    test::InstallMemFiles(&files_);
    SetImageCacheBudget(0);
    front_ = CreatePage24(32, 24, true);
    ChangeFrontPage(front_);
    g_reports.clear();
  }
  void TearDown() override {
    test::UninstallMemFiles();
    test::EndCompose();
    DispatchFixture::TearDown();
  }

  // Runs the call with the arguments in script order and returns its int result.
  i32 Run(const char* name, std::initializer_list<TValue> args = {}) {
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key)) << name;
    const TValue* a = args.begin();
    for (size_t i = args.size(); i-- > 0;) StackPushValue(a[i]);
    const i32 before = Top();
    Call(key, static_cast<i32>(args.size()));
    EXPECT_EQ(Top(), before - static_cast<i32>(args.size()) + 1) << name << " pushes one result";
    const i32 r = StackTop()->payload.i;
    StackPop();
    return r;
  }
  static TValue I(i64 v) {
    TValue t{};
    SetInt(&t, static_cast<i32>(v));
    return t;
  }
  TValue S(const char* text) {
    TValue t{};
    t.type = kTypeString;
    t.payload.s = NewString(text);
    return t;
  }
  static TValue H(const TPage* p) { return I(ScriptHandleOfPage(const_cast<TPage*>(p))); }
  // The reports since the last call, as UTF-8 texts without their location prefix.
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const std::string& r : g_reports) {
      std::string u = Cp932ToUtf8(r);
      const size_t at = u.rfind(") : ");
      out.push_back(at == std::string::npos ? u : u.substr(at + 4));
    }
    g_reports.clear();
    return out;
  }
  void AddRct(const std::string& name, u32 w, u32 h, u8 v) {
    files_.files[name] = rctpack::MakeRct(std::vector<u8>(3 * w * h, v), w, h);
  }
  void AddRc8(const std::string& name, u32 w, u32 h, u8 v) {
    files_.files[name] = rctpack::MakeRc8(std::vector<u8>(w * h, v), rctpack::GreyRamp(), w, h);
  }

  test::MemFiles files_;
  TPage* front_ = nullptr;
};

TEST_F(SpriteCallTest, CreateFormsAndTheirReports) {
  TPage* p = CreatePage24(20, 10, false);
  TPage* other = CreatePage24(8, 8, false);
  const char* count = "sprite_create : パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい";
  struct Case {
    const char* what;
    std::vector<TValue> args;
    TRect rect;
    TPage* dst;
    std::vector<std::string> reports;
  } cases[] = {
      {"whole page", {H(p)}, {0, 0, 20, 10}, front_, {}},
      {"rectangle", {H(p), I(2), I(3), I(4), I(5)}, {2, 3, 4, 5}, front_, {}},
      {"onto a page", {H(p), I(2), I(3), I(4), I(5), H(other)}, {2, 3, 4, 5}, other, {}},
      {"two arguments", {H(p), I(7)}, {0, 0, 20, 10}, front_, {count}},
      {"seven arguments", {H(p), I(1), I(1), I(2), I(2), H(other), I(9)}, {1, 1, 2, 2}, other, {count}},
      {"size 0", {H(p), I(1), I(1), I(0), I(-3)}, {1, 1, 1, 1}, front_, {"sprite_create : 大きさが０以下のスプライトは作成できません"}},
  };
  for (Case& c : cases) {
    std::vector<TValue>& a = c.args;
    u32 key;
    ASSERT_TRUE(SyscallKeyOfName("sprite_create", &key));
    for (size_t i = a.size(); i-- > 0;) StackPushValue(a[i]);
    Call(key, static_cast<i32>(a.size()));
    const u32 h = static_cast<u32>(StackTop()->payload.i);
    StackPop();
    TSprite* s = SpriteFromHandle(h);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ((TRect{s->srcX, s->srcY, s->width, s->height}), c.rect) << c.what;
    EXPECT_EQ(s->dstPage, c.dst) << c.what;
    EXPECT_EQ(s->x, kSpriteUnplaced) << c.what;
    EXPECT_EQ(FirstSprite(), s) << c.what;  // newest on top
    EXPECT_EQ(Reports(), c.reports) << c.what;
  }
  // Failures push 0 and make nothing.
  const i32 before = CountSprites();
  EXPECT_EQ(Run("sprite_create", {I(12345)}), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_create : ページが存在しません"});
  EXPECT_EQ(Run("sprite_create", {H(p), I(0), I(0), I(1), I(1), I(12345)}), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_create : 転送先ページが存在しません"});
  const i32 sprite = Run("sprite_create", {H(p)});
  EXPECT_EQ(Run("sprite_create", {I(sprite)}), 0);  // a sprite's handle is no page
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_create : ページが存在しません"});
  EXPECT_EQ(CountSprites(), before + 1);
  // The transformed form marks its sprite.
  const i32 t = Run("sprite_create_transformed", {H(p)});
  EXPECT_EQ(SpriteFromHandle(static_cast<u32>(t))->transformed, 1);
}

TEST_F(SpriteCallTest, FileSpritesOwnTheirImageAndTakeTheMaskByName) {
  AddRct("chara.rct", 6, 4, 9);
  AddRc8("chara_.rc8", 6, 4, 77);
  const i32 pages = CountPages();
  const i32 h = Run("sprite_create_file", {S("event\\chara")});
  TSprite* s = SpriteFromHandle(static_cast<u32>(h));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ownsPage, 1);
  ASSERT_NE(s->srcPage->alphaPage, nullptr);
  EXPECT_EQ(s->srcPage->alphaPage->Row(3)[5], 77);
  EXPECT_EQ(s->srcPage->ownsAlpha, 1);
  EXPECT_EQ(CountPages(), pages + 2);
  EXPECT_TRUE(Reports().empty());
  // Releasing the sprite takes both pages and marks where it was.
  s->x = 8;
  s->y = 8;
  ComposeFrame();
  EXPECT_EQ(Run("sprite_release", {I(h)}), 0);
  EXPECT_EQ(CountPages(), pages);
  EXPECT_EQ(test::GridCells(front_), "00000000/00110000/00000000");
  EXPECT_EQ(Run("sprite_exists", {I(h)}), 0);
  EXPECT_EQ(Run("sprite_len_x", {I(h)}), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_len_x : スプライトが存在しません"});
  // Masks that cannot be used: reported, 0 pushed, and neither page left behind.
  AddRct("wide.rct", 6, 4, 1);
  AddRc8("wide_.rc8", 5, 4, 1);
  AddRct("deep.rct", 6, 4, 1);
  AddRct("deep_.rct", 6, 4, 1);
  EXPECT_EQ(Run("sprite_create_file", {S("wide")}), 0);
  EXPECT_EQ(Run("sprite_create_file", {S("deep")}), 0);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"sprite_create_file : ページの大きさをそろえる必要が有ります。",
                                                 "sprite_create_file : ファイル[deep_]は8ビットでは有りません"}));
  EXPECT_EQ(CountPages(), pages);
  // A transformed file sprite without a mask gets an opaque alpha page of its own.
  AddRct("plain.rct", 3, 2, 5);
  TSprite* ts = SpriteFromHandle(static_cast<u32>(Run("sprite_create_file_transformed", {S("plain")})));
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->transformed, 1);
  ASSERT_NE(ts->srcPage->alphaPage, nullptr);
  EXPECT_EQ(std::vector<u8>(ts->srcPage->alphaPage->bits, ts->srcPage->alphaPage->bits + 8), std::vector<u8>(8, 0));
  EXPECT_EQ(ts->srcPage->ownsAlpha, 1);
}

TEST_F(SpriteCallTest, MissingFilesAreRetriedThenStandInAsOnePixel) {
  const i32 h = Run("sprite_create_file", {S("nothing")});
  std::vector<std::string> r = Reports();
  ASSERT_GE(r.size(), 2u);  // each Retry asks again, a bounded number of times
  EXPECT_EQ(r[0], "sprite_create_file : ファイル[nothing]が存在しません");
  TSprite* s = SpriteFromHandle(static_cast<u32>(h));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->srcPage->width, 1);
  EXPECT_FALSE(s->srcPage->is8Bit);
  ForceScriptErrorMode(1);  // quiet: no report, a 1 x 1 page at once (8-bit for a mask name)
  TSprite* m = SpriteFromHandle(static_cast<u32>(Run("sprite_create_file", {S("nothing_")})));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->srcPage->is8Bit);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SpriteCallTest, PushHidesUntilAsManyPopsAndPopMarksWhatItShows) {
  TPage* p = CreatePage24(4, 8, false);
  const i32 a = Run("sprite_create", {H(p)});
  const i32 b = Run("sprite_create", {H(p)});
  TSprite* sa = SpriteFromHandle(static_cast<u32>(a));
  sa->x = 4;
  sa->y = 0;
  ComposeFrame();
  struct Step {
    const char* call;
    i32 sprite;  // 0: no argument
    i32 hideA, hideB;
    bool marked;  // sa's cell (1, 0) on the front page
  } steps[] = {
      {"sprite_push", a, -1, 0, false}, {"sprite_push", 0, -2, -1, false}, {"sprite_pop", a, -1, -1, false},
      {"sprite_pop", 0, 0, 0, true},    {"sprite_pop", a, 0, 0, true},      {"sprite_pop", 0, 0, 0, true},
  };
  for (const Step& st : steps) {
    if (st.sprite) Run(st.call, {I(st.sprite)});
    else Run(st.call);
    EXPECT_EQ(sa->hideCount, st.hideA) << st.call;
    EXPECT_EQ(SpriteFromHandle(static_cast<u32>(b))->hideCount, st.hideB) << st.call;
    EXPECT_EQ(test::GridCells(front_).substr(0, 8), st.marked ? "01000000" : "00000000") << st.call;
    ComposeFrame();
  }
  Run("sprite_push", {I(a), I(b)});  // two arguments: nothing
  EXPECT_EQ(sa->hideCount, 0);
  Run("sprite_pop", {I(777)});
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_pop: スプライトが存在しません"});
}

TEST_F(SpriteCallTest, ReorderingWalksGroupsAndJoinsThem) {
  TPage* p = CreatePage24(4, 4, false);
  // Created in this order, the list from the head is e d c b a.
  i32 h[5];
  for (i32& x : h) x = Run("sprite_create", {H(p)});
  auto order = [&] {
    std::string s;
    for (TSprite* t = FirstSprite(); t; t = t->next)
      for (int i = 0; i < 5; ++i)
        if (t->handle == static_cast<u32>(h[i])) s += static_cast<char>('a' + i);
    return s;
  };
  ASSERT_EQ(order(), "edcba");
  // b joins c's group below c, then a joins it below b: the group run is c b a.
  Run("sprite_priority_low_single", {I(h[1]), I(h[2])});
  Run("sprite_priority_low_single", {I(h[0]), I(h[1])});
  EXPECT_EQ(order(), "edcba");
  Run("sprite_priority_high", {I(h[3])});
  EXPECT_EQ(order(), "decba");
  Run("sprite_priority_low", {I(h[4]), I(h[2])});
  EXPECT_EQ(order(), "dcbae");
  EXPECT_EQ(SpriteFromHandle(static_cast<u32>(h[4]))->group, SpriteFromHandle(static_cast<u32>(h[2]))->group);
  // Above the run of a's group walked toward the head from a (b, c): above c, where d already is.
  Run("sprite_priority_high", {I(h[3]), I(h[0])});
  EXPECT_EQ(order(), "dcbae");
  Run("sprite_priority_high_single", {I(h[3]), I(h[0])});
  EXPECT_EQ(order(), "cbdae");
  // Relative to itself: unchanged, the list intact both ways.
  Run("sprite_priority_low", {I(h[1]), I(h[1])});
  Run("sprite_priority_high_single", {I(h[1]), I(h[1])});
  EXPECT_EQ(order(), "cbdae");
  int back = 0;
  for (TSprite* t = LastSprite(); t; t = t->prev) ++back;
  EXPECT_EQ(back, 5);
  Run("sprite_priority_low", {I(999)});
  Run("sprite_priority_high_single", {I(h[0]), I(999)});
  EXPECT_EQ(Reports(), (std::vector<std::string>{"sprite_priority_low : 第１パラメータのスプライトが存在しません",
                                                 "sprite_priority_high_single : 第２パラメータのスプライトが存在しません"}));
}

TEST_F(SpriteCallTest, ClipKeepsAZeroSizeAndRedrawsOldAndNewAreas) {
  TPage* p = test::NoisePage(16, 8, 3);
  const i32 h = Run("sprite_create", {H(p)});
  TSprite* s = SpriteFromHandle(static_cast<u32>(h));
  s->x = 0;
  s->y = 8;
  ComposeFrame();
  EXPECT_EQ(Run("sprite_clip", {I(h), I(0), I(0), I(4), I(8)}), 0);
  EXPECT_EQ(test::GridCells(front_), "00000000/11110000/00000000");  // the 16 columns it covered
  ComposeFrame();
  Run("sprite_clip", {I(h), I(4), I(0), I(0), I(8)});
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_create : 大きさが０以下のスプライトは作成できません"});
  EXPECT_EQ(s->width, 0);
  EXPECT_EQ(s->srcX, 4);
  Run("sprite_clip", {I(4242), I(0), I(0), I(1), I(1)});
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_clip: スプライトが存在しません"});
}

TEST_F(SpriteCallTest, PasteDrawsOnceClippedAndMarksThePage) {
  TPage* p = test::NoisePage(6, 4, 4);
  TPage* to = CreatePage24(8, 8, false);
  AddDestinationRef(to);
  const i32 h = Run("sprite_create", {H(p), I(1), I(0), I(5), I(4)});
  SpriteFromHandle(static_cast<u32>(h))->transparency = 0;
  EXPECT_EQ(Run("sprite_paste", {I(h), H(to), I(-2), I(6)}), 0);
  // Source columns 1..5 from x = -2: columns 3..5 land at 0..2, rows 0..1 at 6..7.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) {
        const u8 want = (x < 3 && y >= 6) ? p->Row(y - 6)[3 * (x + 3) + c] : 0;
        ASSERT_EQ(to->Row(y)[3 * x + c], want) << x << "," << y;
      }
  EXPECT_EQ(test::GridCells(to), "10");
  // Hidden or invisible sprites paste nothing; no position arguments: the sprite's position.
  TSprite* s = SpriteFromHandle(static_cast<u32>(h));
  std::memset(to->bits, 0, to->ByteCount());
  s->hideCount = -1;
  Run("sprite_paste", {I(h), H(to), I(0), I(0)});
  s->hideCount = 0;
  s->transparency = 255;
  Run("sprite_paste", {I(h), H(to), I(0), I(0)});
  EXPECT_EQ(to->Row(0)[0], 0);
  s->transparency = 0;
  s->x = 3;
  s->y = 1;
  Run("sprite_paste", {I(h), H(to)});
  EXPECT_EQ(to->Row(1)[9], p->Row(0)[3]);
  Run("sprite_paste", {I(h), I(9999)});
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_paste : 出力先ページが存在しません"});
}

TEST_F(SpriteCallTest, QueriesAnswerAndReportUnderTheirOwnNames) {
  TPage* p = CreatePage24(5, 3, false);
  const i32 h = Run("sprite_create", {H(p), I(0), I(0), I(5), I(3)});
  TSprite* s = SpriteFromHandle(static_cast<u32>(h));
  EXPECT_EQ(Run("sprite_get_pos_x", {I(h)}), 0);  // never moved: the last target, 0
  s->moveTime = 0;
  s->fromX = 10;
  s->deltaX = 5;
  s->fromY = 1;
  s->deltaY = -3;
  EXPECT_EQ(Run("sprite_get_pos_x", {I(h)}), 15);
  EXPECT_EQ(Run("sprite_get_pos_y", {I(h)}), -2);
  s->moveTime = 300;
  s->x = 12;
  s->moveState = 1;
  EXPECT_EQ(Run("sprite_get_pos_x", {I(h)}), 12);
  EXPECT_EQ(Run("is_sprite_move", {I(h)}), 1);
  EXPECT_EQ(Run("sprite_len_x", {I(h)}), 5);
  EXPECT_EQ(Run("sprite_len_y", {I(h)}), 3);
  EXPECT_EQ(static_cast<u32>(Run("ps_sprite_get_page", {I(h)})), p->handle);
  EXPECT_EQ(Run("sprite_exists", {I(h)}), 1);
  EXPECT_EQ(Run("sprite_exists", {H(p)}), 0);  // a page's handle is no sprite, and no report
  Run("sprite_page_auto_release", {I(h)});
  EXPECT_EQ(s->ownsPage, 1);
  EXPECT_TRUE(Reports().empty());
  struct Case {
    const char* call;
    const char* report;
  } cases[] = {
      {"sprite_get_pos_x", "sprite_get_pos_x : スプライトが存在しません"},
      {"sprite_get_pos_y", "sprite_get_pos_y : スプライトが存在しません"},
      {"is_sprite_move", "is_sprite_move : スプライトが存在しません"},
      {"ps_sprite_get_page", "ps_sprite_get_page: スプライトが存在しません"},
      {"sprite_len_x", "sprite_len_x : スプライトが存在しません"},
      {"sprite_len_y", "sprite_len_y : スプライトが存在しません"},
      {"sprite_release", "sprite_release : スプライトが存在しません"},
      {"sprite_page_auto_release", "sprite_page_auto_release : スプライトが存在しません"},
      {"sprite_push", "sprite_push: スプライトが存在しません"},
      {"sprite_paste", "sprite_paste : スプライトが存在しません"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.call, {H(p)}), 0) << c.call;  // a page's handle where a sprite's belongs
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report}) << c.call;
  }
  // A released sprite's handle is missing too, and changes nothing.
  Run("sprite_release", {I(h)});
  EXPECT_EQ(Run("sprite_len_x", {I(h)}), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{"sprite_len_x : スプライトが存在しません"});
}

TEST_F(SpriteCallTest, ScreenLockCountsAndInvalidateMarks) {
  TPage* p = CreatePage24(16, 16, false);
  AddDestinationRef(p);
  Run("screen_unlock");
  EXPECT_EQ(GetScreenLockCount(), -1);
  Run("invalidate_rect", {H(p)});
  EXPECT_EQ(test::GridCells(p), "0000/0000");  // -1 is locked too
  Run("screen_lock");
  EXPECT_EQ(GetScreenLockCount(), 0);
  Run("invalidate_rect", {H(p), I(5), I(9), I(1), I(1)});
  EXPECT_EQ(test::GridCells(p), "0000/0100");
  Run("invalidate_rect", {H(p), I(5), I(9)});  // fewer than five arguments: the whole page
  EXPECT_EQ(test::GridCells(p), "1111/1111");
  Run("invalidate_rect", {I(31337)});
  EXPECT_EQ(Reports(), std::vector<std::string>{"invalidate_rect : ページが存在しません"});
}

}  // namespace
}  // namespace quenor
