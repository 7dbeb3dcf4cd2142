// The high-quality scaled copy: the unit-scale and double-scale cases, a per-pixel model of
// the mapping, band independence, clipping and unsupported depth pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "graphics/hq_copy.h"
#include "graphics/worker_pool.h"
#include "image_test_env.h"

namespace quenor {
namespace {

// Runs HQGrpModifyCopy on noise or ramp pages and compares the bytes with the source, with
// hand-worked weights, with a slow per-pixel model or with a second run of the same copy. The
// fixture routes log lines into files_, so a refused copy can be counted there. The processor
// count is shared state that several tests change, so TearDown sets it to 0. TearDown also
// releases the remaining pages, which lets tests leave theirs behind. The worker pool test uses no
// fixture and drives RunParallel directly.
class HqTest : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallMemFiles(&files_); }
  void TearDown() override {
    SetHqProcessorCount(0);
    test::UninstallMemFiles();
    ReleasePageAll();
  }
  test::MemFiles files_;
};

// The whole buffer is filled, any row padding included, so equal size, depth and seed give
// byte-identical pages.
TPage* Noise(i32 w, i32 h, bool is8, u32 seed) {
  TPage* p = is8 ? CreatePage8(w, h, false) : CreatePage24(w, h, false);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < p->ByteCount(); ++i) p->bits[i] = static_cast<u8>(rng());
  return p;
}

// Every destination pixel computed on its own from the engine's mapping.
void Model(TPage* src, TRect s, TPage* dst, TRect d, double xs, double ys) {
  // The centres come from the rectangles before clipping; taken afterwards, a clipped edge would
  // shift the whole mapping.
  const i64 scx = s.x + s.w / 2, scy = s.y + s.h / 2, dcx = d.x + d.w / 2, dcy = d.y + d.h / 2;
  ClipRectToPage(src, s);
  ClipRectToPage(dst, d);
  // Source step per destination pixel in 1/16384ths, truncated: 8192 at scale 2.0, 10922 at 1.5.
  const i64 F = static_cast<i64>(16384 / xs), K = static_cast<i64>(16384 / ys);
  const int bpp = src->is8Bit ? 1 : 3;
  for (i32 j = 0; j < d.h; ++j) {
    // K / 2 moves to the destination pixel's centre and 8192 takes off half a source pixel.
    // Enlarging 10 to 20 at scale 2.0, pixel 0 gives 5 * 16384 + 4096 - 81920 - 8192 = -4096, a
    // quarter pixel before the first source centre, and pixel 1 gives 4096.
    const i64 y = scy * 16384 + K / 2 - K * (dcy - (d.y + j)) - 8192;
    // Rows and columns whose centre lies over the source are drawn; the edge pixels stand in
    // for neighbours beyond the source.
    if (y < s.y * 16384LL - 8192 || y >= (s.y + s.h) * 16384LL - 8192) continue;
    for (i32 i = 0; i < d.w; ++i) {
      const i64 x = scx * 16384 + F / 2 - F * (dcx - (d.x + i)) - 8192;
      if (x < s.x * 16384LL - 8192 || x >= (s.x + s.w) * 16384LL - 8192) continue;
      auto col = [&](i64 v) { return std::clamp<i64>(v, s.x, s.x + s.w - 1); };
      auto row = [&](i64 v) { return std::clamp<i64>(v, s.y, s.y + s.h - 1); };
      // The shift rounds down, so -4096 becomes base -1 with fraction 12288. Both neighbours, -1
      // and 0, then clamp to the edge pixel, which is how the border repeats.
      const i64 y0 = y >> 14, base = x >> 14, c = F == 16384 ? 0 : x & 16383;
      const int L = static_cast<int>((y >> 6) & 255);
      for (int ch = 0; ch < bpp; ++ch) {
        auto h = [&](i64 r) {
          const u8* p = src->Row(static_cast<i32>(row(r)));
          const int p0 = p[col(base) * bpp + ch], p1 = p[col(base + 1) * bpp + ch];
          return static_cast<int>((p0 * (16384 - c) + p1 * c) >> 14);
        };
        int r0 = h(y0), r1 = h(y0 + 1);
        // The row weights add up to 257, yet two rows of 255 give 65535 >> 8 = 255, so the byte
        // cannot overflow. With L at 0 the lower row adds at most 255 before the shift, which
        // leaves r0 unchanged; unit scale stays exact because of this.
        dst->Row(d.y + j)[(d.x + i) * bpp + ch] = static_cast<u8>((r1 * (L + 1) + r0 * (256 - L)) >> 8);
      }
    }
  }
}

TEST_F(HqTest, UnitScaleIsAnExactCopyOfEveryPixel) {
  for (bool is8 : {false, true}) {
    TPage* src = Noise(10, 7, is8, 1);
    TPage* dst = CreatePage(10, 7, is8, false);
    // The filler makes a skipped pixel show up as a difference.
    std::memset(dst->bits, 0x5A, dst->ByteCount());
    HQGrpModifyCopy(src, TRect{0, 0, 10, 7}, dst, TRect{0, 0, 10, 7}, 1.0, 1.0);
    const size_t rowBytes = is8 ? 10 : 30;
    for (int y = 0; y < 7; ++y) EXPECT_EQ(std::memcmp(dst->Row(y), src->Row(y), rowBytes), 0) << "row " << y;
  }
}

// Every destination pixel over the source is written: the edge columns and rows repeat the
// edge pixels at scales 1.5 and 2.0, inside weigh by the mapping.
TEST_F(HqTest, EnlargingWritesTheEdgesFromTheEdgePixels) {
  TPage* src = CreatePage8(10, 10, false);
  // Every row is the same ramp, 0 to 180 in steps of 20, so row weighting changes nothing and the
  // expected values depend on columns alone.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src->Row(y)[x] = static_cast<u8>(x * 20);
  struct Case {
    double scale;
    i32 size;
    u8 left, right;  // at 1.5 the first column's centre lies 2735/16384 past column 0
  };
  for (const Case& k : {Case{2.0, 20, 0, 180}, Case{1.5, 15, 3, 180}}) {
    TPage* dst = CreatePage8(k.size, k.size, false);
    // 7 is no possible result here: the first columns come out as 0, 5, 15 at scale 2.0 and 3, 16
    // at 1.5, and the values only rise from there.
    std::memset(dst->bits, 7, dst->ByteCount());
    HQGrpModifyCopy(src, TRect{0, 0, 10, 10}, dst, TRect{0, 0, k.size, k.size}, k.scale, k.scale);
    for (int y = 0; y < k.size; ++y) {
      EXPECT_EQ(dst->Row(y)[0], k.left) << k.scale << " row " << y;
      EXPECT_EQ(dst->Row(y)[k.size - 1], k.right) << k.scale << " row " << y;
      for (int x = 0; x < k.size; ++x) ASSERT_NE(dst->Row(y)[x], 7) << k.scale << " " << x << "," << y;
    }
    ReleasePage(dst, true);
  }
  TPage* dst = CreatePage8(20, 20, false);
  HQGrpModifyCopy(src, TRect{0, 0, 10, 10}, dst, TRect{0, 0, 20, 20}, 2.0, 2.0);
  const u8* row = dst->Row(5);
  EXPECT_EQ(row[1], (0 * 3 + 20 * 1) / 4);  // 3/4 of column 0, 1/4 of column 1
  EXPECT_EQ(row[2], (0 * 1 + 20 * 3) / 4);
  EXPECT_EQ(row[18], (160 + 180 * 3) / 4);
}

TEST_F(HqTest, MatchesThePerPixelMappingForManyShapes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const bool is8 = round % 3 == 0;
    TPage* src = Noise(40, 30, is8, round);
    // Both destinations start from the same noise, so the comparison of whole buffers also catches
    // a write outside the clipped rectangle or on a pixel the mapping leaves alone.
    TPage* a = Noise(50, 45, is8, 1000 + round);
    TPage* b = Noise(50, 45, is8, 1000 + round);
    TRect s{static_cast<i32>(rng() % 30) - 5, static_cast<i32>(rng() % 20) - 5, 5 + static_cast<i32>(rng() % 40),
            5 + static_cast<i32>(rng() % 30)};
    TRect d{static_cast<i32>(rng() % 40) - 10, static_cast<i32>(rng() % 40) - 10, 1 + static_cast<i32>(rng() % 60),
            1 + static_cast<i32>(rng() % 50)};
    // The scales, 0.3 to 3.299, are independent of the rectangle sizes, so some destination pixels
    // fall off the source. Unit scale is forced on some rounds, separately per axis.
    const double xs = (round % 5 == 0) ? 1.0 : 0.3 + (rng() % 3000) / 1000.0;
    const double ys = (round % 7 == 0) ? 1.0 : 0.3 + (rng() % 3000) / 1000.0;
    HQGrpModifyCopy(src, s, a, d, xs, ys);
    Model(src, s, b, d, xs, ys);
    ASSERT_EQ(std::memcmp(a->bits, b->bits, a->ByteCount()), 0) << "round " << round;
    ReleasePage(src, true);
    ReleasePage(a, true);
    ReleasePage(b, true);
  }
}

TEST_F(HqTest, BandsGiveTheSameBytes) {
  for (bool is8 : {false, true}) {
    TPage* src = Noise(300, 200, is8, 9);
    std::vector<u8> first;
    for (int cpus : {1, 2, 4, 8}) {
      SetHqProcessorCount(cpus);
      TPage* dst = CreatePage(517, 389, is8, false);
      HQGrpModifyCopy(src, TRect{0, 0, 300, 200}, dst, TRect{0, 0, 517, 389}, 517 / 300.0, 389 / 200.0);
      EXPECT_EQ(LastHqBandCount(), cpus);
      std::vector<u8> bytes(dst->bits, dst->bits + dst->ByteCount());
      // The one-band run comes first and becomes the reference for the others.
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first) << cpus << " bands";
      ReleasePage(dst, true);
    }
    // 99 source rows stay on one band.
    SetHqProcessorCount(8);
    TPage* dst = CreatePage(300, 99, is8, false);
    HQGrpModifyCopy(src, TRect{0, 0, 300, 99}, dst, TRect{0, 0, 300, 99}, 1.0, 1.0);
    EXPECT_EQ(LastHqBandCount(), 1);
    // 100 rows on four processors: four bands, and the same bytes as one band.
    SetHqProcessorCount(4);
    TPage* four = CreatePage(300, 100, is8, false);
    HQGrpModifyCopy(src, TRect{0, 0, 300, 100}, four, TRect{0, 0, 300, 100}, 1.0, 1.0);
    EXPECT_EQ(LastHqBandCount(), 4);
    SetHqProcessorCount(1);
    TPage* one = CreatePage(300, 100, is8, false);
    HQGrpModifyCopy(src, TRect{0, 0, 300, 100}, one, TRect{0, 0, 300, 100}, 1.0, 1.0);
    EXPECT_EQ(std::memcmp(four->bits, one->bits, one->ByteCount()), 0);
  }
  EXPECT_LE(CountPoolWorkers(), 7);  // reused, not one set per call
}

// A copy within one page reads the source as it was before the call, whatever the bands.
TEST_F(HqTest, SamePageCopiesReadTheSourceBeforeWriting) {
  for (bool is8 : {false, true}) {
    TPage* original = Noise(240, 230, is8, 21);
    // The rectangles overlap, with the destination shifted right and up, so a copy working in
    // place would read pixels it had already written.
    const TRect s{10, 12, 200, 200}, d{20, 5, 220, 215};
    TPage* separate = CreatePage(240, 230, is8, false);
    std::memcpy(separate->bits, original->bits, original->ByteCount());
    SetHqProcessorCount(1);
    TPage* from = CreatePage(240, 230, is8, false);
    std::memcpy(from->bits, original->bits, original->ByteCount());
    // The reference: the same copy between two pages. The destination also starts as the original,
    // so pixels outside d must match too.
    HQGrpModifyCopy(from, s, separate, d, 1.1, 1.07);
    for (int cpus : {1, 2, 4, 8}) {
      SetHqProcessorCount(cpus);
      TPage* p = CreatePage(240, 230, is8, false);
      std::memcpy(p->bits, original->bits, original->ByteCount());
      HQGrpModifyCopy(p, s, p, d, 1.1, 1.07);
      EXPECT_EQ(std::memcmp(p->bits, separate->bits, p->ByteCount()), 0) << cpus << " bands, 8-bit " << is8;
      ReleasePage(p, true);
    }
  }
}

TEST(WorkerPool, EveryPartRunsOnceAcrossStopsAndRestarts) {
  for (int round = 0; round < 3; ++round) {
    // The 3 after the 8 checks that a smaller call leaves all seven workers in place.
    for (int count : {0, 1, 2, 5, 8, 3}) {
      std::vector<int> runs(static_cast<size_t>(count), 0);
      RunParallel(count, [&](int k) { ++runs[static_cast<size_t>(k)]; });
      EXPECT_EQ(runs, std::vector<int>(static_cast<size_t>(count), 1)) << count << " parts";
    }
    EXPECT_EQ(CountPoolWorkers(), 7);
    StopPoolWorkers();
    EXPECT_EQ(CountPoolWorkers(), 0);
  }
}

TEST_F(HqTest, ClippedDestinationKeepsTheUnclippedMapping) {
  TPage* src = Noise(64, 48, false, 3);
  TPage* full = CreatePage24(200, 200, false);
  HQGrpModifyCopy(src, TRect{0, 0, 64, 48}, full, TRect{0, 0, 150, 120}, 150 / 64.0, 120 / 48.0);
  TPage* part = CreatePage24(100, 100, false);
  HQGrpModifyCopy(src, TRect{0, 0, 64, 48}, part, TRect{-50, -20, 150, 120}, 150 / 64.0, 120 / 48.0);
  for (int y = 0; y < 100; ++y) {
    // Column 0, row 0 of part is column 50, row 20 of full: 50 * 3 = 150 bytes in, then 100 pixels
    // of 3 bytes.
    ASSERT_EQ(std::memcmp(part->Row(y), full->Row(y + 20) + 150, 300), 0) << y;
  }
}

TEST_F(HqTest, UnsupportedPairsAndExtremeScalesDrawNothingUnsafe) {
  TPage* src = Noise(200, 200, false, 4);
  TPage* d8 = CreatePage8(100, 100, false);
  SetHqProcessorCount(4);
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, d8, TRect{0, 0, 100, 100}, 0.5, 0.5);
  ASSERT_EQ(files_.logs.size(), 4u);  // once per band
  EXPECT_EQ(files_.logs[0], "HQGrpModifyCopy NotSupportFormat\n");
  for (size_t i = 0; i < d8->ByteCount(); ++i) ASSERT_EQ(d8->bits[i], 0);
  // F * (dw - 1) beyond 32 bits, and scales of 0 or below.
  TPage* wide = CreatePage24(3000, 4, false);
  // The step is 1638400, and 1638400 * 2999 = 4913561600 exceeds 32 bits. Nothing in wide is
  // checked; these four calls only have to return.
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, wide, TRect{0, 0, 3000, 4}, 0.01, 0.01);
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, wide, TRect{0, 0, 3000, 4}, 0.0, 1.0);
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, wide, TRect{0, 0, 3000, 4}, -1.0, 1.0);
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, wide, TRect{0, 0, 3000, 4}, 1e-300, 1.0);
  // Rectangles at the far end of the coordinate range, with tiny scales: the centres and the
  // start positions stay in range.
  const i32 far = 0x7FFFFF00;
  TPage* clean = CreatePage24(3000, 4, false);
  HQGrpModifyCopy(src, TRect{far, far, 0x7FFFFFFF, 0x7FFFFFFF}, clean, TRect{0, 0, 3000, 4}, 1.0, 1.0);
  // The right edge is -far + 0x7FFFFFFF = 255, so columns 0 to 254 survive clipping. They lie
  // about 2^30 pixels from the rectangle's centre at ten million source pixels per step, so none
  // meets the source. The plain product of step and distance, about 1.8e20, would not fit in 64
  // bits.
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, clean, TRect{-far, -far, 0x7FFFFFFF, 0x7FFFFFFF}, 1e-7, 1e-7);
  HQGrpModifyCopy(src, TRect{0, 0, 200, 200}, clean, TRect{-far, 0, 0x7FFFFFFF, 4}, 2e-8, 1.0);
  for (size_t i = 0; i < clean->ByteCount(); ++i) ASSERT_EQ(clean->bits[i], 0);
}

}  // namespace
}  // namespace quenor
