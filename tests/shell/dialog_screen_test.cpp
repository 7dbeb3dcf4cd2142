// The full-screen settings: the lists of presets and display modes of the screen-option box
// and of the configuration page, and what their OK hands the display layer.
#include "dialog_test_util.h"
#include "platform/sjis.h"
#include "shell/command_hook.h"
#include "shell/dialog_pages.h"
#include "shell/display_mode.h"
#include "shell/engine_host.h"
#include "shell/lifecycle.h"
#include "vm/sys_core.h"
#include "vm/lib_calls.h"

namespace quenor::shelltest {
namespace {

using dialogs::TScreenEntry;
using dialogs::TScreenFacts;
using dialogs::TScreenList;

// Turns the labels back from CP932 into UTF-8, so that they compare equal to the expected strings
// written as literals in the tests, in the order in which the builder put the entries.
std::vector<std::string> Labels(const TScreenList& l) {
  std::vector<std::string> out;
  for (const TScreenEntry& e : l.entries) out.push_back(Cp932ToUtf8(e.label));
  return out;
}

// Fills in what the tables vary. WideMode, the shrink level and the entry in force keep the
// defaults of TScreenFacts, and a case that needs them sets them on the returned value. The screen
// height must not be 0, since the aspect ratio divides by it.
TScreenFacts Facts(i32 cw, i32 ch, i32 sw, i32 sh, bool detect, std::vector<TVideoMode> modes) {
  TScreenFacts f;
  f.client_w = cw;
  f.client_h = ch;
  f.screen_w = sw;
  f.screen_h = sh;
  // The ratio is a whole percentage, widened before the multiplication: 1024x768 gives 133 and
  // class 0, 1280x800 gives 160 and class 1, 1920x1080 gives 177 and class 2.
  const i64 r = static_cast<i64>(sw) * 100 / sh;
  f.aspect_class = r <= 135 ? 0 : r < 175 ? 1 : 2;
  f.detect_wide = detect;
  f.modes = std::move(modes);
  return f;
}

// Builds the entry in force. A display mode names its rate, depth and size, as in Current(75, 32,
// 0, 800, 600), while a preset has only its wide class and zeros elsewhere, as in Current(0, 0, 2,
// 0, 0). The label stays unset. Mind the argument order: the rate comes first and the size last.
TScreenEntry Current(i32 rate, i32 bits, i32 wide, i32 w, i32 h) {
  TScreenEntry e;
  e.rate = rate;
  e.bits = bits;
  e.wide = wide;
  e.width = w;
  e.height = h;
  return e;
}

// One row of the list tables. The selected index counts from 0 over the whole list, presets first
// and display modes after them, so it shifts when a row's labels gain or lose a preset.
struct ListCase {
  const char* what;
  TScreenFacts facts;
  std::vector<std::string> labels;
  int selected;
};

// Takes the builder as a function pointer, so that the screen-option box and the configuration
// page go through the same two checks. The trace names the row in a failure message.
void ExpectLists(TScreenList (*build)(const TScreenFacts&), const std::vector<ListCase>& cases) {
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TScreenList l = build(c.facts);
    EXPECT_EQ(Labels(l), c.labels);
    EXPECT_EQ(l.selected, c.selected);
  }
}

// The doubled 640x480 mode must be listed once and the 8-bit one not at all. A rate of 0 leaves
// the Hz part off the label, as in "800x480 32Bit". For an 800x600 game both 480-line modes drop
// out, being lower than the game.
const std::vector<TVideoMode> kModes = {
    {640, 480, 32, 60},  {640, 480, 32, 60}, {640, 480, 8, 60}, {800, 600, 32, 75},
    {800, 480, 32, 0},   {1024, 768, 16, 60}, {1280, 800, 32, 60}, {1920, 1080, 32, 60},
};

TEST(ScreenOptionList, PresetsAndModes) {
  // Without an entry in force the first preset is the selected one, even on the 16:10 and 16:9
  // screens. The number of presets follows the screen's shape and the number of enlargements the
  // game's size, so the same mode can stand at different indices in different rows.
  std::vector<ListCase> cases = {
      {"no wide detection: the game's own size only", Facts(640, 480, 1280, 800, false, kModes),
       {"標準", "640x480 32Bit 60Hz"}, 0},
      {"a 4:3 screen: one preset", Facts(800, 600, 1024, 768, true, kModes),
       {"標準(4:3優先)/高速", "800x600 32Bit 75Hz", "1024x768 16Bit 60Hz", "1280x800 32Bit 60Hz", "1920x1080 32Bit 60Hz"}, 0},
      {"a 16:10 screen and an 800x600 game: both enlargements", Facts(800, 600, 1280, 800, true, {{800, 600, 32, 75}}),
       {"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
        "ワイド対策 - 最適化拡大２/中速", "800x600 32Bit 75Hz"},
       0},
      {"a 16:9 screen and a 1024x768 game: one enlargement", Facts(1024, 768, 1920, 1080, true, {}),
       {"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速"}, 0},
      {"an 800x480 game is no 800x600 one", Facts(800, 480, 1280, 800, true, {}),
       {"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速"}, 0},
  };
  // The mode in force is chosen; WideMode lowers the least height to three quarters.
  TScreenFacts in_force = Facts(800, 600, 1024, 768, true, kModes);
  // A 4:3 screen has one preset, at index 0, so the first display mode is index 1.
  in_force.current = Current(75, 32, 0, 800, 600);
  cases.push_back({"the mode in force", in_force,
                   {"標準(4:3優先)/高速", "800x600 32Bit 75Hz", "1024x768 16Bit 60Hz", "1280x800 32Bit 60Hz", "1920x1080 32Bit 60Hz"}, 1});
  // Three quarters of 600 is 450: the 480-line mode gets in and the 400-line one does not.
  TScreenFacts wide_mode = Facts(800, 600, 1024, 768, true, {{800, 480, 32, 0}, {800, 400, 32, 0}});
  wide_mode.wide_mode = true;
  cases.push_back({"WideMode", wide_mode, {"標準(4:3優先)/高速", "800x480 32Bit"}, 0});
  // A 1280-wide game at shrink level 2 on a small screen takes modes down to 800x450.
  TScreenFacts shrink = Facts(1280, 720, 1024, 768, true, {{800, 450, 32, 60}, {800, 440, 32, 60}, {640, 480, 32, 60}});
  // The two rejected modes each miss one bound: 800x440 is wide enough but lower than 450, and
  // 640x480 is high enough but narrower than 800.
  shrink.shrink_level = 2;
  cases.push_back({"shrink level 2", shrink, {"標準(4:3優先)/高速", "800x450 32Bit 60Hz"}, 0});
  // Among the presets the one in force, not the one of the screen's shape (16:10 here).
  TScreenFacts preset = Facts(800, 600, 1280, 800, true, {});
  // With no rate, depth or size to match, the wide class alone decides. Class 2 is the 16:9 preset
  // at index 2.
  preset.current = Current(0, 0, 2, 0, 0);
  cases.push_back({"the stored preset", preset,
                   {"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
                    "ワイド対策 - 最適化拡大２/中速"},
                   2});
  ExpectLists(dialogs::BuildScreenOptionList, cases);
  // The enlargements carry the size they enlarge to.
  const TScreenList l = dialogs::BuildScreenOptionList(Facts(800, 600, 1280, 800, true, {}));
  // This has to be an ASSERT, because the next check indexes entries 3 and 4 and would read past
  // the end of a shorter list.
  ASSERT_EQ(l.entries.size(), 5u);
  EXPECT_EQ((std::vector<i32>{l.entries[3].wide, l.entries[3].width, l.entries[3].height, l.entries[4].wide}),
            (std::vector<i32>{3, 1024, 768, 4}));
  // Wide modes are of wide class 1.
  const TScreenList m = dialogs::BuildScreenOptionList(Facts(640, 480, 1024, 768, true, kModes));
  // Display modes know only two classes: 1280x800 gives 160 and 1920x1080 gives 177, and both are
  // class 1, although a 1920x1080 screen is class 2 in the facts. The std::max keeps an entry
  // without a height from dividing by zero.
  for (const TScreenEntry& e : m.entries) EXPECT_EQ(e.wide, e.width * 100 / std::max(e.height, 1) >= 136 ? 1 : 0) << Cp932ToUtf8(e.label);
}

// The page differs from the box in two ways that show here. Its 4:3 preset carries no speed
// remark, and an 800x480 game gets both enlargements, where the box offers it none.
TEST(ScreenPageList, PresetsAndModes) {
  std::vector<ListCase> cases = {
      {"no wide detection", Facts(640, 480, 1280, 800, false, kModes), {"標準", "640x480 32Bit 60Hz"}, 0},
      {"a 4:3 screen: one preset, modes as large as the game", Facts(800, 600, 1024, 768, true, kModes),
       {"標準(4:3優先)", "800x600 32Bit 75Hz", "1024x768 16Bit 60Hz", "1280x800 32Bit 60Hz", "1920x1080 32Bit 60Hz"}, 0},
      {"an 800-wide game of any height on a 16:10 screen", Facts(800, 480, 1280, 800, true, {{800, 480, 32, 0}}),
       {"標準(4:3優先)", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
        "ワイド対策 - 最適化拡大２/中速", "800x480 32Bit"},
       0},
  };
  TScreenFacts wide2 = Facts(1024, 768, 1920, 1080, true, {{1920, 1080, 32, 60}});
  wide2.current = Current(0, 0, 2, 0, 0);
  cases.push_back({"the stored wide class", wide2,
                   {"標準(4:3優先)", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
                    "1920x1080 32Bit 60Hz"},
                   2});
  // The copy keeps the screen, the game and the mode list, so the labels stay the same and only
  // the selection moves. The mode is given as class 1 although the screen is 16:9, because modes
  // have no class 2. It follows three presets and one enlargement, hence index 4.
  TScreenFacts mode = wide2;
  mode.current = Current(60, 32, 1, 1920, 1080);
  cases.push_back({"the mode in force", mode,
                   {"標準(4:3優先)", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
                    "1920x1080 32Bit 60Hz"},
                   4});
  ExpectLists(dialogs::BuildScreenPageList, cases);
}

// What the dialogs hand the display layer, in order.
std::vector<std::string> g_calls;
// These live at file scope so that the captureless lambdas of the fixture can reach them. They
// outlast a test, so SetUp puts them back each time.
i32 g_full = 0;
int g_screen_w = 1280, g_screen_h = 800;

// Replaces the display layer with lambdas that only write a line into g_calls. The tests can then
// compare which calls OK made, with which arguments and in which order, without any mode really
// changing.
class ScreenDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_calls.clear();
    g_full = 0;
    // For an 800x600 game on the 1280x800 screen these follow three presets and two enlargements,
    // so they are entries 5, 6 and 7 of the list.
    display_.modes = {{800, 600, 32, 60}, {1280, 800, 32, 60}, {1280, 800, 32, 75}};
    SetDisplayBackend(&display_);
    g_screen_w = 1280;
    g_screen_h = 800;
    TDialogServices s;
    // Reads g_full at the time of the call, so a test may change it after Start and before it
    // opens the dialog.
    s.is_full_screen = [] { return g_full; };
    s.switch_screen_mode = [](i32 on) { g_calls.push_back("mode " + std::to_string(on)); };
    s.set_full_screen_shape = [](i32 wide, i32 w, i32 h) {
      g_calls.push_back("shape " + std::to_string(wide) + " " + std::to_string(w) + "x" + std::to_string(h));
    };
    s.set_full_screen_format = [](i32 rate, i32 bits) {
      g_calls.push_back("format " + std::to_string(rate) + " " + std::to_string(bits));
    };
    s.set_game_size = [](i32 w, i32 h, i32 bar) {
      g_calls.push_back("game " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(bar));
    };
    s.update_menu_reveal_height = [] { g_calls.push_back("menu"); };
    SetDialogServices(s);
    TLibraryServices lib;
    lib.set_shrink_level = [](i32 level) { g_calls.push_back("shrink " + std::to_string(level)); };
    lib.reapply_screen_mode = [] { g_calls.push_back("reapply"); };
    SetLibraryServices(lib);
    TCommandHookServices hs;
    hs.apply_topmost = [](i32 on) { g_calls.push_back("topmost " + std::to_string(on)); };
    SetCommandHookServices(hs);
  }
  // The env, the settings, and the screen the accessors measure.
  void Start(const std::string& env) {
    DialogTest::Start(env);
    // The hook reads the two globals at each call. A test that wants another screen sets them
    // before Start, so that start-up measures the same size as the dialog does later.
    SetPrimaryScreenSizeHook([](int* w, int* h) {
      *w = g_screen_w;
      *h = g_screen_h;
      return true;
    });
  }
  // Takes back what SetUp and Start installed. The backend pointer in particular must go, since
  // display_ dies with the fixture.
  void TearDown() override {
    SetDisplayBackend(nullptr);
    SetPrimaryScreenSizeHook(nullptr);
    ResetLibraryServices();
    ResetCommandHookForTests();
    DialogTest::TearDown();
  }
  NullDisplayBackend display_;  // the display's modes
};

TEST_F(ScreenDialogTest, ChoosingAnotherModeHandsItToTheDisplay) {
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n");
  std::vector<std::string> labels;
  int selected = -1;
  const i32 r = Play(OpenScreenOptionDialog, [&](TDialog& d) {
    for (const std::string& s : d.Item(1009)->items) labels.push_back(Cp932ToUtf8(s));
    selected = d.GetSelection(1009);
    EXPECT_EQ(d.Item(1006), nullptr);  // no stretch box without FITTOSCREEN
    // Index 7 is five presets and enlargements plus the third display mode.
    PlayerChoose(d, 1009, 7);  // 1280x800 75Hz
    PlayerClick(d, 1005);      // always on top
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(r, kDialogOk);
  EXPECT_EQ(labels, (std::vector<std::string>{"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速",
                                              "ワイド対策 - 最適化拡大/やや高速", "ワイド対策 - 最適化拡大２/中速",
                                              "800x600 32Bit 60Hz", "1280x800 32Bit 60Hz", "1280x800 32Bit 75Hz"}));
  EXPECT_EQ(selected, 0);  // the preset in force: a 4:3 game stays 4:3 until the player says otherwise
  // The order matters here: the mode is switched off before the new shape, game size and format
  // are handed over, and the reapply comes last, when all of them are set.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"topmost 1", "mode 0", "shape 1 1280x800", "game 800x600 1", "format 75 32",
                                               "menu", "shrink 0", "reapply"}));
  EXPECT_EQ(ReadInt("FullScWide5", -1), 1);
  EXPECT_EQ(ReadInt("RegWidth3", -1), 1280);
  EXPECT_EQ(ReadInt("RegHeight3", -1), 800);
  EXPECT_EQ(GetFullScFreq(), 75);
  EXPECT_EQ(GetFullScBits(), 32);
  EXPECT_EQ(GetTopmost(), 1);
}

// Opens the box on different stored states and presses OK without touching the list. Topmost,
// shrink level and reapply are still sent, but no mode switch, shape, game size or format.
TEST_F(ScreenDialogTest, TheEntryInForceIsSelectedAndOkChangesNoDisplaySetting) {
  const struct {
    const char* what;
    i32 wide, w, h, rate, bits;  // stored; wide -1: nothing stored
    int selected;
  } cases[] = {
      {"a display mode", 1, 1280, 800, 60, 32, 6},
      {"the 16:9 preset on a 16:10 screen", 2, 0, 0, 0, 0, 2},
      {"nothing stored: a 4:3 game's 4:3 preset", -1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty store, or the keys written for the case before would still be there
    // when nothing is meant to be stored.
    FreshStore();
    if (c.wide >= 0) {
      WriteInt("FullScWide5", c.wide);
      WriteInt("RegWidth3", c.w);
      WriteInt("RegHeight3", c.h);
    }
    Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n");
    SetFullScFreq(c.rate);
    SetFullScBits(c.bits);
    // SetUp clears the log once per test and not once per case, so the loop has to do it.
    g_calls.clear();
    int selected = -1;
    Play(OpenScreenOptionDialog, [&](TDialog& d) {
      selected = d.GetSelection(1009);
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"topmost 0", "shrink 0", "reapply"}));
    // With nothing stored both sides are -1, the fallback of ReadInt, which shows that OK did not
    // write the key.
    EXPECT_EQ(ReadInt("FullScWide5", -1), c.wide);
  }
}

// The stored mode, rate and depth match an entry of the list, so that entry is selected and OK
// finds no change in it. The one "mode 0" in the log must therefore come from the stretch box, and
// no shape or format goes with it.
TEST_F(ScreenDialogTest, TheStretchBoxLeavesFullScreenWhenItChanges) {
  WriteInt("FullScWide5", 1);
  WriteInt("RegWidth3", 1280);
  WriteInt("RegHeight3", 800);
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\nFITTOSCREEN 1\n");
  SetFullScFreq(60);
  SetFullScBits(32);
  Play(OpenScreenOptionDialog, [&](TDialog& d) {
    PlayerClick(d, 1006);  // stretch on
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(g_calls, (std::vector<std::string>{"topmost 0", "mode 0", "shrink 0", "reapply"}));
  EXPECT_EQ(ReadInt("FullScreenFit", -1), 1);
  EXPECT_EQ(ReadInt("FullScWide5", -1), 1);
}

// Entries 3 and 4 both enlarge to 1024x768 and differ in the stretch value they store: 2 for entry
// 3 and 4 for entry 4.
TEST_F(ScreenDialogTest, TheEnlargementsSetTheStretch) {
  const struct {
    int entry;
    i32 fit;
  } cases[] = {{3, 2}, {4, 4}};  // the 16:10 screen's class + 1, and 4
  for (const auto& c : cases) {
    FreshStore();
    Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n");
    g_calls.clear();
    Play(OpenScreenOptionDialog, [&](TDialog& d) {
      PlayerChoose(d, 1009, c.entry);
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(ReadInt("FullScreenFit", -1), c.fit) << c.entry;
    EXPECT_EQ(ReadInt("RegWidth3", -1), 1024);
    // The shape is the third call, after topmost and the mode switch. Its class number equals the
    // list index for these two entries. Using at() makes a log that is too short throw instead of
    // reading out of bounds.
    EXPECT_EQ(g_calls.at(2), "shape " + std::to_string(c.entry) + " 1024x768");
  }
}

TEST_F(ScreenDialogTest, CancelChangesNothing) {
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\nFITTOSCREEN 1\n");
  Play(OpenScreenOptionDialog, [](TDialog& d) {
    PlayerChoose(d, 1009, 6);
    PlayerClick(d, 1005);
    PlayerClick(d, 1006);
    // A right click only posts its Cancel, so the dialog is still open when the script returns.
    PlayerRightClick(d);
  });
  EXPECT_TRUE(g_calls.empty());
  // The fallback -1 comes back only if the key was never written, which is stricter than checking
  // for an old value.
  for (const char* name : {"FullScWide5", "RegWidth3", "FullScreenFit"}) EXPECT_EQ(ReadInt(name, -1), -1) << name;
  EXPECT_EQ(GetTopmost(), 0);
}

TEST_F(ScreenDialogTest, TheConfigurationPageSwitchesModeAndShrinkLevel) {
  // A 1280-wide game has the shrink levels; the screen is 1280 wide, so 1280x720 is offered.
  Start("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\nFITTOSCREEN 1\n");
  g_full = 1;
  std::vector<bool> init;
  Play(OpenConfigDialog, [&](TDialog& d) {
    TDialog* page = nullptr;
    for (auto& p : d.Pages())
      if (p->Template().name == "SUB_SCREENOPTION_HALFHD") page = p.get();
    // Inside the lambda this ASSERT leaves only the lambda, not the test. The init vector then
    // stays empty and the comparison below fails as well.
    ASSERT_NE(page, nullptr);
    // Taken before any click: 1055 is full screen, which follows g_full, 1054 is window mode, 1006
    // is saving the window position, and 1056 is the full window size at shrink level 0.
    init = {page->IsChecked(1055), page->IsChecked(1054), page->IsChecked(1006), page->IsChecked(1056),
            page->Item(1056)->enabled, page->Item(1008) != nullptr};
    PlayerClick(*page, 1054);  // window mode
    PlayerClick(*page, 1092);  // 800x450
    PlayerClick(*page, 1006);
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(init, (std::vector<bool>{true, false, true, true, true, true}));
  // Window mode gives "mode 0" and the 800x450 button gives "shrink 2". No shape or format is
  // sent, as the list was left alone.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"topmost 0", "mode 0", "shrink 2", "reapply"}));
  EXPECT_EQ(ReadInt("RegSyukusyou", -1), 2);
  EXPECT_EQ(ReadInt("SaveScreenpos", -1), 0);
}

TEST_F(ScreenDialogTest, SmallScreensGreyTheWindowSizesTheyCannotHold) {
  g_screen_w = 1000;
  g_screen_h = 750;
  Start("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
  std::vector<bool> enabled;
  std::vector<bool> checked;
  Play(OpenConfigDialog, [&](TDialog& d) {
    for (auto& p : d.Pages())
      if (p->Template().name == "SUB_SCREENOPTION_HALFHD") {
        for (i32 id : {1056, 1057, 1092, 1054, 1055}) enabled.push_back(p->Item(id)->enabled);
        for (i32 id : {1056, 1057, 1092}) checked.push_back(p->IsChecked(id));
        // The page's reset: back to the stored preset and the current mode, topmost off, position saved.
        PlayerClick(*p, 1005);
        // Together with the click before it this moves both boxes away from their reset state,
        // topmost on and position saving off, so the reset has something to undo.
        PlayerClick(*p, 1006);
        p->SendCommand(kDialogReset);
        EXPECT_FALSE(p->IsChecked(1005));
        EXPECT_TRUE(p->IsChecked(1006));
        EXPECT_TRUE(p->IsChecked(1054));
        EXPECT_EQ(p->GetSelection(1009), 0);
      }
  });
  // On a screen 1000 wide the 1280 and 1024 wide windows are greyed, although their heights of 720
  // and 576 would fit into 750. The 800x450 one and both mode buttons stay usable.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(checked, (std::vector<bool>{false, false, true}));  // the level start-up raises to
}

// The dialogs wired to the display layer as start-up wires them: what OK chooses is the
// full-screen shape, format and game size the display layer then works with.
class ScreenDialogDisplayTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The display mode state lives outside the fixture, so it is reset before the services are
    // installed and again in TearDown.
    ResetDisplayModeForTests();
    // A 16:10 screen offering one mode of each shape the game fits in, and the 16:10 one twice.
    display_.modes = {{800, 600, 32, 60}, {1280, 720, 32, 60}, {1280, 800, 32, 60}, {1280, 800, 32, 75}};
    SetDisplayBackend(&display_);
    InstallDisplayModeServices();
    InstallSettingDialogs();
  }
  void Start(const std::string& env) {
    DialogTest::Start(env);
    SetPrimaryScreenSizeHook([](int* w, int* h) {
      *w = 1280;
      *h = 800;
      return true;
    });
    // Runs after the base Start and after the screen hook is in place, so the display layer starts
    // from the env's game size and a 1280x800 screen.
    ConfigureDisplayAtStartup(1, false);
  }
  void TearDown() override {
    SetDisplayBackend(nullptr);
    SetPrimaryScreenSizeHook(nullptr);
    ResetDisplayModeForTests();
    ResetRuntimeServicesForTests();
    ResetDispatcherServices();
    ResetEngineHostServicesForTests();
    ResetLibraryServices();
    ResetCommandHookForTests();
    DialogTest::TearDown();
  }
  // Finds an entry by its label, so the cases do not depend on list positions. The items are
  // CP932, hence the SJ conversion. A missing label is reported with ADD_FAILURE, because ASSERT
  // cannot be used in a function that returns a value, and the test goes on with entry 0.
  static int IndexOf(const TDialog& d, const char* utf8) {
    const std::vector<std::string>& items = d.Item(1009)->items;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == SJ(utf8)) return static_cast<int>(i);
    ADD_FAILURE() << "no entry " << utf8;
    return 0;
  }
  NullDisplayBackend display_;
};

TEST_F(ScreenDialogDisplayTest, TheChosenEntryBecomesTheDisplaysFullScreenShapeAndFormat) {
  const struct {
    const char* entry;
    i32 monitor_class, mode_w, mode_h, rate, bits;
  } cases[] = {
      {"1280x800 32Bit 75Hz", 1, 1280, 800, 75, 32},
      // A preset names a shape; the display layer picks the smallest mode of it for the game.
      {"標準(16:9優先)/高速", 2, 1280, 720, 0, 0},
      {"標準(4:3優先)/高速", 0, 800, 600, 0, 0},
      {"標準(16:10優先)/高速", 1, 1280, 800, 0, 0},
      // The enlargement has its own size, offered by no mode.
      {"ワイド対策 - 最適化拡大/やや高速", 3, 1024, 768, 0, 0},
      {"800x600 32Bit 60Hz", 0, 800, 600, 60, 32},
  };
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n");
  // The cases share one Start and one store, so each choice is made from the state the case before
  // left behind. The second row, for example, also shows that a preset takes the rate back from 75
  // to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Play(OpenScreenOptionDialog, [&](TDialog& d) {
      PlayerChoose(d, 1009, IndexOf(d, c.entry));
      PlayerClick(d, kDialogOk);
    });
    const TDisplayModeState& s = GetDisplayModeState();
    // The expected size appears twice on purpose: the chosen size and the mode size must agree.
    // For 16:9 that is 1280x720, the one mode here of that shape.
    EXPECT_EQ((std::vector<i32>{s.monitor_class, s.chosen_w, s.chosen_h, s.mode_w, s.mode_h, s.refresh_rate, s.bits}),
              (std::vector<i32>{c.monitor_class, c.mode_w, c.mode_h, c.mode_w, c.mode_h, c.rate, c.bits}));
    EXPECT_EQ((std::vector<i32>{s.game_w, s.game_h, s.shrink_level}), (std::vector<i32>{800, 600, 0}));
  }
}

TEST_F(ScreenDialogDisplayTest, TheConfigurationPageSetsTheShrinkLevel) {
  // A 1280-wide game on a 1280-wide screen: every window size may be chosen.
  Start("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
  // Pins the starting level, so that the 1 checked at the end can only come from the click on
  // 1057.
  ASSERT_EQ(GetDisplayModeState().shrink_level, 0);
  Play(OpenConfigDialog, [&](TDialog& d) {
    for (auto& p : d.Pages())
      if (p->Template().name == "SUB_SCREENOPTION_HALFHD") PlayerClick(*p, 1057);  // 1024x576
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(ReadInt("RegSyukusyou", -1), 1);
  EXPECT_EQ(GetDisplayModeState().shrink_level, 1);
}

}  // namespace
}  // namespace quenor::shelltest
