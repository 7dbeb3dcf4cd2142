// Script-level checks of the registry calls and the engine getters: values round-trip through
// the settings store, long texts read back, the shrink level's clamp and write, the repeat
// guard's mask, the development-mode getters, the front page, the wallpaper and file drops.
#include <filesystem>
#include <fstream>

#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "lib_test_util.h"
#include "platform/opener.h"

namespace quenor::libtest {
namespace {

class LibSettingsTest : public LibTest {};

TEST_F(LibSettingsTest, RegistryValuesRoundTripAsText) {
  // The literal is UTF-8 here, three bytes to each 表, but two bytes in code page 932. The expected
  // 255 characters are thus 510 bytes on the engine's side and 255 * 3 = 765 bytes in this source.
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "表";  // 600 bytes: more than a value can hold
  // The values and one key hold =, # and a backslash, characters that a text-based store could
  // take for its own syntax. All writes happen in one script and the reads in later ones, so the
  // values must outlast a run.
  ASSERT_TRUE(Run(CallSource("reg_write_int", {S("score"), I(-42)}) + CallSource("reg_write_str", {S("名前"), S("表示=\\a")}) +
                  CallSource("reg_write_str", {S("long"), S(long_text)}) + CallSource("reg_write_int", {S("a=b#c"), I(7)})));
  struct Case {
    const char* name;
    std::vector<LibArg> args;
    // The alternative held here also picks the reader: an i32 goes through CallInt, a string
    // through CallText.
    std::variant<i32, std::string> expected;
  };
  const Case cases[] = {
      {"reg_read_int", {S("score")}, -42},
      {"reg_read_str", {S("score")}, "-42"},  // ints are stored as text
      {"reg_read_int", {S("missing")}, 0},
      {"reg_read_int", {S("missing"), I(9)}, 9},
      {"reg_read_str", {S("名前")}, "表示=\\a"},
      {"reg_read_str", {S("missing"), S("既定")}, "既定"},
      {"reg_read_str", {S("missing")}, ""},
      {"reg_read_int", {S("a=b#c")}, 7},
      // Cut on a character boundary to what a read can return, not lost to the default.
      {"reg_read_str", {S("long"), S("default")}, long_text.substr(0, 255 * 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (const i32* n = std::get_if<i32>(&c.expected)) EXPECT_EQ(CallInt(c.name, c.args), *n);
    else EXPECT_EQ(CallText(c.name, c.args), std::get<std::string>(c.expected));
  }
}

// What the service hooks saw. It lives in a global because the lambdas capture nothing, and each
// test that uses it clears it first.
struct Recorded {
  std::vector<i32> levels;
  int reapplied = 0;
  std::vector<i32> masks;
};
Recorded g_rec;

TEST_F(LibSettingsTest, ShrinkLevelIsClampedWrittenOnChangeAndAnswersTheOldValue) {
  SetEnvTextForTests("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
  ResetAccessorsForTests();
  // A fixed 1920 by 1080 screen keeps the test independent of the host's display.
  SetPrimaryScreenSizeHook([](int* w, int* h) {
    *w = 1920;
    *h = 1080;
    return true;
  });
  g_rec = {};
  TLibraryServices s;
  s.set_shrink_level = [](i32 l) { g_rec.levels.push_back(l); };
  s.reapply_screen_mode = [] { ++g_rec.reapplied; };
  SetLibraryServices(s);
  struct Step {
    std::vector<LibArg> args;
    // pushed is the call's answer, the level before the change; stored_after is the level once the
    // call is done.
    i32 pushed, stored_after;
    // A running total over the whole table, not a count for the single step.
    int calls_after;
  };
  // The order matters, as each step starts from the level the last one left. From 0, asking for 5
  // answers 0 and stores 2; asking for 1 then answers 2 and stores 1; -3 is raised to 0 and
  // answers 1. Without an argument the call just reads.
  const Step steps[] = {
      {{}, 0, 0, 0},
      {{I(0)}, 0, 0, 0},  // unchanged: nothing written, nothing re-asserted
      {{I(5)}, 0, 2, 1},  // above 1 gives 2
      {{I(1)}, 2, 1, 2},
      {{I(-3)}, 1, 0, 3},
      {{}, 0, 0, 3},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(CallInt("window_shrink_level", st.args), st.pushed);
    EXPECT_EQ(GetRegSyukusyou(), st.stored_after);
    EXPECT_EQ(g_rec.reapplied, st.calls_after);
  }
  // Six calls but three entries: the hook receives the clamped level, and only when it differs
  // from the stored one.
  EXPECT_EQ(g_rec.levels, (std::vector<i32>{2, 1, 0}));
}

TEST_F(LibSettingsTest, RepeatGuardReadsTheMaskFromTheSecondPosition) {
  g_rec = {};
  TLibraryServices s;
  s.arm_click_repeat_filter = [](i32 m) { g_rec.masks.push_back(m); };
  SetLibraryServices(s);
  // Without a second argument the mask is 1. The lone 99 further down also gives 1, which shows
  // that the first argument is not taken as the mask.
  EXPECT_EQ(CallInt("input_repeat_guard"), 0);
  EXPECT_EQ(CallInt("input_repeat_guard", {I(99), I(6)}), 0);
  EXPECT_EQ(CallInt("input_repeat_guard", {I(99)}), 0);
  EXPECT_EQ(g_rec.masks, (std::vector<i32>{1, 6, 1}));
}

TEST_F(LibSettingsTest, GettersFollowTheErrorMode) {
  SetEnvTextForTests("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n");
  ResetAccessorsForTests();
  // The flags are a mix of 1 and 0, so a getter reading the wrong key or always answering 1 would
  // be noticed. They have to be written before LoadHeldSettings picks them up.
  ASSERT_TRUE(Run(CallSource("reg_write_int", {S("ReprotNoVoice"), I(1)}) + CallSource("reg_write_int", {S("LogNoPic"), I(1)}) +
                  CallSource("reg_write_int", {S("ReprotNoPic"), I(0)}) + CallSource("reg_write_int", {S("LogNoVoice"), I(0)})));
  LoadHeldSettings();
  struct Case {
    const char* name;
    // Expected answers under error mode 0 and error mode 1. Quiet mode turns the development flags
    // to 0 whatever is stored, while the client size stays the same.
    i32 verbose, quiet;
  };
  const Case cases[] = {
      {"is_dev_mode", 1, 0},          {"client_width", 800, 800},    {"client_height", 600, 600},
      {"get_reprot_no_voice", 1, 0},  {"get_reprot_no_pic", 0, 0},   {"get_log_no_voice", 0, 0},
      {"get_log_no_pic", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceScriptErrorMode(0);
    EXPECT_EQ(CallInt(c.name), c.verbose);
    ForceScriptErrorMode(1);
    EXPECT_EQ(CallInt(c.name), c.quiet);
  }
  // The error mode is global, so it is returned to 0 for whatever runs next.
  ForceScriptErrorMode(0);
}

TEST_F(LibSettingsTest, FrontBufferAnswersThePreviousPageAndRefusesAMissingOne) {
  g_rec = {};
  TLibraryServices s;
  s.reapply_screen_mode = [] { ++g_rec.reapplied; };
  SetLibraryServices(s);
  TPage* first = CreatePage24(8, 4, false);
  TPage* second = CreatePage24(8, 4, false);
  ASSERT_TRUE(first && second);
  // The first page is made the front page and composed once, so the swap below starts from a page
  // already in use.
  ChangeFrontPage(first);
  ComposeFrame();
  const i32 h1 = static_cast<i32>(ScriptHandleOfPage(first)), h2 = static_cast<i32>(ScriptHandleOfPage(second));
  EXPECT_EQ(CallInt("get_frontbuffer"), h1);
  EXPECT_EQ(CallInt("set_frontbuffer", {I(h2)}), h1);
  EXPECT_EQ(GetFrontPage(), second);
  // One successful swap re-applies the screen mode once; the refused swap further down must leave
  // this at 1.
  EXPECT_EQ(g_rec.reapplied, 1);
  // The front page's grid reference moved, and the whole new page waits to be drawn.
  ASSERT_NE(FindDirtyGrid(second), nullptr);
  EXPECT_EQ(FindDirtyGrid(second)->refCount, 1);
  EXPECT_EQ(FindDirtyGrid(second)->anyDirty, 1);
  ASSERT_NE(FindDirtyGrid(first), nullptr);
  EXPECT_EQ(FindDirtyGrid(first)->refCount, 0);
  EXPECT_TRUE(g_reports.empty());
  // A handle that names no page still answers the current front page, h2, but changes nothing and
  // files one report.
  EXPECT_EQ(CallInt("set_frontbuffer", {I(h2 + 1000)}), h2);
  EXPECT_EQ(GetFrontPage(), second);
  EXPECT_EQ(g_rec.reapplied, 1);
  EXPECT_EQ(CountReports("set_frontbuffer : ページが存在しません"), 1);
  // The compositor and presenter are reset before the pages are released, so that neither is left
  // referring to a freed page.
  ResetCompositorForTests();
  ResetPresenterForTests();
  ReleasePageAll();
}

TEST_F(LibSettingsTest, WallpaperDropsAndDroppedFile) {
  EXPECT_EQ(CallInt("set_wallpaper", {S("bg.bmp"), I(2)}), 4);  // the desktop refuses
  EXPECT_EQ(CallInt("set_wallpaper", {S("bg.bmp"), I(7)}), 4);
  SetDroppedFileName(SJ("C:\\ゲーム\\a.txt"));
  EXPECT_EQ(CallText("dropped_file"), "C:\\ゲーム\\a.txt");
  EXPECT_EQ(CallInt("drop_accept", {I(1)}), 0);
  EXPECT_TRUE(IsDropAccepted());
  EXPECT_EQ(CallText("dropped_file"), "");  // turning drops on forgets the last one
  SetDroppedFileName("b.txt");
  // Turning drops off is not the mirror of turning them on: the name set just before survives and
  // is still answered below.
  EXPECT_EQ(CallInt("drop_accept", {I(0)}), 0);
  EXPECT_FALSE(IsDropAccepted());
  EXPECT_EQ(CallText("dropped_file"), "b.txt");
}

int g_left_full_screen = 0;

TEST_F(LibSettingsTest, OpenUrlHandsTheAddressToTheOpenerAsOneArgument) {
  // A recorder in place of the desktop's opener writes each argument on a line of its own.
  const std::string record = (root_ / "argv.txt").string();
  const std::string opener = (root_ / "opener.sh").string();
  {
    std::ofstream o(opener);
    // The script writes to a .part file and then renames it. The rename makes the record appear
    // complete, so the wait loop below can take its existence as proof that the contents are
    // finished.
    o << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << ".part'\nmv '" << record
      << ".part' '" << record << "'\n";
  }
  // The stream is closed by now, which matters because Linux refuses to execute a file still open
  // for writing.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  SetDesktopOpener(opener);
  g_left_full_screen = 0;
  SetLeaveFullScreenHook([] { ++g_left_full_screen; });
  // The blank, semicolon, $(...), ampersand and backticks would each change the result if a shell
  // read the address: it would be split, cut short or expanded, and the touch would create a file.
  const std::string address = "example.com/a b;$(touch " + (root_ / "pwned").string() + ")&x=`id`";
  EXPECT_EQ(CallInt("open_url", {S(address)}), 0);
  SetLeaveFullScreenHook(nullptr);
  SetDesktopOpener("");
  EXPECT_EQ(g_left_full_screen, 1);
  // The opener runs on its own: wait for its record (bounded).
  for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i) usleep(10000);
  std::ifstream in(record);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "http://" + address + "\n");
  EXPECT_FALSE(std::filesystem::exists(root_ / "pwned"));
}

}  // namespace
}  // namespace quenor::libtest
