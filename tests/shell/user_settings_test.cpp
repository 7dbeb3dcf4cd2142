// User settings: loading with env defaults, the derived getters, the values read on every use,
// the message-font state and the system calls.
#include <cstring>

#include "shell/syscall_modules.h"
#include "shell_test_util.h"
#include "vm/interp.h"

namespace quenor::shelltest {
namespace {

using S_ = TUserSetting;

// Puts values into the settings store and the env text, loads the user settings and compares what
// the getters return, then drives the same settings through the system calls. A stored value comes
// before an env default, and that before the built-in one. Env text and stored values must be in
// place before LoadUserSettings for the settings it takes in, whereas font effects and failsafes
// follow the store without another load. The base fixture gives every test an empty store, so
// values cannot leak between tests.
class UserSettingsTest : public ShellTest {};

TEST_F(UserSettingsTest, FreshMachineGetsTheDocumentedDefaults) {
  LoadUserSettings();
  const struct {
    TUserSetting s;
    i32 v;
  } expected[] = {
      {S_::kEffectSpeed, 1000}, {S_::kMojiSpeed, 1000},    {S_::kAutoSpeed, 1000},
      {S_::kMusicVolume, 650},  {S_::kVoiceVolume, 1000},  {S_::kSoundVolume, 650},
      {S_::kTalkMale, 1},       {S_::kTalkFemale, 1},      {S_::kPlayMusic, 1},
      {S_::kPlaySound, 1},      {S_::kVoiceContinue, 0},   {S_::kVoicePanning, 0},
      {S_::kVoiceMusicdown, 0}, {S_::kVoiceMusicdownVol, 500},
  };
  for (const auto& e : expected) EXPECT_EQ(GetUserSetting(e.s), e.v) << UserSettingName(e.s);
  for (int i = 0; i < kVoiceSetupCount; ++i) EXPECT_EQ(GetVoiceSetupLevel(i), 1000) << i;
  EXPECT_EQ(GetQuickloadFailsafe(), 2);
  EXPECT_EQ(GetQuicksaveFailsafe(), 0);
  EXPECT_EQ(GetFontAnti(), 1);
  EXPECT_EQ(GetFontShadow(), 1);
  EXPECT_EQ(GetFuchidori(), 1);
  EXPECT_EQ(GetFontBold(), 0);
  EXPECT_EQ(GetSaveScreenpos(), 1);
  // Loading writes nothing but the skip setting it hands on.
  EXPECT_EQ(ReadInt("EffectSpeed", -7), -7);
  // Reading with the unlikely default -7 tells a missing value from a stored one: EffectSpeed
  // comes back as -7, so it was not written, while FastModeFlg_AR comes back as a stored 0.
  EXPECT_EQ(ReadInt("FastModeFlg_AR", -7), 0);
}

// EffectSpeed has only an env entry and gives 500; MusicVolume has both, and the stored 12345
// beats the env's 300.
TEST_F(UserSettingsTest, StoredValuesWinOverEnvDefaultsWithoutRangeChecks) {
  UseEnv("EFFECTSPEED 500\nMUSICVOL 300\nISTALKMALE 0\nQUICKLOAD_FAILSAFE 0\nQUICKSAVE_FAILSAFE 1\n");
  WriteInt("MojiSpeed", 200);
  WriteInt("MusicVolume", 12345);  // out of 0..1000: used as it stands
  WriteInt("VoiceSetupLvl5", 0);
  WriteInt("VoiceSetupLvl29", -3);
  WriteInt("FastModeFlg_AR", 1);
  LoadUserSettings();
  EXPECT_EQ(GetUserSetting(S_::kEffectSpeed), 500);
  EXPECT_EQ(GetUserSetting(S_::kMojiSpeed), 200);
  EXPECT_EQ(GetUserSetting(S_::kMusicVolume), 12345);
  EXPECT_EQ(GetUserSetting(S_::kTalkMale), 0);
  EXPECT_EQ(GetVoiceSetupLevel(5), 0);
  EXPECT_EQ(GetVoiceSetupLevel(29), -3);
  EXPECT_EQ(GetVoiceSetupLevel(4), 1000);
  // Index 30 is outside the table and gives 0, not the default level of 1000 that an unset entry
  // such as 4 has.
  EXPECT_EQ(GetVoiceSetupLevel(30), 0);
  EXPECT_EQ(GetFastModeFlgAR(), 1);
  EXPECT_EQ(GetQuickloadFailsafe(), 0);
  EXPECT_EQ(GetQuicksaveFailsafe(), 1);
  // A stored failsafe beats the env default.
  WriteInt("QuickloadFailsafe", 3);
  // No load comes between the write and this call, so the getter must look in the store itself.
  EXPECT_EQ(GetQuickloadFailsafe(), 3);
}

TEST_F(UserSettingsTest, DerivedGettersFollowTheSwitchesAndVolumes) {
  // The first row of fields is what gets stored, the second what the derived getters should
  // return. Music gives its volume unless its switch is 0; voices and sound give their switch
  // unless the volume is 0. With music 300 and switch 2 the result is 300, not 600.
  struct Case {
    i32 music, play_music, voice, male, female, sound, play_sound;
    i32 music_eff, male_on, female_on, sound_on;
  } cases[] = {
      {650, 1, 1000, 1, 1, 650, 1, 650, 1, 1, 1},
      {650, 0, 1000, 1, 0, 650, 0, 0, 1, 0, 0},
      {400, 1, 0, 1, 1, 0, 1, 400, 0, 0, 0},  // voice volume 0 silences both voices
      {0, 1, 10, 0, 1, 5, 1, 0, 0, 1, 1},
      {300, 2, 10, 3, 4, 5, 7, 300, 3, 4, 7},  // the switches' own values pass through
  };
  // All seven values are written again for each case, so none is inherited from the one before.
  for (const Case& c : cases) {
    WriteInt("MusicVolume", c.music);
    WriteInt("PlayMusic", c.play_music);
    WriteInt("VoiceVolume", c.voice);
    WriteInt("TalkMale", c.male);
    WriteInt("TalkFemale", c.female);
    WriteInt("SoundVolume", c.sound);
    WriteInt("PlaySound", c.play_sound);
    LoadUserSettings();
    EXPECT_EQ(GetMusicVolumeEffective(), c.music_eff) << c.music << "/" << c.play_music;
    // Switching music off hides the volume from the effective getter only; the setting keeps its
    // number for when music is switched on again.
    EXPECT_EQ(GetUserSetting(S_::kMusicVolume), c.music);
    EXPECT_EQ(IsMaleVoiceOn(), c.male_on);
    EXPECT_EQ(IsFemaleVoiceOn(), c.female_on);
    EXPECT_EQ(IsSoundOn(), c.sound_on);
    EXPECT_EQ(GetVoiceVolume(), c.voice);
    EXPECT_EQ(GetSoundVolume(), c.sound);
    // Stays 1 even in the case with PlayMusic 0, so this answer does not depend on the player's
    // switch.
    EXPECT_EQ(IsMusicAllowed(), 1);
  }
}

TEST_F(UserSettingsTest, FontEffectsAreReadFromTheStoreOnEveryCall) {
  LoadUserSettings();
  EXPECT_EQ(GetFontShadow(), 1);
  // Each write is the opposite of the default, so a getter still answering from the earlier load
  // would fail below.
  WriteInt("FontShadow", 0);
  WriteInt("Fuchidori", 0);
  WriteInt("FontBold", 1);
  WriteInt("FontAnti", 0);
  WriteInt("SaveScreenpos", 0);
  EXPECT_EQ(GetFontShadow(), 0);
  EXPECT_EQ(GetFuchidori(), 0);
  EXPECT_EQ(GetFontBold(), 1);
  EXPECT_EQ(GetFontAnti(), 0);
  EXPECT_EQ(GetSaveScreenpos(), 0);
}

TEST_F(UserSettingsTest, FaceNamesAreCutWholeAndTheFontListHoldsSixteen) {
  // 40 bytes of double-byte characters: the field keeps 15 of them (30 bytes), never half of one.
  std::string long_face;
  for (int i = 0; i < 20; ++i) long_face += "\x82\xa0";
  SetMessageFont(long_face.c_str(), 1);
  // The field has room for 31 bytes, as the plain name further down shows. Byte 31 here would be
  // the first half of the sixteenth character, so the cut falls back to 30.
  EXPECT_EQ(std::strlen(GetMessageFontName()), 30u);
  EXPECT_EQ(std::string(GetMessageFontName()), long_face.substr(0, 30));
  EXPECT_EQ(GetMessageFontProportional(), 1);
  SetExemptFontName("0123456789012345678901234567890123456789");
  EXPECT_EQ(std::string(GetExemptFontName()), "0123456789012345678901234567890");

  for (int i = 0; i < kScriptFontMax; ++i) EXPECT_EQ(AddScriptFont(("Face" + std::to_string(i)).c_str()), 1);
  // A full list refuses the name with 0 and keeps its count and earlier entries.
  EXPECT_EQ(AddScriptFont("Face16"), 0);
  EXPECT_EQ(GetScriptFontCount(), kScriptFontMax);
  EXPECT_EQ(IsScriptFont("Face15"), 1);
  EXPECT_EQ(IsScriptFont("Face16"), 0);
  EXPECT_EQ(IsScriptFont("face15"), 0);  // byte for byte, case included
  EXPECT_EQ(IsScriptFont(nullptr), 0);
  EXPECT_EQ(std::string(GetScriptFontName(16)), "");
}

// The hooks below are lambdas without captures, so they log into static storage. It outlives a
// single test and is cleared before use.
struct ApplyRecord {
  static inline std::vector<std::string> calls;
};

// Registration and StartThread come before the first Call, which looks its name up among the
// system calls and runs on the current thread.
TEST_F(UserSettingsTest, CallsReadAndWriteTheSettings) {
  ClearSyscallRegistrations();
  RegisterAllSyscalls();
  ASSERT_EQ(DescribeRefusedRegistrations(), "");
  StartThread();
  LoadUserSettings();
  ApplyRecord::calls.clear();
  TUserSettingsHooks hooks;
  // Each master hook records the value it got and the value the store held at that moment.
  hooks.apply_music_master = [](i32 v) {
    ApplyRecord::calls.push_back("music " + std::to_string(v) + " stored " +
                                 std::to_string(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "MusicVolume", -1)));
  };
  hooks.apply_voice_master = [](i32 v) { ApplyRecord::calls.push_back("voice " + std::to_string(v)); };
  hooks.apply_sound_master = [](i32 v) { ApplyRecord::calls.push_back("sound " + std::to_string(v)); };
  static i32 override_speed = -1;
  hooks.get_text_speed_override = [] { return override_speed; };
  SetUserSettingsHooks(hooks);

  // -40 and 7000 are there on purpose: the speed calls pass values on without a range check, both
  // to the getter and to the store.
  const struct {
    const char* set;
    const char* get;
    const char* reg;
    i32 value;
  } pairs[] = {
      {"effect_speed_set", "effect_speed_get", "EffectSpeed", 250},
      {"moji_speed_set", "moji_speed_get", "MojiSpeed", -40},
      {"auto_speed_set", "auto_speed_get", "AutoSpeed", 7000},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(Call(p.set, {I(p.value)}).payload.i, 0);
    EXPECT_EQ(Call(p.get).payload.i, p.value) << p.get;
    EXPECT_EQ(ReadInt(p.reg, 0), p.value) << p.reg;
  }
  // An override other than -1 replaces the answer of the getter but not the setting, so -40 is
  // back once the override is gone. Only the hook's -1 means none; a negative setting is still
  // valid.
  override_speed = 33;
  EXPECT_EQ(Call("moji_speed_get").payload.i, 33);
  override_speed = -1;
  EXPECT_EQ(Call("moji_speed_get").payload.i, -40);

  Call("music_volume_set", {I(123)});
  Call("voice_volume_set", {I(0)});
  Call("sound_volume_set", {I(2000)});
  // The music hook found no MusicVolume in the store and got its fallback -1, so the call applies
  // the new volume before it stores it. The next line finds 123 stored.
  EXPECT_EQ(ApplyRecord::calls, (std::vector<std::string>{"music 123 stored -1", "voice 0", "sound 2000"}));
  EXPECT_EQ(ReadInt("MusicVolume", 0), 123);
  EXPECT_EQ(GetMusicVolumeEffective(), 123);
  EXPECT_EQ(IsMaleVoiceOn(), 0);
  EXPECT_EQ(GetSoundVolume(), 2000);

  // Still 1 although IsMaleVoiceOn gave 0 above for the voice volume of 0: the call returns the
  // switch itself, not the derived state.
  EXPECT_EQ(Call("talk_male_get").payload.i, 1);
  EXPECT_EQ(Call("talk_female_get").payload.i, 1);
  EXPECT_EQ(Call("voice_continue_get").payload.i, 0);
  EXPECT_EQ(Call("voice_panning_get").payload.i, 0);
  EXPECT_EQ(Call("voice_musicdown_get").payload.i, 0);
  EXPECT_EQ(Call("voice_musicdown_vol_get").payload.i, 500);
  EXPECT_EQ(Call("quickload_failsafe_get").payload.i, 2);
  Call("quickload_failsafe_set", {I(0)});
  Call("quicksave_failsafe_set", {I(1)});
  EXPECT_EQ(Call("quickload_failsafe_get").payload.i, 0);
  EXPECT_EQ(Call("quicksave_failsafe_get").payload.i, 1);
  // Written straight to the store with no reload, to show that the font calls read it afresh as
  // the getters do.
  WriteInt("FontBold", 1);
  WriteInt("Fuchidori", 0);
  EXPECT_EQ(Call("font_bold_get").payload.i, 1);
  EXPECT_EQ(Call("fuchidori_get").payload.i, 0);
  EXPECT_EQ(Call("font_shadow_get").payload.i, 1);
  EXPECT_EQ(Call("font_anti_get").payload.i, 1);

  EXPECT_EQ(Call("font_set", {S("IPAGothic"), I(1)}).payload.i, 0);
  // Call hands over a reference to the returned string, and TextOf drops it after copying the
  // text.
  EXPECT_EQ(TextOf(Call("font_get")), "IPAGothic");
  EXPECT_EQ(GetMessageFontProportional(), 1);
  Call("font_set_exempt", {S("Exempt")});
  EXPECT_EQ(std::string(GetExemptFontName()), "Exempt");
  Call("font_list_add", {S("GameFont")});
  EXPECT_EQ(IsScriptFont("GameFont"), 1);
  // The test still owns a reference to each string made with S, and the base tear-down does not
  // drop these.
  ReleaseHeld();
}

}  // namespace
}  // namespace quenor::shelltest
