// The demo's movie in the real program: after the score a click plays the movie the build made
// with ffmpeg, first in its window rectangle over the game (the scene around it untouched),
// then as the picture of a sprite while the scene is back where the window was.
#include <cstring>

#include "e2e_util.h"

namespace quenor::e2e {
namespace {

// Pixels that differ between two frames inside a rectangle.
int Differing(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
  return n;
}

TEST(DemoMovie, AClickAfterTheScorePlaysTheMovieInItsWindowThenOnASprite) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  ASSERT_TRUE(fs::exists(game / "movie" / "demo.mpg"));
  const fs::path d = box.root();
  auto shot = [&](int at, const char* name) { return std::to_string(at) + " capture " + (d / name).string() + "\n"; };
  // Through the demo to its score, then the click that starts the movie (4 s long).
  const std::string script = "1000 click 400 300\n2800 click 400 300\n3600 click 400 300\n4400 move 400 310\n"
                             "4500 click 400 310\n5400 click 400 300\n" +
                             shot(6000, "score.ppm") + "6200 click 400 300\n" + shot(7200, "window1.ppm") +
                             shot(8400, "window2.ppm") + shot(11800, "sprite1.ppm") + shot(12600, "sprite2.ppm") +
                             "13000 close\n13300 key Y\n";
  const RunResult run = box.Run({"--playback", box.WritePlayback("movie.play", script).string(), game.string()});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(SanitizerQuiet(run.err)) << run.err;
  Frame score, window1, window2, sprite1, sprite2;
  for (auto [f, name] : {std::pair{&score, "score.ppm"}, {&window1, "window1.ppm"}, {&window2, "window2.ppm"},
                         {&sprite1, "sprite1.ppm"}, {&sprite2, "sprite2.ppm"}})
    ASSERT_TRUE(f->Load(d / name)) << name;
  ASSERT_EQ(score.w, 800);

  // The window movie: 320 x 240 at (240, 120), over the scene, which stays as it was around it.
  constexpr int kArea = 320 * 240;
  EXPECT_GT(Differing(score, window1, 240, 120, 560, 360), kArea * 9 / 10);
  EXPECT_EQ(Differing(score, window1, 0, 0, 800, 118), 0);
  EXPECT_EQ(Differing(score, window1, 0, 362, 800, 600), 0);
  EXPECT_EQ(Differing(score, window1, 0, 0, 238, 600), 0);
  EXPECT_EQ(Differing(score, window1, 562, 0, 800, 600), 0);
  EXPECT_GT(Differing(window1, window2, 240, 120, 560, 360), kArea / 10) << "the movie did not move";

  // The texture movie: a sprite of 320 x 240 at (460, 60); where the window was, the scene again.
  EXPECT_GT(Differing(score, sprite1, 460, 60, 780, 300), kArea * 9 / 10);
  EXPECT_EQ(Differing(score, sprite1, 240, 120, 458, 360), 0);
  EXPECT_EQ(Differing(score, sprite1, 0, 302, 800, 600), 0);
  EXPECT_GT(Differing(sprite1, sprite2, 460, 60, 780, 300), kArea / 10) << "the texture did not move";
}

}  // namespace
}  // namespace quenor::e2e
