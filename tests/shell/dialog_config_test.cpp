// The tabbed configuration dialog: the remembered tab, the pages committing or discarding
// together, the reset of one page, the system page's relative speeds and its confirmations.
#include "dialog_test_util.h"
#include "platform/sjis.h"
#include "shell/syscall_modules.h"

namespace quenor::shelltest {
namespace {

using S_ = TUserSetting;

// Opens the configuration dialog on a fresh store and checks how its tabs and pages work together.
// A test seeds the store and the game's defaults before Play; the callback then moves controls on
// the pages, which are child dialogs found here by template name, and closes the dialog from the
// frame. Results are read in two places: the store, where a fallback of -1 marks a value never
// written, and GetUserSetting for the value in use. The lookup gives null for an unknown name, and
// the tests use its result unchecked.
TDialog* PageNamed(TDialog& d, const char* name) {
  for (auto& p : d.Pages())
    if (p->Template().name == name) return p.get();
  return nullptr;
}

class ConfigDialogTest : public DialogTest {};

TEST_F(ConfigDialogTest, OpensOnTheLastTabAndRemembersTheOneShownAtClose) {
  WriteInt("CONFIG_LASTPAGE", 3);
  Start();
  std::vector<std::string> order;
  std::vector<bool> visible;
  std::vector<std::string> tabs;
  Play(OpenConfigDialog, [&](TDialog& d) {
    for (auto& p : d.Pages()) {
      order.push_back(p->Template().name);
      visible.push_back(p->Visible());
    }
    // The tabs stand in another order than the pages: tab 0 is the system page, which is third in
    // Pages(), and tab 1 is the sound page, which is first. A tab number is therefore no index
    // into Pages().
    for (const std::string& t : d.Item(1048)->items) tabs.push_back(Cp932ToUtf8(t));
    PlayerChoose(d, 1048, 1);
    EXPECT_TRUE(PageNamed(d, "SUB_VOLUMECONFIG")->Visible());
    EXPECT_FALSE(PageNamed(d, "SUB_SELFONT")->Visible());
    PlayerClick(d, kDialogCancel);
  });
  EXPECT_EQ(order, (std::vector<std::string>{"SUB_VOLUMECONFIG", "SUB_SCREENOPTION", "SUB_SPEEDCONFIG", "SUB_SELFONT"}));
  EXPECT_EQ(visible, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(tabs, (std::vector<std::string>{"システム", "サウンド", "スクリーン", "フォント"}));
  // Cancel too remembers the tab.
  EXPECT_EQ(ReadInt("CONFIG_LASTPAGE", -1), 1);
  i32 selected = -1;
  Play(OpenConfigDialog, [&](TDialog& d) { selected = d.GetSelection(1048); });
  EXPECT_EQ(selected, 1);
  // A stored tab that does not exist opens the first one.
  WriteInt("CONFIG_LASTPAGE", 9);
  // The four tabs are numbered 0 to 3, so 9 is out of range.
  Play(OpenConfigDialog, [&](TDialog& d) { selected = d.GetSelection(1048); });
  EXPECT_EQ(selected, 0);
}

TEST_F(ConfigDialogTest, OkCommitsEveryPage) {
  WriteInt("EffectSpeed", 500);
  WriteInt("MojiSpeed", 1000);
  // The sliders show a speed relative to the game's default, with 1000 meaning equal to it. A
  // stored 500 with a default of 500 shows 1000, and a stored 1000 with a default of 2000 shows
  // 1000 * 1000 / 2000 = 500.
  Start("EFFECTSPEED 500\nMOJISPEED 2000\n");
  i32 effect_shown = -1, text_shown = -1;
  const i32 r = Play(OpenConfigDialog, [&](TDialog& d) {
    TDialog* sys = PageNamed(d, "SUB_SPEEDCONFIG");
    TDialog* sound = PageNamed(d, "SUB_VOLUMECONFIG");
    TDialog* screen = PageNamed(d, "SUB_SCREENOPTION");
    TDialog* font = PageNamed(d, "SUB_SELFONT");
    effect_shown = sys->GetPos(1001);
    text_shown = sys->GetPos(1002);
    // Converted back on OK: 2000 on the slider is twice the default of 500, so 1000 is stored. The
    // text slider is not moved, and its 500 becomes 500 * 2000 / 1000 = 1000, the value it came
    // from.
    PlayerSlide(*sys, 1001, 2000);
    PlayerClick(*sys, 1005);
    PlayerSlide(*sound, 1001, 111);
    PlayerSlide(*sound, 1062, 222);
    PlayerClick(*sound, 1015);  // off: voices play on into the next text
    PlayerClick(*sound, 1014);
    PlayerClick(*sound, 1016);
    PlayerClick(*screen, 1006);  // do not save the window position
    PlayerClick(*font, 1004);
    PlayerClick(*font, 1008);
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(r, kDialogOk);
  EXPECT_EQ(effect_shown, 1000);  // the stored speed is the game's default
  EXPECT_EQ(text_shown, 500);     // 1000 of a default of 2000
  const struct {
    const char* name;
    i32 value;
  } stored[] = {
      {"EffectSpeed", 1000}, {"MojiSpeed", 1000},     {"KEEPFASTSKIP", 1},      {"MusicVolume", 111},
      {"VoiceMusicdownVol", 222}, {"VoiceContinue", 1}, {"VoicePanning", 1},  {"VoiceMusicdown", 1},
      {"TalkMale", 1},       {"SaveScreenpos", 0},    {"FontAnti", 0},          {"FontShadow", 1},
      {"Fuchidori", 1},      {"FontBold", 1},
  };
  // Untouched controls are written too: two boxes were clicked on the font page, yet FontAnti,
  // FontShadow and FontBold all have to be in the store.
  for (const auto& s : stored) EXPECT_EQ(ReadInt(s.name, -1), s.value) << s.name;
  EXPECT_EQ(GetUserSetting(S_::kEffectSpeed), 1000);
  EXPECT_EQ(GetUserSetting(S_::kVoiceMusicdownVol), 222);
  // Without a stored confirmation default of its own the page leaves the quick-save values alone.
  EXPECT_EQ(ReadInt("QuickloadFailsafe", -1), -1);
  EXPECT_EQ(ReadInt("QuicksaveFailsafe", -1), -1);
}

TEST_F(ConfigDialogTest, CancelStoresNothingAndGivesTheMusicItsVolumeBack) {
  Start();
  // The list of music volumes is shared between tests, so it has to be empty before the dialog
  // adds to it.
  g_music_masters.clear();
  Play(OpenConfigDialog, [](TDialog& d) {
    PlayerSlide(*PageNamed(d, "SUB_VOLUMECONFIG"), 1001, 50);
    PlayerSlide(*PageNamed(d, "SUB_SPEEDCONFIG"), 1003, 50);
    PlayerClick(*PageNamed(d, "SUB_SELFONT"), 1005);
    PlayerChoose(d, 1048, 1);
    PlayerClick(d, kDialogReset);
    // The right click lands on a page, not on the frame, and has to dismiss the whole dialog as
    // Cancel does.
    PlayerRightClick(*PageNamed(d, "SUB_SELFONT"));
  });
  // The music follows the slider at once: 50 from the slide, 650 from the reset of the sound tab,
  // and 650 again when closing gives back the volume from before the dialog.
  EXPECT_EQ(g_music_masters, (std::vector<i32>{50, 650, 650}));
  // The values set by the reset are dropped along with the moved ones, so none of these reaches
  // the store.
  for (const char* name : {"MusicVolume", "AutoSpeed", "FontShadow", "TalkMale", "VoiceContinue", "KEEPFASTSKIP"})
    EXPECT_EQ(ReadInt(name, -1), -1) << name;
  for (auto p : {S_::kMusicVolume, S_::kAutoSpeed}) EXPECT_NE(GetUserSetting(p), 50);
}

TEST_F(ConfigDialogTest, ResetReachesOnlyTheTabShown) {
  Start("MUSICVOL 700\nISVOICEPANNING 1\n");
  std::vector<i32> sound, system, font;
  Play(OpenConfigDialog, [&](TDialog& d) {
    TDialog* snd = PageNamed(d, "SUB_VOLUMECONFIG");
    TDialog* sys = PageNamed(d, "SUB_SPEEDCONFIG");
    TDialog* fnt = PageNamed(d, "SUB_SELFONT");
    PlayerSlide(*snd, 1001, 10);
    PlayerSlide(*snd, 1062, 10);
    PlayerClick(*snd, 1015);  // checked now
    PlayerSlide(*sys, 1002, 4000);
    PlayerClick(*fnt, 1006);
    PlayerChoose(d, 1048, 1);
    PlayerClick(d, kDialogReset);
    // Read straight after the reset of the sound tab, while the changes on the other two pages are
    // still pending.
    sound = {snd->GetPos(1001), snd->GetPos(1062), snd->IsChecked(1015), snd->IsChecked(1014), snd->IsChecked(1016)};
    system = {sys->GetPos(1002)};
    font = {fnt->IsChecked(1006)};
    // The system page's own reset.
    PlayerChoose(d, 1048, 0);
    PlayerClick(d, kDialogReset);
    system.push_back(sys->GetPos(1002));
    PlayerChoose(d, 1048, 3);
    PlayerClick(d, kDialogReset);
    font.push_back(fnt->IsChecked(1006));
    font.push_back(fnt->IsChecked(1008));
    PlayerClick(d, kDialogOk);
  });
  // 700 and the checked 1014 come from the game's MUSICVOL and ISVOICEPANNING lines; the rest are
  // built-in defaults.
  EXPECT_EQ(sound, (std::vector<i32>{700, 500, 0, 1, 0}));
  // 4000 outlives the sound tab's reset and turns into 1000, the game's own speed, with the system
  // tab's.
  EXPECT_EQ(system, (std::vector<i32>{4000, 1000}));
  EXPECT_EQ(font, (std::vector<i32>{0, 1, 0}));
  // Box 1015 is the inverse of its setting: the reset left it unchecked, the 0 in the list above,
  // and OK stores VoiceContinue as 1.
  EXPECT_EQ(ReadInt("VoiceContinue", -1), 1);
  EXPECT_EQ(ReadInt("VoicePanning", -1), 1);
  EXPECT_EQ(ReadInt("MusicVolume", -1), 700);
}

TEST_F(ConfigDialogTest, QuickSaveConfirmationsFollowTheirEnvDefault) {
  // One of the two lines is enough to bring up both boxes; the confirmation without a line of its
  // own resets to 0.
  const struct {
    const char* env;
    bool shown;
    i32 load_after_reset, save_after_reset;
  } cases[] = {
      {"", false, 0, 0},
      {"QUICKLOAD_FAILSAFE 1\n", true, 1, 0},
      {"QUICKLOAD_FAILSAFE 0\nQUICKSAVE_FAILSAFE 1\n", true, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    FreshStore();
    // Stored as 1 in every case: without the boxes this value must come through OK unchanged, and
    // with them the reset must replace it, by 0 in the second case.
    WriteInt("QuicksaveFailsafe", 1);
    Start(c.env);
    bool shown = false;
    std::vector<i32> reset;
    Play(OpenConfigDialog, [&](TDialog& d) {
      TDialog* sys = PageNamed(d, "SUB_SPEEDCONFIG");
      shown = sys->Item(1006) && sys->Item(1008);
      PlayerChoose(d, 1048, 0);
      PlayerClick(*sys, 1006);
      PlayerClick(d, kDialogReset);
      reset = {sys->IsChecked(1006), sys->IsChecked(1008)};
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(shown, c.shown);
    if (c.shown) {
      EXPECT_EQ(reset, (std::vector<i32>{c.load_after_reset, c.save_after_reset}));
      EXPECT_EQ(ReadInt("QuickloadFailsafe", -1), c.load_after_reset);
      EXPECT_EQ(ReadInt("QuicksaveFailsafe", -1), c.save_after_reset);
    } else {
      EXPECT_EQ(ReadInt("QuickloadFailsafe", -1), -1);
      EXPECT_EQ(ReadInt("QuicksaveFailsafe", -1), 1);
    }
  }
}

TEST_F(ConfigDialogTest, TheScriptCallOpensItAndAnswersZero) {
  Start();
  RegisterAllSyscalls();
  StartThread();
  // The player's actions are queued before the call, because the call returns only after the
  // dialog has closed.
  dialogs_.Push([](TDialog& d) {
    PlayerSlide(*PageNamed(d, "SUB_VOLUMECONFIG"), 1003, 42);
    PlayerEnter(d);
  });
  EXPECT_EQ(Call("config_dialog").payload.i, 0);
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"CONFIG_ALL"});
  EXPECT_EQ(GetUserSetting(S_::kSoundVolume), 42);
}

}  // namespace
}  // namespace quenor::shelltest
