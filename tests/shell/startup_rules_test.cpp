// Start-up's rules: the error mode from the update sets, fastread lines, the env file name,
// window placement, screen class, shrink level, folder chains, the menu choice and the lock.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "arcpack/arcpack.h"
#include "files/archive.h"
#include "platform/instance_lock.h"
#include "platform/sjis.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell_test_util.h"
#include "vm/script_errors.h"

namespace quenor::shelltest {
namespace {

// Checks start-up's decisions by calling the functions behind them directly, mostly with tables of
// inputs and expected results. Some rules work from their arguments alone; the others look at the
// temporary folder the base fixture makes, or at the env text given to UseEnv. The base set-up
// therefore runs first, and tear-down resets the archive sets while that folder still exists. Many
// inputs sit on both sides of a limit, so a moved threshold shows up as a failure.
class StartupRulesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetArchiveSetsForTests();
  }
  void TearDown() override {
    ResetArchiveSetsForTests();
    ForceScriptErrorMode(0);
    ShellTest::TearDown();
  }
  // Parent folders are made first because ofstream does not create them. The stream is a
  // temporary, closed at the end of its statement, so the bytes can be read as soon as this
  // returns.
  void WriteFile(const std::string& rel, const std::string& bytes) {
    const std::filesystem::path p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void WriteArchive(const std::string& rel, int version) {
    std::string bytes, error;
    ASSERT_TRUE(arcpack::BuildArchive(version, {{"quenor.env", "TITLEBAR x\n"}}, &bytes, &error)) << error;
    WriteFile(rel, bytes);
  }
};

// The mode starts as 1; a folder turns it to 0, a version-3 archive back to 1, and a version-2
// archive leaves it alone. The last set visited wins: update12 comes before update, and the update
// sets before the fastdata ones. So a folder update beats update12.arc, but loses to a version-3
// fastdata.arc.
TEST_F(StartupRulesTest, ErrorModeIsDecidedByTheLastFolderOrVersion3Set) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, int>> archives;
    i32 mode;
  } cases[] = {
      {"nothing", {}, {}, 1},
      {"update folder", {"update"}, {}, 0},
      {"fastdata folder", {"fastdata"}, {}, 0},
      {"version-3 fastdata", {}, {{"fastdata.arc", 3}}, 1},
      {"version-2 sets only", {}, {{"update.arc", 2}, {"fastdata.arc", 2}}, 1},
      {"folder, then a version-3 set later", {"update"}, {{"fastdata.arc", 3}}, 1},
      {"version-3 set, then a folder later", {"fastdata2"}, {{"update.arc", 3}}, 0},
      {"numbered sets count down to the plain name", {"update"}, {{"update12.arc", 3}}, 0},
      {"a version-2 set after a folder changes nothing", {"update5"}, {{"fastdata.arc", 2}}, 0},
  };
  for (const Case& c : cases) {
    // The game folder is rebuilt for each case, since a set left by the case before would take
    // part in the decision.
    std::filesystem::remove_all(dir_ + "/g");
    std::filesystem::create_directories(dir_ + "/g");
    for (const std::string& f : c.folders) WriteFile("g/" + f + "/quenor.env", "TITLEBAR x\n");
    for (const auto& [name, version] : c.archives) WriteArchive("g/" + name, version);
    // The files changed behind the engine's back, so sets opened and folder listings kept from the
    // last case have to go before anything is looked up.
    ResetArchiveSetsForTests();
    RefreshHostDirCache();
    SetEngineCurrentDir(dir_ + "/g");
    // Replaces the previous case's 0 or 1 with a value that no case expects.
    ForceScriptErrorMode(-1);
    OpenUpdateSetsAndDecideErrorMode();
    EXPECT_EQ(GetScriptErrorMode(), c.mode) << c.name;
  }
}

// The second argument limits the lines returned, and blank or comment-only lines do not use it up:
// in the second case three such lines pass before C:\work fills the limit of 1. A line ends at its
// first ; or //, whichever comes first, and the blanks left around the text are trimmed.
TEST_F(StartupRulesTest, FastreadLinesAreCutTrimmedAndCounted) {
  struct Case {
    std::string text;
    size_t max;
    std::vector<std::string> lines;
  } cases[] = {
      {"D:\\dev\\game\n", 1, {"D:\\dev\\game"}},
      {"  \t\n; a comment\n// another\n  C:\\work ; cache\nsecond\n", 1, {"C:\\work"}},
      {"a // b ; c\n\nb\r\nc\n", 3, {"a", "b", "c"}},
      {"x;y//z\n", 5, {"x"}},
      {"one\ntwo\nthree\nfour\n", 3, {"one", "two", "three"}},
      {"\x83\x5c\x95\x5c;rest\n", 1, {"\x83\x5c\x95\x5c"}},  // trail bytes 0x5C are not separators
      {"", 1, {}},
      // A line longer than one read comes in pieces of 511 bytes.
      {std::string(600, 'a') + "\n", 3, {std::string(511, 'a'), std::string(89, 'a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(FastreadLines(c.text, c.max), c.lines) << c.text.substr(0, 40);
}

// An empty name or one starting with a space falls back to the default. The executable's folder
// loses its closing backslash except at a drive root, where "C:" alone would mean something else.
TEST_F(StartupRulesTest, EnvFileNameAndExecutableFolder) {
  EXPECT_EQ(ChooseEnvFileName(""), "quenor.env");
  EXPECT_EQ(ChooseEnvFileName(" game.env"), "quenor.env");
  EXPECT_EQ(ChooseEnvFileName("game.env"), "game.env");
  EXPECT_EQ(ExecutableFolder("C:\\game.exe"), "C:\\");
  EXPECT_EQ(ExecutableFolder("C:\\games\\a\\game.exe"), "C:\\games\\a");
  EXPECT_EQ(ExecutableFolder("game.exe"), "");
  EXPECT_EQ(ExecutableFolder("\x83\x5c\\g.exe"), "\x83\x5c");  // ソ's trail byte is no cut
  EXPECT_EQ(LoadStringResource(1), "quenor.env");
}

// The two axes are treated differently. A left edge out of reach sets the default-position flags
// and is returned unchanged, while a top edge out of range is simply moved to the nearest limit.
TEST_F(StartupRulesTest, WindowPlacementKeepsTheWindowReachable) {
  const TDesktopRect desk{0, 0, 1920, 1080};
  struct Case {
    int x, y;
    bool default_pos;
    int left, top;
  } cases[] = {
      {100, 50, false, 100, 50},
      {-9999, -9999, true, -9999, 0},    // never placed: default position, top on the desktop
      {-512, 10, false, -512, 10},       // 4/5 of 640 to the left is still allowed
      {-513, 10, true, -513, 10},
      {1792, 10, false, 1792, 10},       // within a fifth of the width from the right edge
      {1793, 10, true, 1793, 10},
      {100, 920, false, 100, 920},       // a third of the height above the bottom is the limit
      {100, 921, false, 100, 920},
      {100, 5000, false, 100, 920},
      {100, -300, false, 100, 0},
  };
  for (const Case& c : cases) {
    // The extra 22 goes into the height only, 480 + 22 = 502, and plays no part in the bottom
    // limit: 1080 - 480 / 3 = 920. Sideways the limits are -640 * 4 / 5 = -512 and 1920 - 640 / 5
    // = 1792.
    const TWindowPlacement p = ComputeWindowPlacement(c.x, c.y, 640, 480, desk, 22);
    EXPECT_EQ(p.default_position, c.default_pos) << c.x << "," << c.y;
    EXPECT_EQ(p.windowed_reset, c.default_pos) << c.x << "," << c.y;
    EXPECT_EQ(p.left, c.left) << c.x << "," << c.y;
    EXPECT_EQ(p.top, c.top) << c.x << "," << c.y;
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 502);
  }
  // A desktop that starts left of the primary screen moves the limits with it.
  const TWindowPlacement p = ComputeWindowPlacement(-1500, 0, 640, 480, TDesktopRect{-1920, 0, 1920, 1080}, 0);
  // With a desktop starting at 0, -1500 would be far beyond the limit of -512; here the limit is
  // -1920 - 512 = -2432.
  EXPECT_FALSE(p.default_position);
}

// The class depends on width divided by height: up to 1.35 gives 0, from 1.36 gives 1 and from
// 1.75 gives 2. A size of 0x0 has no ratio and counts as class 0.
TEST_F(StartupRulesTest, ScreenClassAndShrinkLevel) {
  const struct {
    int w, h;
    i32 cls;
  } classes[] = {{1330, 1000, 0}, {1350, 1000, 0}, {1360, 1000, 1}, {1600, 1000, 1},
                 {1749, 1000, 1}, {1750, 1000, 2}, {1770, 1000, 2}, {1024, 768, 0},
                 {1920, 1080, 2}, {1680, 1050, 1}, {0, 0, 0}};
  for (const auto& c : classes) EXPECT_EQ(ComputeScreenClass(c.w, c.h), c.cls) << c.w << "x" << c.h;
  // Below a client width of 1280 the level is 0 whatever is stored. Otherwise it is the larger of
  // the stored level and what the screen demands: 1 below 1280, 2 below 1024. So a stored 1 on a
  // screen 1000 wide becomes 2, while a stored 3 stays 3.
  const struct {
    int client_w, stored, screen_w;
    i32 level;
  } shrinks[] = {{1279, 3, 800, 0}, {1280, 0, 1920, 0}, {1280, 3, 1920, 3}, {1280, 0, 1279, 1},
                 {1280, 0, 1023, 2}, {1280, 3, 1000, 3}, {1920, 1, 1000, 2}};
  for (const auto& s : shrinks)
    EXPECT_EQ(ComputeShrinkLevel(s.client_w, s.stored, s.screen_w), s.level) << s.client_w << "/" << s.stored << "/" << s.screen_w;
  // Zero passes through instead of being raised to the minimum of 640.
  EXPECT_EQ(ClampStoredWidth(0), 0);
  EXPECT_EQ(ClampStoredWidth(100), 640);
  EXPECT_EQ(ClampStoredWidth(9000), 2560);
  EXPECT_EQ(ClampStoredHeight(100), 480);
  EXPECT_EQ(ClampStoredHeight(1000), 1000);
}

TEST_F(StartupRulesTest, FolderChainsMakeEveryMissingLevel) {
  // 0 reports success and 1 failure. Relative paths start from the engine's current folder, which
  // the base set-up points at dir_.
  EXPECT_EQ(CreateFolderChain("save\\a\\b"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/save/a/b"));
  EXPECT_EQ(CreatePathFolders("save\\c\\"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/save/c"));
  EXPECT_EQ(CreatePathFolders(""), 1);
  // An absolute host path, and a level blocked by a file.
  EXPECT_EQ(CreateFolderChain(dir_ + "/abs/x"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/abs/x"));
  WriteFile("plain", "x");
  EXPECT_EQ(CreateFolderChain("plain\\below"), 1);
  // Existing folders are found whatever their case.
  std::filesystem::create_directories(dir_ + "/Mixed");
  EXPECT_EQ(CreateFolderChain("MIXED\\new"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/Mixed/new"));
}

// Priority is fixed among the keys and does not follow their order in the text: ZEBMENU wins
// although NOCONFIG stands before it. Any value but 0 counts as set, as YOXMENU 2 shows.
TEST_F(StartupRulesTest, MenuResourceFollowsTheFirstEnvKeySet) {
  const struct {
    const char* env;
    const char* menu;
  } cases[] = {
      {"", "QUENOR_MAIN"},
      {"ZEBMENU 1\n", "QUENOR_MAIN_ZEB"},
      {"NOCONFIG 1\nZEBMENU 1\n", "QUENOR_MAIN_ZEB"},
      {"PELKARMENU 1\nNOCONFIG 1\n", "QUENOR_MAIN_PELKAR"},
      {"USEEXTRASETUP 1\n", "QUENOR_MAIN_EXTRAMENU"},
      {"VUKAMENU 1\nYOXMENU 1\n", "QUENOR_MAIN_VUKA"},
      {"YOXMENU 2\n", "QUENOR_MAIN_YOX"},
      {"NOCONFIG 1\n", "QUENOR_MAIN_NOCONFIG"},
      {"ZEBMENU 0\n", "QUENOR_MAIN"},
  };
  for (const auto& c : cases) {
    // Env values are cached, so swapping the text without clearing them could leave the previous
    // case's answer in place.
    UseEnv(c.env);
    EXPECT_STREQ(ChooseMenuResource(), c.menu) << c.env;
  }
}

TEST_F(StartupRulesTest, SecondHolderOfTheInstanceLockIsRefused) {
  const std::string name = InstanceLockName(SJ("デモ"));
  EXPECT_EQ(name.substr(0, 7), "quenor-");
  EXPECT_NE(name, InstanceLockName("other"));
  ASSERT_EQ(AcquireInstanceLockIn(dir_, name), InstanceLockResult::kAcquired);
  EXPECT_EQ(AcquireInstanceLockIn(dir_, name), InstanceLockResult::kAcquired);  // this process again
  // A real second process is needed, because the holder itself may take the lock again. The child
  // reports through its exit code, as failed expectations there would not reach the parent, and
  // leaves with _exit so that it never runs the tear-down that deletes the shared folder.
  const pid_t child = fork();
  if (child == 0) {
    const InstanceLockResult a = AcquireInstanceLockIn(dir_, name);
    const InstanceLockResult b = AcquireInstanceLockIn(dir_, "quenor-other");
    _exit(a == InstanceLockResult::kHeldElsewhere && b == InstanceLockResult::kAcquired ? 0 : 1);
  }
  int status = -1;
  // The parent still holds the lock while it waits, so the child is refused whenever it gets to
  // run.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A name that would lead out of the folder, or a folder that does not exist, gives kUnavailable,
  // kept apart from a lock held by another process.
  EXPECT_EQ(AcquireInstanceLockIn(dir_, "../escape"), InstanceLockResult::kUnavailable);
  EXPECT_EQ(AcquireInstanceLockIn(dir_ + "/missing", "quenor-x"), InstanceLockResult::kUnavailable);
}

}  // namespace
}  // namespace quenor::shelltest
