// The real quenor program: the demo game in a window driven by scripted input, closing it,
// the second instance, bad game folders and command lines, and kills during start-up and play.
#include "e2e_game.h"
#include "e2e_util.h"

namespace quenor::e2e {
namespace {

using namespace std::chrono_literals;

const char kEnv[] = "TITLEBAR Test|game\nREG_GLOBAL QuenorTest\nREG_LOCAL T\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n";

TEST(Program, DemoShowsItsMenuBarAndClosingWithYesEndsWithStatusZero) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path shot = box.root() / "shot.ppm";
  const fs::path asked = box.root() / "asked.ppm";
  const fs::path play = box.WritePlayback("close.play", "300 capturewindow " + shot.string() + "\n1000 close\n"
                                          "1300 capturewindow " + asked.string() + "\n1500 key Y\n");
  const RunResult r = box.Run({"--playback", play.string(), game.string()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;
  Frame f, q;
  ASSERT_TRUE(f.Load(shot));
  ASSERT_TRUE(q.Load(asked));
  // The window is the 800 x 600 game area under the menu bar.
  EXPECT_EQ(f.w, 800);
  EXPECT_GT(f.h, 600);
  const int bar = f.h - 600;
  const unsigned char* bar_px = f.At(790, bar / 2);
  EXPECT_GT(bar_px[0], 180) << "the bar's background is light";
  int dark_in_bar = 0;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < bar; ++y) dark_in_bar += f.At(x, y)[0] < 80;
  EXPECT_GT(dark_in_bar, 40) << "the first menu title is written on the bar";
  // The close question is up in the middle of the game area.
  int light_middle = 0, light_before = 0;
  for (int x = 350; x < 450; ++x) {
    light_middle += q.At(x, bar + 300)[0] > 180;
    light_before += f.At(x, bar + 300)[0] > 180;
  }
  EXPECT_GT(light_middle, 50);
  EXPECT_EQ(light_before, 0) << "the title is dark where the box comes";
  const std::string settings = box.DemoSettings();
  EXPECT_NE(settings.find("AbnormalTerminateFlg=0"), std::string::npos) << settings;
  EXPECT_NE(settings.find("WinStat=0"), std::string::npos) << settings;
}

// Dark pixels (text in the light menu) in a band of the window.
int DarkPixels(const Frame& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += f.At(x, y)[0] < 80 && f.At(x, y)[1] < 80;
  return n;
}

TEST(Program, F10OpensTheMenuWithItsGreyItemsAndItsExitAsksToClose) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path open = box.root() / "open.ppm", asked = box.root() / "asked.ppm";
  // F10 opens the first menu; Up goes round to its last item, "終了"; Enter chooses it.
  const fs::path play = box.WritePlayback("menu.play", "500 key F10\n800 key UP\n1000 capturewindow " + open.string() +
                                                           "\n1200 key RETURN\n1600 capturewindow " + asked.string() +
                                                           "\n1800 key Y\n");
  const RunResult r = box.Run({"--playback", play.string(), game.string()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  Frame m, q;
  ASSERT_TRUE(m.Load(open));
  ASSERT_TRUE(q.Load(asked));
  // The drop-down under the first title: light, its rows written in dark text where the
  // command can be used and in grey where it cannot (saving is off, and so is saving under a name).
  int light = 0;
  for (int y = 30; y < 220; ++y) light += m.At(150, y)[0] > 200;
  EXPECT_GT(light, 150);
  EXPECT_EQ(DarkPixels(m, 10, 31, 120, 45), 0);  // セーブ
  EXPECT_EQ(DarkPixels(m, 10, 51, 120, 65), 0);  // 名前を付けてセーブ
  EXPECT_GT(DarkPixels(m, 10, 71, 120, 85), 30);  // ロード
  // The question of the close box came from the menu's command.
  int box_light = 0;
  for (int x = 350; x < 450; ++x) box_light += q.At(x, q.h - 600 + 300)[0] > 180;
  EXPECT_GT(box_light, 50);
  EXPECT_LT(q.At(150, 100)[0], 100) << "the drop-down is still open over the title";
}

TEST(Program, AnsweringNoKeepsPlayingAndTheQuitSignalReleasesInOrder) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const fs::path play = box.WritePlayback("no.play", "500 close\n800 key N\n1500 term\n");
  const RunResult r = box.Run({"--playback", play.string(), game.string()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SanitizerQuiet(r.err)) << r.err;
  EXPECT_NE(box.DemoSettings().find("AbnormalTerminateFlg=0"), std::string::npos);
}

TEST(Program, SecondInstanceOfAGameIsRefused) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  const pid_t first = box.Start({game.string()});
  // Wait until the first one holds the lock: its settings say the run has started.
  for (int i = 0; i < 2400 && box.DemoSettings().find("WinStat=0") == std::string::npos; ++i)
    std::this_thread::sleep_for(25ms);
  const RunResult second = box.Run({game.string()}, 30s);
  EXPECT_FALSE(second.timed_out);
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.err.find("既に起動中です"), std::string::npos) << second.err;
  kill(first, SIGTERM);
  const RunResult r = box.Wait(first, 30s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Program, BadGameFoldersGetTheirMessageAndAClearStatus) {
  const std::string start_ok = ".entry main\n.lines 5\n.func init init\ninit:\n push.i 0\n ret\nmain:\n ret\n";
  const std::string no_init = ".entry main\n.lines 5\nmain:\n ret\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    const char* message;  // on stderr (boxes before the window), or null
    const char* playback;
  } cases[] = {
      {"no env file", {{"scenario.arc", Archive(2, {{"start.qno", Object(start_ok)}})}}, 255,
       "起動に必要なファイルが不足しています", ""},
      {"damaged archive", {{"fastdata.arc", "QuenorArcV2.000\0\0\0\0\0\0\0\0\0\0\0\0\0"}}, 255,
       "ファイル[fastdata]が破損しています", ""},
      {"no start object", {{"fastdata.arc", Archive(2, {{"quenor.env", kEnv}})}}, 255, nullptr, "600 key ESCAPE\n"},
      {"no $init@GLOBAL",
       {{"fastdata.arc", Archive(2, {{"quenor.env", kEnv}})}, {"scenario.arc", Archive(2, {{"start.qno", Object(no_init)}})}},
       0, nullptr, "600 key RETURN\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    const fs::path game = box.Game("g", false);
    for (const auto& [name, bytes] : c.files) WriteBytes(game / name, bytes);
    std::vector<std::string> args;
    if (*c.playback) args = {"--playback", box.WritePlayback("p.play", c.playback).string()};
    args.push_back(game.string());
    const RunResult r = box.Run(args, 60s);
    EXPECT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    if (c.message) EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_TRUE(SanitizerQuiet(r.err)) << c.name << "\n" << r.err;
  }
}

TEST(Program, ArgumentsThatAreNotFoldersGetTheUsageLine) {
  Sandbox box;
  const fs::path file = box.root() / "file.txt";
  std::ofstream(file) << "x";
  const fs::path game = box.Game("demo");
  const std::vector<std::vector<std::string>> bad = {
      {file.string()}, {(box.root() / "missing").string()}, {"--frobnicate"}, {game.string(), game.string()},
      {"--playback", (box.root() / "none.play").string(), game.string()}};
  for (const auto& args : bad) {
    const RunResult r = box.Run(args, 30s);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("usage: quenor"), std::string::npos) << args[0] << "\n" << r.err;
  }
}

TEST(Program, KillsDuringStartUpAndPlayNeverLeaveTheSettingsUnreadable) {
  Sandbox box;
  const fs::path game = box.Game("demo");
  std::mt19937 rng(12345);
  for (int i = 0; i < 6; ++i) {
    const pid_t pid = box.Start({game.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(rng)));
    kill(pid, SIGKILL);
    box.Wait(pid, 30s);
    // Every line of the store is a value line; the crash marker reads as a number when present.
    const std::string s = box.DemoSettings();
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
      EXPECT_NE(line.find('='), std::string::npos) << "run " << i << ": " << line;
    const size_t flag = s.find("AbnormalTerminateFlg=");
    if (flag != std::string::npos) EXPECT_TRUE(s.compare(flag + 21, 1, "1") == 0 || s.compare(flag + 21, 1, "0") == 0) << s;
  }
  // The next run starts and ends in order after all of it.
  const fs::path play = box.WritePlayback("c.play", "300 close\n600 key Y\n");
  const RunResult r = box.Run({"--playback", play.string(), game.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(box.DemoSettings().find("AbnormalTerminateFlg=0"), std::string::npos);
}

}  // namespace
}  // namespace quenor::e2e
