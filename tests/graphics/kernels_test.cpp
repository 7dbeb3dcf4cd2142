// Pixel kernels: the engine's worked examples, row-order rules, and the vector paths checked
// byte for byte against the scalar reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "graphics/kernels.h"

namespace quenor {
namespace {

class KernelTest : public ::testing::TestWithParam<TKernelPath> {
 protected:
  void SetUp() override { SetKernelPath(GetParam()); }
  void TearDown() override {
    ReleasePageAll();
    SetKernelPath(CpuHasAvx2() ? TKernelPath::kAvx2 : TKernelPath::kSse2);
  }
  static TPage* Solid24(i32 w, i32 h, u8 b, u8 g, u8 r) {
    TPage* p = CreatePage24(w, h, false);
    for (i32 y = 0; y < h; ++y)
      for (i32 x = 0; x < w; ++x) {
        p->Row(y)[3 * x] = b;
        p->Row(y)[3 * x + 1] = g;
        p->Row(y)[3 * x + 2] = r;
      }
    return p;
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, KernelTest,
                         ::testing::Values(TKernelPath::kScalar, TKernelPath::kSse2, TKernelPath::kAvx2));

// One destination byte d, source byte s through a 24->24 kernel on a row of 40 pixels (long
// enough for the vector bodies), with every pixel the same.
template <class Kernel>
u8 Run24(u8 d, u8 s, Kernel k) {
  TPage* dst = CreatePage24(40, 1, false);
  TPage* src = CreatePage24(40, 1, false);
  std::memset(dst->bits, d, 120);
  std::memset(src->bits, s, 120);
  TRect r{0, 0, 40, 1};
  k(src, r, dst, r);
  u8 v = dst->bits[0];
  for (int i = 1; i < 120; ++i) EXPECT_EQ(dst->bits[i], v);
  ReleasePage(src, true);
  ReleasePage(dst, true);
  return v;
}

TEST_P(KernelTest, WorkedExamples) {
  EXPECT_EQ(Run24(0, 255, [](TPage* s, TRect r, TPage* d, TRect q) { CrossFadeCopy(s, r, d, q, 128); }), 127);
  EXPECT_EQ(Run24(1, 255, [](TPage* s, TRect r, TPage* d, TRect q) { CrossFadeCopy(s, r, d, q, 128); }), 128);
  EXPECT_EQ(Run24(9, 200, [](TPage* s, TRect r, TPage* d, TRect q) { CrossFadeCopy(s, r, d, q, 0); }), 200);
  EXPECT_EQ(Run24(9, 200, [](TPage* s, TRect r, TPage* d, TRect q) { CrossFadeCopy(s, r, d, q, 255); }), 9);
  EXPECT_EQ(Run24(200, 100, [](TPage* s, TRect r, TPage* d, TRect q) { AdditiveBlit(s, r, d, q, 0); }), 255);
  EXPECT_EQ(Run24(10, 100, [](TPage* s, TRect r, TPage* d, TRect q) { AdditiveBlit(s, r, d, q, 1); }), 10 + (100 * 254 >> 8));
  EXPECT_EQ(Run24(10, 100, [](TPage* s, TRect r, TPage* d, TRect q) { AdditiveBlit(s, r, d, q, 255); }), 10);
  EXPECT_EQ(Run24(200, 127, [](TPage* s, TRect r, TPage* d, TRect q) { MultiplyBlit(s, r, d, q, 0); }), 100);
  EXPECT_EQ(Run24(50, 150, [](TPage* s, TRect r, TPage* d, TRect q) { LightenBlit(s, r, d, q, 0); }), 150);
  EXPECT_EQ(Run24(50, 150, [](TPage* s, TRect r, TPage* d, TRect q) { LightenBlit(s, r, d, q, 128); }),
            (50 * 128 + 150 * 128) >> 8);
}

TEST_P(KernelTest, AlphaBlendThresholdsAndDestinationAlpha) {
  struct Case {
    u8 a;
    int level;
    u8 expect;
  } cases[] = {
      {0, 0, 200},                               // k = 1: copy
      {1, 0, 200},                               // k = 2: copy exactly
      {254, 0, 10},                              // k = 255: keep
      {100, 100, (10 * 201 + 200 * 56) >> 8},    // k = 201
      {2, 0, (10 * 3 + 200 * 254) >> 8},         // k = 3: blend
      {0, 255, 10},                              // level 255 draws nothing
  };
  for (const Case& c : cases) {
    TPage* src = Solid24(40, 2, 200, 200, 200);
    TPage* dst = Solid24(40, 2, 10, 10, 10);
    src->alphaPage = CreatePage8(40, 2, false);
    dst->alphaPage = CreatePage8(40, 2, false);
    std::memset(src->alphaPage->bits, c.a, src->alphaPage->ByteCount());
    std::memset(dst->alphaPage->bits, 200, dst->alphaPage->ByteCount());
    TRect r{0, 0, 40, 2};
    AlphaBlendCopy(src, r, dst, r, c.level);
    EXPECT_EQ(dst->Row(1)[3 * 39 + 2], c.expect) << int(c.a) << " " << c.level;
    EXPECT_EQ(dst->alphaPage->Row(1)[39], (200 * (c.a + 1)) >> 8);
  }
}

TEST_P(KernelTest, EightBitSourcesAndDestinations) {
  TPage* idx = CreatePage8(8, 1, false);
  for (int i = 0; i < 8; ++i) idx->bits[i] = static_cast<u8>(i);
  idx->palette[3] = TRgbQuad{1, 2, 3, 0};
  TPage* d24 = CreatePage24(8, 1, false);
  TRect r{0, 0, 8, 1};
  CopyPageRect(idx, r, d24, r);
  EXPECT_EQ(d24->bits[9], 1);
  EXPECT_EQ(d24->bits[11], 3);
  // 24 -> 8 does nothing, and an 8-bit destination is never alpha-blended.
  TPage* d8 = CreatePage8(8, 1, false);
  CopyPageRect(d24, r, d8, r);
  d24->alphaPage = CreatePage8(8, 1, false);
  AlphaBlendCopy(d24, r, d8, r, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d8->bits[i], 0);
  // The table-driven 8->24 cross-fade is one lower than the formula for d = 1, s = 255.
  idx->palette[0] = TRgbQuad{255, 255, 255, 0};
  std::memset(d24->bits, 1, 24);
  CrossFadeCopy(idx, TRect{0, 0, 1, 1}, d24, TRect{0, 0, 1, 1}, 128);
  EXPECT_EQ(d24->bits[0], 127);
  // MulCopy8 and ScreenCopy8.
  TPage* a = CreatePage8(4, 1, false);
  TPage* b = CreatePage8(4, 1, false);
  std::memset(a->bits, 200, 4);
  std::memset(b->bits, 127, 4);
  MulCopy8(b, TRect{0, 0, 4, 1}, a, TRect{0, 0, 4, 1});
  EXPECT_EQ(a->bits[0], 100);
  ScreenCopy8(b, TRect{0, 0, 4, 1}, a, TRect{0, 0, 4, 1});
  EXPECT_EQ(a->bits[0], 255 - (((255 - 100) * (256 - 127)) >> 8));
}

TEST_P(KernelTest, FillThroughMaskAndTables) {
  TPage* mask = CreatePage8(40, 1, false);
  for (int i = 0; i < 40; ++i) mask->bits[i] = static_cast<u8>(i % 4 == 0 ? 0 : i % 4 == 1 ? 254 : 127);
  TPage* dst = Solid24(40, 1, 10, 20, 30);
  dst->alphaPage = CreatePage8(40, 1, false);
  std::memset(dst->alphaPage->bits, 255, 40);
  FillRectThroughMask(mask, TRect{0, 0, 40, 1}, dst, TRect{0, 0, 40, 1}, 0x0000FFu);  // red
  EXPECT_EQ(dst->bits[0], 0);
  EXPECT_EQ(dst->bits[2], 255);
  EXPECT_EQ(dst->bits[3], 10);
  EXPECT_EQ(dst->bits[6 + 2], (30 * 128 + 255 * 129) >> 8);
  EXPECT_EQ(dst->alphaPage->bits[0], 0);
  EXPECT_EQ(dst->alphaPage->bits[2], (255 * 128) >> 8);
  // The mask as the destination's own alpha page: the product uses the mask as it was, at the
  // same and at shifted rectangles.
  for (i32 shift : {0, 3}) {
    TPage* self = CreatePage8(40, 1, false);
    for (int i = 0; i < 40; ++i) self->bits[i] = static_cast<u8>(i * 6);
    TPage* text = Solid24(40, 1, 1, 2, 3);
    text->alphaPage = self;
    FillRectThroughMask(self, TRect{0, 0, 37, 1}, text, TRect{shift, 0, 37, 1}, 0x0000FFu);
    for (int x = 0; x < 37; ++x) {
      const int m = x * 6, a = (x + shift) * 6;
      EXPECT_EQ(self->bits[x + shift], (a * (m + 1)) >> 8) << "shift " << shift << " x " << x;
    }
  }
  // A smaller destination maps only the common top-left part.
  TPage* src = CreatePage8(4, 4, false);
  std::memset(src->bits, 7, src->ByteCount());
  TPage* small = CreatePage8(2, 2, false);
  u8 table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<u8>(255 - i);
  MapPageThroughTable(src, small, table);
  EXPECT_EQ(small->Row(1)[1], 248);
  TPage* fresh = MapToNewPage8(src, table);
  EXPECT_EQ(fresh->Row(3)[3], 248);
  EXPECT_EQ(fresh->keep, 0);
}

// A page of distinct bytes, so moved rectangles can be checked against a model.
TPage* Pattern(i32 w, i32 h, bool is8, u32 seed) {
  TPage* p = is8 ? CreatePage8(w, h, false) : CreatePage24(w, h, false);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < p->ByteCount(); ++i) p->bits[i] = static_cast<u8>(rng());
  return p;
}

TEST_P(KernelTest, SamePageMovesReadTheSourceBeforeWriting) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const bool is8 = round % 3 == 0;
    TPage* p = Pattern(37, 23, is8, round);
    std::vector<u8> before(p->bits, p->bits + p->ByteCount());
    const int bpp = is8 ? 1 : 3;
    i32 w = 1 + rng() % 20, h = 1 + rng() % 12;
    TRect s{static_cast<i32>(rng() % (38 - w)), static_cast<i32>(rng() % (24 - h)), w, h};
    TRect d{static_cast<i32>(rng() % (38 - w)), static_cast<i32>(rng() % (24 - h)), w, h};
    if (round % 4 == 1) d.y = s.y;  // same rows
    const int op = round % 4;
    const int level = static_cast<int>(rng() % 256);
    if (op == 0 || is8) CopyPageRect(p, s, p, d);
    else if (op == 1) CrossFadeCopy(p, s, p, d, level);
    else if (op == 2) AdditiveBlit(p, s, p, d, level);
    else SwapPageRects(p, s, p, d);
    // Model: the operation applied to an untouched copy of the source.
    std::vector<u8> expect = before;
    auto at = [&](std::vector<u8>& v, i32 x, i32 y) { return &v[static_cast<size_t>(y) * p->stride + x * bpp]; };
    std::vector<u8> srcCopy = before;
    if (op == 3 && !is8) {
      // The swap leaves a well-defined result only without overlap.
      bool overlap = s.x < d.x + w && d.x < s.x + w && s.y < d.y + h && d.y < s.y + h;
      if (overlap) {
        ReleasePage(p, true);
        continue;
      }
      for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w * bpp; ++x) std::swap(at(expect, d.x, d.y + y)[x], at(expect, s.x, s.y + y)[x]);
    } else {
      for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w * bpp; ++x) {
          u8 sv = at(srcCopy, s.x, s.y + y)[x];
          u8& dv = at(expect, d.x, d.y + y)[x];
          if (op == 0 || is8) dv = sv;
          else if (op == 1) dv = static_cast<u8>((dv * (level + 1) + sv * (256 - level)) >> 8);
          else if (level != 255) dv = static_cast<u8>(std::min(255, dv + (level == 0 ? sv : (sv * (255 - level)) >> 8)));
        }
    }
    ASSERT_EQ(std::memcmp(expect.data(), p->bits, expect.size()), 0) << "round " << round;
    ReleasePage(p, true);
  }
}

// Every (d, s) pair for every level, one level per row of 65,536 bytes; the reference runs once
// per case and both vector sets are held against it.
TEST(KernelPaths, ByteKernelsMatchReferenceOverAllTriples) {
  std::vector<u8> d(65536), s(65536), a(65536);
  for (int i = 0; i < 65536; ++i) {
    d[i] = static_cast<u8>(i);
    s[i] = static_cast<u8>(i >> 8);
  }
  const TRowKernels& ref = ScalarRowKernels();
  const TRowKernels* sets[] = {&Sse2RowKernels(), &Avx2RowKernels()};
  using DrawFn = void (*)(u8*, const u8*, size_t, int);
  DrawFn TRowKernels::*const draws[] = {&TRowKernels::additive, &TRowKernels::multiply, &TRowKernels::lighten};
  std::vector<int> levels;
  for (int t = 0; t <= 256; ++t) levels.push_back(t);
  for (int t : {-1, -300, 257, 1000, 65535, 70000, -70000}) levels.push_back(t);
  std::vector<u8> want(65536);
  for (int t : levels) {
    ref.crossFade(want.data(), d.data(), s.data(), 65536, t);
    for (const TRowKernels* k : sets) {
      k->crossFade(a.data(), d.data(), s.data(), 65536, t);
      ASSERT_EQ(a, want) << "crossFade " << t;
    }
    for (size_t m = 0; m < std::size(draws); ++m) {
      want = d;
      (ref.*draws[m])(want.data(), s.data(), 65536, t);
      for (const TRowKernels* k : sets) {
        a = d;
        (k->*draws[m])(a.data(), s.data(), 65536, t);
        ASSERT_EQ(a, want) << "draw mode kernel " << m << ", T " << t;
      }
    }
  }
  using ByteFn = void (*)(u8*, const u8*, size_t);
  for (ByteFn TRowKernels::*f : {&TRowKernels::mulBytes, &TRowKernels::screenBytes}) {
    want = d;
    (ref.*f)(want.data(), s.data(), 65536);
    for (const TRowKernels* k : sets) {
      a = d;
      (k->*f)(a.data(), s.data(), 65536);
      ASSERT_EQ(a, want) << (f == &TRowKernels::mulBytes ? "mulBytes" : "screenBytes");
    }
  }
  // Every short length, so that the tails after the last whole vector are covered.
  for (const TRowKernels* k : sets) {
    for (size_t n = 1; n <= 97; ++n) {
      const size_t off = (n * 7919) % 60000;
      for (int t : {0, 1, 128, 254, 255}) {
        std::vector<u8> x(d.begin() + off, d.begin() + off + n), y = x;
        const u8* src = s.data() + off;
        k->crossFade(x.data(), x.data(), src, n, t);
        ref.crossFade(y.data(), y.data(), src, n, t);
        ASSERT_EQ(x, y) << "crossFade in place, length " << n;
        for (DrawFn TRowKernels::*f : draws) {
          (k->*f)(x.data(), src, n, t);
          (ref.*f)(y.data(), src, n, t);
          ASSERT_EQ(x, y) << "length " << n << " T " << t;
        }
        k->mulBytes(x.data(), src, n);
        ref.mulBytes(y.data(), src, n);
        k->screenBytes(x.data(), src, n);
        ref.screenBytes(y.data(), src, n);
        ASSERT_EQ(x, y) << "length " << n << " T " << t;
      }
    }
  }
}

// Blend and fill: every (d, s, alpha) triple for a set of levels. The 65,536 (d, s) pairs are
// spread over the three channel bytes of the first 21,846 pixels of a row (channel c of pixel
// i holds pair i + 21,846c), and across the rows every pixel sees every alpha.
TEST(KernelPaths, BlendAndFillMatchReferenceOverAllTriples) {
  const size_t span = 21846, px = span + 5;
  std::vector<u8> d(3 * px), s(3 * px), alpha(px), a, b;
  for (size_t i = 0; i < px; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      const size_t pair = (i + c * span) & 0xFFFF;
      d[3 * i + c] = static_cast<u8>(pair);
      s[3 * i + c] = static_cast<u8>(pair >> 8);
    }
  }
  const TRowKernels& ref = ScalarRowKernels();
  const TRowKernels* sets[] = {&Sse2RowKernels(), &Avx2RowKernels()};
  for (int al = 0; al < 256; ++al) {
    for (size_t i = 0; i < px; ++i) alpha[i] = static_cast<u8>(al ^ (i & 7));
    for (int level : {0, 1, 100, 200, 254, 255, -1, -253, -254, 300}) {
      if (al % 16 != 0 && level != 0) continue;  // every alpha at level 0, a spread at others
      b = d;
      ref.blend24(b.data(), s.data(), px - 5, alpha.data(), level);
      for (const TRowKernels* k : sets) {
        a = d;
        k->blend24(a.data(), s.data(), px - 5, alpha.data(), level);
        ASSERT_EQ(a, b) << "blend alpha " << al << " level " << level;
      }
    }
    const TColor color = static_cast<TColor>(al * 0x010307u);
    b = d;
    ref.fillMask(b.data(), alpha.data(), px - 3, color);
    for (const TRowKernels* k : sets) {
      a = d;
      k->fillMask(a.data(), alpha.data(), px - 3, color);
      ASSERT_EQ(a, b) << "fill " << al;
    }
  }
  // Runs of one alpha value (the shortcuts for all-keep and all-copy stretches) with mixed
  // stretches between them, at every offset against the vector width.
  const u8 runValues[] = {0, 1, 2, 3, 252, 253, 254, 255};
  for (size_t i = 0; i < px; ++i) {
    const size_t run = i / 37;
    alpha[i] = run % 9 == 8 ? static_cast<u8>(i * 13) : runValues[run % 9];
  }
  for (const TRowKernels* k : sets) {
    for (int level : {0, 1, 2, 100, 252, 253, 254, -1, -2, -253}) {
      a = d;
      b = d;
      k->blend24(a.data(), s.data(), px - 1, alpha.data(), level);
      ref.blend24(b.data(), s.data(), px - 1, alpha.data(), level);
      ASSERT_EQ(a, b) << "blend runs, level " << level;
    }
    a = d;
    b = d;
    k->fillMask(a.data(), alpha.data(), px, 0x123456);
    ref.fillMask(b.data(), alpha.data(), px, 0x123456);
    ASSERT_EQ(a, b) << "fill runs";
  }
}

// Opaque runs: every run of at least kOpaqueRunMin bytes at or under the limit, found in turn,
// the same on every path, at every offset against the vector width; and short blends, which
// end in a padded vector group.
TEST(KernelPaths, OpaqueRunsAndShortBlendsMatchReference) {
  std::mt19937 rng(5);
  std::vector<u8> alpha;
  const size_t lengths[] = {1, 30, 31, 32, 33, 62, 63, 64, 65, 66, 95, 96, 97, 130, 200};
  while (alpha.size() < 20000) {
    const size_t n = lengths[rng() % std::size(lengths)];
    const int kind = static_cast<int>(rng() % 4);  // 0, 1, 2 or noise
    for (size_t i = 0; i < n; ++i) alpha.push_back(static_cast<u8>(kind < 3 ? kind : rng()));
  }
  using Runs = std::vector<std::pair<size_t, size_t>>;
  auto runs = [&](const TRowKernels& k, size_t from, size_t n, int limit) {
    Runs out;
    for (size_t off = 0; off < n;) {
      size_t len = 0;
      const size_t start = off + k.opaqueRun(alpha.data() + from + off, n - off, limit, &len);
      if (start >= n) break;
      out.emplace_back(start, len);
      off = start + len;
    }
    return out;
  };
  const TRowKernels& ref = ScalarRowKernels();
  // A known row: runs of 64 and 70 found, 63 and 5 not (byte 74 parts the first two).
  std::vector<u8> known(300, 9);
  std::fill(known.begin() + 10, known.begin() + 74, 0);
  std::fill(known.begin() + 75, known.begin() + 138, 1);
  std::fill(known.begin() + 140, known.begin() + 145, 0);
  std::fill(known.begin() + 200, known.begin() + 270, 2);
  for (const TRowKernels* k : {&ref, &Sse2RowKernels(), &Avx2RowKernels()}) {
    std::swap(alpha, known);
    EXPECT_EQ(runs(*k, 0, 300, 1), (Runs{{10, 64}})) << "limit 1";
    EXPECT_EQ(runs(*k, 0, 300, 2), (Runs{{10, 64}, {200, 70}})) << "limit 2";
    EXPECT_EQ(runs(*k, 0, 300, 9), (Runs{{0, 300}})) << "limit 9";
    std::swap(alpha, known);
  }
  for (const TRowKernels* k : {&Sse2RowKernels(), &Avx2RowKernels()}) {
    for (size_t from = 0; from < 40; ++from) {
      for (int limit : {0, 1, 2, 128, 254}) {
        ASSERT_EQ(runs(*k, from, alpha.size() - 40, limit), runs(ref, from, alpha.size() - 40, limit))
            << "offset " << from << " limit " << limit;
      }
    }
  }
  std::vector<u8> d(3 * 100), s(3 * 100);
  for (size_t i = 0; i < d.size(); ++i) {
    d[i] = static_cast<u8>(rng());
    s[i] = static_cast<u8>(rng());
  }
  for (const TRowKernels* k : {&Sse2RowKernels(), &Avx2RowKernels()}) {
    for (size_t n = 1; n <= 97; ++n) {
      for (int level : {0, 1, -1, 100, -253}) {
        std::vector<u8> x = d, y = d;
        k->blend24(x.data(), s.data(), n, alpha.data() + 7 * n, level);
        ref.blend24(y.data(), s.data(), n, alpha.data() + 7 * n, level);
        ASSERT_EQ(x, y) << "blend of " << n << " pixels, level " << level;
      }
    }
  }
}

}  // namespace
}  // namespace quenor
