// Full screen in the real SDL window, with F4 pushed into SDL's event queue: the window covers
// the display and the game image stands in its middle with black bands, the fit setting fills
// the height, the menu strip comes over the image at the top without moving it, and F4 again
// puts the window back at its place and size with the image 1:1 below its menu bar. Run on the
// dummy video driver, and again under Xvfb on a 16:9 screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/main_window.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/menu.h"
#include "platform/sdl/display_sdl.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/menu_bar_imgui.h"
#include "platform/sdl/scripted_keys.h"
#include "platform/sdl/window_sdl.h"
#include "shell/display_mode.h"
#include "platform/sdl/sdl_test_env.h"

namespace quenor {
namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<u32> px;  // ARGB
  u32 At(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF; }
};
Shot g_shot;
bool g_take = false;

void TakeShot(WindowId, SDL_Renderer* r) {
  if (!g_take) return;
  g_take = false;
  SDL_GetRendererOutputSize(r, &g_shot.w, &g_shot.h);
  g_shot.px.assign(static_cast<size_t>(g_shot.w) * static_cast<size_t>(g_shot.h), 0);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_shot.px.data(), g_shot.w * 4) != 0) g_shot.px.clear();
}

constexpr u32 kGame = 0x3060C0;  // the game image's colour (R, G, B)

class DisplaySdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", std::getenv("QUENOR_DISPLAY_UNDER_X") ? "x11" : "dummy", 0);
    // The frames are read back from the renderer: the software one reads them under Xvfb too.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    SetMainThreadToCurrent();
    UseTestClock(true);
    SetTestClock(500000);
    ClearMessageHooks();
    ResetWindowLayer();
    ASSERT_TRUE(InstallSdlWindowBackend()) << SDL_GetError();
    SetMenuBackend(GetImGuiMenuBackend());
    InstallSdlDisplayBackend();
    ResetDisplayModeForTests();
    win_ = OpenSdlMainWindow("display", 640, 480);
    ASSERT_NE(win_, 0u);
    CurrentMenuBackend().AttachWindow(win_, 640, 480);
    PlatformMenuEntry file;
    file.id = 40001;
    file.label = "File";
    const std::vector<PlatformMenuEntry> bar{file};
    CurrentMenuBackend().SetMenuBar(win_, &bar);
    bar_ = CurrentMenuBackend().MenuBarHeight();
    ASSERT_GT(bar_, 0);
    MoveAppWindow(win_, 100, 80);
    page_ = CreatePage24(640, 480, true);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        u8* p = page_->bits + static_cast<size_t>(y) * page_->stride + static_cast<size_t>(x) * 3;
        p[0] = kGame & 0xFF;
        p[1] = (kGame >> 8) & 0xFF;
        p[2] = (kGame >> 16) & 0xFF;
      }
    SetFrontPage(page_);
    SetSdlBeforePresentHook(&TakeShot);
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    screen_w_ = screen.w;
    screen_h_ = screen.h;
    SetMonitorClass(ShapeClass(screen_w_, screen_h_));
    SetGameSize(640, 480, 0);
    ReapplyScreenMode();
    Settle([] { return true; });
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    ResetDisplayModeForTests();
    SetFrontPage(nullptr);
    ResetPresenterForTests();
    if (page_) ReleasePage(page_, true);
    ClearMessageHooks();
    SetMainWindow(0);
    SetMenuBackend(nullptr);
    SetDisplayBackend(nullptr);
    UninstallSdlWindowBackend();
    UseTestClock(false);
  }

  // Pumps the window (as the interpreter does every tick) until `done`, for at most 20 s.
  bool Settle(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int rounds = 0;; ++rounds) {
      ProcessPendingMessages();
      if (rounds >= 3 && done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      SDL_Delay(10);
    }
  }
  void PushKey(SDL_Scancode sc) {
    for (const bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = SDL_GetWindowID(GetSdlWindow(win_));
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = sc;
      e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
  }
  WindowRect Window() {
    WindowRect r;
    GetAppWindowRect(win_, &r);
    return r;
  }
  const Shot& Frame() {
    MarkWindowRect(nullptr);
    g_take = true;
    PaintFrontPage(win_);
    return g_shot;
  }
  // The game image's bounding box in a shot, and whether everything outside it is black.
  struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool black_around = true;
  };
  static Box ImageBox(const Shot& s, int top) {
    Box b;
    for (int y = top; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if (s.At(x, y) == kGame) {
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x);
          b.y1 = std::max(b.y1, y);
        }
    for (int y = top; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const bool inside = x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
        if (!inside && s.At(x, y) != 0) b.black_around = false;
      }
    return b;
  }

  WindowId win_ = 0;
  TPage* page_ = nullptr;
  int bar_ = 0;
  int screen_w_ = 0, screen_h_ = 0;
};

TEST_F(DisplaySdlTest, F4FillsTheScreenWithTheImageCentredAndF4AgainRestoresTheWindow) {
  const WindowRect before = Window();
  ASSERT_EQ(before.x, 100);
  ASSERT_EQ(before.y, 80);
  ASSERT_EQ(before.w, 640);
  ASSERT_EQ(before.h, 480 + bar_);
  const Shot& windowed = Frame();
  ASSERT_EQ(windowed.w, 640);
  Box b = ImageBox(windowed, bar_);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, bar_);
  EXPECT_EQ(b.x1, 639);
  EXPECT_EQ(b.y1, bar_ + 479);

  PushKey(SDL_SCANCODE_F4);
  ASSERT_TRUE(Settle([&] {
    int w = 0, h = 0;
    SDL_GetWindowSize(GetSdlWindow(win_), &w, &h);
    return IsFullScreen() && w == screen_w_ && h == screen_h_;
  }));
  EXPECT_NE(SDL_GetWindowFlags(GetSdlWindow(win_)) & SDL_WINDOW_FULLSCREEN, 0u);
  // The game's own size in the middle of the screen the display's mode gives: black bands of
  // equal width left and right, of equal height above and below, no menu bar.
  const Shot& full = Frame();
  ASSERT_EQ(full.w, screen_w_);
  ASSERT_EQ(full.h, screen_h_);
  b = ImageBox(full, 0);
  EXPECT_TRUE(b.black_around);
  EXPECT_EQ(b.x1 - b.x0 + 1, 640);
  EXPECT_EQ(b.y1 - b.y0 + 1, 480);
  EXPECT_EQ(b.x0, (screen_w_ - 640) / 2);
  EXPECT_EQ(b.y0, (screen_h_ - 480) / 2);

  // The fit setting: the height filled, bands left and right only.
  SetFullScreenFitValue(1);
  ReapplyScreenMode();
  Settle([] { return true; });
  const Shot& fitted = Frame();
  b = ImageBox(fitted, 0);
  const int fit_w = 640 * screen_h_ / 480;
  EXPECT_TRUE(b.black_around);
  EXPECT_EQ(b.y0, 0);
  EXPECT_EQ(b.y1, screen_h_ - 1);
  EXPECT_NEAR(b.x1 - b.x0 + 1, fit_w, 1);
  EXPECT_NEAR(b.x0, (screen_w_ - fit_w) / 2, 1);
  const int fitted_x0 = b.x0;

  // The pointer at the top brings the menu strip over the image, which stays where it was. A
  // bare X server has no window manager to move the full-screen window to the screen's corner,
  // so there the pointer's place is given as a screen position.
  const bool bare_x = std::getenv("QUENOR_DISPLAY_UNDER_X") != nullptr;
  auto point_at = [&](int y) {
    if (bare_x) return UpdateFullScreenMenuReveal(screen_w_ / 2, y);
    SDL_WarpMouseInWindow(GetSdlWindow(win_), screen_w_ / 2, y);
    Settle([] { return true; });
    UpdateFullScreenMenuRevealFromPointer();
  };
  point_at(1);
  EXPECT_EQ(IsMenuStripShown(), 1);
  const Shot& strip = Frame();
  EXPECT_NE(strip.At(screen_w_ / 2, bar_ / 2), kGame);   // the bar covers the top
  EXPECT_EQ(strip.At(screen_w_ / 2, bar_ + 5), kGame);   // the image below it did not move
  EXPECT_EQ(strip.At(fitted_x0, screen_h_ - 1), kGame);
  if (fitted_x0 > 0) EXPECT_EQ(strip.At(fitted_x0 - 1, screen_h_ - 1), 0u);  // a 4:3 screen has no side bands
  point_at(screen_h_ / 2);
  EXPECT_EQ(IsMenuStripShown(), 0);

  // A second F4 within the second is not taken; after it, the window comes back.
  PushKey(SDL_SCANCODE_F4);
  Settle([] { return true; });
  EXPECT_EQ(IsFullScreen(), 1);
  AdvanceTestClock(1000);
  PushKey(SDL_SCANCODE_F4);
  ASSERT_TRUE(Settle([&] {
    const WindowRect r = Window();
    return !IsFullScreen() && r.w == 640 && r.h == 480 + bar_ && r.x == 100 && r.y == 80;
  })) << Window().x << "," << Window().y << " " << Window().w << "x" << Window().h;
  EXPECT_EQ(SDL_GetWindowFlags(GetSdlWindow(win_)) & SDL_WINDOW_FULLSCREEN, 0u);
  const Shot& back = Frame();
  ASSERT_EQ(back.w, 640);
  ASSERT_EQ(back.h, 480 + bar_);
  b = ImageBox(back, bar_);
  EXPECT_TRUE(b.black_around);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, bar_);
  EXPECT_EQ(b.x1, 639);
  EXPECT_EQ(b.y1, bar_ + 479);
}

// The same under a virtual X server with a 16:9 screen (a 4:3 game on a wide display).
TEST(DisplaySdlUnderX, ThroughXvfb) {
  if (std::getenv("QUENOR_DISPLAY_UNDER_X")) GTEST_SKIP() << "already under X";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_TRUE(scripted::RerunUnderXvfb("QUENOR_DISPLAY_UNDER_X", "DisplaySdlTest.F4FillsTheScreenWithTheImageCentredAndF4AgainRestoresTheWindow",
                                       "1280x720x24"));
}

}  // namespace
}  // namespace quenor
