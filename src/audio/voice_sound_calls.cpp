// The voice calls and the four sound channels' calls (one family of eleven per channel).
#include <cstring>

#include "audio/channels_internal.h"
#include "audio/stream.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"

namespace quenor {
namespace {

// ---- voice -------------------------------------------------------------------------------

TAudioChannel& V() { return AudioChannel(kVoiceChannel); }
// Stream id 0 means no stream: CreateStream returns it when the device is unavailable, and the
// stop and fadeout calls put it back.
u32 VoiceId() { return static_cast<u32>(V().stream_id); }

// The name is stored as the script gave it, within kAudioNameBytes, and before the voice is
// started.
void RecordVoiceName(const std::string& name) { SjisCopy(V().file, kAudioNameBytes, name.c_str()); }

i32 VoiceDirect(i32 argc, bool) {
  if (DeviceAvailable()) {
    const std::string file = Text(argc, 1);
    RecordVoiceName(file);
    PlayVoice(file.c_str(), Int(argc, 2, 0), 1, 0, 0);
  }
  return Result(0);
}

// Unlike voice_direct, this does not call PlayVoice itself: it formats a text command from the
// name and number and runs that.
i32 VoicePlay(i32 argc, bool) {
  if (DeviceAvailable()) {
    const std::string file = Text(argc, 1);
    RecordVoiceName(file);
    char command[2048];
    FormatVoiceCommand(command, sizeof command, file.c_str(), Int(argc, 2, 0));
    RunTextCommand(command);
  }
  return Result(0);
}

i32 VoiceStop(i32, bool) {
  StopStream(VoiceId());
  V().stream_id = 0;
  V().next_volume = 1000;
  return Result(0);
}

i32 VoiceVol(i32 argc, bool) {
  if (DeviceAvailable()) {
    const i32 vol = Int(argc, 1);
    // Any status but 0 counts as live, including -1: a looping stream whose first pass has been
    // heard still takes the new volume. The channel keeps the script's value, while the stream
    // gets it scaled by the user's voice volume.
    if (GetStreamStatus(VoiceId()) != 0) {
      V().current_volume = vol;
      SetStreamVolume(VoiceId(), ScaleVolume(vol, GetVoiceVolume()));
    } else {
      V().next_volume = vol;
    }
  }
  return Result(0);
}

i32 VoicePan(i32 argc, bool) {
  // With no stream on the channel the pan is parked in pending_pan instead of being posted.
  if (DeviceAvailable()) {
    if (V().stream_id != 0) SetStreamPan(VoiceId(), Int(argc, 1));
    else V().pending_pan = Int(argc, 1);
  }
  return Result(0);
}

// The stream thread moves the volume once per pass, and passes are at least 100 ms apart, so a 50
// ms fade is heard as one or two steps rather than a ramp.
i32 VoiceFade(i32 argc, bool) {
  FadeStream(VoiceId(), ScaleVolume(Int(argc, 1), GetVoiceVolume()), Int(argc, 2));
  return Result(0);
}

i32 VoiceFadeout(i32 argc, bool) {
  FadeOutStream(VoiceId(), 0, FadeOutMs(Int(argc, 1)));
  // The id is dropped only after the fade has been posted with it. From here the stream fades on
  // its own, and voice_stat gives 0 although the tail may still be heard.
  V().stream_id = 0;
  V().current_volume = 0;
  V().next_volume = 1000;
  return Result(0);
}

i32 VoiceStat(i32, bool) { return Result(DeviceAvailable() ? GetStreamStatus(VoiceId()) : 0); }

i32 VoiceWait(i32, bool) {
  // Skipping cuts the voice instead of letting it play on behind the next text, then ends the
  // wait.
  if (ShouldSkip()) {
    StopStream(VoiceId());
    V().stream_id = 0;
    return EndWait();
  }
  return WaitWhilePlaying(VoiceId());
}

i32 VoiceGetFn(i32, bool) { return ResultText(V().file); }

// ---- sound, sound2, sound3, sound4 ------------------------------------------------------

template <int X>
TAudioChannel& S() {
  return AudioChannel(kSoundChannel + X);
}
// The handlers take no channel argument, so the channel is a template parameter and each channel
// gets its own set of functions.
template <int X>
u32 SoundId() {
  return static_cast<u32>(S<X>().stream_id);
}

// x must be 0 to kSoundChannels - 1, and the order must match the names registered below: index 1
// is "sound2".
const char* MissingMessage(int x) {
  static const char* const kFormats[kSoundChannels] = {
      "sound : ファイル[%s]が存在しません", "sound2 : ファイル[%s]が存在しません",
      "sound3 : ファイル[%s]が存在しません", "sound4 : ファイル[%s]が存在しません"};
  return SJ(kFormats[x]);
}

template <int X>
i32 SoundWithLoop(i32 argc, bool) {
  // The loop value must not be 0 here: EndWavPass goes on to the second file only while the
  // counted-down loop word is non-zero.
  if (DeviceAvailable()) PlaySoundChannel(X, Text(argc, 1), Text(argc, 2), 1, true);
  return Result(0);
}
template <int X>
i32 Sound(i32 argc, bool) {
  if (DeviceAvailable()) PlaySoundChannel(X, Text(argc, 1), "", Int(argc, 2, 0), true);
  return Result(0);
}

template <int X>
i32 SoundStop(i32, bool) {
  StopStream(SoundId<X>());
  S<X>().stream_id = 0;
  S<X>().next_volume = 1000;
  return Result(0);
}

// sound keeps the level for its next play as well; sound2..sound4 set the playing one.
template <int X>
i32 SoundVol(i32 argc, bool) {
  const i32 vol = Int(argc, 1);
  if (X == 0) {
    S<X>().next_volume = vol;
    SetStreamVolume(SoundId<X>(), ScaleVolume(vol, GetSoundVolume()));
  } else if (GetStreamStatus(SoundId<X>()) != 0) {
    S<X>().current_volume = vol;
    SetStreamVolume(SoundId<X>(), ScaleVolume(vol, GetSoundVolume()));
  } else {
    S<X>().next_volume = vol;
  }
  return Result(0);
}

template <int X>
i32 SoundPan(i32 argc, bool) {
  // The pan goes to the playing stream and also stays pending, so the next play that finds its
  // files uses it once.
  S<X>().pending_pan = Int(argc, 1);
  SetStreamPan(SoundId<X>(), Int(argc, 1));
  return Result(0);
}

template <int X>
i32 SoundFade(i32 argc, bool) {
  const i32 vol = Int(argc, 1);
  FadeStream(SoundId<X>(), ScaleVolume(vol, GetSoundVolume()), Int(argc, 2));
  // For sound the target becomes the next play's level: after a fade to 300 the next sound starts
  // at 300, and the one after that at 1000 again.
  if (X == 0) S<X>().next_volume = vol;
  else S<X>().current_volume = vol;
  return Result(0);
}

template <int X>
i32 SoundFadeout(i32 argc, bool) {
  FadeOutStream(SoundId<X>(), 0, FadeOutMs(Int(argc, 1)));
  // With the id gone, a new play on this channel has nothing to stop, so the fading sound is not
  // cut short.
  S<X>().stream_id = 0;
  S<X>().next_volume = 1000;
  if (X != 0) S<X>().current_volume = 0;
  return Result(0);
}

template <int X>
i32 SoundStat(i32, bool) {
  return Result(GetStreamStatus(SoundId<X>()));
}

template <int X>
i32 SoundWait(i32, bool) {
  if (ShouldSkip()) {
    StopStream(SoundId<X>());
    S<X>().stream_id = 0;
    return EndWait();
  }
  return WaitWhilePlaying(SoundId<X>());
}

template <int X>
i32 SoundGetFn(i32, bool) {
  // The name is given only for status 1. Once a pass has been heard to its end the status is -1
  // and the result is empty, even if the stream loops on; voice_get_fn has no such test.
  return ResultText(GetStreamStatus(SoundId<X>()) == 1 ? S<X>().file : "");
}

template <int X>
i32 SoundGetLoop(i32, bool) {
  // This tests the channel's id, not the stream's status; after a stop or fadeout the result is 0.
  return Result(S<X>().stream_id != 0 ? S<X>().loop : 0);
}

template <int X>
void RegisterSoundFamily(const char* channel) {
  const std::string c = channel;
  struct Entry {
    const char* suffix;
    TSyscallHandler handler;
    TSyscallKind kind;
  };
  const Entry family[] = {
      {"_with_loop", SoundWithLoop<X>, TSyscallKind::kPlain}, {"", Sound<X>, TSyscallKind::kPlain},
      {"_stop", SoundStop<X>, TSyscallKind::kPlain},          {"_vol", SoundVol<X>, TSyscallKind::kPlain},
      {"_pan", SoundPan<X>, TSyscallKind::kPlain},            {"_fade", SoundFade<X>, TSyscallKind::kPlain},
      {"_fadeout", SoundFadeout<X>, TSyscallKind::kPlain},    {"_stat", SoundStat<X>, TSyscallKind::kPlain},
      {"_wait", SoundWait<X>, TSyscallKind::kWaiting},        {"_get_fn", SoundGetFn<X>, TSyscallKind::kPlain},
      {"_get_loop", SoundGetLoop<X>, TSyscallKind::kPlain},
  };
  std::string names[std::size(family)];
  TAudioCall calls[std::size(family)];
  for (size_t i = 0; i < std::size(family); ++i) {
    // The empty suffix gives the play call itself, so "sound2" yields "sound2" and "sound2_vol".
    // The calls point into these strings, which live only until this function returns.
    names[i] = c + family[i].suffix;
    calls[i] = {names[i].c_str(), family[i].handler, family[i].kind};
  }
  RegisterAudioCalls(calls, std::size(calls));
}

}  // namespace

void PlaySoundChannel(int x, const std::string& file, const std::string& loop_file, i32 loop, bool stop_old) {
  TAudioChannel& c = AudioChannel(kSoundChannel + x);
  // When stop_old is false the earlier stream is left playing.
  if (stop_old) {
    StopStream(static_cast<u32>(c.stream_id));
    c.stream_id = 0;
  }
  c.loop = loop;
  // Cleared before the lookup, so a missing file leaves the channel without names. Those early
  // returns also keep next_volume and pending_pan for the next play.
  c.file[0] = c.loop_file[0] = 0;
  char resolved[kAudioNameBytes], resolved_loop[kAudioNameBytes] = {};
  if (!ResolveAudioFile(resolved, file.c_str())) return ReportMissingAudio(MissingMessage(x), file.c_str());
  if (!loop_file.empty() && !ResolveAudioFile(resolved_loop, loop_file.c_str()))
    return ReportMissingAudio(MissingMessage(x), loop_file.c_str());
  std::memcpy(c.file, resolved, sizeof resolved);
  std::memcpy(c.loop_file, resolved_loop, sizeof resolved_loop);
  // With sound off or a forced skip no stream starts, yet the names, loop and volumes are updated
  // as if it had.
  if (IsSoundOn() && !IsForcedSkip()) {
    c.stream_id = static_cast<i32>(StartStreamPair(c.file, c.loop_file, ScaleVolume(c.next_volume, GetSoundVolume()), loop));
    // The pan is posted by id, so it has to follow the start; a pan of 0 is not sent.
    if (c.pending_pan) SetStreamPan(static_cast<u32>(c.stream_id), c.pending_pan);
  }
  c.current_volume = c.next_volume;
  // A level set beforehand serves one play, then falls back to 1000.
  c.next_volume = 1000;
  c.pending_pan = 0;
}

void RegisterVoiceAndSoundCalls() {
  constexpr auto kPlain = TSyscallKind::kPlain;
  static const TAudioCall voice[] = {
      {"voice_direct", VoiceDirect, kPlain}, {"voice_play", VoicePlay, kPlain},
      {"voice_stop", VoiceStop, kPlain},     {"voice_vol", VoiceVol, kPlain},
      {"voice_pan", VoicePan, kPlain},       {"voice_fade", VoiceFade, kPlain},
      {"voice_fadeout", VoiceFadeout, kPlain}, {"voice_stat", VoiceStat, kPlain},
      {"voice_wait", VoiceWait, TSyscallKind::kWaiting}, {"voice_get_fn", VoiceGetFn, kPlain},
  };
  RegisterAudioCalls(voice, std::size(voice));
  // The template index is one less than the number in the name: "sound4" is channel 3.
  RegisterSoundFamily<0>("sound");
  RegisterSoundFamily<1>("sound2");
  RegisterSoundFamily<2>("sound3");
  RegisterSoundFamily<3>("sound4");
}

}  // namespace quenor
