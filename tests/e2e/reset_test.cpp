// A load in the real program takes the picture of the place left off the screen: a game draws a
// red sprite over the whole window after its save point, saves and loads; the loaded game, which
// draws nothing after the save point, shows a black window.
#include "e2e_game.h"
#include "e2e_util.h"

namespace quenor::e2e {
namespace {

const char kEnv[] =
    "TITLEBAR Reset|test\nREG_GLOBAL QuenorResetTest\nREG_LOCAL T\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nSAVETOMYDOC 0\n";

// The first pass (#n is 1) covers the window with red, saves into slot 1 and loads it; the
// loaded pass (#n is 2: eternal variables are not part of a save) waits.
const char kStart[] = R"(
.entry main
.lines 10
.func init init
init:
  push.i 0
  ret
main:
  line 1
  sys.d save_enable 0
  sys.d save_point_enable 0
  push.s "a"
  sys.d save_point 1
  line 2
  push.i 1
  st.add.i.d #n
  load.i #n
  push.i 1
  eq.i
  jf loaded
  push.i 240
  push.i 320
  sys page_create 2
  st.set.i.d @p
  push.i 255
  push.i 240
  push.i 320
  push.i 0
  push.i 0
  load.i @p
  sys.d grp_boxfill 6
  load.i @p
  sys sprite_create 1
  st.set.i.d @s
  push.i 0
  push.i 0
  load.i @s
  sys.d sprite_move 3
  push.i 1000
  sys.d wait 1
  push.i 1
  sys.d save_write 1
  push.i 1
  sys.d save_load 1
loaded:
  line 3
  push.i -1
  sys.d wait 1
  jmp loaded
)";

int Counting(const Frame& f, bool (*test)(const unsigned char*)) {
  int n = 0;
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) n += test(f.At(x, y));
  return n;
}

TEST(Reset, ALoadLeavesNoPictureOfThePlaceLeft) {
  Sandbox box;
  const fs::path game = box.Game("g", false);
  WriteBytes(game / "fastdata.arc", Archive(2, {{"quenor.env", kEnv}}));
  WriteBytes(game / "scenario.arc", Archive(2, {{"start.qno", Object(kStart)}}));
  const fs::path d = box.root();
  const std::string script = "600 capture " + (d / "red.ppm").string() + "\n4000 capture " + (d / "loaded.ppm").string() +
                             "\n4300 close\n4600 key Y\n";
  const RunResult r = box.Run({"--playback", box.WritePlayback("reset.play", script).string(), game.string()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;
  EXPECT_TRUE(fs::exists(game / "savedata" / "quenor_0001.sav"));
  Frame red, loaded;
  ASSERT_TRUE(red.Load(d / "red.ppm"));
  ASSERT_TRUE(loaded.Load(d / "loaded.ppm"));
  ASSERT_EQ(loaded.w * loaded.h, 320 * 240);
  auto is_red = [](const unsigned char* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; };
  auto is_black = [](const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; };
  EXPECT_EQ(Counting(red, is_red), 320 * 240) << "the first pass did not cover the window";
  EXPECT_EQ(Counting(loaded, is_black), 320 * 240) << "the loaded game shows the old picture";
}

}  // namespace
}  // namespace quenor::e2e
