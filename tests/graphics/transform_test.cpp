// Transform kernels on small pages against values worked out by hand from the mappings: the
// centred copy, the turned and mirrored mapping, alpha pages, the fast row runs against the
// pixel walk, the nearest stretch with its clip adjustments, every outline operation class
// and the mosaic grid with its picks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/hq_copy.h"
#include "graphics/kernels.h"
#include "graphics/transform.h"

namespace quenor {
namespace {

class TransformTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleasePageAll(); }
};

// A 24-bit page whose pixel (x, y) is B = x, G = y, R = 7 + tag: every pixel says where it
// came from.
TPage* Coords(i32 w, i32 h, u8 tag = 0) {
  TPage* p = CreatePage24(w, h, false);
  for (i32 y = 0; y < h; ++y)
    for (i32 x = 0; x < w; ++x) {
      p->Row(y)[3 * x] = static_cast<u8>(x);
      p->Row(y)[3 * x + 1] = static_cast<u8>(y);
      p->Row(y)[3 * x + 2] = static_cast<u8>(7 + tag);
    }
  return p;
}

TPage* Filled24(i32 w, i32 h, u8 v) {
  TPage* p = CreatePage24(w, h, false);
  std::memset(p->bits, v, p->ByteCount());
  return p;
}

TPage* Noise(i32 w, i32 h, bool is8, u32 seed) {
  TPage* p = is8 ? CreatePage8(w, h, false) : CreatePage24(w, h, false);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < p->ByteCount(); ++i) p->bits[i] = static_cast<u8>(rng());
  if (is8)
    for (int i = 0; i < 256; ++i) p->palette[i] = TRgbQuad{static_cast<u8>(rng()), static_cast<u8>(rng()), static_cast<u8>(rng()), 0};
  return p;
}

TPage* CopyPageForTest(const TPage* p) {
  TPage* c = CreatePage24(p->width, p->height, false);
  std::memcpy(c->bits, p->bits, p->ByteCount());
  return c;
}

TPage* WithAlpha(TPage* p, u8 v) {
  p->alphaPage = CreatePage8(p->width, p->height, false);
  std::memset(p->alphaPage->bits, v, p->alphaPage->ByteCount());
  p->ownsAlpha = 1;
  return p;
}

// "x,y" of the coordinate pixel at (x, y), "-" for an untouched (zero) one.
std::string At(const TPage* p, i32 x, i32 y) {
  const u8* q = p->Row(y) + 3 * x;
  if (q[2] == 0) return "-";
  return std::to_string(q[0]) + "," + std::to_string(q[1]);
}

// The whole page as rows of At() values.
std::vector<std::string> Picture(const TPage* p) {
  std::vector<std::string> rows;
  for (i32 y = 0; y < p->height; ++y) {
    std::string r;
    for (i32 x = 0; x < p->width; ++x) r += (x ? " " : "") + At(p, x, y);
    rows.push_back(r);
  }
  return rows;
}

TEST_F(TransformTest, UnturnedUnitScaleCentresThePlainCopy) {
  TPage* src = Coords(10, 10);
  struct Case {
    double angle;
    TRect dst;
    i32 atX, atY;  // where source (0, 0) lands
  } cases[] = {
      {0.0, {0, 0, 21, 21}, 6, 6},      // (21 - 10 + 1) / 2
      {720.0004, {0, 0, 21, 21}, 6, 6}, // trunc(720000.4) is a multiple of 360000
      {-360.0, {2, 3, 10, 10}, 2, 3},
      {0.0, {0, 0, 9, 9}, 0, 0},        // (9 - 10 + 1) / 2 = 0
      {0.0, {0, 0, 6, 6}, -1, -1},      // -3 / 2 truncates to -1
  };
  for (const Case& c : cases) {
    TPage* dst = CreatePage24(24, 24, false);
    RotateScaleCopy(src, {0, 0, 10, 10}, dst, c.dst, c.angle, 1.0, 1.0);
    for (i32 y = 0; y < 24; ++y)
      for (i32 x = 0; x < 24; ++x) {
        const i32 sx = x - c.atX, sy = y - c.atY;
        const bool in = sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
        ASSERT_EQ(At(dst, x, y), in ? std::to_string(sx) + "," + std::to_string(sy) : "-")
            << c.angle << " at " << x << "," << y;
      }
    ReleasePage(dst, true);
  }
}

TEST_F(TransformTest, ScalesAtOrBelowTheLimitDrawNothing) {
  TPage* src = Coords(10, 10);
  struct Case {
    double xs, ys;
    bool draws;
  } cases[] = {{0.002, 1.0, false}, {1.0, -0.002, false}, {0.0, 0.0, false}, {0.0021, 1.0, true}, {-1.0, 1.0, true}};
  for (const Case& c : cases) {
    TPage* dst = CreatePage24(16, 16, false);
    RotateScaleCopy(src, {0, 0, 10, 10}, dst, {0, 0, 16, 16}, 45.0, c.xs, c.ys);
    bool drawn = false;
    for (size_t i = 0; i < dst->ByteCount(); ++i) drawn |= dst->bits[i] != 0;
    EXPECT_EQ(drawn, c.draws) << c.xs << " " << c.ys;
    ReleasePage(dst, true);
  }
  // A 24-bit source never draws onto an 8-bit page.
  TPage* eight = CreatePage8(16, 16, false);
  RotateScaleCopy(src, {0, 0, 10, 10}, eight, {0, 0, 16, 16}, 90.0, 1.0, 1.0);
  for (size_t i = 0; i < eight->ByteCount(); ++i) ASSERT_EQ(eight->bits[i], 0);
}

TEST_F(TransformTest, UnturnedPositiveScaleIsTheHighQualityCopy) {
  TPage* src = Noise(12, 9, false, 3);
  TPage* a = CreatePage24(30, 30, false);
  TPage* b = CreatePage24(30, 30, false);
  RotateScaleCopy(src, {1, 1, 10, 7}, a, {2, 3, 20, 21}, 360.0, 2.0, 3.0);
  HQGrpModifyCopy(src, {1, 1, 10, 7}, b, {2, 3, 20, 21}, 2.0, 3.0);
  EXPECT_EQ(std::memcmp(a->bits, b->bits, a->ByteCount()), 0);
  bool drawn = false;
  for (size_t i = 0; i < a->ByteCount(); ++i) drawn |= a->bits[i] != 0;
  EXPECT_TRUE(drawn);
}

TEST_F(TransformTest, QuarterTurnAndMirrorFollowTheFixedPointMapping) {
  // 90 degrees: H = 0, D = -65536, G = 65536, C = 0, so destination (x, y) takes source
  // (scx + y - dcy, scy - (x - dcx)): with a 4 x 2 source (centre 2, 1) and a 4 x 4
  // destination (centre 2, 2), (x, y) takes (y, 3 - x), inside only for x = 2 and 3.
  TPage* src = Coords(4, 2);
  TPage* dst = CreatePage24(4, 4, false);
  RotateScaleCopy(src, {0, 0, 4, 2}, dst, {0, 0, 4, 4}, 90.0, 1.0, 1.0);
  EXPECT_EQ(Picture(dst), (std::vector<std::string>{"- - 0,1 0,0", "- - 1,1 1,0", "- - 2,1 2,0", "- - 3,1 3,0"}));
  // Mirrored (xscale -1, unturned): H = -65536, so (x, y) takes (scx - (x - dcx), y): x = 0
  // would read column 4, outside, and source column 0 is never read.
  TPage* row = Coords(4, 1);
  TPage* out = CreatePage24(4, 1, false);
  RotateScaleCopy(row, {0, 0, 4, 1}, out, {0, 0, 4, 1}, 0.0, -1.0, 1.0);
  EXPECT_EQ(Picture(out), (std::vector<std::string>{"- 3,0 2,0 1,0"}));
  // Half size turned by 180 degrees: steps of -2 pixels about the centres.
  TPage* big = Coords(8, 8);
  TPage* small = CreatePage24(4, 4, false);
  RotateScaleCopy(big, {0, 0, 8, 8}, small, {0, 0, 4, 4}, 180.0, 0.5, 0.5);
  // (x, y) takes (4 - 2 (x - 2), 4 - 2 (y - 2)) = (8 - 2x, 8 - 2y): x = 0 reads 8, outside.
  EXPECT_EQ(Picture(small), (std::vector<std::string>{"- - - -", "- 6,6 4,6 2,6", "- 6,4 4,4 2,4", "- 6,2 4,2 2,2"}));
}

TEST_F(TransformTest, TurnedCopiesCarryDepthsAndAlphaPages) {
  // 8 -> 8 copies indices, 8 -> 24 writes palette colours (quarter turn of a 2 x 1 source
  // into 2 x 2 at centre (1, 1): (x, y) takes (1 + y - 1, 0 - (x - 1)) = (y, 1 - x)).
  TPage* src = CreatePage8(2, 1, false);
  src->bits[0] = 5;
  src->bits[1] = 9;
  src->palette[5] = TRgbQuad{50, 51, 52, 0};
  src->palette[9] = TRgbQuad{90, 91, 92, 0};
  TPage* d8 = CreatePage8(2, 2, false);
  RotateScaleCopy(src, {0, 0, 2, 1}, d8, {0, 0, 2, 2}, 90.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<u8>{d8->Row(0)[0], d8->Row(0)[1], d8->Row(1)[0], d8->Row(1)[1]}), (std::vector<u8>{0, 5, 0, 9}));
  TPage* d24 = CreatePage24(2, 2, false);
  RotateScaleCopy(src, {0, 0, 2, 1}, d24, {0, 0, 2, 2}, 90.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<u8>(d24->Row(1), d24->Row(1) + 6)), (std::vector<u8>{0, 0, 0, 90, 91, 92}));

  // Alpha: a drawn pixel takes the source's alpha byte, or 0 without a source alpha page;
  // pixels not drawn keep theirs.
  TPage* s = WithAlpha(Coords(2, 1), 0);
  s->alphaPage->bits[0] = 40;
  s->alphaPage->bits[1] = 80;
  TPage* d = WithAlpha(CreatePage24(2, 2, false), 255);
  RotateScaleCopy(s, {0, 0, 2, 1}, d, {0, 0, 2, 2}, 90.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<u8>{d->alphaPage->Row(0)[0], d->alphaPage->Row(0)[1], d->alphaPage->Row(1)[0], d->alphaPage->Row(1)[1]}),
            (std::vector<u8>{255, 40, 255, 80}));
  TPage* plain = Coords(2, 1);
  TPage* d2 = WithAlpha(CreatePage24(2, 2, false), 255);
  RotateScaleCopy(plain, {0, 0, 2, 1}, d2, {0, 0, 2, 2}, 90.0, 1.0, 1.0);
  EXPECT_EQ((std::vector<u8>{d2->alphaPage->Row(0)[0], d2->alphaPage->Row(0)[1]}), (std::vector<u8>{255, 0}));

  // The centred copy: alpha page to alpha page, or opaque over the placed rectangle.
  TPage* s3 = WithAlpha(Coords(2, 2), 33);
  TPage* d3 = WithAlpha(CreatePage24(4, 4, false), 255);
  RotateScaleCopy(s3, {0, 0, 2, 2}, d3, {0, 0, 4, 4}, 0.0, 1.0, 1.0);  // placed at (1, 1)
  EXPECT_EQ(d3->alphaPage->Row(1)[1], 33);
  EXPECT_EQ(d3->alphaPage->Row(2)[2], 33);
  EXPECT_EQ(d3->alphaPage->Row(0)[0], 255);
  TPage* d4 = WithAlpha(CreatePage24(4, 4, false), 255);
  RotateScaleCopy(Coords(2, 2), {0, 0, 2, 2}, d4, {0, 0, 4, 4}, 0.0, 1.0, 1.0);
  EXPECT_EQ(d4->alphaPage->Row(2)[2], 0);
  EXPECT_EQ(d4->alphaPage->Row(3)[3], 255);
}

TEST_F(TransformTest, RowRunsMatchThePixelWalk) {
  std::mt19937 rng(11);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int drawnTrials = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const bool is8 = trial % 5 == 0;
    TPage* src = Noise(pick(1, 40), pick(1, 40), is8, static_cast<u32>(trial));
    if (trial % 3 == 0) WithAlpha(src, static_cast<u8>(trial));
    const bool dst8 = is8 && trial % 2 == 0;
    TPage* a = dst8 ? CreatePage8(pick(1, 50), pick(1, 50), false) : CreatePage24(pick(1, 50), pick(1, 50), false);
    if (trial % 4 == 0) WithAlpha(a, 200);
    TPage* b = dst8 ? CreatePage8(a->width, a->height, false) : CreatePage24(a->width, a->height, false);
    if (a->alphaPage) WithAlpha(b, 200);
    // Mostly overlapping the pages, some rectangles reaching past their edges.
    const TRect sr{pick(-5, src->width / 2), pick(-5, src->height / 2), pick(0, src->width + 5), pick(0, src->height + 5)};
    const TRect dr{pick(-8, a->width / 2), pick(-8, a->height / 2), pick(0, a->width + 8), pick(0, a->height + 8)};
    double angle = trial % 7 == 0 ? 90.0 * pick(1, 3) : pick(-72000, 72000) / 100.0;
    if (static_cast<long long>(angle * 1000) % 360000 == 0) angle += 0.5;  // turned, always
    const double xs = (pick(0, 1) ? 1 : -1) * pick(200, 4000) / 1000.0, ys = (pick(0, 1) ? 1 : -1) * pick(200, 4000) / 1000.0;
    RotateScaleCopy(src, sr, a, dr, angle, xs, ys);
    RotateScaleCopyReference(src, sr, b, dr, angle, xs, ys);
    ASSERT_EQ(std::memcmp(a->bits, b->bits, a->ByteCount()), 0) << "trial " << trial << " angle " << angle;
    if (a->alphaPage) {
      ASSERT_EQ(std::memcmp(a->alphaPage->bits, b->alphaPage->bits, a->alphaPage->ByteCount()), 0) << trial;
    }
    bool drawn = false;
    for (size_t i = 0; i < a->ByteCount(); ++i) drawn |= a->bits[i] != 0;
    drawnTrials += drawn ? 1 : 0;
    ReleasePageAll();
  }
  EXPECT_GT(drawnTrials, 150);  // the comparison saw real pictures, not empty pages
}

// Tall copies go in bands on the worker pool: the same pixels as the walk; within one page the
// engine's order stays (an in-place turn reads rows it has already written, as it always did).
TEST_F(TransformTest, BandedRowsMatchThePixelWalk) {
  TPage* src = Noise(320, 240, false, 2);
  WithAlpha(src, 9);
  for (double angle : {33.0, 90.0, 181.5, -47.25}) {
    TPage* a = WithAlpha(CreatePage24(300, 260, false), 200);
    TPage* b = WithAlpha(CreatePage24(300, 260, false), 200);
    RotateScaleCopy(src, {10, 5, 300, 230}, a, {-7, 3, 310, 250}, angle, 1.3, -0.8);
    RotateScaleCopyReference(src, {10, 5, 300, 230}, b, {-7, 3, 310, 250}, angle, 1.3, -0.8);
    EXPECT_EQ(std::memcmp(a->bits, b->bits, a->ByteCount()), 0) << angle;
    EXPECT_EQ(std::memcmp(a->alphaPage->bits, b->alphaPage->bits, a->alphaPage->ByteCount()), 0) << angle;
  }
  TPage* p = Noise(200, 150, false, 4);
  TPage* q = CopyPageForTest(p);
  RotateScaleCopy(p, {0, 0, 200, 150}, p, {0, 0, 200, 150}, 30.0, 1.0, 1.0);
  RotateScaleCopyReference(q, {0, 0, 200, 150}, q, {0, 0, 200, 150}, 30.0, 1.0, 1.0);
  EXPECT_EQ(std::memcmp(p->bits, q->bits, p->ByteCount()), 0);
}

TEST_F(TransformTest, StretchTakesTheNearestColumnsAndAdjustsClippedSides) {
  TPage* four = Coords(4, 1);
  TPage* eight = Coords(8, 1);
  struct Case {
    const char* what;
    TPage* src;
    TRect sr, dr;
    std::string row;  // destination row 0, 8 pixels wide
  } cases[] = {
      {"4 onto 8 repeats every column", four, {0, 0, 4, 1}, {0, 0, 8, 1}, "0,0 0,0 1,0 1,0 2,0 2,0 3,0 3,0"},
      {"8 onto 4 takes 1, 3, 5, 7", eight, {0, 0, 8, 1}, {0, 0, 4, 1}, "1,0 3,0 5,0 7,0 - - - -"},
      {"3 onto 7", four, {0, 0, 3, 1}, {0, 0, 7, 1}, "0,0 0,0 0,0 1,0 1,0 2,0 2,0 -"},
      // Source from -4: the part kept is 4 of 8, so the destination moves by 4 * 4 / 8 = 2
      // and is 2 wide; reducing 4 onto 2 takes (4k + 2) / 2 = columns 1 and 3.
      {"source cut on the left", four, {-4, 0, 8, 1}, {0, 0, 4, 1}, "- - 1,0 3,0 - - - -"},
      // Destination from -4: the source moves by 4 * 4 / 8 = 2 and keeps 2 of its 4 columns.
      {"destination cut on the left", four, {0, 0, 4, 1}, {-4, 0, 8, 1}, "2,0 2,0 3,0 3,0 - - - -"},
      {"destination cut on the right", four, {0, 0, 4, 1}, {4, 0, 8, 1}, "- - - - 0,0 0,0 1,0 1,0"},
  };
  for (const Case& c : cases) {
    TPage* dst = CreatePage24(8, 1, false);
    StretchCopy(c.src, c.sr, dst, c.dr);
    EXPECT_EQ(Picture(dst)[0], c.row) << c.what;
    ReleasePage(dst, true);
  }
  // Rows stretch the same way; 8 -> 24 goes through the palette, 24 -> 8 draws nothing.
  TPage* tall = Coords(1, 2);
  TPage* out = CreatePage24(1, 4, false);
  StretchCopy(tall, {0, 0, 1, 2}, out, {0, 0, 1, 4});
  EXPECT_EQ(Picture(out), (std::vector<std::string>{"0,0", "0,0", "0,1", "0,1"}));
  TPage* idx = CreatePage8(2, 1, false);
  idx->bits[0] = 3;
  idx->bits[1] = 4;
  idx->palette[4] = TRgbQuad{1, 2, 3, 0};
  TPage* wide = CreatePage24(4, 1, false);
  StretchCopy(idx, {0, 0, 2, 1}, wide, {0, 0, 4, 1});
  EXPECT_EQ((std::vector<u8>(wide->bits + 6, wide->bits + 12)), (std::vector<u8>{1, 2, 3, 1, 2, 3}));
  TPage* e8 = CreatePage8(4, 1, false);
  StretchCopy(four, {0, 0, 4, 1}, e8, {0, 0, 4, 1});
  EXPECT_EQ((std::vector<u8>(e8->bits, e8->bits + 4)), (std::vector<u8>{0, 0, 0, 0}));
}

TEST_F(TransformTest, OutlineOperationsByClass) {
  // One pixel: source 100, destination 200 in every channel, colour 50 in every channel,
  // source alpha 100, destination alpha 200.
  struct Case {
    u32 op;
    u8 colour, alpha;
  } cases[] = {
      {0, 100, 100},                                 // the source, its alpha
      {5, (200 * 5 + 100 * 10) / 15, 100},           // mix by k = 5
      {16 + 3, 150, 100},                            // source + colour
      {32 + 1, 50, 100},                             // source - colour
      {48 + 2, 200, 200},                            // nothing
      {64 + 16, 250, 200},                           // destination + colour
      {64 + 32, 150, 200},                           // destination - colour
      {64, 200, 200},                                // nothing
      {64 + 48, 200, 200},                           // nothing
      {128, 50, (200 * 100) >> 8},                   // the colour, alpha product
      {128 + 3, 50, 51},                             // the colour, least of 200, 100, 3 * 17
      {128 + 15, 50, 100},                           // least of 200, 100, 255
      {200, 200, 200},                               // nothing
  };
  for (const Case& c : cases) {
    TPage* src = WithAlpha(Filled24(1, 1, 100), 100);
    TPage* dst = WithAlpha(Filled24(1, 1, 200), 200);
    TPage* tp = CreatePage8(1, 1, false);
    tp->bits[0] = 7;
    u32 entries[256] = {};
    entries[7] = (c.op << 24) | 0x323232;
    OutlineCopy(src, dst, tp, {0, 0, 1, 1}, {0, 0, 1, 1}, entries);
    EXPECT_EQ((std::vector<u8>(dst->bits, dst->bits + 3)), (std::vector<u8>(3, c.colour))) << "op " << c.op;
    EXPECT_EQ(dst->alphaPage->bits[0], c.alpha) << "op " << c.op;
    ReleasePageAll();
  }
  // Operation 128 with blue 255 paints pure blue; 255 x 255 alpha gives 254. Without alpha
  // pages on both sides only the colour changes.
  TPage* src = WithAlpha(Filled24(1, 1, 9), 255);
  TPage* dst = WithAlpha(Filled24(1, 1, 9), 255);
  TPage* tp = CreatePage8(1, 1, false);
  u32 entries[256] = {};
  entries[0] = (128u << 24) | 0xFF0000;
  OutlineCopy(src, dst, tp, {0, 0, 1, 1}, {0, 0, 1, 1}, entries);
  EXPECT_EQ((std::vector<u8>(dst->bits, dst->bits + 3)), (std::vector<u8>{255, 0, 0}));
  EXPECT_EQ(dst->alphaPage->bits[0], 254);
  TPage* bare = Filled24(1, 1, 9);
  TPage* dstA = WithAlpha(Filled24(1, 1, 9), 77);
  OutlineCopy(bare, dstA, tp, {0, 0, 1, 1}, {0, 0, 1, 1}, entries);
  EXPECT_EQ(dstA->alphaPage->bits[0], 77);
  EXPECT_EQ(dstA->bits[0], 255);
}

int g_next = 0;
int Counter() { return g_next++; }
int Zero() { return 0; }

TEST_F(TransformTest, MosaicGridIsCentredAndPicksThreePixels) {
  // 10 x 10 with cell 4: starts -3, 1, 5, 9 on both axes, cells 1, 4, 4, 1 wide; with every
  // pick 0 each cell takes its top-left pixel.
  TPage* src = Coords(10, 10);
  TPage* dst = CreatePage24(10, 10, false);
  MosaicCopy(src, {0, 0, 10, 10}, dst, {0, 0, 10, 10}, 4, Zero);
  const i32 start[10] = {0, 1, 1, 1, 1, 5, 5, 5, 5, 9};
  for (i32 y = 0; y < 10; ++y)
    for (i32 x = 0; x < 10; ++x)
      ASSERT_EQ(At(dst, x, y), std::to_string(start[x]) + "," + std::to_string(start[y])) << x << "," << y;
  // One 4 x 4 cell (the grid starts a whole cell early, an empty cell skipped): picks row 0
  // col 1, row 2 col 3, row 0 col 1 (6 mod 4 ... the counter runs 0..5): pixels (1, 0),
  // (3, 2), (1, 0), blue (1 + 3 + 1) / 3 = 1, green (0 + 2 + 0) / 3 = 0.
  g_next = 0;
  TPage* cell = CreatePage24(4, 4, false);
  MosaicCopy(src, {0, 0, 4, 4}, cell, {0, 0, 4, 4}, 4, Counter);
  EXPECT_EQ(g_next, 6);
  EXPECT_EQ((std::vector<u8>(cell->Row(3) + 9, cell->Row(3) + 12)), (std::vector<u8>{1, 0, 7}));
  // Sums are divided per channel: pixels (1, 0), (3, 2), (1, 0) of another page.
  TPage* vals = Filled24(4, 4, 0);
  vals->Row(0)[3] = 200, vals->Row(2)[9] = 201;
  g_next = 0;
  MosaicCopy(vals, {0, 0, 4, 4}, cell, {0, 0, 4, 4}, 4, Counter);
  EXPECT_EQ(cell->Row(0)[0], (200 + 201 + 200) / 3);
}

}  // namespace
}  // namespace quenor
