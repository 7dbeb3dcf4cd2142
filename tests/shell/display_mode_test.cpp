// Display modes on the null display: the shape classes and the mode choice on scripted mode
// lists, the image layouts of every fit and of the window, the order of the full-screen modes
// tried, and the switch through the window's messages (the toggle keys and their pause, the
// menu strip, focus, display changes, size corrections) with what the presenter is given.
#include "files/settings.h"
#include "graphics/presenter.h"
#include "platform/menu.h"
#include "platform/display.h"
#include "shell/command_hook.h"
#include "shell/display_mode.h"
#include "shell/input_test_util.h"
#include "shell/lifecycle.h"
#include "shell/requests.h"

namespace quenor::inputtest {
namespace {

// ---- the rules -------------------------------------------------------------------------------

TEST(DisplayRules, ShapeClassesAndTheirCandidateOrder) {
  struct Case {
    i32 w, h, shape;
  };
  const Case cases[] = {{640, 480, 0},  {1280, 1024, 0}, {1350, 1000, 0}, {1360, 1000, 1}, {1280, 800, 1},
                        {1740, 1000, 1}, {1750, 1000, 2}, {1280, 720, 2},  {1366, 768, 2},  {1920, 1080, 2}};
  for (const Case& c : cases) EXPECT_EQ(ShapeClass(c.w, c.h), c.shape) << c.w << "x" << c.h;
  EXPECT_EQ(CandidateClasses(0), (std::vector<i32>{0}));
  EXPECT_EQ(CandidateClasses(1), (std::vector<i32>{1, 2, 0}));
  EXPECT_EQ(CandidateClasses(2), (std::vector<i32>{2, 1, 0}));
}

TEST(DisplayRules, TheSmallestFittingModeOfTheFirstClassThatHasOne) {
  const std::vector<TVideoMode> wide{{1920, 1080, 32, 60}, {1366, 768, 32, 60}, {1280, 720, 32, 60},
                                     {1280, 720, 32, 50},  {1024, 768, 32, 60}, {800, 600, 32, 60}};
  const std::vector<TVideoMode> square{{1600, 1200, 32, 60}, {1280, 1024, 32, 60}, {1024, 768, 32, 60}, {800, 600, 32, 60}};
  struct Case {
    const char* what;
    std::vector<TVideoMode> modes;
    i32 monitor, w, h;
    bool found;
    TVideoMode mode;
  };
  const Case cases[] = {
      {"16:9 game, both wide modes offered", {{1366, 768, 32, 60}, {1280, 720, 32, 60}}, 2, 1280, 720, true, {1280, 720, 32, 60}},
      {"of equal sizes the later wins", wide, 2, 1280, 720, true, {1280, 720, 32, 50}},
      {"4:3 game on a wide monitor takes a wide mode", wide, 2, 800, 600, true, {1280, 720, 32, 50}},
      {"4:3 game on a 4:3 monitor", square, 0, 800, 600, true, {800, 600, 32, 60}},
      {"16:9 game on a 4:3 monitor: the 4:3 mode that holds it", square, 0, 1280, 720, true, {1280, 1024, 32, 60}},
      {"nothing of the class is large enough", square, 0, 1920, 1080, false, {}},
      {"a wide monitor falls back to 4:3 modes", {{1600, 1200, 32, 60}}, 1, 1280, 720, true, {1600, 1200, 32, 60}},
      {"modes below 15 bits do not count", {{1280, 720, 8, 60}}, 2, 1280, 720, false, {}},
      {"a smaller width with a larger height does not replace", {{1400, 800, 32, 0}, {1300, 900, 32, 0}}, 2, 1280, 720,
       true, {1400, 800, 32, 0}},
  };
  for (const Case& c : cases) {
    TVideoMode m;
    ASSERT_EQ(ChooseFullScreenMode(c.modes, c.monitor, c.w, c.h, &m), c.found) << c.what;
    if (c.found) EXPECT_EQ(m, c.mode) << c.what;
  }
}

TEST(DisplayRules, ImageLayoutForEveryFit) {
  struct Case {
    const char* what;
    i32 game_w, game_h, mode_w, mode_h, fit;
    TPresentLayout expect;
  };
  const Case cases[] = {
      // A 4:3 game on a 16:9 screen.
      {"4:3 on 16:9, fit 0: 1:1, centred", 800, 600, 1280, 720, 0, {800, 600, 1.0, 1.0, 240, 60}},
      {"4:3 on 16:9, fit 1: the height filled, bands at the sides", 800, 600, 1280, 720, 1, {960, 720, 1.2, 1.2, 160, 0}},
      {"4:3 on 16:9, fit 2: stretched by 1.2", 800, 600, 1280, 720, 2, {800, 720, 1.0, 1.2, 240, 0}},
      {"4:3 on 16:9, fit 3: stretched to the height", 800, 600, 1280, 720, 3, {800, 720, 1.0, 1.2, 240, 0}},
      {"4:3 on 16:9, fit 4", 800, 600, 1280, 720, 4, {800, 720, 1.05, 1.2, 0, 0}},
      {"1024 wide, fit 2: stretched by 1.3", 1024, 768, 1280, 1024, 2, {1024, 998, 1.0, 1.3, 128, 13}},
      // A 16:9 game on 4:3 screens.
      {"16:9 on 4:3, fit 0", 1280, 720, 1600, 1200, 0, {1280, 720, 1.0, 1.0, 160, 240}},
      {"16:9 on 4:3, fit 1: the width filled, bands above and below", 1280, 720, 1600, 1200, 1,
       {1600, 900, 1.25, 1.25, 0, 150}},
      {"16:9 on a narrower 4:3 screen: fit 1 whatever is set", 1280, 720, 1024, 768, 0, {1024, 576, 0.8, 0.8, 0, 96}},
      {"same size: nothing to do", 1280, 720, 1280, 720, 1, {1280, 720, 1.0, 1.0, 0, 0}},
  };
  for (const Case& c : cases) {
    TPresentLayout l;
    ASSERT_TRUE(FullScreenLayout(c.game_w, c.game_h, c.mode_w, c.mode_h, c.mode_w, c.mode_h, c.fit, &l)) << c.what;
    EXPECT_EQ(l.shown_w, c.expect.shown_w) << c.what;
    EXPECT_EQ(l.shown_h, c.expect.shown_h) << c.what;
    EXPECT_DOUBLE_EQ(l.scale_x, c.expect.scale_x) << c.what;
    EXPECT_NEAR(l.scale_y, c.expect.scale_y, 1e-12) << c.what;
    EXPECT_EQ(l.x, c.expect.x) << c.what;
    EXPECT_EQ(l.y, c.expect.y) << c.what;
  }
  TPresentLayout untouched{1, 2, 3.0, 4.0, 5, 6};
  EXPECT_FALSE(FullScreenLayout(800, 600, 1280, 720, 1280, 720, 5, &untouched));
  EXPECT_EQ(untouched, (TPresentLayout{1, 2, 3.0, 4.0, 5, 6}));
}

TEST(DisplayRules, TheWindowShowsTheWholeGameCentred) {
  struct Case {
    i32 cw, ch;
    TPresentLayout expect;
  };
  const Case cases[] = {
      {800, 600, {800, 600, 1.0, 1.0, 0, 0}},
      {1000, 600, {800, 600, 1.0, 1.0, 100, 0}},   // wider: bands at the sides
      {800, 800, {800, 600, 1.0, 1.0, 0, 100}},    // taller: bands above and below
      {400, 400, {400, 300, 0.5, 0.5, 0, 50}},     // smaller: shrunk
      {1201, 900, {1200, 900, 1.5, 1.5, 0, 0}},    // an odd pixel stays on the right
  };
  for (const Case& c : cases) EXPECT_EQ(WindowedLayout(c.cw, c.ch, 800, 600), c.expect) << c.cw << "x" << c.ch;
}

TEST(DisplayRules, TheModeScreenStandsScaledInTheDesktop) {
  const TPresentLayout fit0{800, 600, 1.0, 1.0, 240, 60};  // 800x600 on a 1280x720 screen
  struct Case {
    i32 canvas_w, canvas_h;
    TPresentLayout expect;
  };
  const Case cases[] = {
      {1280, 720, fit0},                                 // the display itself switched
      {1920, 1080, {1200, 900, 1.5, 1.5, 360, 90}},      // a 16:9 desktop, scaled by 1.5
      {1920, 1200, {1200, 900, 1.5, 1.5, 360, 150}},     // 16:10: bands above and below the screen
      {1024, 768, {640, 480, 0.8, 0.8, 192, 144}},       // a 4:3 desktop: the screen shrunk to its width
  };
  for (const Case& c : cases) {
    const TPresentLayout l = MapLayoutToCanvas(fit0, 1280, 720, c.canvas_w, c.canvas_h);
    EXPECT_EQ(l.shown_w, c.expect.shown_w) << c.canvas_w;
    EXPECT_EQ(l.shown_h, c.expect.shown_h) << c.canvas_w;
    EXPECT_NEAR(l.scale_x, c.expect.scale_x, 1e-12) << c.canvas_w;
    EXPECT_NEAR(l.scale_y, c.expect.scale_y, 1e-12) << c.canvas_w;
    EXPECT_EQ(l.x, c.expect.x) << c.canvas_w;
    EXPECT_EQ(l.y, c.expect.y) << c.canvas_w;
  }
}

TEST(DisplayRules, TheFullScreenModesTriedInOrder) {
  using R = TFullScreenRequest;
  const std::vector<R> plain{{1280, 720, 24, 0, false}, {1280, 720, 32, 0, false}, {1280, 720, 16, 0, false},
                             {1280, 720, 0, 0, false}};
  auto with = [&](R first) {
    std::vector<R> v{first};
    v.insert(v.end(), plain.begin(), plain.end());
    return v;
  };
  struct Case {
    const char* what;
    i32 rate, bits;
    std::vector<R> expect;
  };
  const Case cases[] = {
      {"nothing configured", 0, 0, plain},
      {"8 bits configured: skipped", 0, 8, plain},
      {"32 bits configured", 0, 32, with({1280, 768, 32, 0, true})},
      {"16 bits configured", 0, 16, with({1280, 768, 16, 0, true})},
      {"a refresh rate: the full-screen size with its bits", 60, 8, with({1280, 720, 8, 60, true})},
  };
  // The full-screen size 1280x720 and a chosen size of 1280x768 tell the two apart.
  for (const Case& c : cases) EXPECT_EQ(FullScreenAttempts(1280, 720, 1280, 768, c.rate, c.bits), c.expect) << c.what;
}

// ---- the switch on the null display -----------------------------------------------------------

class DisplayModeTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    NullDisplay() = NullDisplayBackend{};
    SetDisplayBackend(nullptr);
    ResetDisplayModeForTests();
    ResetRuntimeServicesForTests();
    ResetCommandHookForTests();
    InstallDisplayModeServices();
    // A 1920x1080 desktop offering the usual modes; the window 640x480 with a 20-pixel bar.
    NullDisplay().modes = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 32, 60}, {800, 600, 32, 60},
                           {640, 480, 32, 60}};
    NullWindow().Find(win_)->rect = WindowRect{100, 50, 640, 500};
    SetMonitorClass(2);
    SetGameSize(640, 480, 0);
  }
  void TearDown() override {
    ResetDisplayModeForTests();
    ResetRuntimeServicesForTests();
    ResetCommandHookForTests();
    NullDisplay() = NullDisplayBackend{};
    InputFixture::TearDown();
  }
  WindowRect Rect() { return NullWindow().Find(win_)->rect; }
  void PressKey(u32 vk) { Send(WM_KEYDOWN, vk, 1); }
  void Later(u32 ms) {
    now_ += ms;
    At(now_);
  }
  u32 now_ = 200000;
};

bool SameRect(const WindowRect& a, const WindowRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST_F(DisplayModeTest, F4ToggledAndBackRestoresTheWindowAndCentresTheImage) {
  At(now_);
  const i32 topmost_before = GetTopmost();
  PressKey(VK_F4);
  ASSERT_EQ(IsFullScreen(), 1);
  EXPECT_EQ(GetFullScreenState(), 1);
  // The 4:3 game on the 16:9 desktop: the 1280x720 screen, the image 1:1 in its middle, the
  // screen scaled by 1.5 into the 1920x1080 desktop.
  EXPECT_EQ(GetFullScreenWidth(640, 480), 1280);
  EXPECT_EQ(GetFullScreenHeight(640, 480), 720);
  EXPECT_TRUE(NullDisplay().full_screen);
  EXPECT_FALSE(NullDisplay().mode.exclusive);
  TPresentState s = GetPresentState();
  EXPECT_EQ(s.shownWidth, 960);
  EXPECT_EQ(s.shownHeight, 720);
  EXPECT_DOUBLE_EQ(s.scaleX, 1.5);
  EXPECT_EQ(s.offsetX, 480);  // black bands of 480 pixels at both sides
  EXPECT_EQ(s.offsetY, 180);  // and of 180 above and below
  EXPECT_EQ(1920 - s.offsetX - s.shownWidth, 480);
  EXPECT_EQ(1080 - s.offsetY - s.shownHeight, 180);
  EXPECT_NE(s.stretchPage, nullptr);

  Later(1000);
  PressKey(VK_F4);
  ASSERT_EQ(IsFullScreen(), 0);
  EXPECT_EQ(NullDisplay().leaves, 1);
  EXPECT_TRUE(SameRect(Rect(), (WindowRect{100, 50, 640, 500}))) << Rect().x << "," << Rect().y << " " << Rect().w << "x" << Rect().h;
  s = GetPresentState();
  EXPECT_EQ(s.shownWidth, 640);
  EXPECT_EQ(s.shownHeight, 480);
  EXPECT_DOUBLE_EQ(s.scaleX, 1.0);
  EXPECT_EQ(s.offsetX, 0);
  EXPECT_EQ(s.offsetY, 0);
  EXPECT_EQ(s.stretchPage, nullptr);
  EXPECT_EQ(GetTopmost(), topmost_before);
}

TEST_F(DisplayModeTest, TogglesComeAtMostOnceASecond) {
  struct Case {
    const char* what;
    const char* env;
    u32 key;
    u32 second_after;
    i32 after_second;
  };
  const Case cases[] = {
      {"F4, again after 999 ms", "", VK_F4, 999, 1},
      {"F4, again after 1000 ms", "", VK_F4, 1000, 0},
      {"Alt+Enter", "", 0, 1000, 0},
      {"F2 under ZEBMENU", "ZEBMENU 1\n", VK_F2, 1000, 0},
  };
  for (const Case& c : cases) {
    ResetDisplayModeForTests();
    UseEnv(c.env);
    NullDisplay() = NullDisplayBackend{};
    NullWindow().Find(win_)->rect = WindowRect{100, 50, 640, 500};
    ConfigureDisplayAtStartup(2, false);
    Later(5000);
    auto press = [&] {
      if (c.key) PressKey(c.key);
      else Send(WM_SYSKEYDOWN, VK_RETURN, i64{1} << 29);
    };
    press();
    ASSERT_EQ(IsFullScreen(), 1) << c.what;
    Later(c.second_after);
    press();
    EXPECT_EQ(IsFullScreen(), c.after_second) << c.what;
  }
  // Under ZEBMENU F4 toggles nothing.
  Later(5000);
  PressKey(VK_F4);
  EXPECT_EQ(IsFullScreen(), 0);
}

TEST_F(DisplayModeTest, TheDisplayIsAskedInTheFallBackOrderUntilOneModeIsTaken) {
  using R = TFullScreenRequest;
  SetFullScreenFormat(0, 32);
  NullDisplay().refused = {{1280, 720, 32, 0, true}, {1280, 720, 24, 0, false}};
  At(now_);
  SetFullScreen(1);
  ASSERT_EQ(IsFullScreen(), 1);
  EXPECT_EQ(NullDisplay().tested, (std::vector<R>{{1280, 720, 32, 0, true}, {1280, 720, 24, 0, false}, {1280, 720, 32, 0, false}}));
  EXPECT_EQ(NullDisplay().entered, (std::vector<R>{{1280, 720, 32, 0, false}}));
}

TEST_F(DisplayModeTest, ADisplayThatRefusesEveryModeLeavesTheGameInItsWindow) {
  NullDisplay().enter_fails = true;
  At(now_);
  SetFullScreen(1);
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_EQ(GetFullScreenState(), 0);
  EXPECT_EQ(NullDisplay().entered.size(), 4u);  // every mode of the order was tried
  EXPECT_TRUE(SameRect(Rect(), (WindowRect{100, 50, 640, 500})));
  const TPresentState s = GetPresentState();
  EXPECT_EQ(s.shownWidth, 640);
  EXPECT_EQ(s.offsetX, 0);
  EXPECT_DOUBLE_EQ(s.scaleX, 1.0);
  // A display that keeps its mode on the way back still ends in the window.
  NullDisplay() = NullDisplayBackend{};
  NullDisplay().leave_fails = true;
  SetFullScreen(1);
  ASSERT_EQ(IsFullScreen(), 1);
  SetFullScreen(0);
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_EQ(GetPresentState().shownWidth, 640);
}

TEST_F(DisplayModeTest, TheMenuStripShowsAtTheTopAndGoesBelowIt) {
  // Windowed: the pointer at the top does nothing.
  UpdateFullScreenMenuReveal(100, 0);
  EXPECT_EQ(IsMenuStripShown(), 0);
  At(now_);
  SetFullScreen(1);
  ASSERT_EQ(IsFullScreen(), 1);
  struct Step {
    i32 y;
    i32 shown;
  };
  // Screen positions; the strip is 20 pixels high.
  const Step steps[] = {{4, 0}, {2, 1}, {20, 1}, {21, 0}, {3, 1}, {300, 0}};
  for (const Step& s : steps) {
    UpdateFullScreenMenuReveal(100, s.y);
    EXPECT_EQ(IsMenuStripShown(), s.shown) << s.y;
    EXPECT_EQ(GetPresentState().menuOffset, s.shown ? 20 : 0) << s.y;
    EXPECT_EQ(NullDisplay().strip_shown, s.shown != 0) << s.y;
  }
  // The tick's step reads the pointer in the client area, which starts below a shown strip.
  NullWindow().cursor = TPoint{100, 1};
  UpdateFullScreenMenuRevealFromPointer();
  EXPECT_EQ(IsMenuStripShown(), 1);
  NullWindow().cursor = TPoint{100, 1 - 20};  // still the screen's top line
  UpdateFullScreenMenuRevealFromPointer();
  EXPECT_EQ(IsMenuStripShown(), 1);
  NullWindow().cursor = TPoint{100, 5};  // 25 on the screen
  UpdateFullScreenMenuRevealFromPointer();
  EXPECT_EQ(IsMenuStripShown(), 0);
  // Alt opens the menu over the image (the strip shows while the menu loop runs); the closed
  // menu takes the strip away.
  static i32 shown_in_menu = -1;
  AddMessageHook([](WindowId, u32 msg, u64, i64) {
    if (msg == WM_INITMENU) shown_in_menu = IsMenuStripShown();
    return 0;
  });
  Send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_EQ(NullMenu().loops.size(), 1u);
  EXPECT_EQ(shown_in_menu, 1);
  EXPECT_EQ(IsMenuStripShown(), 0);
  // Leaving full screen takes it away too.
  UpdateFullScreenMenuReveal(100, 0);
  SetFullScreen(0);
  EXPECT_EQ(IsMenuStripShown(), 0);
  EXPECT_EQ(GetPresentState().menuOffset, 0);
}

TEST_F(DisplayModeTest, WindowSizesSnapBackOrStay) {
  struct Case {
    const char* what;
    i32 free_resize;
    double scale;
    bool snapped;
  };
  const Case cases[] = {
      {"free, 104 %", 1, 1.04, true},  {"free, 96 %", 1, 0.96, true},     {"free, 110 %", 1, 1.10, false},
      {"free, 90 %", 1, 0.90, false},  {"fixed, 110 %", 0, 1.10, true},   {"fixed, 150 %", 0, 1.5, true},
  };
  for (const Case& c : cases) {
    SetFreeResize(c.free_resize);
    SetGameSize(640, 480, 0);
    TWindowPos p;
    p.cx = static_cast<i32>(640 * c.scale);
    p.cy = static_cast<i32>(500 * c.scale);
    p.flags = SWP_NOMOVE | SWP_NOSIZE;
    Send(WM_WINDOWPOSCHANGING, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&p)));
    EXPECT_EQ(p.cx == 640 && p.cy == 500, c.snapped) << c.what;
    EXPECT_EQ((p.flags & SWP_NOSIZE) == 0, c.snapped) << c.what;
  }
}

TEST_F(DisplayModeTest, AWindowManagerThatKeepsItsOwnSizeGetsTheImageFitted) {
  TWindowPos p;
  p.cx = 1000;
  p.cy = 700;
  p.flags = SWP_NOMOVE | SWP_NOSIZE;
  Send(WM_WINDOWPOSCHANGING, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&p)));
  EXPECT_EQ(p.cx, 640);  // corrected once
  // The window manager answers with its size again: it stays.
  p.cx = 1000;
  p.cy = 700;
  p.flags = SWP_NOMOVE | SWP_NOSIZE;
  Send(WM_WINDOWPOSCHANGING, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&p)));
  EXPECT_EQ(p.cx, 1000);
  EXPECT_EQ(p.cy, 700);
  // The client area below the bar is 1000x680: the image fills its height, centred.
  Send(WM_SIZE, SIZE_RESTORED, MakeLParam(1000, 680));
  const TPresentState s = GetPresentState();
  EXPECT_EQ(s.shownWidth, 906);
  EXPECT_EQ(s.shownHeight, 680);
  EXPECT_EQ(s.offsetX, 47);
  EXPECT_EQ(s.offsetY, 0);
}

TEST_F(DisplayModeTest, TheSmallestWindowAPlayerCanDrag) {
  SetFreeResize(1);
  struct Case {
    i32 game_w, game_h, min_h;
  };
  for (const Case& c : {Case{640, 480, 440}, Case{1280, 720, 340}}) {
    SetGameSize(c.game_w, c.game_h, 0);
    TMinMaxInfo mmi;
    Send(WM_GETMINMAXINFO, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&mmi)));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 560);
    EXPECT_EQ(mmi.ptMinTrackSize.y, c.min_h);
  }
}

TEST_F(DisplayModeTest, LosingTheFocusLeavesFullScreenUnlessAMoviePlays) {
  struct Case {
    const char* what;
    bool foreground;
    i32 movie;
    i32 after;
  };
  const Case cases[] = {{"another program in front", false, 0, 0},
                        {"still in front", true, 0, 1},
                        {"a movie plays", false, 1, 1}};
  for (const Case& c : cases) {
    ResetDisplayModeForTests();
    SetGameSize(640, 480, 0);
    Later(2000);
    SetFullScreen(1);
    ASSERT_EQ(IsFullScreen(), 1) << c.what;
    NullDisplay().foreground = c.foreground;
    SetMovieRunningFlag(c.movie);
    Send(WM_KILLFOCUS);
    EXPECT_EQ(IsFullScreen(), c.after) << c.what;
    SetMovieRunningFlag(0);
    NullDisplay().foreground = true;
  }
}

TEST_F(DisplayModeTest, DisplayChangesMinimisingAndMaximising) {
  At(now_);
  SetFullScreen(1);
  Send(WM_DISPLAYCHANGE, 32, MakeLParam(1024, 768));
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_FALSE(NullDisplay().full_screen);
  EXPECT_TRUE(SameRect(Rect(), (WindowRect{100, 50, 640, 500})));

  Later(2000);
  SetFullScreen(1);
  NullDisplay().minimized = true;
  TWindowPos p;
  Send(WM_WINDOWPOSCHANGED, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&p)));
  EXPECT_EQ(IsFullScreen(), 0);
  NullDisplay().minimized = false;

  // The maximise box of a window goes to full screen.
  Later(2000);
  NullDisplay().maximized = true;
  Send(WM_WINDOWPOSCHANGED, 0, static_cast<i64>(reinterpret_cast<intptr_t>(&p)));
  EXPECT_EQ(NullDisplay().restores, 1);
  EXPECT_EQ(IsFullScreen(), 1);
}

TEST_F(DisplayModeTest, MenuCommandsAndTheScriptCallsAreLive) {
  AddMessageHook(&MainCommandHook);
  At(now_);
  Send(WM_COMMAND, kCmdFullScreen, 0);
  EXPECT_EQ(IsFullScreen(), 1);
  Send(WM_COMMAND, kCmdWindow, 0);
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_EQ(Call("fullscreen_switch", {1}), 1);
  EXPECT_EQ(IsFullScreen(), 1);
  EXPECT_EQ(Call("fullscreen_switch"), 1);
  EXPECT_EQ(Call("fullscreen_switch", {0}), 0);
  // The script's question for the full-screen size gets the mode chosen for the game.
  EXPECT_EQ(Call("fullscreen_width_for", {640, 480}), 1280);
  EXPECT_EQ(Call("fullscreen_height_for", {640, 480}), 720);
  // When the script owns the screen modes the menu hands it the request instead.
  UseEnv("IGNORESCREENMODE 1\n");
  Send(WM_COMMAND, kCmdFullScreen, 0);
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_EQ(GetPendingRequest(), kRequestFullScreen);
}

TEST_F(DisplayModeTest, StartUpTakesTheStoredSizeAndTheShrinkLevel) {
  // Nothing fits a 1280x720 game on a display of 640x480 only: the shrink level's size stands.
  struct Case {
    i32 level;
    i32 w, h;
  };
  for (const Case& c : {Case{0, 1280, 720}, Case{1, 1024, 576}, Case{2, 800, 450}}) {
    ResetDisplayModeForTests();
    NullDisplay().modes = {{640, 480, 32, 60}};
    SetShrinkLevel(c.level);
    EXPECT_EQ(GetFullScreenWidth(1280, 720), c.w) << c.level;
    EXPECT_EQ(GetFullScreenHeight(1280, 720), c.h) << c.level;
    EXPECT_EQ(GetDisplayModeState().mode_found, 0) << c.level;
  }
  // A stored full-screen size is used as it is.
  ResetDisplayModeForTests();
  WriteSettingInt(GetRegGlobal(), GetRegLocal(), "RegWidth3", 1600);
  WriteSettingInt(GetRegGlobal(), GetRegLocal(), "RegHeight3", 900);
  ConfigureDisplayAtStartup(2, false);
  EXPECT_EQ(GetDisplayModeState().mode_w, 1600);
  EXPECT_EQ(GetDisplayModeState().mode_h, 900);
  EXPECT_EQ(GetDisplayModeState().toggle_key, static_cast<i32>(VK_F4));
  EXPECT_EQ(GetDisplayModeState().strip_height, 20);
}

}  // namespace
}  // namespace quenor::inputtest
