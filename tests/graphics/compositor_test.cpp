// Dirty grids and the compositor on small pages (CLIENT_WIDTH 64: cells of 4 x 8 pixels):
// marking edges and chains, the screen lock, the frame gate, the blit dispatch and composed
// frames against the scalar kernels.
#include <cstring>

#include "compose_test_env.h"

namespace quenor {
namespace {
using test::ComposeTest;
using test::ReferenceBlit;

TEST_F(ComposeTest, CellSizeComesFromTheClientWidth) {
  EXPECT_EQ(DirtyCellWidth(), 4);
  EXPECT_EQ(DirtyCellHeight(), 8);
  End();
  Begin("CLIENT_WIDTH\t800\n");
  EXPECT_EQ(DirtyCellWidth(), 50);
  EXPECT_EQ(DirtyCellHeight(), 89);
  TPage* p = CreatePage24(800, 600, false);
  AddDestinationRef(p);
  const TDirtyGrid* g = FindDirtyGrid(p);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->columns, 16);
  EXPECT_EQ(g->rows, 7);
}

TEST_F(ComposeTest, MarkingCoversTheCellsUnderTheRectangle) {
  TPage* p = CreatePage24(16, 16, false);  // 4 x 2 cells
  AddDestinationRef(p);
  struct Case {
    TRect r;
    const char* cells;
  } cases[] = {
      {{0, 0, 16, 16}, "1111/1111"},
      {{3, 7, 2, 2}, "1100/1100"},
      {{-5, -3, 6, 4}, "1000/0000"},  // negative start: from column and row 0
      {{5, 9, 0, 1}, "0000/0100"},    // width 0 inside a cell still marks it
      {{4, 0, 0, 1}, "0000/0000"},    // width 0 on a cell edge marks nothing
      {{20, 0, 5, 5}, "0000/0000"},   // beyond the page
      {{0, 17, 5, 5}, "0000/0000"},
      {{-100, 0, 0x7FFFFFFF, 1}, "1111/0000"},
      {{0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF}, "0000/0000"},
  };
  for (const Case& c : cases) {
    FreeUnusedGrids(true);
    AddDestinationRef(p);
    MarkPageDirty(p, c.r);
    EXPECT_EQ(Cells(p), c.cells) << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h;
    EXPECT_EQ(FindDirtyGrid(p)->anyDirty, 1);  // set by every marking of the page
  }
  // Locked (and -1 counts as locked): nothing is marked.
  for (i32 lock : {1, -1}) {
    FreeUnusedGrids(true);
    AddDestinationRef(p);
    SetScreenLockCount(lock);
    MarkPageDirty(p, TRect{0, 0, 16, 16});
    SetScreenLockCount(0);
    EXPECT_EQ(Cells(p), "0000/0000") << lock;
  }
  MarkPageDirty(nullptr, TRect{0, 0, 1, 1});  // a null page is ignored
}

TEST_F(ComposeTest, MarkingFollowsEveryChainOfSprites) {
  TPage* f = CreatePage24(32, 16, false);  // 8 x 2 cells
  TPage* b = CreatePage24(16, 16, false);
  TPage* a = Noise(8, 8, 1, true);
  Place(b, f, 16, 0);
  TSprite* sa = Place(a, b, 4, 8);
  struct Case {
    const char* what;
    TPage* page;
    TRect r;
    const char* onB;
    const char* onF;
  } cases[] = {
      {"source", a, {0, 0, 2, 2}, "0000/0100", "00000000/00000100"},
      {"its alpha page", a->alphaPage, {0, 0, 1, 1}, "0000/0100", "00000000/00000100"},
      {"middle page", b, {0, 0, 1, 1}, "1000/0000", "00001000/00000000"},
  };
  for (const Case& c : cases) {
    FreeUnusedGrids(true);
    AddDestinationRef(f);
    AddDestinationRef(b);
    MarkPageDirty(c.page, c.r);
    EXPECT_EQ(Cells(b), c.onB) << c.what;
    EXPECT_EQ(Cells(f), c.onF) << c.what;
  }
  // A source rectangle away from the page origin: marks move by position - source origin.
  sa->srcX = 4;
  sa->srcY = 0;
  FreeUnusedGrids(true);
  AddDestinationRef(b);
  MarkPageDirty(a, TRect{4, 0, 1, 1});
  EXPECT_EQ(Cells(b), "0000/0100");
  // Transformed: a change of the source marks the whole destination and asks for a rebuild;
  // a change of the transform page marks it at the transform position.
  TPage* t = CreatePage24(8, 8, false);
  sa->transformed = 1;
  sa->transformPage = t;
  sa->transformX = 9;
  sa->transformY = 9;
  sa->transformStamp = 77;
  FreeUnusedGrids(true);
  AddDestinationRef(b);
  MarkPageDirty(t, TRect{0, 0, 1, 1});
  EXPECT_EQ(Cells(b), "0000/0010");
  EXPECT_EQ(sa->transformStamp, 77);
  MarkPageDirty(a, TRect{0, 0, 1, 1});
  EXPECT_EQ(Cells(b), "1111/1111");
  EXPECT_EQ(sa->transformStamp, 0);
}

TEST_F(ComposeTest, CyclesAndSelfShowingSpritesEndTheMarking) {
  TPage* c = CreatePage24(8, 8, false);
  TPage* d = CreatePage24(8, 8, false);
  Place(c, d, 4, 0);
  Place(d, c, 0, 0);
  Place(c, c, 0, 0);  // source and destination the same page
  MarkPageDirty(c, TRect{0, 0, 1, 1});
  EXPECT_EQ(Cells(d), "01");
  EXPECT_EQ(Cells(c), "11");  // (0, 0) itself, and (4, 0) coming back round the cycle
}

TEST_F(ComposeTest, FrameGateFollowsMaxFps) {
  struct Case {
    const char* env;
    u32 interval;  // ms between frames
  } cases[] = {{"", 12}, {"MAX_FPS\t0\n", 1000}, {"MAX_FPS\t1\n", 1000}, {"MAX_FPS\t60\n", 16},
               {"MAX_FPS\t200\n", 12}, {"MAX_FPS\t-5\n", 1000}};
  for (const Case& c : cases) {
    End();
    Begin(c.env);
    SetTestClock(100000);
    EXPECT_EQ(IsFrameDue(false), 1) << c.env;  // far from the last frame (0)
    AdvanceTestClock(c.interval - 1);
    EXPECT_EQ(IsFrameDue(false), 0) << c.env;
    AdvanceTestClock(1);
    EXPECT_EQ(IsFrameDue(false), 1) << c.env;
    EXPECT_EQ(IsFrameDue(true), 1) << c.env;  // forced
    // A clock running backwards counts by the size of the difference.
    SetTestClock(100000 + c.interval - (c.interval - 1));
    EXPECT_EQ(IsFrameDue(false), 0) << c.env;
    SetTestClock(100000 + c.interval - c.interval);
    EXPECT_EQ(IsFrameDue(false), 1) << c.env;
  }
  LockScreen();
  EXPECT_EQ(IsFrameDue(true), 0);  // locked: not even forced
  SetScreenLockCount(-1);
  AdvanceTestClock(5000);
  EXPECT_EQ(IsFrameDue(false), 0);
}

TEST_F(ComposeTest, BlitDispatchGivesTheKernelsBytesForEveryMode) {
  struct Case {
    i32 drawMode;
    bool dstAlpha, srcAlpha;
  } cases[] = {{1, false, true}, {1, true, false}, {3, false, false}, {3, true, true}, {4, false, false},
               {4, true, true}, {0, true, false}, {0, false, false}, {0, false, true}, {0, true, true},
               {2, true, false}, {5, false, true}};
  u32 seed = 1;
  for (const Case& c : cases) {
    for (int t : {0, 1, 100, 254}) {
      TPage* src = Noise(13, 11, ++seed, c.srcAlpha);
      src->drawMode = c.drawMode;
      TPage* dst = Noise(17, 9, ++seed, c.dstAlpha);
      TPage* want = Copy(dst);
      if (c.dstAlpha) want->alphaPage = Copy(dst->alphaPage);
      const TRect sr{2, 1, 9, 7}, dr{5, 1, 9, 7};
      SetKernelPath(TKernelPath::kScalar);
      ReferenceBlit(src, sr, want, dr, t);
      SetKernelPath(TKernelPath::kAvx2);
      BlitSprite(src, sr, dst, dr, t);
      EXPECT_EQ(Bytes(dst), Bytes(want)) << "mode " << c.drawMode << " dst alpha " << c.dstAlpha << " src alpha "
                                         << c.srcAlpha << " t " << t;
      if (c.dstAlpha) EXPECT_EQ(Bytes(dst->alphaPage), Bytes(want->alphaPage)) << "alpha, mode " << c.drawMode << " t " << t;
      ReleasePageAll();
    }
  }
}

// The scene of the compositor: an opaque background, alpha sprites, a cross-faded one and one
// drawn additively, composed cell by cell, equals the same blits over whole rectangles.
TEST_F(ComposeTest, ComposedFrameEqualsTheBlitsInStackingOrder) {
  TPage* f = CreatePage24(32, 24, true);
  ChangeFrontPage(f);
  TPage* bg = Noise(32, 24, 3);
  TPage* a = Noise(10, 12, 4, true);
  TPage* b = Noise(14, 9, 5, true);
  TPage* c = Noise(9, 9, 6);
  TPage* d = Noise(7, 5, 7);
  d->drawMode = 1;
  Place(bg, f, 0, 0);
  Place(a, f, 3, 5);
  Place(b, f, 20, -3, 40);
  Place(c, f, 27, 18, 100);
  Place(d, f, 1, 1, 30);
  TSprite* hidden = Place(a, f, 0, 0);
  hidden->hideCount = -1;
  Place(b, f, 5, 5, 255);  // invisible
  ComposeFrame();
  TPage* want = CreatePage24(32, 24, false);
  SetKernelPath(TKernelPath::kScalar);
  struct Layer {
    TPage* page;
    i32 x, y, t;
  } layers[] = {{bg, 0, 0, 0}, {a, 3, 5, 0}, {b, 20, -3, 40}, {c, 27, 18, 100}, {d, 1, 1, 30}};
  for (const Layer& l : layers) {
    TRect sr{0, 0, l.page->width, l.page->height}, dr{l.x, l.y, 0, 0};
    ASSERT_EQ(ClipCopyRects(l.page, sr, want, dr), 0);
    ReferenceBlit(l.page, sr, want, dr, l.t);
  }
  EXPECT_EQ(Bytes(f), Bytes(want));
  // Only dirty cells are redrawn: a scribble elsewhere stays, the marked cell is redrawn.
  const std::vector<u8> composed = Bytes(f);
  std::memset(f->bits, 0xAB, f->ByteCount());
  MarkPageDirty(a, TRect{0, 0, 1, 1});  // (3, 5) on f: cell (0, 0)
  ComposeFrame();
  for (i32 y = 0; y < 24; ++y) {
    for (i32 x = 0; x < 32; ++x) {
      const bool redrawn = x < 4 && y < 8;
      for (int ch = 0; ch < 3; ++ch) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(f->stride) + static_cast<size_t>(3 * x + ch);
        ASSERT_EQ(f->bits[at], redrawn ? composed[at] : 0xAB) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Cells(f), "00000000/00000000/00000000");
  // Locked: nothing is marked and nothing redrawn, even cells that were dirty before the lock.
  MarkPageDirty(a, TRect{0, 0, 1, 1});
  LockScreen();
  MarkWholePageDirty(bg);
  std::memset(f->bits, 0x11, f->ByteCount());
  ComposeFrame();
  EXPECT_EQ(f->bits[0], 0x11);
  EXPECT_EQ(Cells(f), "10000000/00000000/00000000");
  UnlockScreen();
  ComposeFrame();
  EXPECT_EQ(f->bits[0], composed[0]);
  EXPECT_EQ(f->Row(20)[60], 0x11);  // marked only under the lock: never redrawn
}

// A chain source -> P1 -> P2 -> front whose grids lie in the wrong list order is still redrawn
// bottom up in one frame.
TEST_F(ComposeTest, ChainsOfPagesAreRedrawnInDependencyOrder) {
  TPage* f = CreatePage24(16, 16, true);
  ChangeFrontPage(f);
  TPage* src = Noise(8, 8, 9);
  TPage* p1 = CreatePage24(8, 8, false);
  TPage* p2 = CreatePage24(8, 8, false);
  Place(src, p1, 0, 0);  // p1's grid made first...
  Place(p1, p2, 0, 0);   // ...p2's in front of it in the list
  Place(p2, f, 4, 8);
  ASSERT_EQ(FirstDirtyGrid()->page, p2);
  MarkWholePageDirty(src);
  ComposeFrame();
  for (i32 y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(f->Row(8 + y) + 12, src->Row(y), 24), 0) << y;
  // A change of the source reaches the front page in the next frame, not one frame per link.
  for (size_t i = 0; i < src->ByteCount(); ++i) src->bits[i] ^= 0x5A;
  MarkWholePageDirty(src);
  ComposeFrame();
  for (i32 y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(f->Row(8 + y) + 12, src->Row(y), 24), 0) << y;
}

TEST_F(ComposeTest, GridsLiveWhileReferencedAndKeptOnesStay) {
  TPage* f = CreatePage24(16, 16, true);
  ChangeFrontPage(f);
  TPage* p = CreatePage24(8, 8, false);
  TPage* q = CreatePage24(8, 8, false);
  TSprite* s = Place(p, q, 0, 0);
  ASSERT_NE(FindDirtyGrid(q), nullptr);
  EXPECT_EQ(FindDirtyGrid(q)->refCount, 1);
  EXPECT_EQ(FindDirtyGrid(f)->refCount, 1);  // the front page's reference
  FreeSprite(s);
  EXPECT_EQ(FindDirtyGrid(q)->refCount, 0);
  ComposeFrame();
  EXPECT_EQ(FindDirtyGrid(q), nullptr);  // freed at the end of the frame
  EXPECT_NE(FindDirtyGrid(f), nullptr);
  // Another front page: the old one's grid loses its reference and goes with the next frame.
  TPage* g = CreatePage24(16, 16, false);
  ChangeFrontPage(g);
  EXPECT_EQ(Cells(g), "1111/1111");
  ComposeFrame();
  EXPECT_EQ(FindDirtyGrid(f), nullptr);
  // A kept grid stays without references, except through the release of every sprite.
  TSprite* k = Place(p, q, 0, 0);
  KeepAllSprites();
  k->keep = 0;
  FreeSprite(k);
  ComposeFrame();
  EXPECT_NE(FindDirtyGrid(q), nullptr);
  ReleaseSpriteAll();
  EXPECT_EQ(CountDirtyGrids(), 0);
}

TEST_F(ComposeTest, FillsClipTheirRectangleAndMarkIt) {
  TPage* p = CreatePage24(8, 8, false);
  TPage* e = CreatePage8(8, 8, false);
  AddDestinationRef(p);
  AddDestinationRef(e);
  FillPageRect(p, TRect{-2, 6, 5, 5}, 0x00102030);
  EXPECT_EQ(p->Row(7)[0], 0x10);  // blue from bits 16-23
  EXPECT_EQ(p->Row(7)[2], 0x30);
  EXPECT_EQ(p->Row(7)[9], 0);     // (3, 7): past the clipped width
  EXPECT_EQ(p->Row(5)[0], 0);
  EXPECT_EQ(Cells(p), "10");
  FillPageRect(e, TRect{0, 0, 8, 8}, 0x1234);
  EXPECT_EQ(e->Row(3)[3], 0x34);
  struct Case {
    i32 k;
    u8 out;  // from 0x34 = 52 towards 200
  } cases[] = {{1, 200}, {256, 52}, {129, (52 * 129 + 200 * 128) >> 8}, {0, 200}, {999, 52}};
  for (const Case& c : cases) {
    FillPageRect(e, TRect{0, 0, 8, 8}, 0x34);
    BlendFillPageRect(e, TRect{1, 1, 1, 1}, 200, c.k);
    EXPECT_EQ(e->Row(1)[1], c.out) << c.k;
    EXPECT_EQ(e->Row(1)[2], 0x34);
  }
}

// A runtime reset: sprites made after the init function go with their pages; kept ones stay
// unplaced and still, their unkept cross-fade page goes without leaving a pointer behind.
TEST_F(ComposeTest, ResetKeepsInitSpritesStillAndFreesTheRest) {
  TPage* f = CreatePage24(16, 16, true);
  SetFrontPage(f);  // start-up's screen page: no grid yet
  TPage* kp = Noise(8, 8, 1);
  TSprite* k = Place(kp, f, 2, 2);
  TSprite* kt = Place(kp, f, 0, 0);
  kt->transformed = 1;
  kt->transformWidth = 100;
  kt->transformHeight = 60;
  KeepPageAll();
  KeepAllSprites();
  k->moveState = 1;
  k->frameState = 2;
  k->alphaState = 1;
  k->rotateState = 2;
  k->xScale.state = 1;
  k->hideCount = -2;
  k->smooth = 1;
  k->crossFadePage = CreatePage24(8, 8, false);  // made after the init function
  TPage* up = CreatePage24(4, 4, false);
  TSprite* u = Place(up, f, 0, 0);
  const u32 uh = u->handle;
  SetScreenLockCount(3);
  ResetSprites();
  EXPECT_EQ(CountSprites(), 2);
  EXPECT_TRUE(IsSpriteMissing(uh));
  EXPECT_FALSE(IsPageLive(up));
  EXPECT_EQ(k->x, kSpriteUnplaced);
  EXPECT_EQ(k->moveState + k->frameState + k->alphaState + k->rotateState + k->xScale.state + k->hideCount, 0);
  EXPECT_EQ(k->crossFadePage, nullptr);
  EXPECT_EQ(kt->transformX, kSpriteUnplaced - 50);
  EXPECT_EQ(kt->transformY, kSpriteUnplaced - 30);
  EXPECT_EQ(GetScreenLockCount(), 0);
  ASSERT_NE(FindDirtyGrid(f), nullptr);  // the front page got its grid
  k->x = 4;
  k->y = 2;
  MarkWholePageDirty(kp);
  ComposeFrame();
  EXPECT_EQ(std::memcmp(f->Row(2) + 12, kp->Row(0), 24), 0);
}

// A runtime reset takes every sprite off the pages that stay: where a visible sprite stood the
// page is black, everything else keeps its pixels (hidden sprites drew nothing), and that holds
// when the game was reset from inside a screen lock. A kept sprite moved back shows again.
TEST_F(ComposeTest, ResetLeavesNoPictureOfTheSpritesBehind) {
  TPage* f = CreatePage24(32, 16, true);
  TPage* kept = CreatePage24(16, 16, true);  // an off-screen page made by the init function
  TPage* kp = Noise(8, 8, 3);
  ChangeFrontPage(f);
  const TColor backdrop = 0x00405060;
  FillPageRect(f, TRect{0, 0, 32, 16}, backdrop);
  FillPageRect(kept, TRect{0, 0, 16, 16}, backdrop);
  TSprite* k = Place(kp, f, 2, 2);
  KeepPageAll();
  KeepAllSprites();
  Place(Noise(4, 4, 4), f, 20, 4, 100);   // translucent
  Place(Noise(4, 4, 5), f, 5, 5);          // over the kept one
  TSprite* hidden = Place(Noise(4, 4, 6), f, 26, 10);
  hidden->hideCount = -1;
  TSprite* t = Place(Noise(2, 2, 7), f, 0, 0);
  t->transformed = 1;
  t->transformPage = Noise(6, 6, 8);
  t->transformWidth = t->transformHeight = 6;
  t->transformX = 12;
  t->transformY = 9;
  Place(Noise(4, 4, 9), kept, 4, 4);
  TPage* gone = CreatePage24(8, 8, false);
  Place(Noise(4, 4, 10), gone, 1, 1);
  ComposeFrame();
  ASSERT_EQ(std::memcmp(f->Row(2) + 6, kp->Row(0), 24), 0);  // the kept sprite is drawn
  SetScreenLockCount(2);
  ResetSprites();
  ComposeFrame();
  struct Area {
    TRect r;
  } stood[] = {{{2, 2, 8, 8}}, {{20, 4, 4, 4}}, {{5, 5, 4, 4}}, {{12, 9, 6, 6}}};
  auto black = [&](i32 x, i32 y) {
    for (const Area& a : stood)
      if (x >= a.r.x && x < a.r.x + a.r.w && y >= a.r.y && y < a.r.y + a.r.h) return true;
    return false;
  };
  for (i32 y = 0; y < 16; ++y)
    for (i32 x = 0; x < 32; ++x) {
      const u8* px = f->Row(y) + x * 3;
      const u32 want = black(x, y) ? 0u : backdrop;
      EXPECT_EQ(u32{px[0]} << 16 | u32{px[1]} << 8 | px[2], want) << x << "," << y;
    }
  for (i32 y = 0; y < 16; ++y)
    for (i32 x = 0; x < 16; ++x) {
      const bool in = x >= 4 && x < 8 && y >= 4 && y < 8;
      EXPECT_EQ(kept->Row(y)[x * 3 + 1], in ? 0 : 0x50) << x << "," << y;
    }
  EXPECT_FALSE(IsPageLive(gone));
  // The kept sprite is still there, unplaced; moved back it is drawn as before.
  ASSERT_EQ(CountSprites(), 1);
  k->x = k->y = 2;
  MarkSpriteArea(k);
  ComposeFrame();
  for (i32 y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(f->Row(2 + y) + 6, kp->Row(y), 24), 0) << y;
}

// Pages freed while sprites still use them (the release of every page, a forced release) are
// forgotten by the sprites, the grids and the presenter; nothing reads them afterwards.
TEST_F(ComposeTest, PagesFreedUnderSpritesAreForgotten) {
  TPage* f = CreatePage24(16, 16, true);
  ChangeFrontPage(f);
  TPage* a = Noise(8, 8, 2, true);
  TPage* b = CreatePage24(8, 8, false);
  TSprite* onB = Place(a, b, 0, 0);
  TSprite* ofB = Place(b, f, 4, 4);
  EXPECT_TRUE(IsPageUsedBySprites(b));
  EXPECT_TRUE(IsPageUsedBySprites(a->alphaPage));
  EXPECT_EQ(IsPageShownBySprite(b), 1);
  EXPECT_FALSE(IsPageUsedBySprites(a));
  ReleasePage(b, true);
  EXPECT_EQ(onB->dstPage, nullptr);
  EXPECT_EQ(ofB->srcPage, nullptr);
  EXPECT_EQ(FindDirtyGrid(b), nullptr);
  MarkWholePageDirty(a);
  MarkWholePageDirty(f);
  ComposeFrame();
  ReleasePage(f, true);
  EXPECT_EQ(GetFrontPage(), nullptr);
  EXPECT_EQ(CountDirtyGrids(), 0);
  MarkWholePageDirty(a);
  ComposeFrame();
  FreeSprite(onB);
  FreeSprite(ofB);
  EXPECT_EQ(CountSprites(), 0);
}

}  // namespace
}  // namespace quenor
