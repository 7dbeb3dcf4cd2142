// Pages: strides, headers, keep and release rules, handles, clipping.
#include <gtest/gtest.h>

#include "graphics/page.h"

namespace quenor {
namespace {

// Checks page creation, size limits, lifetime and clipping by calling the page functions directly,
// with no script involved. Live pages sit in one list shared by the tests, so TearDown empties it
// and the tests that compare CountPages with fixed numbers can rely on a clean start.
class PageTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleasePageAll(); }
};

// A row is padded up to a multiple of 4 bytes: 5 pixels at 8 bits take 8, and 3 pixels at 24 bits
// need 9 and take 12, the same as 4 pixels.
TEST_F(PageTest, StrideHeaderAndZeroedAlignedPixels) {
  struct Case {
    i32 w;
    bool is8;
    i32 stride;
  } cases[] = {{1, true, 4}, {5, true, 8}, {1, false, 4}, {2, false, 8}, {4, false, 12}, {3, false, 12}};
  for (const Case& c : cases) {
    TPage* p = c.is8 ? CreatePage8Raw(c.w, 3, false) : CreatePage24Raw(c.w, 3, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stride, c.stride) << c.w;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->bits) % 32, 0u);
    for (size_t i = 0; i < p->ByteCount(); ++i) ASSERT_EQ(p->bits[i], 0);
    EXPECT_EQ(p->header.bitCount, c.is8 ? 8 : 24);
    EXPECT_EQ(p->header.clrUsed, c.is8 ? 256u : 0u);
  }
  // A negative height is taken by its magnitude, in the page and in its header alike.
  TPage* up = CreatePage24(4, -10, false);
  EXPECT_EQ(up->height, 10);
  EXPECT_EQ(up->header.height, 10);
  TPage* g = CreatePage8(2, 2, false);
  EXPECT_EQ(g->palette[200].red, 200);
  EXPECT_EQ(g->palette[200].reserved, 0);
}

TEST_F(PageTest, SizeCapRefusesHugeAndEmptyPages) {
  EXPECT_EQ(CreatePage24(0, 5, false), nullptr);
  EXPECT_EQ(CreatePage24(0x7FFFFFFF, 0x7FFFFFFF, false), nullptr);
  EXPECT_EQ(CreatePage8(kMaxPageSide + 1, 1, false), nullptr);
  EXPECT_EQ(CreatePage24(30000, 30000, false), nullptr);  // over the byte cap
  EXPECT_EQ(CountPages(), 0);
}

TEST_F(PageTest, KeepReleaseAndHandles) {
  TPage* kept = CreatePage24(2, 2, true);
  TPage* loose = CreatePage24(2, 2, false);
  EXPECT_EQ(kept->handle, 0u);  // no handle until a script is given the page
  u32 hk = ScriptHandleOfPage(kept), hl = ScriptHandleOfPage(loose);
  EXPECT_NE(hk, hl);
  EXPECT_EQ(ScriptHandleOfPage(kept), hk);  // given once
  EXPECT_EQ(IsPageMissing(0), 1);
  EXPECT_EQ(IsPageMissing(hk), 0);
  EXPECT_EQ(PageFromHandle(hl), loose);
  EXPECT_EQ(FirstPage(), loose);  // newest at the head
  // Without the force flag a kept page is refused with 1 and stays listed; with it, further down,
  // the same page goes and the result is 0.
  EXPECT_EQ(ReleasePage(kept, false), 1);
  EXPECT_EQ(CountPages(), 2);
  ReleaseUnkeptPageAll();
  EXPECT_EQ(CountPages(), 1);
  EXPECT_EQ(IsPageMissing(hl), 1);
  TPage* later = CreatePage8(1, 1, false);
  KeepPageAll();
  ReleaseUnkeptPageAll();
  EXPECT_TRUE(IsPageLive(later));
  EXPECT_EQ(ReleasePage(kept, true), 0);
  EXPECT_EQ(IsPageMissing(hk), 1);
  EXPECT_EQ(ReleasePage(nullptr, true), 0);
}

TEST_F(PageTest, ReleasedAlphaPageIsDetachedFromItsHolders) {
  TPage* kept = CreatePage24(4, 4, true);
  TPage* alpha = CreatePage8(4, 4, false);
  // The sweep frees alpha but spares kept, so this pointer would dangle if the release did not
  // clear it in the surviving holder.
  kept->alphaPage = alpha;  // attached, not owned
  ReleaseUnkeptPageAll();
  EXPECT_EQ(kept->alphaPage, nullptr);
}

TEST_F(PageTest, ReleaseHookSeesEveryReleasedPage) {
  // Being static, the variable needs no capture in the lambda and stays valid for hook calls made
  // after the test body.
  static TPage* seen;
  seen = nullptr;
  AddPageReleaseHook([](TPage* p) { seen = p; });
  TPage* p = CreatePage24(1, 1, false);
  ReleasePage(p, false);
  EXPECT_EQ(seen, p);
}

// Clipping the first case to 100 x 50 drops 5 columns on the left (w 20 to 15) and cuts h from 100
// to 50 - 10 = 40. When nothing is left, the result is 1 and the rectangle is zeroed.
TEST_F(PageTest, ClipRectToPage) {
  TPage* p = CreatePage24(100, 50, false);
  struct Case {
    TRect in, out;
    i32 result;
  } cases[] = {
      {{-5, 10, 20, 100}, {0, 10, 15, 40}, 0},
      {{120, 0, 10, 10}, {0, 0, 0, 0}, 1},
      {{10, 10, 0x7FFFFFFF, 0x7FFFFFFF}, {10, 10, 90, 40}, 0},  // x + w must not wrap
      {{-0x7FFFFFFF, 0, 0x7FFFFFFF, 5}, {0, 0, 0, 0}, 1},
      {{99, 49, 1, 1}, {99, 49, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    TRect r = c.in;
    EXPECT_EQ(ClipRectToPage(p, r), c.result);
    EXPECT_EQ(r, c.out) << c.in.x << "," << c.in.w;
  }
}

// A cut on one page moves the other rectangle too: source x -3 loses 3 columns, so the destination
// goes from 5 to 8 and the width from 10 to 7. The size passed in d is ignored and overwritten.
TEST_F(PageTest, ClipCopyRects) {
  TPage* big = CreatePage24(200, 200, false);
  TPage* small = CreatePage24(20, 10, false);
  struct Case {
    TPage *src, *dst;
    TRect s, d, so, dout;
    i32 result;
  } cases[] = {
      {big, big, {-3, 0, 10, 10}, {5, 5, 99, 99}, {0, 0, 7, 10}, {8, 5, 7, 10}, 0},
      {big, small, {0, 0, 50, 50}, {-5, -2, 0, 0}, {5, 2, 20, 10}, {0, 0, 20, 10}, 0},
      {big, small, {0, 0, 50, 50}, {30, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {big, big, {5, 5, 0x7FFFFFFF, 3}, {190, 0, 0, 0}, {5, 5, 10, 3}, {190, 0, 10, 3}, 0},
  };
  for (const Case& c : cases) {
    TRect s = c.s, d = c.d;
    EXPECT_EQ(ClipCopyRects(c.src, s, c.dst, d), c.result);
    EXPECT_EQ(s, c.so);
    EXPECT_EQ(d, c.dout);
  }
}

}  // namespace
}  // namespace quenor
