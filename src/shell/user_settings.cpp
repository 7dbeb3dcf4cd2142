// The player's settings in memory: loading from the store with env defaults, the getters the
// audio and text layers read, the values read on every use, and the message-font state.
#include "shell/user_settings.h"

#include <cstdio>
#include <cstring>

#include "files/accessors.h"
#include "files/env.h"
#include "files/settings.h"
#include "platform/sjis.h"
#include "shell/service_slots.h"
#include "vm/script_clock.h"

namespace quenor {
namespace {

// Keeps the player's settings in one State object and writes changes through to the settings
// store. LoadUserSettings fills the held values, with kRows giving each one its store name and
// default; until then the getters answer with defaults. A setter loads first if needed, then
// changes memory and store together. The font effects and failsafes bypass the held values and go
// to the store on each call, while the message-font names live in memory only. The hooks sit in a
// separate object that other layers fill.
struct SettingRow {
  const char* name;
  int (*env_default)();  // null: the fixed default
  i32 fixed_default;
};

// Rows are found by position, so their order must follow TUserSetting: index 3 is kMusicVolume and
// has to be the "MusicVolume" row. A new setting needs its row at the same place, since a row left
// out at the end would have a null name.
constexpr SettingRow kRows[static_cast<int>(TUserSetting::kCount)] = {
    {"EffectSpeed", GetDefaultEffectSpeed, 0},
    {"MojiSpeed", GetDefaultMojiSpeed, 0},
    {"AutoSpeed", GetDefaultAutoSpeed, 0},
    {"MusicVolume", GetDefaultMusicVol, 0},
    {"VoiceVolume", GetDefaultVoiceVol, 0},
    {"SoundVolume", GetDefaultSoundVol, 0},
    {"TalkMale", GetDefaultTalkMale, 0},
    {"TalkFemale", GetDefaultTalkFemale, 0},
    {"PlayMusic", GetDefaultPlayMusic, 0},
    {"PlaySound", GetDefaultPlaySound, 0},
    {"VoiceContinue", GetDefaultVoiceContinue, 0},
    {"VoicePanning", GetDefaultVoicePanning, 0},
    {"VoiceMusicdown", nullptr, 0},
    {"VoiceMusicdownVol", nullptr, 500},
};

constexpr i32 kVoiceLevelDefault = 1000;

struct State {
  bool loaded = false;
  i32 held[static_cast<int>(TUserSetting::kCount)] = {};
  i32 voice_levels[kVoiceSetupCount] = {};
  int quickload_env = -1;  // env default of the failsafes, -1 until read
  int quicksave_env = -1;
  char message_font[kFontNameBytes] = {};
  i32 message_font_proportional = 0;
  char exempt_font[kFontNameBytes] = {};
  char script_fonts[kScriptFontMax][kFontNameBytes] = {};
  int script_font_count = 0;
};
State g;
TUserSettingsHooks g_hooks;

int Index(TUserSetting which) { return static_cast<int>(which); }
bool Valid(TUserSetting which) { return Index(which) >= 0 && Index(which) < Index(TUserSetting::kCount); }

// Indexes the table directly, so callers pass only values that Valid accepts.
i32 DefaultOf(TUserSetting which) {
  const SettingRow& r = kRows[Index(which)];
  return r.env_default ? r.env_default() : r.fixed_default;
}

i32 ReadStore(const char* name, i32 def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
void WriteStore(const char* name, i32 value) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, value); }

// Taking the array by reference keeps its real size for snprintf. Numbers are not padded: index 7
// gives "VoiceSetupLvl7", and the longest name, for 29, fits easily.
void VoiceLevelName(int index, char (&buf)[32]) { std::snprintf(buf, sizeof buf, "VoiceSetupLvl%d", index); }

// A null face is stored as an empty name. The reference parameter makes sizeof the full 32 bytes
// rather than the size of a pointer.
void CopyFace(char (&dst)[kFontNameBytes], const char* face) { SjisCopy(dst, sizeof dst, face ? face : ""); }

}  // namespace

void LoadUserSettings() {
  for (int i = 0; i < Index(TUserSetting::kCount); ++i)
    g.held[i] = ReadStore(kRows[i].name, DefaultOf(static_cast<TUserSetting>(i)));
  for (int i = 0; i < kVoiceSetupCount; ++i) {
    char name[32];
    VoiceLevelName(i, name);
    g.voice_levels[i] = ReadStore(name, kVoiceLevelDefault);
  }
  // Set only after both loops, as the getters trust the held arrays once this is true.
  g.loaded = true;
  // The current flag serves as the default, so it stays as it is when the store has no entry.
  SetFastModeFlgAR(ReadStore("FastModeFlg_AR", GetFastModeFlgAR()));
}

i32 GetUserSetting(TUserSetting which) {
  if (!Valid(which)) return 0;
  return g.loaded ? g.held[Index(which)] : DefaultOf(which);
}

void SetUserSetting(TUserSetting which, i32 value) {
  if (!Valid(which)) return;
  // Without this load the new value would be held while GetUserSetting still answered with the
  // default, and a later load would read the arrays afresh from the store.
  if (!g.loaded) LoadUserSettings();
  g.held[Index(which)] = value;
  WriteStore(kRows[Index(which)].name, value);
}

const char* UserSettingName(TUserSetting which) { return Valid(which) ? kRows[Index(which)].name : ""; }

i32 GetVoiceSetupLevel(int index) {
  if (index < 0 || index >= kVoiceSetupCount) return 0;
  // Before loading this gives 1000 without looking into the store.
  return g.loaded ? g.voice_levels[index] : kVoiceLevelDefault;
}

void SetVoiceSetupLevel(int index, i32 level) {
  if (index < 0 || index >= kVoiceSetupCount) return;
  // Fills the other levels and settings before one of them is changed, as in SetUserSetting.
  if (!g.loaded) LoadUserSettings();
  g.voice_levels[index] = level;
  char name[32];
  VoiceLevelName(index, name);
  WriteStore(name, level);
}

// The switch hides the volume without changing it: with MusicVolume 800 and PlayMusic 0 the result
// is 0, and turning PlayMusic on again gives 800.
i32 GetMusicVolumeEffective() {
  return GetUserSetting(TUserSetting::kPlayMusic) ? GetUserSetting(TUserSetting::kMusicVolume) : 0;
}
i32 GetVoiceVolume() { return GetUserSetting(TUserSetting::kVoiceVolume); }
i32 GetSoundVolume() { return GetUserSetting(TUserSetting::kSoundVolume); }
// Returns the switch's own value, not a forced 1, and the same holds for the female voice and
// sound versions.
i32 IsMaleVoiceOn() { return GetVoiceVolume() ? GetUserSetting(TUserSetting::kTalkMale) : 0; }
i32 IsFemaleVoiceOn() { return GetVoiceVolume() ? GetUserSetting(TUserSetting::kTalkFemale) : 0; }
i32 IsMusicAllowed() { return 1; }
i32 IsSoundOn() { return GetSoundVolume() ? GetUserSetting(TUserSetting::kPlaySound) : 0; }

i32 GetFontAnti() { return ReadStore("FontAnti", 1); }
i32 GetFontShadow() { return ReadStore("FontShadow", 1); }
i32 GetFuchidori() { return ReadStore("Fuchidori", 1); }
i32 GetFontBold() { return ReadStore("FontBold", 0); }
i32 GetSaveScreenpos() { return ReadStore("SaveScreenpos", 1); }

i32 GetQuickloadFailsafe() {
  // The env default is looked up once and kept, but the store is read on every call, so a value
  // written by SetQuickloadFailsafe shows at once. An env value of -1 looks like "not read" and is
  // fetched again next time.
  if (g.quickload_env == -1) g.quickload_env = GetEnvInt("QUICKLOAD_FAILSAFE", 2);
  return ReadStore("QuickloadFailsafe", g.quickload_env);
}
i32 GetQuicksaveFailsafe() {
  if (g.quicksave_env == -1) g.quicksave_env = GetEnvInt("QUICKSAVE_FAILSAFE", 0);
  return ReadStore("QuicksaveFailsafe", g.quicksave_env);
}
void SetQuickloadFailsafe(i32 value) { WriteStore("QuickloadFailsafe", value); }
void SetQuicksaveFailsafe(i32 value) { WriteStore("QuicksaveFailsafe", value); }

// The pointer leads into the live state: its text changes with the next SetMessageFont, so a
// caller that needs the old name must copy it.
const char* GetMessageFontName() { return g.message_font; }
i32 GetMessageFontProportional() { return g.message_font_proportional; }
void SetMessageFont(const char* face, i32 proportional) {
  CopyFace(g.message_font, face);
  g.message_font_proportional = proportional;
}
const char* GetExemptFontName() { return g.exempt_font; }
void SetExemptFontName(const char* face) { CopyFace(g.exempt_font, face); }
int GetScriptFontCount() { return g.script_font_count; }
const char* GetScriptFontName(int index) {
  return index >= 0 && index < g.script_font_count ? g.script_fonts[index] : "";
}
// Duplicates are not looked for, so adding one face twice uses two of the 16 entries.
int AddScriptFont(const char* face) {
  if (g.script_font_count >= kScriptFontMax) return 0;
  CopyFace(g.script_fonts[g.script_font_count++], face);
  return 1;
}
// Compares with the stored names, which were cut to 31 bytes when added; a longer name therefore
// never matches.
i32 IsScriptFont(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < g.script_font_count; ++i)
    if (std::strcmp(g.script_fonts[i], name) == 0) return 1;
  return 0;
}

void SetUserSettingsHooks(const TUserSettingsHooks& hooks) {
  shell_slots::Take(g_hooks.apply_music_master, hooks.apply_music_master);
  shell_slots::Take(g_hooks.apply_voice_master, hooks.apply_voice_master);
  shell_slots::Take(g_hooks.apply_sound_master, hooks.apply_sound_master);
  shell_slots::Take(g_hooks.get_text_speed_override, hooks.get_text_speed_override);
}
const TUserSettingsHooks& GetUserSettingsHooks() { return g_hooks; }

// The store is not touched, so a later load still finds what was written there.
void ResetUserSettingsForTests() {
  g = State{};
  g_hooks = TUserSettingsHooks{};
}

}  // namespace quenor
