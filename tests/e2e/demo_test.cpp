// The demo game played through in the real program with scripted clicks: the title, the scene
// with its three characters seen through, the two pages of the message, the choice taken by a
// click on its button, the mahjong score, and the close; a save on the first page loaded back
// from the second; the frames are read back and checked.
#include <cstring>

#include "e2e_util.h"

namespace quenor::e2e {
namespace {

struct Rgb {
  int r, g, b;
};

// What the demo's picture maker draws: the sky at (x, y) and how a picture with mask value a
// (0 shows it, 255 hides it) lies over what is below.
Rgb Sky(int y) {
  const double t = y / 600.0;
  auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
  return {mix(120, 200), mix(170, 220), mix(235, 240)};
}
Rgb Over(Rgb top, Rgb below, int a) {
  auto one = [&](int s, int d) { return (s * (255 - a) + d * a) / 255; };
  return {one(top.r, below.r), one(top.g, below.g), one(top.b, below.b)};
}

::testing::AssertionResult Near(const Frame& f, int x, int y, Rgb want, int tolerance = 3) {
  const unsigned char* p = f.At(x, y);
  if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance && std::abs(p[2] - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << x << "," << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                       << int(p[2]) << " not " << want.r << "," << want.g << "," << want.b;
}

// Pixels of text (light on every channel) inside a rectangle.
int TextPixels(const Frame& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = f.At(x, y);
      n += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return n;
}

int Differing(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
  return n;
}

struct Played {
  RunResult run;
  Frame title, moving, page1, page2, choice, answer, score;
  std::string settings;
};

// Plays the whole demo, choosing button 1 or 2.
Played Play(int button) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path d = box.root();
  const std::string y = button == 1 ? "210" : "310";
  auto shot = [&](int at, const char* name) { return std::to_string(at) + " capture " + (d / name).string() + "\n"; };
  const std::string script = shot(800, "title.ppm") + "1000 click 400 300\n" + shot(1300, "moving.ppm") +
                             shot(2600, "page1.ppm") + "2800 click 400 300\n" + shot(3400, "page2.ppm") +
                             "3600 click 400 300\n" + shot(4200, "choice.ppm") + "4400 move 400 " + y +
                             "\n4500 click 400 " + y + "\n" + shot(5200, "answer.ppm") + "5400 click 400 300\n" +
                             shot(6000, "score.ppm") + "6500 close\n6800 key Y\n";
  Played p;
  p.run = box.Run({"--playback", box.WritePlayback("demo.play", script).string(), game.string()});
  for (auto [frame, name] : {std::pair{&p.title, "title.ppm"}, {&p.moving, "moving.ppm"}, {&p.page1, "page1.ppm"},
                             {&p.page2, "page2.ppm"}, {&p.choice, "choice.ppm"}, {&p.answer, "answer.ppm"},
                             {&p.score, "score.ppm"}})
    EXPECT_TRUE(frame->Load(d / name)) << name;
  p.settings = box.DemoSettings();
  return p;
}

TEST(Demo, PlaysThroughTitleSceneMessageChoiceAndMahjongAndEndsWithStatusZero) {
  const Played p = Play(2);
  EXPECT_FALSE(p.run.timed_out);
  EXPECT_EQ(p.run.status, 0) << p.run.err;
  EXPECT_TRUE(SanitizerQuiet(p.run.err)) << p.run.err;
  ASSERT_EQ(p.page1.w, 800);
  ASSERT_EQ(p.page1.h, 600);

  // The title: the moon and the two lines of text.
  EXPECT_TRUE(Near(p.title, 620, 150, {245, 240, 210}));
  EXPECT_GT(TextPixels(p.title, 304, 250, 504, 276), 150);
  EXPECT_GT(TextPixels(p.title, 280, 420, 520, 446), 150);
  EXPECT_EQ(TextPixels(p.title, 270, 330, 520, 400), 0);

  // On their way: 300 ms into the slide and the fade the red character is still below its place
  // (its head has not reached y 200) and only partly there.
  EXPECT_TRUE(Near(p.moving, 200, 200, Sky(200)));
  EXPECT_FALSE(Near(p.page1, 200, 200, Sky(200), 20));
  const int g = p.moving.At(200, 340)[1];
  EXPECT_GT(g, 90) << "the character is not faded";
  EXPECT_LT(g, 190) << "the character is not there at all";
  // Arrived: each character stands at its place, seen through by its own amount.
  EXPECT_TRUE(Near(p.page1, 200, 340, {220, 70, 70}));                      // opaque
  EXPECT_TRUE(Near(p.page1, 400, 300, Over({70, 200, 90}, Sky(300), 127)));   // half
  EXPECT_TRUE(Near(p.page1, 600, 340, Over({80, 110, 230}, Sky(340), 64)));   // three quarters
  EXPECT_TRUE(Near(p.page1, 60, 340, Sky(340)));                            // beside them, the sky
  EXPECT_TRUE(Near(p.page1, 310, 340, Sky(340)));

  // The message: the speaker's name, then the speech in the console at (88, 472), 24-pixel
  // characters on lines 34 pixels apart. The first line ends one character early: its 26th
  // character may not stand at the start of the next line before "。", so both go down, after
  // the hanging indent of the opening bracket.
  EXPECT_GT(TextPixels(p.page1, 64, 432, 180, 456), 60);
  EXPECT_GT(TextPixels(p.page1, 88, 472, 688, 496), 500);
  EXPECT_EQ(TextPixels(p.page1, 688, 472, 712, 496), 0);
  EXPECT_EQ(TextPixels(p.page1, 88, 506, 112, 530), 0);
  EXPECT_GT(TextPixels(p.page1, 112, 506, 160, 530), 30);
  EXPECT_EQ(TextPixels(p.page1, 88, 497, 712, 505), 0);
  EXPECT_EQ(TextPixels(p.page1, 88, 540, 712, 574), 0);
  // The second page: the same name, other lines, the scene unchanged.
  EXPECT_EQ(Differing(p.page1, p.page2, 64, 432, 180, 456), 0);
  EXPECT_GT(Differing(p.page1, p.page2, 88, 472, 712, 496), 300);
  EXPECT_GT(Differing(p.page1, p.page2, 88, 506, 712, 530), 300);
  EXPECT_EQ(Differing(p.page1, p.page2, 0, 0, 800, 400), 0);

  // The choice: two buttons with their labels.
  EXPECT_TRUE(Near(p.choice, 260, 190, {250, 220, 120}));
  EXPECT_TRUE(Near(p.choice, 260, 290, {150, 220, 250}));
  EXPECT_GT(TextPixels(p.choice, 328, 196, 480, 220), 80);
  // The second button was taken, and the hand scored 10 (1,000 points).
  EXPECT_NE(p.settings.find("DemoChoice=2"), std::string::npos) << p.settings;
  EXPECT_NE(p.settings.find("DemoScore=10"), std::string::npos) << p.settings;
  EXPECT_TRUE(Near(p.answer, 520, 200, Sky(200)));  // the buttons are gone
  EXPECT_GT(Differing(p.answer, p.score, 88, 472, 712, 530), 300);
  EXPECT_GT(TextPixels(p.score, 112, 506, 400, 530), 200);  // the score's line
  EXPECT_NE(p.settings.find("AbnormalTerminateFlg=0"), std::string::npos);
}

TEST(Demo, TheOtherButtonGivesTheOtherAnswer) {
  const Played one = Play(1);
  const Played two = Play(2);
  EXPECT_EQ(one.run.status, 0) << one.run.err;
  EXPECT_NE(one.settings.find("DemoChoice=1"), std::string::npos) << one.settings;
  // Everything up to the choice is drawn the same in both runs; the answer's line differs in
  // one character: 右 or 左 (the second of the line, after the opening bracket).
  EXPECT_EQ(Differing(one.moving, two.moving, 0, 0, 800, 600), 0);
  EXPECT_EQ(Differing(one.page2, two.page2, 0, 0, 800, 600), 0);
  EXPECT_EQ(Differing(one.choice, two.choice, 0, 0, 800, 600), 0);
  EXPECT_GT(Differing(one.answer, two.answer, 112, 472, 136, 496), 40);
  EXPECT_EQ(Differing(one.answer, two.answer, 136, 472, 712, 530), 0);
  EXPECT_EQ(Differing(one.score, two.score, 0, 0, 800, 600), 0);
}

// Saved on the first page (F2, the first slot), played on to the second, loaded back (F3, the
// same slot): the picture and the text are the first page's again, pixel for pixel, and a click
// goes on to the second page as before.
TEST(Demo, SavedOnPageOneAndLoadedOnPageTwoStandsAtPageOneAgain) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path d = box.root();
  auto shot = [&](int at, const char* name) { return std::to_string(at) + " capture " + (d / name).string() + "\n"; };
  // The reset of a load waits up to 3 s of the virtual clock for the music's stream to go, so
  // the capture after the load stands well after it.
  const std::string script = "1000 click 400 300\n" + shot(2600, "page1.ppm") + "2800 key F2\n3100 key DOWN\n" +
                             "3300 key RETURN\n" + shot(3700, "saved.ppm") + "3900 click 400 300\n" +
                             shot(4500, "page2.ppm") + "4700 key F3\n5000 key DOWN\n5200 key RETURN\n" +
                             shot(11000, "loaded.ppm") + "11200 click 400 300\n" + shot(11800, "again2.ppm") +
                             "12000 close\n12300 key Y\n";
  const RunResult run = box.Run({"--playback", box.WritePlayback("saveload.play", script).string(), game.string()});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(SanitizerQuiet(run.err)) << run.err;
  Frame page1, saved, page2, loaded, again2;
  for (auto [frame, name] : {std::pair{&page1, "page1.ppm"}, {&saved, "saved.ppm"}, {&page2, "page2.ppm"},
                             {&loaded, "loaded.ppm"}, {&again2, "again2.ppm"}})
    ASSERT_TRUE(frame->Load(d / name)) << name;
  EXPECT_GT(TextPixels(page1, 88, 472, 688, 496), 500);
  EXPECT_EQ(Differing(page1, saved, 0, 0, 800, 600), 0) << "the save left something on the screen";
  EXPECT_GT(Differing(page1, page2, 88, 472, 712, 530), 300) << "the second page was not reached";
  EXPECT_EQ(Differing(loaded, page1, 0, 0, 800, 600), 0) << "the load does not show the first page";
  EXPECT_EQ(Differing(again2, page2, 0, 0, 800, 600), 0) << "the loaded game does not go on to the second page";
}

}  // namespace
}  // namespace quenor::e2e
