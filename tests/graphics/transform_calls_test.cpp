// The transform calls as the dispatcher runs them: every refusal in its order with its text,
// image unpacking through masks (and onto 8-bit pages), tables checked on the array's last
// dimension, the copies' results and the marks they leave.
#include <cstring>

#include "gfx_call_test_env.h"
#include "platform/crt.h"

namespace quenor {
namespace {

class TransformCallTest : public test::GfxCallTest {};

TEST_F(TransformCallTest, RefusalsInTheirOrder) {
  TPage* p24 = Solid(8, 8, 1);
  TPage* p8 = Solid(8, 8, 1, true);
  const TValue bad = I(424242);
  // Each case's values go to the stack once (the stack frees them): tables are made per case.
  auto shortTable = [] { return Fill(0, 255); };
  struct Case {
    const char* call;
    std::vector<TValue> args;
    const char* text;
  } cases[] = {
      {"pic_unpack", {bad, S("none")}, "pic_unpack : ページが存在しません"},
      {"pic_unpack", {H(p24), S("folder\\none.png")}, "pic_unpack : ファイル[none]が存在しません"},
      {"pic_unpack", {H(p8), S("full")}, "pic_unpack : ファイル[full]を8bitページに転送しています"},
      {"grp_alfa_tabled_copy", {bad, I(0), I(0), I(1), I(1), bad, I(0), I(0), bad, shortTable()}, "grp_alfa_tabled_copy : 転送元ページが存在しません"},
      {"grp_alfa_tabled_copy", {H(p24), I(0), I(0), I(1), I(1), bad, I(0), I(0), bad, shortTable()}, "grp_alfa_tabled_copy : 転送先ページが存在しません"},
      {"grp_alfa_tabled_copy", {H(p24), I(0), I(0), I(1), I(1), H(p8), I(0), I(0), bad, shortTable()}, "grp_alfa_tabled_copy : αのベースページが存在しません"},
      {"grp_alfa_tabled_copy", {H(p24), I(0), I(0), I(1), I(1), H(p8), I(0), I(0), H(p24), shortTable()}, "grp_alfa_tabled_copy : αのページが８ビットでは有りません"},
      {"grp_alfa_tabled_copy", {H(p24), I(0), I(0), I(1), I(1), H(p8), I(0), I(0), H(p8), shortTable()}, "grp_alfa_tabled_copy : 24Bit->8Bitのコピーです"},
      {"grp_alfa_tabled_copy", {H(p24), I(0), I(0), I(1), I(1), H(p24), I(0), I(0), H(p8), shortTable()}, "grp_alfa_tabled_copy : 配列の要素が不足しています。"},
      {"grp_alfa_tabled_copy", {H(p24), I(0), I(0), I(1), I(1), H(p24), I(0), I(0), H(p8), I(5)}, "grp_alfa_tabled_copy : 配列の要素が不足しています。"},
      {"make_alfa_table", {bad, bad, shortTable()}, "make_alfa_table : 転送元ページが存在しません"},
      {"make_alfa_table", {H(p8), bad, shortTable()}, "make_alfa_table : 転送先ページが存在しません"},
      {"make_alfa_table", {H(p24), H(p24), shortTable()}, "make_alfa_table : 転送元αのページが８ビットでは有りません"},
      {"make_alfa_table", {H(p8), H(p24), shortTable()}, "make_alfa_table : 転送先αのページが８ビットでは有りません"},
      {"make_alfa_table", {H(p8), H(p8), shortTable()}, "make_alfa_table : 配列の要素が不足しています。"},
      // 256 elements in all, but a last dimension of 1.
      {"make_alfa_table", {H(p8), H(p8), Arr({}, 1, 256)}, "make_alfa_table : 配列の要素が不足しています。"},
      {"grp_modify_copy", {bad}, "grp_modify_copy : 転送元ページが存在しません"},
      {"grp_modify_copy", {H(p24), I(0), I(0), I(1), I(1), bad}, "grp_modify_copy : 転送先ページが存在しません"},
      {"make_mosaic", {bad, I(0), I(0), I(1), I(1), bad}, "make_mosaic : 転送元ページが存在しません"},
      {"make_mosaic", {H(p24), I(0), I(0), I(1), I(1), bad}, "make_mosaic : 転送先ページが存在しません"},
      {"make_mosaic", {H(p24), I(0), I(0), I(1), I(1), H(p8), I(0), I(0), I(2)}, "make_mosaic : 8Bitには対応していません"},
      {"make_mosaic", {H(p8), I(0), I(0), I(1), I(1), H(p24), I(0), I(0), I(2)}, "make_mosaic : 8Bitには対応していません"},
      {"grp_modcopy", {bad}, "grp_modcopy : 転送元ページが存在しません"},
      {"grp_modcopy", {H(p24), I(0), I(0), I(1), I(1), bad}, "grp_modcopy : 転送先ページが存在しません"},
      {"fuchidori_copy", {bad, bad, bad, I(0), I(0), shortTable()}, "fuchidori_copy : 転送元ページが存在しません"},
      {"fuchidori_copy", {H(p24), bad, bad, I(0), I(0), shortTable()}, "fuchidori_copy : 転送先ページが存在しません"},
      {"fuchidori_copy", {H(p24), H(p24), bad, I(0), I(0), shortTable()}, "fuchidori_copy : αテーブルページが存在しません"},
      {"fuchidori_copy", {H(p24), H(p24), H(p24), I(0), I(0), shortTable()}, "fuchidori_copy : αテーブルページが８ビットでは有りません"},
      {"fuchidori_copy", {H(p8), H(p24), H(p8), I(0), I(0), shortTable()}, "fuchidori_copy : 8bitには対応していません"},
      {"fuchidori_copy", {H(p24), H(p24), H(p8), I(0), I(0), shortTable()}, "fuchidori_copy : 配列の要素が不足しています。"},
  };
  AddRct("full.rct", 1, 1, {1, 2, 3});
  const std::vector<u8> before24 = Bytes(p24), before8 = Bytes(p8);
  for (const Case& c : cases) {
    EXPECT_EQ(RunList(c.call, c.args), 0) << c.text;
    EXPECT_EQ(Reports(), One(c.text)) << c.call;
  }
  EXPECT_EQ(Bytes(p24), before24);
  EXPECT_EQ(Bytes(p8), before8);
}

TEST_F(TransformCallTest, UnpackDrawsThroughTheMaskAtItsDefaultPlace) {
  // A 3 x 1 image of 200 with a mask 0 (shown), 255 (hidden), 100 (blended).
  AddRct("pic.rct", 3, 1, std::vector<u8>(9, 200));
  AddRc8("pic_.rc8", 3, 1, {0, 255, 100});
  TPage* page = Solid(4, 2, 10);
  EXPECT_EQ(Run("pic_unpack", {H(page), S("event\\pic")}), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  EXPECT_EQ(Pixel(page, 0, 0), std::vector<u8>(3, 200));
  EXPECT_EQ(Pixel(page, 1, 0), std::vector<u8>(3, 10));
  EXPECT_EQ(Pixel(page, 2, 0), std::vector<u8>(3, static_cast<u8>((10 * 101 + 200 * 156) >> 8)));
  EXPECT_EQ(Pixel(page, 0, 1), std::vector<u8>(3, 10));
  // At (2, 1), cut at the page's edge; without a mask the copy is plain.
  AddRct("plain.rct", 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Run("pic_unpack", {H(page), S("plain"), I(2), I(1)}), 0);
  EXPECT_EQ(Pixel(page, 2, 1), (std::vector<u8>{1, 2, 3}));
  EXPECT_EQ(Pixel(page, 3, 1), (std::vector<u8>{4, 5, 6}));
  // An 8-bit image with its mask onto an 8-bit page: indices where the mask is below 128.
  AddRc8("idx.rc8", 3, 1, {7, 8, 9});
  AddRc8("idx_.rc8", 3, 1, {0, 200, 127});
  TPage* eight = Solid(3, 1, 1, true);
  EXPECT_EQ(Run("pic_unpack", {H(eight), S("idx")}), 0);
  EXPECT_EQ(Bytes(eight)[0], 7);
  EXPECT_EQ(Bytes(eight)[1], 1);
  EXPECT_EQ(Bytes(eight)[2], 9);
  // A mask of another size is not used.
  AddRct("odd.rct", 2, 1, std::vector<u8>(6, 50));
  AddRc8("odd_.rc8", 1, 1, {255});
  TPage* p2 = Solid(2, 1, 0);
  Run("pic_unpack", {H(p2), S("odd")});
  EXPECT_EQ(Bytes(p2)[0], 50);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(TransformCallTest, TabledCopyAndAlphaTable) {
  TPage* src = Solid(4, 1, 200);
  TPage* base = Solid(4, 1, 0, true);
  for (i32 x = 0; x < 4; ++x) base->bits[x] = static_cast<u8>(x);
  struct Case {
    const char* what;
    std::vector<i32> table;
    std::vector<u8> row;  // the four destination pixels' first byte
  } cases[] = {
      {"all 255: nothing visible", std::vector<i32>(256, 255), {10, 10, 10, 10}},
      {"all 0: a plain copy", std::vector<i32>(256, 0), {200, 200, 200, 200}},
      // Indices 0..3 map to -5 (0), 255, 100 and 1000 (255).
      {"per index, limited to 0..255", {-5, 255, 100, 1000}, {200, 10, static_cast<u8>((10 * 101 + 200 * 156) >> 8), 10}},
  };
  for (const Case& c : cases) {
    TPage* dst = Solid(4, 1, 10);
    std::vector<i32> t = c.table;
    t.resize(256, 0);
    EXPECT_EQ(Run("grp_alfa_tabled_copy", {H(src), I(0), I(0), I(4), I(1), H(dst), I(0), I(0), H(base), Arr(t)}), 0);
    std::vector<u8> row;
    for (i32 x = 0; x < 4; ++x) row.push_back(dst->bits[3 * x]);
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(src->alphaPage, nullptr) << "the source keeps no alpha page";
  }
  // An alpha base smaller than the source covers only its own part; a two-row table array
  // (last dimension 256) serves from its first row.
  TPage* small = Solid(2, 1, 0, true);
  TPage* dst = Solid(4, 1, 10);
  Run("grp_alfa_tabled_copy", {H(src), I(0), I(0), I(4), I(1), H(dst), I(0), I(0), H(small), Arr({}, 256, 2)});
  EXPECT_EQ((std::vector<u8>{dst->bits[0], dst->bits[3], dst->bits[6], dst->bits[9]}), (std::vector<u8>{200, 200, 10, 10}));

  // make_alfa_table writes table[source] over the common size.
  TPage* s8 = Solid(3, 2, 0, true);
  s8->Row(0)[1] = 1;
  s8->Row(1)[2] = 2;
  TPage* d8 = Solid(2, 3, 99, true);
  EXPECT_EQ(Run("make_alfa_table", {H(s8), H(d8), Arr({7, 300, -1})}), 0);
  EXPECT_EQ((std::vector<u8>{d8->Row(0)[0], d8->Row(0)[1], d8->Row(1)[0], d8->Row(1)[1], d8->Row(2)[0]}),
            (std::vector<u8>{7, 255, 7, 7, 99}));
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(TransformCallTest, ModifyCopyMosaicStretchAndOutline) {
  // 10 x 10 onto 21 x 21 at (0, 0), unturned at scale 1: lands at (6, 6); the front page's
  // cells under the destination rectangle are marked.
  TPage* src = Solid(10, 10, 77);
  ComposeFrame();
  ASSERT_EQ(test::GridCells(front_), "00000000/00000000/00000000");
  EXPECT_EQ(Run("grp_modify_copy", {H(src), I(0), I(0), I(10), I(10), H(front_), I(0), I(0), I(21), I(21), F(0.0f), F(1.0f), F(1.0f)}), 0);
  EXPECT_EQ(Pixel(front_, 5, 5), std::vector<u8>(3, 0));
  EXPECT_EQ(Pixel(front_, 6, 6), std::vector<u8>(3, 77));
  EXPECT_EQ(Pixel(front_, 15, 15), std::vector<u8>(3, 77));
  EXPECT_EQ(Pixel(front_, 16, 16), std::vector<u8>(3, 0));
  EXPECT_EQ(test::GridCells(front_), "11111100/11111100/11111100");
  // Float arguments are read as float bits: an int 1 is not a scale of 1.0 (it is a tiny
  // float), so nothing is drawn.
  TPage* d2 = Solid(21, 21, 0);
  Run("grp_modify_copy", {H(src), I(0), I(0), I(10), I(10), H(d2), I(0), I(0), I(21), I(21), F(0.0f), I(1), I(1)});
  EXPECT_EQ(Bytes(d2), std::vector<u8>(d2->ByteCount(), 0));

  // make_mosaic with a cell below 1 takes every pixel on its own: a plain copy.
  TPage* noise = test::NoisePage(6, 5, 9);
  TPage* m = Solid(6, 5, 0);
  EXPECT_EQ(Run("make_mosaic", {H(noise), I(0), I(0), I(6), I(5), H(m), I(0), I(0), I(0)}), 0);
  EXPECT_EQ(Visible(m), Visible(noise));
  // With cell 3 the picks come from the engine's generator.
  EngineSrand(5);
  TPage* m3 = Solid(6, 5, 0);
  Run("make_mosaic", {H(noise), I(0), I(0), I(6), I(5), H(m3), I(0), I(0), I(3)});
  EngineSrand(5);
  TPage* model = Solid(6, 5, 0);
  MosaicCopy(noise, {0, 0, 6, 5}, model, {0, 0, 6, 5}, 3, EngineRand);
  EXPECT_EQ(Bytes(m3), Bytes(model));
  EXPECT_NE(Visible(m3), Visible(noise));

  // grp_modcopy stretches the alpha pages too when both pages have one.
  TPage* s = test::NoisePage(2, 1, 4);
  TPage* sa = AlphaOf(s, 0);
  sa->bits[0] = 5, sa->bits[1] = 6;
  TPage* d = Solid(4, 1, 0);
  TPage* da = AlphaOf(d, 255);
  EXPECT_EQ(Run("grp_modcopy", {H(s), I(0), I(0), I(2), I(1), H(d), I(0), I(0), I(4), I(1)}), 0);
  EXPECT_EQ((std::vector<u8>(da->bits, da->bits + 4)), (std::vector<u8>{5, 5, 6, 6}));
  EXPECT_EQ(Pixel(d, 1, 0), Pixel(s, 0, 0));
  EXPECT_EQ(Pixel(d, 2, 0), Pixel(s, 1, 0));

  // fuchidori_copy over the smaller of source and table page, at (x, y).
  TPage* os = Solid(3, 3, 100);
  TPage* tp = Solid(2, 2, 1, true);
  TPage* od = Solid(4, 4, 0);
  std::vector<i32> entries(256, 0);
  entries[1] = static_cast<i32>((128u << 24) | 0x0000FF);  // paint red
  EXPECT_EQ(Run("fuchidori_copy", {H(os), H(od), H(tp), I(1), I(1), Arr(entries)}), 0);
  EXPECT_EQ(Pixel(od, 1, 1), (std::vector<u8>{0, 0, 255}));
  EXPECT_EQ(Pixel(od, 2, 2), (std::vector<u8>{0, 0, 255}));
  EXPECT_EQ(Pixel(od, 3, 3), std::vector<u8>(3, 0));
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quenor
