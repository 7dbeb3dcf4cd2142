// The sound, speed, voice and extra dialogs played by a scripted player: what they show, what
// OK stores in memory and in the settings store, that Cancel stores nothing, and the reset.
#include "dialog_test_util.h"
#include "shell/dialog_pages.h"
#include "platform/sjis.h"
#include "shell/syscall_modules.h"

namespace quenor::shelltest {
namespace {

using S_ = TUserSetting;

// In these tests 1001, 1002 and 1003 are the music, voice and sound sliders, and 1004, 1005, 1006
// and 1008 switch off male voices, female voices, music and sound. The boxes are inverted: a
// checked box stands for a stored 0.
class SoundDialogTest : public DialogTest {};

TEST_F(SoundDialogTest, OpensOnTheStoredValues) {
  WriteInt("MusicVolume", 400);
  WriteInt("VoiceVolume", 1500);  // beyond the slider: shown at its end
  WriteInt("SoundVolume", 0);
  WriteInt("TalkMale", 0);
  WriteInt("PlaySound", 0);
  Start();
  std::vector<i32> shown;
  Play(OpenVolumeDialog, [&](TDialog& d) {
    shown = {d.GetPos(1001), d.GetPos(1002), d.GetPos(1003), d.IsChecked(1004), d.IsChecked(1005),
             d.IsChecked(1006), d.IsChecked(1008)};
  });
  // The 1500 shows as 1000, the end of the slider. TalkMale and PlaySound are stored as 0, so
  // their boxes are checked, and the two switches that were not stored are on, so theirs are
  // clear.
  EXPECT_EQ(shown, (std::vector<i32>{400, 1000, 0, 1, 0, 0, 1}));
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"VOLUMECONFIG"});
}

TEST_F(SoundDialogTest, OkStoresTheSlidersAndSwitches) {
  struct Case {
    const char* what;
    std::function<void(TDialog&)> act;
    // The seven values stand in the order of the two arrays after the table. The loop below joins
    // them by index, so all three have to be changed together.
    std::vector<i32> music_voice_sound_male_female_music_sound;
  } cases[] = {
      {"unchanged", [](TDialog&) {}, {650, 1000, 650, 1, 1, 1, 1}},
      {"sliders", [](TDialog& d) { PlayerSlide(d, 1001, 123); PlayerSlide(d, 1002, 0); PlayerSlide(d, 1003, 1000); },
       {123, 0, 1000, 1, 1, 1, 1}},
      {"every box", [](TDialog& d) { for (i32 b : {1004, 1005, 1006, 1008}) PlayerClick(d, b); }, {650, 1000, 650, 0, 0, 0, 0}},
      {"female only", [](TDialog& d) { PlayerClick(d, 1005); }, {650, 1000, 650, 1, 0, 1, 1}},
  };
  const char* names[] = {"MusicVolume", "VoiceVolume", "SoundVolume", "TalkMale", "TalkFemale", "PlayMusic", "PlaySound"};
  const S_ settings[] = {S_::kMusicVolume, S_::kVoiceVolume, S_::kSoundVolume, S_::kTalkMale, S_::kTalkFemale, S_::kPlayMusic, S_::kPlaySound};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty store and the built-in defaults of 650, 1000 and 650 with
    // every switch on, as the unchanged row shows.
    FreshStore();
    Start();
    const i32 r = Play(OpenVolumeDialog, [&](TDialog& d) {
      c.act(d);
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(r, kDialogOk);
    for (size_t i = 0; i < 7; ++i) {
      // Checks the value in memory and, on the next line, the one in the store, since OK has to
      // set both.
      EXPECT_EQ(GetUserSetting(settings[i]), c.music_voice_sound_male_female_music_sound[i]) << names[i];
      EXPECT_EQ(ReadInt(names[i], -1), c.music_voice_sound_male_female_music_sound[i]) << names[i];
    }
  }
}

// Moving the music slider sets the master volume at once, even with the music switched off. Cancel
// then sends one more value: the stored 650 if music is on, or 0 if it is off.
TEST_F(SoundDialogTest, TheMusicSliderPlaysLiveAndCancelGivesTheStoredVolumeBack) {
  const struct {
    const char* what;
    i32 play_music;
    std::function<void(TDialog&)> cancel;
    std::vector<i32> masters;
  } cases[] = {
      {"the Cancel button", 1, [](TDialog& d) { PlayerClick(d, kDialogCancel); }, {300, 900, 650}},
      {"a right click", 1, [](TDialog& d) { PlayerRightClick(d); d.RunPosted(); }, {300, 900, 650}},
      {"Esc with the music off", 0, [](TDialog& d) { PlayerEscape(d); }, {300, 900, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshStore();
    WriteInt("PlayMusic", c.play_music);
    Start();
    // Cleared after Start, so that the log holds only what the dialog itself plays.
    g_music_masters.clear();
    const i32 r = Play(OpenVolumeDialog, [&](TDialog& d) {
      PlayerSlide(d, 1001, 300);
      PlayerSlide(d, 1002, 10);  // the voice slider is not live
      PlayerSlide(d, 1001, 900);
      // Changes a switch as well, so that the checks below can show that Cancel drops boxes and
      // sliders alike.
      PlayerClick(d, 1004);
      c.cancel(d);
    });
    EXPECT_EQ(r, kDialogCancel);
    EXPECT_EQ(g_music_masters, c.masters);
    for (const char* name : {"MusicVolume", "VoiceVolume", "TalkMale"}) EXPECT_EQ(ReadInt(name, -1), -1) << name;
    EXPECT_EQ(GetUserSetting(S_::kMusicVolume), 650);
    EXPECT_EQ(GetUserSetting(S_::kTalkMale), 1);
  }
}

TEST_F(SoundDialogTest, ResetPutsTheGamesDefaultsOnTheControls) {
  WriteInt("MusicVolume", 100);
  WriteInt("VoiceVolume", 200);
  WriteInt("SoundVolume", 300);
  WriteInt("TalkMale", 1);
  WriteInt("PlaySound", 0);
  // Each env default differs from the stored value, so a control that the reset missed would show.
  Start("MUSICVOL 400\nVOICEVOL 800\nSOUNDVOL 500\nISTALKMALE 0\nISPLAYSOUND 1\n");
  std::vector<i32> after_reset;
  Play(OpenVolumeDialog, [&](TDialog& d) {
    PlayerClick(d, kDialogReset);
    after_reset = {d.GetPos(1001), d.GetPos(1002), d.GetPos(1003), d.IsChecked(1004), d.IsChecked(1008)};
    // Nothing is stored before OK.
    EXPECT_EQ(ReadInt("MusicVolume", -1), 100);
    PlayerClick(d, kDialogOk);
  });
  // The last two are the inverted boxes: ISTALKMALE 0 checks 1004 and ISPLAYSOUND 1 clears 1008.
  EXPECT_EQ(after_reset, (std::vector<i32>{400, 800, 500, 1, 0}));
  EXPECT_EQ(g_music_masters, std::vector<i32>{400});  // the reset plays the music at its slider
  EXPECT_EQ(ReadInt("MusicVolume", -1), 400);
  EXPECT_EQ(ReadInt("VoiceVolume", -1), 800);
  EXPECT_EQ(ReadInt("TalkMale", -1), 0);
  EXPECT_EQ(ReadInt("PlaySound", -1), 1);
  // Reset then Cancel: the store keeps what it had, the music its stored volume.
  Start("MUSICVOL 400\n");
  g_music_masters.clear();
  Play(OpenVolumeDialog, [](TDialog& d) {
    PlayerClick(d, kDialogReset);
    PlayerClick(d, kDialogCancel);
  });
  EXPECT_EQ(ReadInt("MusicVolume", -1), 400);  // the value written by the OK above
  // The first 400 is the reset playing its default, and the second is Cancel giving back the
  // stored volume, which is also 400 by now.
  EXPECT_EQ(g_music_masters, (std::vector<i32>{400, 400}));
}

// ALTGENDER replaces the text of the male box and GENDERFREE removes that box, but with both set
// the box stays with the ALTGENDER text. Either of them turns the female box's text into the
// neutral one.
TEST_F(SoundDialogTest, GenderTextsOfTheVoiceBoxes) {
  const struct {
    const char* env;
    bool male_box;
    const char* male_text;
    const char* female_text;
  } cases[] = {
      {"", true, "男性の音声をＯＦＦ", "女性の音声をＯＦＦ"},
      {"ALTGENDER 主人公の音声をＯＦＦ\n", true, "主人公の音声をＯＦＦ", "音声をＯＦＦ"},
      {"GENDERFREE 1\n", false, "", "音声をＯＦＦ"},
      {"ALTGENDER 主人公\nGENDERFREE 1\n", true, "主人公", "音声をＯＦＦ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    FreshStore();
    // The env is read as CP932, while the table is written in UTF-8, so the text is converted on
    // the way in and the labels on the way out.
    Start(Utf8ToCp932(c.env));
    bool male = false;
    std::string male_text, female_text;
    Play(OpenVolumeDialog, [&](TDialog& d) {
      male = d.Item(1004) != nullptr;
      male_text = Cp932ToUtf8(d.GetText(1004));
      female_text = Cp932ToUtf8(d.GetText(1005));
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(male, c.male_box);
    EXPECT_EQ(male_text, c.male_text);
    EXPECT_EQ(female_text, c.female_text);
  }
  // Without the male box OK leaves male voices on.
  WriteInt("TalkMale", 0);
  Start("GENDERFREE 1\n");
  Play(OpenVolumeDialog, [](TDialog& d) { PlayerClick(d, kDialogOk); });
  // The stored 0 cannot be undone by a player who sees no male box, so OK has to bring the value
  // back to 1.
  EXPECT_EQ(GetUserSetting(S_::kTalkMale), 1);
}

// Here 1001, 1002 and 1003 are the sliders for EffectSpeed, MojiSpeed and AutoSpeed, running up to
// 5000, and 1004 is the Ctrl box. That box exists only when the env sets CTRLKEYDEF, and unlike
// the boxes of the sound dialog it is checked when its flag is 1.
class SpeedDialogTest : public DialogTest {};

TEST_F(SpeedDialogTest, OkStoresThePositionsAndTheCtrlBoxOnlyWhereItIs) {
  const struct {
    const char* env;
    bool box;
    i32 flag_after;  // FastModeFlg_AR after OK with the box clicked (where it is)
  } cases[] = {
      {"", false, 1},  // no box: the stored flag stays
      {"CTRLKEYDEF 1\n", true, 0},
      {"CTRLKEYDEF 2\n", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    FreshStore();
    WriteInt("FastModeFlg_AR", 1);
    WriteInt("EffectSpeed", 7000);  // beyond the slider
    Start(c.env);
    bool box = false, checked = false;
    std::vector<i32> shown;
    Play(OpenSpeedDialog, [&](TDialog& d) {
      box = d.Item(1004) != nullptr;
      checked = d.IsChecked(1004);
      shown = {d.GetPos(1001), d.GetPos(1002), d.GetPos(1003)};
      PlayerSlide(d, 1002, 2500);
      PlayerSlide(d, 1003, 0);
      // Where the box is missing the click does nothing, so the flag keeps its stored 1. Where it
      // exists it opens checked, and the click turns the flag to 0.
      PlayerClick(d, 1004);
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(checked, c.box);
    EXPECT_EQ(shown, (std::vector<i32>{5000, 1000, 1000}));
    // The effect slider was not touched, yet OK writes the 5000 it shows over the stored 7000.
    EXPECT_EQ(ReadInt("EffectSpeed", -1), 5000);
    EXPECT_EQ(ReadInt("MojiSpeed", -1), 2500);
    EXPECT_EQ(ReadInt("AutoSpeed", -1), 0);
    EXPECT_EQ(GetUserSetting(S_::kMojiSpeed), 2500);
    EXPECT_EQ(GetFastModeFlgAR(), c.flag_after);
  }
}

TEST_F(SpeedDialogTest, ResetAndCancel) {
  WriteInt("EffectSpeed", 10);
  Start("EFFECTSPEED 1500\nMOJISPEED 300\nAUTOSPEED 4000\nCTRLKEYDEF 1\n");
  std::vector<i32> after;
  const i32 r = Play(OpenSpeedDialog, [&](TDialog& d) {
    PlayerClick(d, 1004);  // off
    PlayerClick(d, kDialogReset);
    // The last value shows that the reset also checks the Ctrl box again after the click above
    // cleared it.
    after = {d.GetPos(1001), d.GetPos(1002), d.GetPos(1003), d.IsChecked(1004)};
    PlayerClick(d, kDialogCancel);
  });
  EXPECT_EQ(r, kDialogCancel);
  EXPECT_EQ(after, (std::vector<i32>{1500, 300, 4000, 1}));
  EXPECT_EQ(ReadInt("EffectSpeed", -1), 10);
  EXPECT_EQ(ReadInt("MojiSpeed", -1), -1);
  EXPECT_EQ(GetUserSetting(S_::kEffectSpeed), 10);
}

// The rows fit position = setting * 1000 / default, held within 0 to 5000, and the reverse on the
// way back; a default of 0 or less counts as 1000. The trip can lose value: 1 of 3 gives 333, and
// 333 * 3 / 1000 is 0. The two billion row would overflow 32 bits if it were multiplied without
// widening.
TEST(SpeedPageConversion, PositionsAreRelativeToTheGamesDefault) {
  const struct {
    i32 setting, env_default, position, back;
  } cases[] = {
      {1000, 1000, 1000, 1000}, {500, 500, 1000, 500},  {1000, 500, 2000, 1000}, {250, 500, 500, 250},
      {333, 1000, 333, 333},    {1, 3, 333, 0},          {9000, 1000, 5000, 5000}, {-20, 1000, 0, 0},
      {700, 0, 700, 700},       {700, -5, 700, 700},     {2000000000, 7, 5000, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + " of " + std::to_string(c.env_default));
    const i32 p = dialogs::SpeedToPagePosition(c.setting, c.env_default);
    EXPECT_EQ(p, c.position);
    EXPECT_EQ(dialogs::PagePositionToSpeed(p, c.env_default), c.back);
  }
}

class VoiceDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The tests set names and headings through system calls, so the calls must be registered and a
    // thread must exist to dispatch them on.
    RegisterAllSyscalls();
    StartThread();
  }
  void TearDown() override {
    ReleaseHeld();
    DialogTest::TearDown();
  }
  // A call with any number of arguments (the first on top).
  TValue CallArgs(const char* name, const std::vector<TValue>& args) {
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key)) << name;
    // Pushes from the last argument to the first, which leaves args[0] on top. The test on i--
    // stops at 0 without wrapping the unsigned index.
    for (size_t i = args.size(); i-- > 0;) {
      TValue v = args[i];
      // The pushed copy holds the string besides the caller's vector, so it needs a reference of
      // its own.
      if (v.type == kTypeString) AddRefString(v.payload.s);
      StackPushValue(v);
    }
    DispatchSyscall(*CurrentThread(), key, static_cast<u32>(args.size()), true);
    // The result is copied before the pop, because the call leaves it on top of the stack.
    TValue r = *StackTop();
    StackPop();
    return r;
  }
};

TEST_F(VoiceDialogTest, NamesHeadingsAndLevels) {
  WriteInt("VoiceSetupLvl1", 0);
  WriteInt("VoiceSetupLvl2", 0);  // its name is empty: the box is gone
  WriteInt("VoiceSetupLvl29", 0);
  Start();
  std::vector<TValue> names = {S("aki"), S("ben"), S(""), S("dai")};
  // Pads with empty names up to index 28, so that the next one lands at index 29, the last voice.
  for (int i = 4; i < 29; ++i) names.push_back(S(""));
  names.push_back(S(SJ("最後の人")));
  EXPECT_EQ(CallArgs("voice_setup_set_names", names).payload.i, 0);
  Call("voice_setup_set_groups", {S(SJ("第一章")), S(""), S("third")});
  std::vector<std::string> texts;
  std::vector<bool> present, checked, heading_shown;
  Play(OpenVoiceSetupDialog, [&](TDialog& d) {
    // The box ids do not run evenly with the voice index: 1004 to 1006 are voices 0 to 2, but 1008
    // is voice 3 and 1038 is voice 29.
    for (i32 id : {1004, 1005, 1006, 1008, 1038}) {
      present.push_back(d.Item(id) != nullptr);
      checked.push_back(d.IsChecked(id));
      texts.push_back(Cp932ToUtf8(d.GetText(id)));
    }
    // A heading with an empty text is hidden but still exists, while the box of an empty name is
    // gone altogether. That is why visibility is read here and presence above.
    for (i32 id : {1049, 1050, 1057}) heading_shown.push_back(d.Item(id)->visible);
    EXPECT_EQ(Cp932ToUtf8(d.GetText(1049)), "第一章");
    EXPECT_FALSE(d.IsChecked(1039));
    PlayerClick(d, 1004);  // aki off
    PlayerClick(d, 1005);  // ben on again
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(present, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false, true}));
  EXPECT_EQ(texts, (std::vector<std::string>{"aki", "ben", "", "dai", "最後の人"}));
  EXPECT_EQ(heading_shown, (std::vector<bool>{true, false, true}));
  // Checked boxes store 0, the others (and the missing one) 1000.
  const std::vector<i32> expected_levels = {0, 1000, 1000, 1000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetVoiceSetupLevel(i), expected_levels[i]) << i;
    EXPECT_EQ(ReadInt(("VoiceSetupLvl" + std::to_string(i)).c_str(), -1), expected_levels[i]) << i;
  }
  // Voice 29 opened checked and was not clicked, so its 0 survives OK.
  EXPECT_EQ(ReadInt("VoiceSetupLvl29", -1), 0);
  EXPECT_EQ(ReadInt("TalkFemale", -1), 1);
  EXPECT_EQ(ReadInt("IsTalkFemale", -1), 1);
}

TEST_F(VoiceDialogTest, AllOffResetAndEscape) {
  Start();
  Call("voice_setup_set_names", {S("a"), S("b")});
  // All off: TalkFemale 0, and voice_setup_get answers 0 for every voice.
  Play(OpenVoiceSetupDialog, [](TDialog& d) {
    PlayerClick(d, 1039);
    // There is no click on OK here: Enter presses the default button.
    PlayerEnter(d);
  });
  EXPECT_EQ(GetUserSetting(S_::kTalkFemale), 0);
  EXPECT_EQ(ReadInt("IsTalkFemale", -1), 0);
  // The 0 comes from the all-off switch and not from the voice's own level, which is still 1000 in
  // the store, as the check further down shows.
  EXPECT_EQ(Call("voice_setup_get", {I(0)}).payload.i, 0);
  // The reset clears the boxes; Esc (there is no Cancel button) stores nothing.
  std::vector<bool> after;
  const i32 r = Play(OpenVoiceSetupDialog, [&](TDialog& d) {
    PlayerClick(d, 1004);
    EXPECT_TRUE(d.IsChecked(1039));
    d.SendCommand(kDialogReset);
    after = {d.IsChecked(1004), d.IsChecked(1039)};
    PlayerEscape(d);
  });
  EXPECT_EQ(r, kDialogCancel);
  EXPECT_EQ(after, (std::vector<bool>{false, false}));
  EXPECT_EQ(ReadInt("VoiceSetupLvl0", -1), 1000);
  // The reset cleared the all-off box on screen only. Without OK the value from the first dialog
  // stays.
  EXPECT_EQ(GetUserSetting(S_::kTalkFemale), 0);
}

TEST_F(VoiceDialogTest, VoiceSetupGetClampsTheIndex) {
  WriteInt("VoiceSetupLvl0", 11);
  WriteInt("VoiceSetupLvl29", 22);
  WriteInt("VoiceSetupLvl7", 33);
  Start();
  const struct {
    i32 index, level;
  } cases[] = {{-5, 11}, {0, 11}, {7, 33}, {29, 22}, {40, 22}};
  // Indices outside the table are pulled to its ends: -5 reads voice 0 and 40 reads voice 29.
  for (const auto& c : cases) EXPECT_EQ(Call("voice_setup_get", {I(c.index)}).payload.i, c.level) << c.index;
  EXPECT_EQ(Call("null_command", {I(3), I(4)}).payload.i, 0);
}

TEST_F(VoiceDialogTest, LongNamesAndTooManyAreCutToTheTables) {
  Start();
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += SJ("あ");  // 200 bytes
  std::vector<TValue> args;
  for (int i = 0; i < 35; ++i) args.push_back(S(i == 0 ? long_name.c_str() : "n"));
  CallArgs("voice_setup_set_names", args);
  // A name keeps at most 126 bytes, here 63 whole two-byte characters.
  EXPECT_EQ(std::string(GetVoiceSetupName(0)), long_name.substr(0, 126));
  EXPECT_STREQ(GetVoiceSetupName(29), "n");
  // Of the 35 names the first 30 are kept. Index 30 is past the table and reads as empty, although
  // an argument was passed for it.
  EXPECT_STREQ(GetVoiceSetupName(30), "");
  // A second call clears what the first left.
  Call("voice_setup_set_names", {S("x")});
  EXPECT_STREQ(GetVoiceSetupName(1), "");
}

class ExtraDialogTest : public DialogTest {};

// Each stored number picks one button of a group: WindowColor 7 is 1089 and KokkaWait 1 is 1082.
// The voice boxes 1004 and 1005 are not inverted here: checked means 1.
TEST_F(ExtraDialogTest, StoredIndicesCheckTheirButtonsAndOkWritesThem) {
  WriteInt("WindowColor", 7);
  WriteInt("KokkaWait", 1);
  WriteInt("SpkCont", 9);  // no such button: none is checked and the value stays
  WriteInt("HSceneYuri", 2);
  WriteInt("HOnseiFemale", 1);
  Start();
  std::vector<bool> shown;
  Play(OpenExtraSetupDialog, [&](TDialog& d) {
    for (i32 id : {1089, 1054, 1082, 1081, 1090, 1091, 1088, 1083, 1004, 1005}) shown.push_back(d.IsChecked(id));
    PlayerClick(d, 1076);  // WindowColor 3
    PlayerClick(d, 1081);  // KokkaWait 0
    PlayerClick(d, 1004);
    PlayerClick(d, kDialogOk);
  });
  // All the buttons that the stored 9 of SpkCont could have checked stay clear.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, false, false, true, true, false, true}));
  const struct {
    const char* name;
    i32 value;
  } expected[] = {{"WindowColor", 3}, {"KokkaWait", 0}, {"SpkCont", 9},  {"HSceneNormal", 0},
                  {"HSceneYuri", 2},  {"HOnseiMale", 1}, {"HOnseiFemale", 1}};
  // HSceneNormal was not in the store before, so its 0 shows that OK also writes settings the
  // player left alone. SpkCont keeps its 9, as no button of its group was clicked.
  for (const auto& e : expected) EXPECT_EQ(ReadInt(e.name, -1), e.value) << e.name;
}

TEST_F(ExtraDialogTest, CancelWritesNothing) {
  Start();
  Play(OpenExtraSetupDialog, [](TDialog& d) {
    PlayerClick(d, 1055);
    PlayerRightClick(d);
  });
  for (const char* name : {"WindowColor", "KokkaWait", "SpkCont", "HOnseiMale"}) EXPECT_EQ(ReadInt(name, -1), -1) << name;
}

}  // namespace
}  // namespace quenor::shelltest
