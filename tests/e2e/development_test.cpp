// The development features in the real program: tools/qdbg starting quenor with "/DEBUG:" and
// holding it at a breakpoint, and the verbose window's strip showing the watch list.
#include "e2e_game.h"
#include "e2e_util.h"

namespace quenor::e2e {
namespace {

using namespace std::chrono_literals;

const char kEnv[] = "TITLEBAR Dev|test\nREG_GLOBAL QuenorDevTest\nREG_LOCAL T\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n";

// @x is 41 at line 5; line 6 stores @x + 1 in the settings and the script ends the program.
const char kDebugStart[] = R"(
.entry main
.lines 20
.func init init
init:
  line 2
  push.i 0
  ret
main:
  line 4
  push.i 41
  st.set.i.d @x
  line 5
  load.i @x
  push.i 1
  add.i
  st.set.i.d @x
  line 6
  load.i @x
  push.s "DebugX"
  sys.d reg_write_int 2
  sys.d program_exit 0
  ret
)";

TEST(Development, QdbgStopsTheProgramAtABreakpointReadsAndSetsAVariableAndLetsItGo) {
  Sandbox box;
  const fs::path game = box.Game("g", false);
  WriteBytes(game / "fastdata.arc", Archive(2, {{"quenor.env", kEnv}}));
  WriteBytes(game / "scenario.arc", Archive(2, {{"start.qno", Object(kDebugStart)}}));
  // qdbg takes each command once the one before has been answered (a run or continue waits
  // for the next stop or the end).
  const fs::path commands = box.WritePlayback("commands", "break start 5\nrun\ncontinue\nprint @x\nset @x 100\ncontinue\n");
  const pid_t pid = box.StartProgram(QUENOR_BINARY_DIR "/tools/qdbg/qdbg",
                                     {"--timeout", "30", "--", QUENOR_BINARY_DIR "/quenor", game.string()}, {}, commands);
  const RunResult r = box.Wait(pid, 90s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;
  // The transcript after "attached PID": the first line the engine runs, the breakpoint, the
  // value there, the store, then the engine's goodbye and its end.
  const size_t nl = r.out.find('\n');
  ASSERT_EQ(r.out.compare(0, 9, "attached "), 0) << r.out;
  EXPECT_EQ(r.out.substr(nl + 1),
            "breakpoint START.QNO 5\n"
            "stopped START.QNO 2\n"
            "stopped START.QNO 5\n"
            "@x = 41\n"
            "@x set\n"
            "detached\n"
            "exited 0\n")
      << r.err;
  // The engine went on from the stop with the stored value.
  EXPECT_NE(ReadText(box.root() / "config" / "QuenorDevTest" / "T.reg").find("DebugX=101"), std::string::npos)
      << ReadText(box.root() / "config" / "QuenorDevTest" / "T.reg");
}

// @x is 7 for a second, then 12345678; the script then waits until the window is closed.
const char kWatchStart[] = R"(
.entry main
.lines 20
.func init init
init:
  line 2
  push.i 0
  ret
main:
  line 4
  push.i 7
  st.set.i.d @x
  push.i 1000
  sys.d wait 1
  line 6
  push.i 12345678
  st.set.i.d @x
idle:
  line 8
  push.i 16
  sys.d wait 1
  jmp idle
)";

// The columns of a band of rows that hold dark (text) pixels: the first and one past the last.
std::pair<int, int> DarkColumns(const Frame& f, int y0, int y1) {
  int first = f.w, last = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < f.w; ++x)
      if (f.At(x, y)[0] < 100 && f.At(x, y)[1] < 100 && f.At(x, y)[2] < 100) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last + 1};
}

TEST(Development, TheVerboseWindowsStripShowsTheWatchListAsItsVariablesChange) {
  Sandbox box;
  const fs::path game = box.Game("g", false);
  // Loose folders make the development (verbose) mode.
  WriteBytes(game / "fastdata" / "quenor.env", kEnv);
  WriteBytes(game / "scenario" / "start.qno", Object(kWatchStart));
  WriteBytes(box.root() / "config" / "QuenorDevTest" / "T.reg", "WatchList=@x\n");
  const fs::path first = box.root() / "first.ppm", second = box.root() / "second.ppm";
  const fs::path play = box.WritePlayback("watch.play", "600 capturewindow " + first.string() + "\n1600 capturewindow " +
                                                            second.string() + "\n1800 term\n");
  const RunResult r = box.Run({"--playback", play.string(), game.string()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;
  Frame f1, f2;
  ASSERT_TRUE(f1.Load(first));
  ASSERT_TRUE(f2.Load(second));
  ASSERT_EQ(f1.h, f2.h);
  // The strip: the light rows under the (black) game area.
  int strip = f1.h;
  while (strip > f1.h / 2 && f1.At(f1.w - 20, strip - 1)[0] > 180) --strip;
  ASSERT_LT(strip, f1.h - 10) << "the window has a light strip at its foot";
  // The help text start-up put there spans the strip; the watch text is one value: "7 ", then
  // "12345678 ", written from the strip's left edge.
  const auto [l1, r1] = DarkColumns(f1, strip, f1.h);
  const auto [l2, r2] = DarkColumns(f2, strip, f2.h);
  EXPECT_LT(l1, 12);
  EXPECT_NEAR(l2, l1, 3);
  EXPECT_GT(r1 - l1, 2) << "one digit";
  EXPECT_LT(r1 - l1, 14) << "one digit";
  EXPECT_GT(r2 - l2, 6 * (r1 - l1)) << "eight digits";
  EXPECT_LT(r2 - l2, 120) << "eight digits";
}

}  // namespace
}  // namespace quenor::e2e
