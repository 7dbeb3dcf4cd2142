// Sprite motion on an injected script clock: easing curves at fixed times, chained zero-time
// moves, frame tables (stop, loop, catch-up, cell -2, sync, limits), the smooth cross-fade,
// transparency tables, rotation, scale tables, transform page sizes and rebuilds, and the
// waits ending on the right tick.
#include <cmath>
#include <cstring>

#include "gfx_call_test_env.h"

namespace quenor {
namespace {

class MotionTest : public test::GfxCallTest {
 protected:
  // A 30 x 20 source page of three 10-wide cells per row (cell c: value 10 * (c + 1)) and a
  // sprite of its first cell on the front page.
  TSprite* CellSprite() {
    TPage* src = CreatePage24(30, 20, false);
    for (i32 y = 0; y < 20; ++y)
      for (i32 x = 0; x < 30; ++x) std::memset(src->Row(y) + 3 * x, 10 * (x / 10 + 3 * (y / 10) + 1), 3);
    return SpriteFromHandle(static_cast<u32>(Run("sprite_create", {H(src), I(0), I(0), I(10), I(10)})));
  }
  // The script clock at `ms`, then one frame.
  void FrameAt(i32 ms) {
    SetScriptTime(ms);
    ComposeFrame();
  }
  // A game screen of w x h (the transform pages are cut to it), with a new front page.
  void UseScreen(i32 w, i32 h) {
    test::BeginCompose("CLIENT_WIDTH\t" + std::to_string(w) + "\nCLIENT_HEIGHT\t" + std::to_string(h) + "\n");
    SetSpriteStepHooks({TickSprite, StepSpriteMove});
    front_ = CreatePage24(w, h, true);
    ChangeFrontPage(front_);
  }
  // Runs a waiting call once as the interpreter would: true while it waits (the arguments
  // stay on the stack for the next run), false once it pushed its result.
  bool Waits(const char* name, TSprite* s, bool push) {
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key));
    if (push) StackPushValue(HS(s));
    const i32 r = Call(key, 1);
    if (r == kRunYield) {
      SetRunState(kRunOn);
      return true;
    }
    StackPop();
    return false;
  }
  // Ticks of `step` ms from `start` until the wait ends; the tick (1-based) it ended on.
  int WaitTicks(const char* name, TSprite* s, i32 start, i32 step, int limit = 200) {
    bool push = true;
    for (int n = 1; n <= limit; ++n) {
      FrameAt(start + n * step);
      if (!Waits(name, s, push)) return n;
      push = false;
    }
    return -1;
  }
};

TEST_F(MotionTest, MovesEaseByTheirBits) {
  struct Case {
    u32 bits;
    i32 e;
    i32 x, y;
  } cases[] = {
      {0, 250, 250, 500},                        {0, 1000, 1000, 2000},
      {kEaseXIn, 250, 76, 500},                  {kEaseXIn, 500, 292, 1000},
      {kEaseXOut, 250, 382, 500},                {kEaseXOut, 750, 923, 1500},
      {kEaseYIn, 250, 250, 152},                 {kEaseYOut, 500, 500, 1414},
      {kEaseXIn | kEaseYOut, 750, 617, 1847},    {kEaseXOut, 1200, 1000, 2000},  // past the time: arrived
  };
  for (const Case& c : cases) {
    TSprite* s = CellSprite();
    Run("sprite_move", {HS(s), I(0), I(0)});
    FrameAt(1000);
    ASSERT_EQ(s->x, 0);
    Run("sprite_move", {HS(s), I(1000), I(2000), I(static_cast<i32>(1000 | c.bits))});
    EXPECT_EQ(Run("is_sprite_move", {HS(s)}), 1);
    FrameAt(1000 + c.e);
    EXPECT_EQ(s->x, c.x) << std::hex << c.bits << std::dec << " at " << c.e;
    EXPECT_EQ(s->y, c.y) << std::hex << c.bits << std::dec << " at " << c.e;
    EXPECT_EQ(s->moveState, c.e >= 1000 ? 2 : 1);
    Run("sprite_release", {HS(s)});
  }
  // Easing toward smaller values truncates toward zero: 10 - 1000 + 1000 sin(3/8 pi) = -66.1.
  TSprite* s = CellSprite();
  Run("sprite_move", {HS(s), I(10), I(0)});
  FrameAt(0);
  Run("sprite_move", {HS(s), I(-990), I(0), I(static_cast<i32>(1000 | kEaseXIn))});
  FrameAt(250);
  EXPECT_EQ(s->x, -66);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(MotionTest, ZeroTimeMovesChainBeforeAFrame) {
  TSprite* s = CellSprite();
  EXPECT_EQ(s->x, kSpriteUnplaced);
  EXPECT_EQ(Run("sprite_get_pos_x", {HS(s)}), 0);  // never moved
  Run("sprite_move", {HS(s), I(4), I(5)});
  Run("sprite_move", {HS(s), I(9), I(7)});  // starts from (4, 5), not from the unplaced spot
  EXPECT_EQ(s->fromX, 4);
  EXPECT_EQ(Run("sprite_get_pos_x", {HS(s)}), 9);
  EXPECT_EQ(Run("sprite_get_pos_y", {HS(s)}), 7);
  EXPECT_EQ(s->x, kSpriteUnplaced);  // applied by the next frame
  // The frame marks where it was (the first target: it never stood there, the move starts
  // from it) and where it now is, on the destination page.
  ComposeFrame();
  EXPECT_EQ(s->x, 9);
  EXPECT_EQ(s->y, 7);
  EXPECT_EQ(s->moveState, 2);
  // A timed move after a zero-time one not yet applied starts from its target.
  Run("sprite_move", {HS(s), I(20), I(20)});
  Run("sprite_move", {HS(s), I(30), I(20), I(100)});
  EXPECT_EQ(s->fromX, 20);
  FrameAt(GetScriptTime() + 50);
  EXPECT_EQ(s->x, 25);
  // A move marks the old and the new rectangle on the destination page.
  ComposeFrame();
  ASSERT_EQ(test::GridCells(front_), "00000000/00000000/00000000");
  Run("sprite_move", {HS(s), I(0), I(0)});
  EXPECT_EQ(test::GridCells(front_), "00000000/00000000/00000011");  // the old place, marked by the call
  ComposeFrame();
  Run("sprite_move", {HS(s), I(0), I(0)});
  ComposeFrame();
  EXPECT_EQ(Pixel(front_, 0, 0), std::vector<u8>(3, 10));
}

TEST_F(MotionTest, FrameTablesStopLoopAndReturnToTheCreationCell) {
  struct Case {
    const char* what;
    std::vector<i32> table;  // cell, time, ... (optionally a lone last cell)
    std::vector<std::pair<i32, i32>> at;  // (ms after the define, expected source x)
    i32 endState;
  } cases[] = {
      {"stops on the last", {0, 100, 1, 100, 2, -1}, {{0, 0}, {99, 0}, {100, 10}, {199, 10}, {200, 20}, {900, 20}}, 0},
      {"lone last cell", {0, 100, 1, 100, 2}, {{0, 0}, {100, 10}, {200, 20}, {5000, 20}}, 0},
      {"loops", {0, 100, 1, 100}, {{0, 0}, {100, 10}, {200, 0}, {350, 10}}, 2},
      {"zero-time entries pass at once", {2, 0, 1, 100}, {{0, 10}, {99, 10}, {100, 10}}, 2},
  };
  for (const Case& c : cases) {
    TSprite* s = CellSprite();
    std::vector<TValue> args{HS(s)};
    for (i32 v : c.table) args.push_back(I(v));
    SetScriptTime(5000);
    RunList("sprite_animate_define", args);
    for (auto [ms, x] : c.at) {
      FrameAt(5000 + ms);
      EXPECT_EQ(s->srcX, x) << c.what << " at " << ms;
    }
    EXPECT_EQ(s->frameState, c.endState) << c.what;
    Run("sprite_release", {HS(s)});
  }
  // Cell -2 returns to the rectangle given at creation; cells count along the page's rows.
  TPage* src = CreatePage24(30, 20, false);
  TSprite* s = SpriteFromHandle(static_cast<u32>(Run("sprite_create", {H(src), I(5), I(7), I(10), I(10)})));
  SetScriptTime(0);
  Run("sprite_animate_define", {HS(s), I(4), I(100), I(-2), I(-1)});
  FrameAt(0);
  EXPECT_EQ((std::pair{s->srcX, s->srcY}), (std::pair{10, 10}));
  FrameAt(100);
  EXPECT_EQ((std::pair{s->srcX, s->srcY}), (std::pair{5, 7}));
  // The sprite alone stops the animation.
  Run("sprite_animate_define", {HS(s), I(1), I(100), I(2), I(100)});
  Run("sprite_animate_define", {HS(s)});
  EXPECT_EQ(s->frameState, 0);
  EXPECT_EQ(s->frameCount, 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(MotionTest, FrameTablesCatchUpSyncAndRefuseTheSixtyFourthPair) {
  // After 20 s without frames a 100 ms table steps 100 entries in one tick, the rest in the next.
  TSprite* s = CellSprite();
  SetScriptTime(1000);
  Run("sprite_animate_define", {HS(s), I(0), I(100), I(1), I(100), I(2), I(100)});
  FrameAt(1000);
  EXPECT_EQ(s->srcX, 0);
  FrameAt(21000);
  EXPECT_EQ(s->srcX, 10);  // index 100 mod 3
  FrameAt(21000);
  EXPECT_EQ(s->srcX, 20);  // index 200 mod 3, caught up
  EXPECT_EQ(s->frameStart, 21000);

  // The sync form starts its clock at the last multiple of the total time: 1,700 -> 1,000.
  SetScriptTime(1700);
  Run("sprite_animate_define_sync", {HS(s), I(0), I(500), I(1), I(500)});
  EXPECT_EQ(s->frameStart, 1000);
  FrameAt(1700);
  EXPECT_EQ(s->srcX, 10);
  Run("sprite_animate_define", {HS(s), I(0), I(500), I(1), I(500)});
  FrameAt(1700);
  EXPECT_EQ(s->srcX, 0);

  // 63 pairs and a lone cell fit; a 64th pair is refused, keeping count and state.
  std::vector<i32> values;
  for (int i = 0; i < 63; ++i) values.insert(values.end(), {i % 3, 10});
  auto define = [&](const char* name, const std::vector<i32>& v) {
    std::vector<TValue> args{HS(s)};
    for (i32 x : v) args.push_back(I(x));
    RunList(name, args);
  };
  std::vector<i32> fits = values;
  fits.push_back(2);
  define("sprite_animate_define", fits);
  EXPECT_EQ(s->frameCount, 64);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  Run("sprite_animate_define", {HS(s)});
  std::vector<i32> tooMany = values;
  tooMany.insert(tooMany.end(), {1, 10});
  define("sprite_animate_define", tooMany);
  EXPECT_EQ(Reports(), One("sprite_animate_define : アニメデータが多すぎです！"));
  EXPECT_EQ(s->frameCount, 0);
  EXPECT_EQ(s->frameState, 0);
  // sprite_animate_add starts an empty table and appends to a running one.
  Run("sprite_animate_add", {HS(s), I(1), I(100)});
  EXPECT_EQ(s->frameState, 1);
  Run("sprite_animate_add", {HS(s), I(2), I(100)});
  EXPECT_EQ(s->frameCount, 2);
  define("sprite_animate_add", tooMany);
  EXPECT_EQ(Reports(), One("sprite_animate_add : アニメデータが多すぎです！"));
  EXPECT_EQ(s->frameCount, 2);
}

TEST_F(MotionTest, SmoothAnimationCrossFadesIntoTheNextCell) {
  // Cell 0 is 10, cell 1 is 20: halfway through a 100 ms frame the picture is
  // (10 * 129 + 20 * 128) >> 8 with k = 255 - 50 * 255 / 100 = 128.
  TSprite* s = CellSprite();
  Run("sprite_move", {HS(s), I(0), I(0)});
  SetScriptTime(0);
  Run("sprite_animate_define", {HS(s), I(0), I(100), I(1), I(100)});
  Run("ps_sprite_set_smooth_animation", {HS(s)});
  FrameAt(0);
  ASSERT_NE(s->crossFadePage, nullptr);
  EXPECT_EQ(Pixel(s->crossFadePage, 0, 0), std::vector<u8>(3, 10));
  FrameAt(50);
  const u8 half = static_cast<u8>((10 * 129 + 20 * 128) >> 8);
  EXPECT_EQ(Pixel(s->crossFadePage, 0, 0), std::vector<u8>(3, half));
  EXPECT_EQ(Pixel(front_, 3, 3), std::vector<u8>(3, half));  // the compositor shows the cross-fade
  FrameAt(80);  // less than 50 ms since the last refresh: unchanged
  EXPECT_EQ(Pixel(s->crossFadePage, 0, 0), std::vector<u8>(3, half));
  FrameAt(100);  // the next frame starts: cell 1 fading into cell 0
  EXPECT_EQ(Pixel(s->crossFadePage, 0, 0), std::vector<u8>(3, 20));
  Run("ps_sprite_set_smooth_animation", {I(1)});
  EXPECT_EQ(Reports(), One("ps_sprite_set_smooth_animation: スプライトが存在しません"));
}

TEST_F(MotionTest, TransparencyTables) {
  TSprite* s = CellSprite();
  Run("sprite_alfa_set", {HS(s), I(128)});
  EXPECT_EQ(s->transparency, 128);
  EXPECT_EQ(s->alphaState, 0);
  SetScriptTime(1000);
  Run("sprite_alfa_set", {HS(s), I(255), I(500)});
  FrameAt(1250);
  EXPECT_EQ(s->transparency, (250 * 255 + 250 * 128) / 500);
  FrameAt(1500);
  EXPECT_EQ(s->transparency, 255);
  FrameAt(1501);
  EXPECT_EQ(s->alphaState, 0);
  // Sync: (0, 500), (255, 500) defined at 1,700 runs from 1,000: 200 ms into the second step.
  Run("sprite_alfa_set", {HS(s), I(0)});
  SetScriptTime(1700);
  Run("sprite_alfa_define_sync", {HS(s), I(0), I(500), I(255), I(500)});
  FrameAt(1700);
  EXPECT_EQ(s->transparency, 200 * 255 / 500);
  FrameAt(2500);
  EXPECT_EQ(s->transparency, 0);  // looped: the first step again, from 0 (at 255 a moment ago)
  EXPECT_EQ(s->alphaState, 2);
  // sprite_tl_set ends a running table on its value at the next step...
  Run("sprite_tl_set", {HS(s), I(77)});
  FrameAt(2510);
  EXPECT_EQ(s->transparency, 77);
  EXPECT_EQ(s->alphaState, 0);
  // ...and leaves an idle sprite alone.
  Run("sprite_tl_set", {HS(s), I(5)});
  FrameAt(2550);
  EXPECT_EQ(s->transparency, 77);
  // Values are held to 0..255; longer lists than the table holds are cut to it.
  Run("sprite_alfa_define", {HS(s), I(300), I(0)});
  FrameAt(2600);
  EXPECT_EQ(s->transparency, 255);
  u32 key;
  ASSERT_TRUE(SyscallKeyOfName("sprite_alfa_define", &key));
  for (int i = 0; i < 40; ++i) {
    StackPushValue(I(10));
    StackPushValue(I(i));
  }
  StackPushValue(HS(s));
  Call(key, 81);
  StackPop();
  EXPECT_EQ(s->alphaCount, kSpriteAlphaEntries - 1);
  EXPECT_EQ(s->alphas[kSpriteAlphaEntries - 1].time, -1);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(MotionTest, TransformPagesBySizeAndScale) {
  UseScreen(640, 480);
  struct Case {
    i32 w, h;
    float xs, ys;
    i32 x, y;
    TRect page;  // transform x, y, width, height
  } cases[] = {
      {40, 30, 1.0f, 1.0f, 320, 240, {270, 190, 100, 100}},   // r = 25, R = 26, N = 1
      {100, 60, 1.0f, 1.0f, 320, 240, {220, 140, 200, 200}},  // r = 58.3, R = 59, N = 2
      {40, 30, 1.5f, 1.0f, 320, 240, {270, 190, 100, 100}},   // R = 38: still N = 1
      {40, 30, 1.0f, -2.0f, 320, 240, {220, 140, 200, 200}},  // |y scale|: R = 51, N = 2
      {40, 30, 1.0f, 1.0f, 10, 20, {0, 0, 100, 100}},         // pushed off the top left
      {40, 30, 1.0f, 1.0f, 600, 450, {550, 400, 90, 80}},     // cut at the screen's edges
  };
  for (const Case& c : cases) {
    TPage* src = CreatePage24(c.w, c.h, false);
    TSprite* s = NewSprite(src, 0, 0, c.w, c.h, front_);
    s->transformed = 1;
    s->x = c.x;
    s->y = c.y;
    s->xScale.scale = c.xs;
    s->yScale.scale = c.ys;
    ComposeFrame();
    ASSERT_NE(s->transformPage, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ((TRect{s->transformX, s->transformY, s->transformWidth, s->transformHeight}), c.page)
        << c.w << "x" << c.h << " scale " << c.xs << "," << c.ys << " at " << c.x << "," << c.y;
    EXPECT_EQ((std::pair{s->transformPage->width, s->transformPage->height}), (std::pair{c.page.w, c.page.h}));
    ReleaseSpriteAll();
  }
}

TEST_F(MotionTest, TransformPageIsRebuiltOnlyWhenTheTransformOrSourceChanges) {
  UseScreen(640, 480);
  TPage* src = CreatePage24(4, 2, false);
  std::memset(src->bits, 90, src->ByteCount());
  AlphaOf(src, 0);
  TSprite* s = SpriteFromHandle(static_cast<u32>(Run("sprite_create_transformed", {H(src)})));
  Run("sprite_move", {HS(s), I(100), I(100)});
  FrameAt(1000);
  TPage* page = s->transformPage;
  ASSERT_NE(page, nullptr);
  // The unturned copy of 4 x 2 is centred in the 100 x 100 page: at (48, 49); the rest is
  // transparent, so the front page shows just the sprite's 4 x 2 pixels at (98, 99).
  EXPECT_EQ(Pixel(page, 48, 49), std::vector<u8>(3, 90));
  EXPECT_EQ(page->alphaPage->Row(49)[48], 0);
  EXPECT_EQ(page->alphaPage->Row(48)[48], 255);
  EXPECT_EQ(Pixel(front_, 98, 99), std::vector<u8>(3, 90));
  EXPECT_EQ(Pixel(front_, 97, 99), std::vector<u8>(3, 0));
  // A frame with nothing changed leaves the page as it is (a byte poked into it stays).
  page->Row(0)[0] = 123;
  const i32 stamp = s->transformStamp;
  FrameAt(1100);
  EXPECT_EQ(s->transformStamp, stamp);
  EXPECT_EQ(page->Row(0)[0], 123);
  // A change of angle rebuilds it (same size: the same page, drawn again).
  Run("sprite_rotate", {HS(s), F(180.0f)});
  FrameAt(1200);
  EXPECT_EQ(s->transformPage, page);
  EXPECT_EQ(s->transformStamp, 1200);
  EXPECT_EQ(page->Row(0)[0], 90);
  // So does a change of the source page.
  page->Row(0)[0] = 123;
  FrameAt(1300);
  EXPECT_EQ(page->Row(0)[0], 123);
  MarkPageDirty(src, TRect{0, 0, 1, 1});
  FrameAt(1400);
  EXPECT_EQ(page->Row(0)[0], 90);
  // A hidden sprite is not rebuilt until it shows again.
  Run("sprite_alfa_set", {HS(s), I(255)});
  Run("sprite_rotate", {HS(s), F(90.0f)});
  FrameAt(1500);
  EXPECT_EQ(s->transformStamp, 0);
}

TEST_F(MotionTest, RotationAndScaleTables) {
  UseScreen(640, 480);
  TPage* src = CreatePage24(10, 10, false);
  TSprite* s = SpriteFromHandle(static_cast<u32>(Run("sprite_create", {H(src)})));
  SetScriptTime(1000);
  Run("sprite_rotate", {HS(s), F(90.0f), I(1000)});
  EXPECT_EQ(s->transformed, 1);
  FrameAt(1500);
  EXPECT_FLOAT_EQ(s->angle, 45.0f);
  FrameAt(2000);
  EXPECT_FLOAT_EQ(s->angle, 90.0f);
  EXPECT_EQ(s->rotateState, 0);
  // Turning without end keeps the rate and stays within one turn.
  SetScriptTime(3000);
  Run("sprite_rotate", {HS(s), F(180.0f), I(1000), I(1)});
  FrameAt(4500);
  EXPECT_FLOAT_EQ(s->angle, 225.0f);
  FrameAt(6000);
  EXPECT_FLOAT_EQ(s->angle, 0.0f);  // 360 degrees
  EXPECT_EQ(s->rotateState, 2);
  Run("sprite_rotate", {HS(s), F(30.0f)});
  EXPECT_EQ(s->rotateState, 0);
  EXPECT_FLOAT_EQ(s->angle, 30.0f);

  struct Case {
    u32 easing;
    float at500;
  } cases[] = {{0, 1.5f}, {kEaseXIn, 1.2928931713104248f}, {kEaseXOut, 1.7071068286895752f}};
  for (const Case& c : cases) {
    Run("sprite_xmodify_set", {HS(s), F(1.0f)});
    SetScriptTime(10000);
    Run("sprite_xmodify_define", {HS(s), F(2.0f), I(static_cast<i32>(1000 | c.easing))});
    FrameAt(10500);
    EXPECT_FLOAT_EQ(s->xScale.scale, c.at500) << c.easing;
    FrameAt(11000);
    EXPECT_FLOAT_EQ(s->xScale.scale, 2.0f);
    EXPECT_EQ(s->xScale.state, 2);  // a table ending with a pair loops
  }
  // Set at once, the y scale tweens, the queries push floats (1.0 for a missing sprite).
  Run("sprite_xmodify_set", {HS(s), F(0.5f)});
  EXPECT_FLOAT_EQ(s->xScale.scale, 0.5f);
  EXPECT_EQ(s->transformStamp, 0);
  SetScriptTime(20000);
  Run("sprite_ymodify_set", {HS(s), F(3.0f), I(100)});
  FrameAt(20050);
  EXPECT_FLOAT_EQ(s->yScale.scale, 2.0f);
  FrameAt(20200);
  EXPECT_FLOAT_EQ(s->yScale.scale, 3.0f);
  EXPECT_EQ(s->yScale.state, 0);  // (3, 100), (3, end): stops on the closing value
  TValue x = RunValue("ps_sprite_xmodify_get%", {HS(s)});
  EXPECT_EQ(x.type, kTypeFloat);
  EXPECT_FLOAT_EQ(x.payload.f, 0.5f);
  EXPECT_FLOAT_EQ(RunValue("ps_sprite_ymodify_get%", {HS(s)}).payload.f, 3.0f);
  EXPECT_FLOAT_EQ(RunValue("ps_sprite_ymodify_get%", {I(5)}).payload.f, 1.0f);
  EXPECT_EQ(Reports(), One("ps_sprite_ymodify_get%: スプライトが存在しません"));
}

TEST_F(MotionTest, WaitsEndOnTheRightTick) {
  TSprite* s = CellSprite();
  Run("sprite_move", {HS(s), I(0), I(0)});
  FrameAt(0);
  // A 100 ms move, frames every 30 ms: still moving at 30, 60, 90, arrived at 120.
  Run("sprite_move", {HS(s), I(10), I(0), I(100)});
  EXPECT_EQ(WaitTicks("sprite_move_wait", s, 0, 30), 4);
  EXPECT_EQ(CurrentFrame()->wake_time, 0u);
  // A looping frame table satisfies its wait after the first cycle (state 2).
  SetScriptTime(1000);
  Run("sprite_animate_define", {HS(s), I(0), I(100), I(1), I(100)});
  EXPECT_EQ(WaitTicks("sprite_animate_wait", s, 1000, 40), 5);  // wraps at 200: the tick at 1,200
  // A fade over 500 ms at 100 ms frames ends with the frame at 1,500.
  SetScriptTime(1000);
  Run("sprite_alfa_set", {HS(s), I(255), I(500)});
  EXPECT_EQ(WaitTicks("sprite_alfa_wait", s, 1000, 100), 5);
  // While waiting the frame's wake time is the next tick.
  Run("sprite_move", {HS(s), I(50), I(0), I(1000)});
  SetScriptTime(7000);
  ASSERT_TRUE(Waits("sprite_move_wait", s, true));
  EXPECT_EQ(CurrentFrame()->wake_time, 7001u);
  // Under a screen lock the main thread does not wait at all.
  LockScreen();
  EXPECT_FALSE(Waits("sprite_move_wait", s, false));
  UnlockScreen();
  // A missing sprite ends the wait after its report.
  EXPECT_FALSE(Waits("sprite_move_wait", nullptr, true));
  EXPECT_EQ(Reports(), One("sprite_move_wait : スプライトが存在しません"));
}

TEST_F(MotionTest, MissingSpritesAreReportedByEveryCall) {
  struct Case {
    const char* call;
    std::vector<TValue> args;
    const char* text;
  } cases[] = {
      {"sprite_move", {I(3), I(0), I(0)}, "sprite_move : スプライトが存在しません"},
      {"sprite_animate_define", {I(3)}, "sprite_animate_define : スプライトが存在しません"},
      {"sprite_animate_define_sync", {I(3)}, "sprite_animate_define : スプライトが存在しません"},
      {"sprite_animate_add", {I(3)}, "sprite_animate_add : スプライトが存在しません"},
      {"sprite_alfa_define", {I(3)}, "sprite_alfa_define : スプライトが存在しません"},
      {"sprite_alfa_define_sync", {I(3)}, "sprite_alfa_define : スプライトが存在しません"},
      {"sprite_alfa_set", {I(3), I(0)}, "sprite_alfa_set : スプライトが存在しません"},
      {"sprite_tl_set", {I(3), I(0)}, "sprite_tl_set : スプライトが存在しません"},
      {"sprite_rotate", {I(3), F(1.0f)}, "sprite_rotate : スプライトが存在しません"},
      {"sprite_xmodify_define", {I(3)}, "sprite_xmodify_define : スプライトが存在しません"},
      {"sprite_xmodify_set", {I(3), F(1.0f)}, "sprite_xmodify_set : スプライトが存在しません"},
      {"sprite_ymodify_define", {I(3)}, "sprite_ymodify_define : スプライトが存在しません"},
      {"sprite_ymodify_set", {I(3), F(1.0f)}, "sprite_ymodify_set : スプライトが存在しません"},
      {"ps_sprite_xmodify_get%", {I(3)}, "ps_sprite_xmodify_get%: スプライトが存在しません"},
      {"sprite_animate_wait", {I(3)}, "sprite_animate_wait : スプライトが存在しません"},
      {"sprite_alfa_wait", {I(3)}, "sprite_alfa_wait : スプライトが存在しません"},
  };
  for (const Case& c : cases) {
    RunList(c.call, c.args);
    EXPECT_EQ(Reports(), One(c.text)) << c.call;
  }
}

}  // namespace
}  // namespace quenor
