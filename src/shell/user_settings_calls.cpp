// The user-settings system calls: speeds, master volumes, voice behaviour, failsafes, font
// effects and the message-font state.
#include "shell/call_args.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"

namespace quenor {
namespace {

using shell_args::Int;
using shell_args::Result;
using shell_args::Text;

// Makes the user settings reachable from scripts by wrapping the functions of user_settings.h in
// handlers. A handler fetches its arguments by number, calls a getter or setter, and ends in
// Result, except the font-name getter, which pushes a string itself. Plain settings pass through
// Held and Store, while the text speed and the three volumes also consult hooks of other layers.
// The table at the end ties keys to handlers and is what registration walks through; no state is
// kept here.
i32 Held(TUserSetting s) { return Result(GetUserSetting(s)); }
// The script gets 0 in every case, as SetUserSetting reports nothing back about the write.
i32 Store(TUserSetting s, i32 argc) {
  SetUserSetting(s, Int(argc, 1));
  return Result(0);
}

i32 FontSet(i32 argc, bool) {
  // The face is copied into the settings state during the call, so the string behind c_str() need
  // not live longer than this statement.
  SetMessageFont(Text(argc, 1).c_str(), Int(argc, 2));
  return Result(0);
}
i32 FontGet(i32, bool) {
  // The result is a string, so it is pushed directly instead of going through Result, which the
  // other handlers use for numbers.
  StackPushString(GetMessageFontName());
  return 0;
}
i32 FontSetExempt(i32 argc, bool) {
  SetExemptFontName(Text(argc, 1).c_str());
  return Result(0);
}
// The return value of AddScriptFont is dropped: the script gets 0 even when the list is full and
// the face was ignored.
i32 FontListAdd(i32 argc, bool) {
  AddScriptFont(Text(argc, 1).c_str());
  return Result(0);
}

i32 EffectSpeedGet(i32, bool) { return Held(TUserSetting::kEffectSpeed); }
i32 MojiSpeedGet(i32, bool) {
  // An override wins over the held speed without changing it: with 50 held and an override of 30
  // the script reads 30. Only -1 means no override, so 0 counts as a real speed.
  const auto fn = GetUserSettingsHooks().get_text_speed_override;
  const i32 override_speed = fn ? fn() : -1;
  return override_speed != -1 ? Result(override_speed) : Held(TUserSetting::kMojiSpeed);
}
i32 AutoSpeedGet(i32, bool) { return Held(TUserSetting::kAutoSpeed); }
i32 TalkMaleGet(i32, bool) { return Held(TUserSetting::kTalkMale); }
i32 TalkFemaleGet(i32, bool) { return Held(TUserSetting::kTalkFemale); }
i32 EffectSpeedSet(i32 argc, bool) { return Store(TUserSetting::kEffectSpeed, argc); }
i32 MojiSpeedSet(i32 argc, bool) { return Store(TUserSetting::kMojiSpeed, argc); }
i32 AutoSpeedSet(i32 argc, bool) { return Store(TUserSetting::kAutoSpeed, argc); }

// The volume calls hand the new master volume on before it is written.
i32 VolumeSet(TUserSetting s, void (*apply)(i32), i32 argc) {
  const i32 v = Int(argc, 1);
  // While the hook runs, GetUserSetting still gives the old volume, so the hook has to work from
  // its argument. An unset hook is skipped and the value is stored all the same.
  if (apply) apply(v);
  SetUserSetting(s, v);
  return Result(0);
}
// The hook is looked up on each call, so one installed after registration is used too. The voice
// and music versions work the same way.
i32 SoundVolumeSet(i32 argc, bool) {
  return VolumeSet(TUserSetting::kSoundVolume, GetUserSettingsHooks().apply_sound_master, argc);
}
i32 VoiceVolumeSet(i32 argc, bool) {
  return VolumeSet(TUserSetting::kVoiceVolume, GetUserSettingsHooks().apply_voice_master, argc);
}
i32 MusicVolumeSet(i32 argc, bool) {
  return VolumeSet(TUserSetting::kMusicVolume, GetUserSettingsHooks().apply_music_master, argc);
}

i32 VoiceContinueGet(i32, bool) { return Held(TUserSetting::kVoiceContinue); }
i32 VoicePanningGet(i32, bool) { return Held(TUserSetting::kVoicePanning); }
i32 VoiceMusicdownGet(i32, bool) { return Held(TUserSetting::kVoiceMusicdown); }
i32 VoiceMusicdownVolGet(i32, bool) { return Held(TUserSetting::kVoiceMusicdownVol); }
// The failsafes are not among the held TUserSetting values, so they cannot go through Held and are
// read from the store at each call, like the font effects below.
i32 QuickloadFailsafeGet(i32, bool) { return Result(GetQuickloadFailsafe()); }
i32 QuicksaveFailsafeGet(i32, bool) { return Result(GetQuicksaveFailsafe()); }
i32 QuickloadFailsafeSet(i32 argc, bool) {
  SetQuickloadFailsafe(Int(argc, 1));
  return Result(0);
}
i32 QuicksaveFailsafeSet(i32 argc, bool) {
  SetQuicksaveFailsafe(Int(argc, 1));
  return Result(0);
}
i32 FontAntiGet(i32, bool) { return Result(GetFontAnti()); }
i32 FontShadowGet(i32, bool) { return Result(GetFontShadow()); }
i32 FuchidoriGet(i32, bool) { return Result(GetFuchidori()); }
i32 FontBoldGet(i32, bool) { return Result(GetFontBold()); }

struct Row {
  u32 key;
  TSyscallHandler handler;
};
// The handlers above are local to this file and are reached only through this table, so one
// without a row cannot be called. The key is the only link to a handler; the order of the rows has
// no meaning.
constexpr Row kCalls[] = {
    {0x1EC3C6BB, FontSet},           {0xC5270429, FontGet},
    {0xCD111B0E, FontSetExempt},     {0x321717D1, FontListAdd},
    {0x111BD910, EffectSpeedGet},    {0xE5C70196, MojiSpeedGet},
    {0xEE154520, AutoSpeedGet},      {0x02026AC6, TalkMaleGet},
    {0x97BD691D, TalkFemaleGet},     {0x0C93FCB4, EffectSpeedSet},
    {0x6501CC30, MojiSpeedSet},      {0x6ED38886, AutoSpeedSet},
    {0x072E738C, SoundVolumeSet},    {0x6EAEC2A0, VoiceVolumeSet},
    {0x0C7A0E97, MusicVolumeSet},    {0xE5DCEF92, VoiceContinueGet},
    {0x13C305DA, VoicePanningGet},   {0xC692BE76, VoiceMusicdownGet},
    {0xBFA74901, VoiceMusicdownVolGet}, {0x68BA0964, QuickloadFailsafeGet},
    {0xDDD25909, QuicksaveFailsafeGet}, {0x6FCB7185, QuickloadFailsafeSet},
    {0xDAA321E8, QuicksaveFailsafeSet}, {0x3513EE87, FontAntiGet},
    {0x735C88F1, FontShadowGet},     {0x22C23FA2, FuchidoriGet},
    {0xF4F00701, FontBoldGet},
};

}  // namespace

void RegisterUserSettingsSyscalls() {
  for (const Row& r : kCalls) RegisterSyscall(r.key, r.handler, TSyscallKind::kPlain);
}

}  // namespace quenor
