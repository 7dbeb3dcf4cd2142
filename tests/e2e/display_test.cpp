// Full screen in the real program on the demo: F4 covers the screen with the game centred in
// black bands, the pointer at the top brings the menu over it, the full-screen state is kept for
// the next run, which starts in full screen, and F4 there gives the window back.
#include "e2e_util.h"

namespace quenor::e2e {
namespace {

bool Light(const unsigned char* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }
bool Black(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

TEST(ProgramDisplay, F4FullScreenIsKeptForTheNextRunAndF4GivesTheWindowBack) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  auto shot = [&](const char* name) { return (box.root() / name).string(); };
  // The dummy display is 1024 x 768: the 800 x 600 game stands in its middle.
  // A first run ends in the window, so that the next ones know where it stands.
  const fs::path plain = box.WritePlayback("plain.play", "300 capturewindow " + shot("window.ppm") + "\n600 term\n");
  RunResult r = box.Run({"--playback", plain.string(), game.string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  Frame window;
  ASSERT_TRUE(window.Load(shot("window.ppm")));
  EXPECT_EQ(window.w, 800);
  const int bar = window.h - 600;
  EXPECT_GT(bar, 0);
  EXPECT_TRUE(Light(window.At(790, bar / 2)));
  EXPECT_NE(box.DemoSettings().find("WinPosX="), std::string::npos) << box.DemoSettings();

  // F4 with the pointer away from the top, then the pointer at the top; the run ends in full
  // screen. The dummy display is 1024 x 768: the 800 x 600 game stands in its middle.
  const fs::path first = box.WritePlayback("first.play", "300 move 400 400\n500 key F4\n600 move 400 400\n"
                                                              "900 capturewindow " + shot("full.ppm") +
                                                              "\n1000 move 400 0\n1300 capturewindow " + shot("menu.ppm") +
                                                              "\n1400 move 400 400\n1600 term\n");
  r = box.Run({"--playback", first.string(), game.string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;
  Frame full, menu;
  ASSERT_TRUE(full.Load(shot("full.ppm")));
  ASSERT_TRUE(menu.Load(shot("menu.ppm")));
  ASSERT_EQ(full.w, 1024);
  ASSERT_EQ(full.h, 768);
  // Bands of 112 pixels at the sides and 84 above and below, and no menu bar.
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{5, 384}, std::pair{111, 384}, std::pair{1018, 384},
                             std::pair{912, 384}, std::pair{512, 83}, std::pair{512, 684}, std::pair{1018, 762}})
    EXPECT_TRUE(Black(full.At(x, y))) << x << "," << y;
  // The pointer at the top: the menu comes over the top band.
  EXPECT_TRUE(Light(menu.At(1018, bar / 2)));
  EXPECT_TRUE(Black(menu.At(5, 384)));
  std::string settings = box.DemoSettings();
  EXPECT_NE(settings.find("WinStat=1"), std::string::npos) << settings;

  // The next run starts in full screen; F4 gives the window back.
  const fs::path second = box.WritePlayback("second.play", "300 capturewindow " + shot("again.ppm") +
                                                                "\n400 key F4\n800 capturewindow " + shot("back.ppm") +
                                                                "\n1000 term\n");
  r = box.Run({"--playback", second.string(), game.string()});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  Frame again, back;
  ASSERT_TRUE(again.Load(shot("again.ppm")));
  ASSERT_TRUE(back.Load(shot("back.ppm")));
  EXPECT_EQ(again.w, 1024);
  EXPECT_EQ(again.h, 768);
  EXPECT_EQ(back.w, 800);
  EXPECT_EQ(back.h, 600 + bar);
  EXPECT_TRUE(Light(back.At(790, bar / 2)));
  settings = box.DemoSettings();
  EXPECT_NE(settings.find("WinStat=0"), std::string::npos) << settings;
}

}  // namespace
}  // namespace quenor::e2e
