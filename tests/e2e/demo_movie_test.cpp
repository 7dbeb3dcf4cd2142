// The demo's movie in the real program: after the score a click plays the movie the build made
// with ffmpeg, first in its window rectangle over the game (the scene around it untouched),
// then as the picture of a sprite while the scene is back where the window was.
#include <cstring>
#include <set>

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

// How many different colours a rectangle holds.
int Colours(const Frame& f, int x0, int y0, int x1, int y1) {
  std::set<int> seen;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) seen.insert(f.At(x, y)[0] << 16 | f.At(x, y)[1] << 8 | f.At(x, y)[2]);
  return static_cast<int>(seen.size());
}

TEST(DemoMovie, AClickAfterTheScorePlaysTheMovieInItsWindowThenOnASprite) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  ASSERT_TRUE(fs::exists(game / "movie" / "demo.mpg"));
  const fs::path d = box.root();
  auto shot = [&](int at, const char* name) { return std::to_string(at) + " capture " + (d / name).string() + "\n"; };
  // Through the demo to its score, then the click that starts the movie (4 s long). The movie
  // decodes on real time while the run's clock is virtual: the sprite is looked at well after
  // the window movie's end, and no check asks how far a movie got.
  const std::string script = "1000 click 400 300\n2800 click 400 300\n3600 click 400 300\n4400 move 400 310\n"
                             "4500 click 400 310\n5400 click 400 300\n" +
                             shot(6000, "score.ppm") + "6200 click 400 300\n" + shot(7200, "window.ppm") +
                             shot(16000, "sprite.ppm") + "16500 close\n16800 key Y\n";
  const RunResult run = box.Run({"--playback", box.WritePlayback("movie.play", script).string(), game.string()});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(SanitizerQuiet(run.err)) << run.err;
  Frame score, window, sprite;
  for (auto [f, name] : {std::pair{&score, "score.ppm"}, {&window, "window.ppm"}, {&sprite, "sprite.ppm"}})
    ASSERT_TRUE(f->Load(d / name)) << name;
  ASSERT_EQ(score.w, 800);

  // The window movie: 320 x 240 at (240, 120), a picture of many colours over the scene, which
  // stays as it was around it.
  constexpr int kArea = 320 * 240;
  EXPECT_GT(Differing(score, window, 240, 120, 560, 360), kArea * 9 / 10);
  EXPECT_GT(Colours(window, 240, 120, 560, 360), 100);
  EXPECT_EQ(Differing(score, window, 0, 0, 800, 118), 0);
  EXPECT_EQ(Differing(score, window, 0, 362, 800, 600), 0);
  EXPECT_EQ(Differing(score, window, 0, 0, 238, 600), 0);
  EXPECT_EQ(Differing(score, window, 562, 0, 800, 600), 0);

  // The texture movie: a sprite of 320 x 240 at (460, 60); where the window was, the scene again.
  EXPECT_GT(Differing(score, sprite, 460, 60, 780, 300), kArea * 9 / 10);
  EXPECT_GT(Colours(sprite, 460, 60, 780, 300), 100);
  EXPECT_EQ(Differing(score, sprite, 240, 120, 458, 360), 0);
  EXPECT_EQ(Differing(score, sprite, 0, 302, 800, 600), 0);
}

}  // namespace
}  // namespace quenor::e2e
