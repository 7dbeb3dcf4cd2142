// Registration of the audio system calls and what their handlers share: the device check,
// waits on a stream, string results, and the hooks other layers call back through.
#include "audio/audio_reports.h"
#include "audio/channels_internal.h"
#include "audio/dsound.h"
#include "audio/stream.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"
#include "vm/sys_core.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"

namespace quenor {

bool DeviceAvailable() {
  ServiceAudioReports();
  return InitDirectSound() == 0;
}

i32 EndWait() {
  CurrentFrame()->wake_time = 0;
  return Result(0);
}

i32 WaitWhilePlaying(u32 id) {
  if (GetStreamStatus(id) != 1) return EndWait();
  u32 wake = static_cast<u32>(GetScriptTime()) + 10;
  if (wake == 0 || wake == kWakeForever) wake = 1;
  CurrentFrame()->wake_time = wake;
  return 1;
}

i32 ResultText(const char* text) {
  StackPushString(text ? text : "");
  return 0;
}

i32 FadeOutMs(i32 ms) { return ShouldSkip() ? 0 : ms; }

void RegisterAudioCalls(const TAudioCall* calls, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    u32 key;
    if (SyscallKeyOfName(calls[i].name, &key)) RegisterSyscall(key, calls[i].handler, calls[i].kind);
  }
}

namespace {

i32 AudioFileExists(i32 argc, bool) {
  char resolved[kAudioNameBytes];
  return Result(ResolveAudioFile(resolved, Text(argc, 1).c_str()));
}

}  // namespace

void RegisterAudioSyscalls() {
  RegisterMusicCalls();
  RegisterVoiceAndSoundCalls();
  RegisterBankCalls();
  // Both keys of audio_file_exists reach this one registration.
  static const TAudioCall exists[] = {{"audio_file_exists", AudioFileExists, TSyscallKind::kPlain}};
  RegisterAudioCalls(exists, 1);
  TDispatcherServices services;
  services.keep_audio_on_next_reset = &KeepAudioOnNextReset;
  SetDispatcherServices(services);
  TUserSettingsHooks hooks;
  hooks.apply_music_master = &ApplyMusicMaster;
  hooks.apply_voice_master = &ApplyVoiceMaster;
  hooks.apply_sound_master = &ApplySoundMaster;
  SetUserSettingsHooks(hooks);
}

}  // namespace quenor
