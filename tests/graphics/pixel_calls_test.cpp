// The pixel calls as the dispatcher runs them: points, fills, tints, sepia, copies, swaps,
// blends and colour packing against values worked out from their formulas; clipping before
// any pixel is touched; the marks they leave; every refusal text.
#include <cstring>

#include "gfx_call_test_env.h"

namespace quenor {
namespace {

// Runs the pixel calls by their script names on small pages, then compares pixels, alpha pages,
// colour tables, grid marks and report texts with values worked out by hand. Script colour words
// hold red in the low byte, while Pixel and Visible list a pixel's bytes blue first. ComposeFrame
// clears the grid marks, so it runs before a call whose marks are checked. Reading Reports empties
// it, so a text left unread would turn up in a later check of the same test.
class PixelCallTest : public test::GfxCallTest {
 protected:
  // One 24-bit pixel of value v in every channel after `call` (page, 0, 0, 1, 1, extra...).
  u8 OnePixel(const char* call, u8 v, std::initializer_list<TValue> extra) {
    TPage* p = Solid(1, 1, v);
    std::vector<TValue> args{H(p), I(0), I(0), I(1), I(1)};
    args.insert(args.end(), extra);
    RunList(call, args);
    // The channels must agree before one byte can stand for the whole pixel.
    EXPECT_EQ(p->bits[0], p->bits[1]);
    EXPECT_EQ(p->bits[1], p->bits[2]);
    return p->bits[0];
  }
};

TEST_F(PixelCallTest, PointsReadAndWriteColourWords) {
  TPage* p = Solid(4, 3, 0);
  EXPECT_EQ(Run("grp_point_set", {H(p), I(1), I(2), I(0x332211)}), 0);
  EXPECT_EQ(Pixel(p, 1, 2), (std::vector<u8>{0x33, 0x22, 0x11}));
  EXPECT_EQ(Run("grp_point_get", {H(p), I(1), I(2)}), 0x332211);
  // A point outside an existing page reads as -1 without a report, whereas a missing page reads as
  // 0 and is reported. Writes outside are dropped silently.
  EXPECT_EQ(Run("grp_point_get", {H(p), I(4), I(0)}), -1);
  EXPECT_EQ(Run("grp_point_get", {H(p), I(0), I(-1)}), -1);
  const std::vector<u8> before = Bytes(p);
  Run("grp_point_set", {H(p), I(-1), I(0), I(0xFFFFFF)});
  Run("grp_point_set", {H(p), I(0), I(3), I(0xFFFFFF)});
  EXPECT_EQ(Bytes(p), before);
  TPage* e = Solid(2, 2, 0, true);
  e->palette[7] = TRgbQuad{0x30, 0x20, 0x10, 0};
  // An 8-bit page stores only the low byte, 0x07, as the index. Reading goes back through the
  // colour table, so it returns entry 7 as a colour word and not the index.
  Run("grp_point_set", {H(e), I(1), I(1), I(0x123407)});
  EXPECT_EQ(e->Row(1)[1], 7);
  EXPECT_EQ(Run("grp_point_get", {H(e), I(1), I(1)}), 0x302010);
  // The one pixel written is marked on a page with a grid.
  ComposeFrame();
  // Pixel (31, 23) falls in the last cell of the last row of the grid.
  Run("grp_point_set", {H(front_), I(31), I(23), I(1)});
  EXPECT_EQ(test::GridCells(front_), "00000000/00000000/00000001");
  EXPECT_EQ(Run("grp_point_get", {I(9), I(0), I(0)}), 0);
  EXPECT_EQ(Reports(), One("grp_point_get : ページが存在しません"));
  Run("grp_point_set", {I(9), I(0), I(0), I(0)});
  EXPECT_EQ(Reports(), One("grp_point_set : ページが存在しません"));
}

TEST_F(PixelCallTest, FillsClipFirstAndMarkWhatTheyChanged) {
  ComposeFrame();
  // A rectangle reaching past the page fills only its part; one far beyond marks nothing; a
  // width near the int range does not wrap the clip.
  Run("grp_boxfill", {H(front_), I(30), I(-5), I(10), I(8), I(0x0000FF)});
  // The rectangle spans x 30..39 and y -5..2, so only columns 30 and 31 of rows 0 to 2 are filled.
  // The next two checks sit just outside it, at column 29 and at row 3.
  EXPECT_EQ(Pixel(front_, 31, 0), (std::vector<u8>{0, 0, 255}));
  EXPECT_EQ(Pixel(front_, 29, 0), std::vector<u8>(3, 0));
  EXPECT_EQ(Pixel(front_, 31, 3), std::vector<u8>(3, 0));
  EXPECT_EQ(test::GridCells(front_), "00000001/00000000/00000000");
  ComposeFrame();
  Run("grp_boxfill", {H(front_), I(100), I(0), I(5), I(5), I(1)});
  Run("grp_extboxfill", {H(front_), I(0), I(30), I(5), I(5), I(1), I(0)});
  EXPECT_EQ(test::GridCells(front_), "00000000/00000000/00000000");
  Run("grp_boxfill", {H(front_), I(5), I(20), I(0x7FFFFFFF), I(0x7FFFFFFF), I(0x010101)});
  EXPECT_EQ(Pixel(front_, 31, 23), std::vector<u8>(3, 1));
  EXPECT_EQ(Pixel(front_, 4, 23), std::vector<u8>(3, 0));
  TPage* e = Solid(3, 1, 0, true);
  // The width of 9 is cut to the 2 columns left, and the low byte 0xAB of the colour word is
  // written as the index.
  Run("grp_boxfill", {H(e), I(1), I(0), I(9), I(1), I(0x1234AB)});
  EXPECT_EQ(Visible(e), (std::vector<u8>{0, 0xAB, 0xAB}));

  // grp_extboxfill: k = alpha + 1 within 1..256 on (v * k + c * (257 - k)) >> 8.
  struct Blend {
    i32 alpha;
    u8 out;
  } blends[] = {{0, 200}, {255, 100}, {-5, 200}, {1000, 100}, {127, (100 * 128 + 200 * 129) >> 8}};
  // A higher alpha keeps more of the page. At 127, k is 128 and (12800 + 25800) >> 8 gives 150.
  // The two weights add up to 257, so full alpha still returns the page's 100: (25600 + 200) >> 8.
  for (const Blend& b : blends) EXPECT_EQ(OnePixel("grp_extboxfill", 100, {I(0xC8C8C8), I(b.alpha)}), b.out) << b.alpha;
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The multiply uses c + 1, so white leaves 200 unchanged. Overlay changes formula between 127 and
// 128: below, 2 * 127 * 255 / 255 = 254; above, 2 * (128 + 0 - 0) - 255 = 1. Sepia's optional last
// argument brings back the original pixel: 255 gives it weight 256 against 1 for the tint, 0 the
// reverse, and leaving it out gives the plain tint.
TEST_F(PixelCallTest, TintsByTheirFormulas) {
  struct Case {
    const char* call;
    u8 v;
    std::vector<TValue> extra;
    u8 out;
  } cases[] = {
      {"grp_mulboxfill", 200, {I(0xFFFFFF)}, 200},
      {"grp_mulboxfill", 200, {I(0)}, 0},
      {"grp_mulboxfill", 200, {I(0x7F7F7F)}, 100},  // 200 * 128 >> 8
      {"grp_overlayboxfill", 127, {I(0xFFFFFF)}, 254},
      {"grp_overlayboxfill", 128, {I(0)}, 1},
      {"grp_overlayboxfill", 200, {I(0x646464)}, 2 * (200 + 100 - 200 * 100 / 255) - 255},
      {"grp_reverse", 10, {}, 245},
      {"grp_sepia", 255, {I(0), I(0xFFFFFF)}, 222},                  // (1786 * 255) >> 11
      {"grp_sepia", 255, {I(0), I(0xFFFFFF), I(255)}, 255},          // (256 * 255 + 222) / 256
      {"grp_sepia", 255, {I(0), I(0xFFFFFF), I(0)}, 222},            // (255 + 256 * 222) / 256
      {"grp_sepia", 0, {I(0x505050), I(0xFFFFFF)}, (2048 * 80 + 1 * 255) >> 11},
  };
  for (const Case& c : cases) {
    TPage* p = Solid(1, 1, c.v);
    std::vector<TValue> args{H(p), I(0), I(0), I(1), I(1)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunList(c.call, args);
    EXPECT_EQ(Visible(p), std::vector<u8>(3, c.out)) << c.call << " " << int(c.v);
  }
  // Channels take their own components: mulboxfill by red 255, green 0, blue 127.
  TPage* p = Solid(1, 1, 200);
  Run("grp_mulboxfill", {H(p), I(0), I(0), I(1), I(1), I(0x7F00FF)});
  EXPECT_EQ(Visible(p), (std::vector<u8>{100, 0, 200}));
  // Sepia on an 8-bit page maps its colour table and leaves the indices.
  TPage* e = Solid(2, 1, 3, true);
  Run("grp_sepia", {H(e), I(0), I(0), I(2), I(1), I(0), I(0xFFFFFF)});
  EXPECT_EQ(Visible(e), (std::vector<u8>{3, 3}));
  // The table entries go through the same formula as pixels: grey 255 becomes 222, and grey 0
  // becomes 255 >> 11 = 0.
  EXPECT_EQ(e->palette[255].red, 222);
  EXPECT_EQ(e->palette[0].red, (2048 * 0 + 1 * 255) >> 11);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  // Refusals.
  TPage* eight = Solid(1, 1, 0, true);
  // grp_boxfill and grp_sepia have no colour-depth row because they accept 8-bit pages, as shown
  // above.
  struct Refusal {
    const char* call;
    TValue page;
    const char* text;
  } refusals[] = {
      {"grp_boxfill", I(9), "grp_boxfill : ページが存在しません"},
      {"grp_extboxfill", I(9), "grp_extboxfill : ページが存在しません"},
      {"grp_mulboxfill", I(9), "grp_mulboxfill : ページが存在しません"},
      {"grp_mulboxfill", H(eight), "grp_mulboxfill : 256色には対応していません。"},
      {"grp_overlayboxfill", I(9), "grp_mulboxfill : ページが存在しません"},
      {"grp_overlayboxfill", H(eight), "grp_mulboxfill : 256色には対応していません。"},
      {"grp_reverse", I(9), "grp_reverse : ページが存在しません"},
      {"grp_reverse", H(eight), "grp_reverse : 256色には対応していません。"},
      {"grp_sepia", I(9), "grp_sepia : ページが存在しません"},
  };
  for (const Refusal& r : refusals) {
    // One argument list serves all these calls, although they differ in what follows the
    // rectangle, because the page alone decides the refusal.
    RunList(r.call, {r.page, I(0), I(0), I(1), I(1), I(0)});
    EXPECT_EQ(Reports(), One(r.text)) << r.call;
  }
  // A reverse that went ahead would have turned this 0 into 255.
  EXPECT_EQ(Visible(eight), std::vector<u8>{0});
}

TEST_F(PixelCallTest, CopiesSwapsAndBlends) {
  // grp_copy with dx, dy omitted lands on the same coordinates; the alpha pages go along.
  TPage* src = test::NoisePage(4, 4, 1, true);
  TPage* dst = Solid(4, 4, 0);
  // The filler 255 shows which alpha bytes the copy left alone, such as the one at (0, 0) checked
  // below.
  TPage* da = AlphaOf(dst, 255);
  EXPECT_EQ(Run("grp_copy", {H(src), I(1), I(2), I(2), I(2), H(dst)}), 0);
  EXPECT_EQ(Pixel(dst, 1, 2), Pixel(src, 1, 2));
  EXPECT_EQ(Pixel(dst, 2, 3), Pixel(src, 2, 3));
  EXPECT_EQ(Pixel(dst, 0, 2), std::vector<u8>(3, 0));
  EXPECT_EQ(da->Row(3)[2], src->alphaPage->Row(3)[2]);
  EXPECT_EQ(da->Row(0)[0], 255);
  // Clipped on both pages: from (-1, 0) onto (3, 0) copies one column (source x 0 .. 0).
  TPage* d2 = Solid(4, 1, 0);
  // Dropping source column -1 moves the destination from x 2 to x 3 and leaves 2 columns, of which
  // the 4-pixel-wide d2 has room for one.
  Run("grp_copy", {H(src), I(-1), I(0), I(3), I(1), H(d2), I(2), I(0)});
  EXPECT_EQ(Pixel(d2, 3, 0), Pixel(src, 0, 0));
  EXPECT_EQ(Pixel(d2, 2, 0), std::vector<u8>(3, 0));
  // 8 -> 24 goes through the palette.
  TPage* e = Solid(2, 1, 4, true);
  // Three different components would expose a swapped channel order.
  e->palette[4] = TRgbQuad{1, 2, 3, 0};
  Run("grp_copy", {H(e), I(0), I(0), I(2), I(1), H(d2), I(0), I(0)});
  EXPECT_EQ(Pixel(d2, 1, 0), (std::vector<u8>{1, 2, 3}));

  // grp_swap exchanges rectangles, and their alpha pages.
  TPage* a = Solid(2, 1, 10);
  TPage* b = Solid(2, 1, 20);
  AlphaOf(a, 1);
  AlphaOf(b, 2);
  // The right pixel of a trades places with the left pixel of b, so both pages end up as 10
  // followed by 20.
  Run("grp_swap", {H(a), I(1), I(0), I(1), I(1), H(b), I(0), I(0)});
  EXPECT_EQ(Visible(a), (std::vector<u8>{10, 10, 10, 20, 20, 20}));
  EXPECT_EQ(Visible(b), (std::vector<u8>{10, 10, 10, 20, 20, 20}));
  EXPECT_EQ(Visible(a->alphaPage), (std::vector<u8>{1, 2}));

  // grp_extcopy: through the source's alpha page, or a cross-fade by level.
  TPage* s1 = Solid(1, 1, 200);
  AlphaOf(s1, 100);
  TPage* d1 = Solid(1, 1, 10);
  // The destination weighs 201 and the source 56, so (2010 + 11200) >> 8 = 51, close to the
  // destination's 10.
  Run("grp_extcopy", {H(s1), I(0), I(0), I(1), I(1), H(d1), I(0), I(0), I(100)});
  EXPECT_EQ(Visible(d1), std::vector<u8>(3, (10 * 201 + 200 * 56) >> 8));
  TPage* s2 = Solid(1, 1, 255);
  TPage* d3 = Solid(1, 1, 0);
  // The level counts towards the destination: 128 over black brings the white source down to about
  // half, and 0 below gives the source unchanged.
  Run("grp_extcopy", {H(s2), I(0), I(0), I(1), I(1), H(d3), I(0), I(0), I(128)});
  EXPECT_EQ(Visible(d3), std::vector<u8>(3, 127));
  Run("grp_extcopy", {H(s2), I(0), I(0), I(1), I(1), H(d3)});  // level 0: the source
  EXPECT_EQ(Visible(d3), std::vector<u8>(3, 255));
  TPage* e1 = Solid(1, 1, 100, true);
  TPage* e2 = Solid(1, 1, 0, true);
  Run("grp_extcopy", {H(e1), I(0), I(0), I(1), I(1), H(e2), I(0), I(0), I(0)});  // 8 -> 8 without alpha
  EXPECT_EQ(Visible(e2), std::vector<u8>{100});

  // grp_mulcopy and grp_revmulcopy on 8-bit pages.
  TPage* m = Solid(1, 1, 200, true);
  // 200 * (127 + 1) >> 8 = 100. This result stays in m and is the input of the reversed multiply
  // that follows.
  Run("grp_mulcopy", {H(Solid(1, 1, 127, true)), I(0), I(0), I(1), I(1), H(m)});
  EXPECT_EQ(Visible(m), std::vector<u8>{100});
  // The multiply works on the inverted values: 155 * 129 >> 8 = 78, and 255 - 78 = 177.
  Run("grp_revmulcopy", {H(Solid(1, 1, 127, true)), I(0), I(0), I(1), I(1), H(m)});
  EXPECT_EQ(Visible(m), std::vector<u8>{static_cast<u8>(255 - (((255 - 100) * (256 - 127)) >> 8))});
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(PixelCallTest, CopyRefusals) {
  TPage* p24 = Solid(2, 2, 5);
  TPage* p8 = Solid(2, 2, 5, true);
  TPage* a8 = Solid(2, 2, 5, true);
  // The alpha page is what gets a8 refused by grp_extcopy; the same 8-bit to 8-bit copy passes
  // without one, as the previous test shows.
  AlphaOf(a8, 0);
  struct Case {
    const char* call;
    TValue src, dst;
    const char* text;
  } cases[] = {
      {"grp_copy", I(9), H(p24), "grp_copy : 転送元ページが存在しません"},
      {"grp_copy", H(p24), I(9), "grp_copy : 転送先ページが存在しません"},
      {"grp_copy", H(p24), H(p8), "grp_copy : 24Bit->8Bitのコピーです"},
      {"grp_swap", I(9), H(p24), "grp_swap : 転送元ページが存在しません"},
      {"grp_swap", H(p24), I(9), "grp_swap : 転送先ページが存在しません"},
      {"grp_swap", H(p24), H(p8), "grp_swap : 24Bit->8Bitのコピーです"},
      {"grp_swap", H(p8), H(p24), "grp_swap : 8Bit->24Bitのコピーです"},
      {"grp_extcopy", I(9), H(p24), "grp_extcopy : 転送元ページが存在しません"},
      {"grp_extcopy", H(p24), I(9), "grp_extcopy : 転送先ページが存在しません"},
      {"grp_extcopy", H(p24), H(p8), "grp_extcopy : 転送先に8ビットは指定できません"},
      {"grp_extcopy", H(a8), H(p8), "grp_extcopy : 転送先に8ビットは指定できません"},
      {"grp_mulcopy", I(9), H(p8), "grp_mulcopy : 転送元ページが存在しません"},
      {"grp_mulcopy", H(p8), I(9), "grp_mulcopy : 転送先ページが存在しません"},
      {"grp_mulcopy", H(p24), H(p8), "grp_mulcopy : 転送元、転送先共にに8ビットしか指定できません"},
      {"grp_revmulcopy", I(9), H(p8), "grp_revmulcopy : 転送元ページが存在しません"},
      {"grp_revmulcopy", H(p8), I(9), "grp_revmulcopy : 転送先ページが存在しません"},
      {"grp_revmulcopy", H(p8), H(p24), "grp_revmulcopy : 転送元、転送先共にに8ビットしか指定できません"},
  };
  // The snapshots are taken once and compared after the whole loop, so a write by any of the
  // refused calls to these two pages must leave them byte for byte the same.
  const std::vector<u8> b24 = Bytes(p24), b8 = Bytes(p8);
  for (const Case& c : cases) {
    // A refused call returns 0 just as a successful copy does, so the report text is what tells
    // them apart.
    EXPECT_EQ(RunList(c.call, {c.src, I(0), I(0), I(2), I(2), c.dst, I(0), I(0)}), 0);
    EXPECT_EQ(Reports(), One(c.text)) << c.call;
  }
  EXPECT_EQ(Bytes(p24), b24);
  EXPECT_EQ(Bytes(p8), b8);
}

// Components are clamped to 0..255 before packing: 300 becomes 0xFF in the low byte, -4 becomes 0,
// and 16 lands in the third byte as 0x10. Alpha takes the top byte.
TEST_F(PixelCallTest, ColourPacking) {
  EXPECT_EQ(Run("make_rgb", {I(300), I(-4), I(16)}), 0x1000FF);
  EXPECT_EQ(Run("make_rgb", {I(1), I(2), I(3)}), 0x030201);
  EXPECT_EQ(Run("make_rgba", {I(1), I(2), I(3), I(4)}), 0x04030201);
  // Full alpha sets the sign bit of the returned i32, so the comparison is made unsigned.
  EXPECT_EQ(static_cast<u32>(Run("make_rgba", {I(0), I(0), I(0), I(999)})), 0xFF000000u);
  EXPECT_EQ(Run("make_rgba", {I(0), I(0), I(0), I(-1)}), 0);
}

}  // namespace
}  // namespace quenor
