// The player's own settings: speeds, master volumes and switches, voice behaviour and levels,
// the font effects, the quick-save confirmations and the message-font state, with their calls.
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace quenor {

constexpr int kVoiceSetupCount = 30;   // per-character voice levels
constexpr size_t kFontNameBytes = 32;  // face-name fields (31 bytes and the NUL)
constexpr int kScriptFontMax = 16;     // entries of the game's own font list

// The settings held in memory from start-up on, in the order they are loaded.
enum class TUserSetting : int {
  kEffectSpeed,
  kMojiSpeed,
  kAutoSpeed,
  kMusicVolume,
  kVoiceVolume,
  kSoundVolume,
  kTalkMale,
  kTalkFemale,
  kPlayMusic,
  kPlaySound,
  kVoiceContinue,
  kVoicePanning,
  kVoiceMusicdown,
  kVoiceMusicdownVol,
  kCount
};

// Loads every held setting from the store (defaults from the env file), then the 30 voice
// levels and FastModeFlg_AR. Called once by start-up, before the first script runs.
void LoadUserSettings();

// The held value of a setting (its default when not loaded yet).
i32 GetUserSetting(TUserSetting which);
// Stores a new value and writes it to the store (a failed write keeps the value for the run).
void SetUserSetting(TUserSetting which, i32 value);
// The store's value name of a setting ("EffectSpeed" ...).
const char* UserSettingName(TUserSetting which);

// Per-character voice levels (1000 on, 0 off); an index outside 0..29 reads 0 and writes nothing.
i32 GetVoiceSetupLevel(int index);
void SetVoiceSetupLevel(int index, i32 level);  // stores and writes "VoiceSetupLvl%d"

// What the audio calls ask.
i32 GetMusicVolumeEffective();  // MusicVolume while PlayMusic is on, else 0
i32 GetVoiceVolume();
i32 GetSoundVolume();
i32 IsMaleVoiceOn();    // TalkMale while VoiceVolume is not 0, else 0
i32 IsFemaleVoiceOn();  // TalkFemale while VoiceVolume is not 0, else 0
i32 IsMusicAllowed();   // always 1: music is silenced through its effective volume
i32 IsSoundOn();        // PlaySound while SoundVolume is not 0, else 0

// Read from the store on every call.
i32 GetFontAnti();     // "FontAnti", default 1
i32 GetFontShadow();   // "FontShadow", default 1
i32 GetFuchidori();    // "Fuchidori", default 1
i32 GetFontBold();     // "FontBold", default 0
i32 GetSaveScreenpos();       // "SaveScreenpos", default 1
i32 GetQuickloadFailsafe();   // "QuickloadFailsafe", default env QUICKLOAD_FAILSAFE, else 2
i32 GetQuicksaveFailsafe();   // "QuicksaveFailsafe", default env QUICKSAVE_FAILSAFE, else 0
void SetQuickloadFailsafe(i32 value);
void SetQuicksaveFailsafe(i32 value);

// The message font that the scripts set: face name (CP932, at most 31 bytes, never cut inside a
// character) and whether it is proportional; the face the font dialogs always list; the game's
// own faces (at most 16; later additions are ignored).
const char* GetMessageFontName();
i32 GetMessageFontProportional();
void SetMessageFont(const char* face, i32 proportional);
const char* GetExemptFontName();
void SetExemptFontName(const char* face);
int GetScriptFontCount();
const char* GetScriptFontName(int index);  // "" outside 0..count-1
// 0 when the list is full (the name is not added), else 1.
int AddScriptFont(const char* face);
// 1 when the name equals one of the game's own faces byte for byte.
i32 IsScriptFont(const char* name);

// Services of other layers that the calls use; unset entries do nothing (the text speed
// override then reads -1, none in force).
struct TUserSettingsHooks {
  void (*apply_music_master)(i32 volume) = nullptr;
  void (*apply_voice_master)(i32 volume) = nullptr;
  void (*apply_sound_master)(i32 volume) = nullptr;
  i32 (*get_text_speed_override)() = nullptr;
};
// Non-null entries replace the current ones.
void SetUserSettingsHooks(const TUserSettingsHooks& hooks);
const TUserSettingsHooks& GetUserSettingsHooks();

// Registers the user-settings system calls.
void RegisterUserSettingsSyscalls();

// For tests: every held value back to "not loaded", the font state and the hooks emptied.
void ResetUserSettingsForTests();

}  // namespace quenor
