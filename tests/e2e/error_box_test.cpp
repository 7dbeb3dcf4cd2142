// The error boxes before the game window on a desktop whose system box cannot be shown (no
// helper program for it): the real program under a virtual X server shows the box in a window
// of its own, waits for the player, and takes the answer of its key.
#include "e2e_util.h"

namespace quenor::e2e {
namespace {

using namespace std::chrono_literals;

TEST(ErrorBox, ABoxBeforeTheWindowIsSeenInAWindowOfItsOwnAndAnsweredByItsKey) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  Sandbox box;
  const fs::path game = box.Game("empty", false);  // no files at all: the missing-files box
  // The box's window is found by its caption (the program's name: no game title is known yet);
  // the program must still be waiting for the player half a second later; Return answers it.
  const std::string script =
      "\"$1\" \"$2\" & pid=$!\n"
      "w=$(timeout 40 xdotool search --sync --onlyvisible --name '^quenor$' | head -n 1)\n"
      "[ -n \"$w\" ] || { echo no-box-window; kill $pid; exit 90; }\n"
      "sleep 0.5\n"
      "kill -0 $pid 2>/dev/null && echo still-waiting\n"
      "xdotool getwindowgeometry \"$w\"\n"
      // The focus goes to the box and Return is typed, again while the program has not taken it
      // (a loaded machine may be slow to map or focus the window).
      "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do\n"
      "  xdotool windowfocus --sync \"$w\" 2>/dev/null; xdotool key Return; sleep 1\n"
      "  kill -0 $pid 2>/dev/null || break\n"
      "done\n"
      "wait $pid; echo status=$?\n";
  const pid_t pid = box.StartProgram("/usr/bin/xvfb-run",
                                     {"-a", "/bin/sh", "-c", script, "sh", (fs::path(QUENOR_BINARY_DIR) / "quenor").string(),
                                      game.string()},
                                     {"SDL_VIDEODRIVER=x11"});
  const RunResult r = box.Wait(pid, 90s);
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  EXPECT_NE(r.out.find("still-waiting"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("Geometry:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("status=255"), std::string::npos) << r.out << r.err;
  // The text is on stderr too, under the program's name.
  EXPECT_NE(r.err.find("quenor: 起動に必要なファイルが不足しています"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quenor::e2e
