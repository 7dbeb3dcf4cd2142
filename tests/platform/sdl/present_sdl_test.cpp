// The composed front page in the real SDL window (software renderer): three alpha sprites over a
// background, composed, painted and read back from the renderer, at scale 1 and 1.5, with black
// borders, and no frame shown while nothing changes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "files/main_window.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "platform/sdl/window_sdl.h"
#include "sdl_test_env.h"
#include "vm/handles.h"

namespace quenor {
namespace {

// What the renderer holds just before each present: the whole window as B,G,R.
struct Readback {
  int presents = 0;
  int w = 0, h = 0;
  std::vector<u8> bgr;
};
Readback g_back;

void ReadBack(WindowId, SDL_Renderer* r) {
  ++g_back.presents;
  SDL_GetRendererOutputSize(r, &g_back.w, &g_back.h);
  std::vector<u32> px(static_cast<size_t>(g_back.w) * static_cast<size_t>(g_back.h));
  ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), g_back.w * 4), 0) << SDL_GetError();
  g_back.bgr.resize(px.size() * 3);
  for (size_t i = 0; i < px.size(); ++i) {
    g_back.bgr[3 * i] = static_cast<u8>(px[i]);
    g_back.bgr[3 * i + 1] = static_cast<u8>(px[i] >> 8);
    g_back.bgr[3 * i + 2] = static_cast<u8>(px[i] >> 16);
  }
}

const u8* Shown(int x, int y) { return &g_back.bgr[(static_cast<size_t>(y) * static_cast<size_t>(g_back.w) + static_cast<size_t>(x)) * 3]; }

// A smooth page (so that a rescaled pixel can be checked against its neighbours) with an
// alpha page running from opaque at the left to half transparent at the right.
TPage* Smooth(i32 w, i32 h, int base, bool alpha) {
  TPage* p = CreatePage24(w, h, false);
  for (i32 y = 0; y < h; ++y)
    for (i32 x = 0; x < w; ++x) {
      u8* px = p->Row(y) + 3 * x;
      px[0] = static_cast<u8>(base + 2 * x);
      px[1] = static_cast<u8>(base / 2 + 3 * y);
      px[2] = static_cast<u8>(200 - x - y);
    }
  if (alpha) {
    p->alphaPage = CreatePage8(w, h, false);
    p->ownsAlpha = 1;
    for (i32 y = 0; y < h; ++y)
      for (i32 x = 0; x < w; ++x) p->alphaPage->Row(y)[x] = static_cast<u8>(x * 128 / w);
  }
  return p;
}

class PresentSdlTest : public SdlWindowFixture {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SdlWindowFixture::SetUp();
    SetEnvTextForTests("CLIENT_WIDTH\t96\nCLIENT_HEIGHT\t72\n[EOF]\n");
    ResetAccessorsForTests();
    ReleaseSpriteAll();
    ResetCompositorForTests();
    ResetPresenterForTests();
    SetSdlBeforePresentHook(&ReadBack);
    g_back = Readback{};
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    ReleaseSpriteAll();
    ResetCompositorForTests();
    ResetPresenterForTests();
    ReleasePageAll();
    ClearHandleTable();
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    SdlWindowFixture::TearDown();
  }
  // The scene: a background and three alpha sprites, one of them faded.
  TPage* Scene() {
    TPage* front = CreatePage24(96, 72, true);
    ChangeFrontPage(front);
    auto place = [&](TPage* p, i32 x, i32 y, i32 t) {
      TSprite* s = NewSprite(p, 0, 0, p->width, p->height, front);
      s->x = x;
      s->y = y;
      s->transparency = t;
    };
    place(Smooth(96, 72, 10, false), 0, 0, 0);
    place(Smooth(40, 30, 60, true), 5, 8, 0);
    place(Smooth(30, 40, 90, true), 50, 20, 70);
    place(Smooth(36, 24, 30, true), 30, 40, 0);
    ComposeFrame();
    return front;
  }
  // Handles the window system's own events until no frame has followed for a while (bounded).
  void Settle() {
    int quiet = 0;
    for (int i = 0; i < 100 && quiet < 5; ++i) {
      const int before = g_back.presents;
      ProcessPendingMessages();
      SDL_Delay(5);
      quiet = g_back.presents == before ? quiet + 1 : 0;
    }
  }
  void Paint() {
    const int before = g_back.presents;
    for (int i = 0; i < 20 && g_back.presents == before; ++i) {
      ProcessPendingMessages();
      SDL_Delay(1);
    }
  }
};

TEST_F(PresentSdlTest, TheWindowShowsTheComposedFrontPagePixelForPixel) {
  TPage* front = Scene();
  SetPresentOffset(20, 10);
  Paint();
  ASSERT_GT(g_back.presents, 0) << "no frame was shown";
  ASSERT_EQ(g_back.w, 320);
  for (int y = 0; y < 72; ++y) {
    ASSERT_EQ(std::memcmp(Shown(20, 10 + y), front->Row(y), 96 * 3), 0) << "row " << y;
  }
  // Black around the image.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{19, 40}, std::pair{116, 40}, std::pair{50, 9}, std::pair{50, 82}, std::pair{319, 239}}) {
    EXPECT_EQ(Shown(x, y)[0] | Shown(x, y)[1] | Shown(x, y)[2], 0) << x << "," << y;
  }
  // Nothing changed: no frame; an expose from the system shows the same picture again. (A
  // window system sends exposes of its own when the window appears: those are let pass first.)
  Settle();
  const int presents = g_back.presents;
  ComposeFrame();
  ProcessPendingMessages();
  EXPECT_EQ(g_back.presents, presents);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = sdl_id_;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  Paint();
  EXPECT_EQ(g_back.presents, presents + 1);
  EXPECT_EQ(std::memcmp(Shown(20, 10 + 30), front->Row(30), 96 * 3), 0);
}

// At scale 1.5 the window shows the stretch page 1:1, and every pixel lies within the values of
// the front-page pixels around the point it maps to.
TEST_F(PresentSdlTest, AScaledWindowFollowsTheBilinearRule) {
  TPage* front = Scene();
  SetPresentScale(144, 108, 1.5, 1.5);
  Paint();
  const TPage* st = GetPresentState().stretchPage;
  ASSERT_NE(st, nullptr);
  for (int y = 0; y < 108; ++y) ASSERT_EQ(std::memcmp(Shown(0, y), st->Row(y), 144 * 3), 0) << "row " << y;
  int checked = 0;
  for (int y = 0; y < 108; ++y) {
    for (int x = 0; x < 144; ++x) {
      const double u = (x + 0.5) / 1.5 - 0.5, v = (y + 0.5) / 1.5 - 0.5;
      const int x0 = std::clamp(static_cast<int>(u) - 1, 0, 95), x1 = std::clamp(static_cast<int>(u) + 2, 0, 95);
      const int y0 = std::clamp(static_cast<int>(v) - 1, 0, 71), y1 = std::clamp(static_cast<int>(v) + 2, 0, 71);
      for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int sy = y0; sy <= y1; ++sy)
          for (int sx = x0; sx <= x1; ++sx) {
            lo = std::min<int>(lo, front->Row(sy)[3 * sx + c]);
            hi = std::max<int>(hi, front->Row(sy)[3 * sx + c]);
          }
        const int got = Shown(x, y)[c];
        ASSERT_TRUE(got >= lo && got <= hi) << x << "," << y << " channel " << c << ": " << got << " not in " << lo << ".." << hi;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 144 * 108 * 3);
  // Right of and below the shown image: black.
  EXPECT_EQ(Shown(144, 50)[1], 0);
  EXPECT_EQ(Shown(50, 108)[1], 0);
}

}  // namespace
}  // namespace quenor
