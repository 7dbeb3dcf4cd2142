// The music system calls: play, replace, stop, pause, volume, fades, waits, push and pop.
#include <cstring>

#include "audio/channels_internal.h"
#include "audio/stream.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"
#include "vm/sys_core.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// Carries out the script's music calls on one shared record, the channel at kMusicChannel.
// Handlers read their arguments by position, act on the stream whose id the channel holds, and
// keep names, loop and volumes there for later calls and for saves. Requests made with id 0 match
// no stream and do nothing. The two waiting calls can hold the script and be entered again until
// they finish. RegisterMusicCalls ties the script names to the handlers.
TAudioChannel& M() { return AudioChannel(kMusicChannel); }
u32 Id() { return static_cast<u32>(M().stream_id); }

// The music is forgotten: id 0, next volume 1000, names cleared.
void Forget() {
  M().stream_id = 0;
  M().next_volume = 1000;
  M().file[0] = M().loop_file[0] = 0;
}

i32 MusicPlay(i32 argc, bool) {
  PlayMusic(Text(argc, 1).c_str(), "", Int(argc, 2, 1));
  return Result(0);
}

i32 MusicWithLoop(i32 argc, bool) {
  PlayMusic(Text(argc, 1).c_str(), Text(argc, 2).c_str(), 1);
  return Result(0);
}

// music_replace and its loop-file form: the new music follows when the current pass ends.
i32 Replace(const std::string& file, const std::string& loop_file, i32 loop) {
  const char* missing = SJ("music_replace : ファイル[%s]が存在しません");
  char resolved[kAudioNameBytes], resolved_loop[kAudioNameBytes] = {};
  if (!ResolveAudioFile(resolved, file.c_str())) {
    ReportMissingAudio(missing, file.c_str());
    return Result(0);
  }
  if (!loop_file.empty() && !ResolveAudioFile(resolved_loop, loop_file.c_str())) {
    ReportMissingAudio(missing, loop_file.c_str());
    return Result(0);
  }
  // Both names are resolved before the channel is touched, so a missing file leaves the current
  // music and its record as they were. Whole buffers are copied: the channel's name fields must
  // hold kAudioNameBytes.
  std::memcpy(M().file, resolved, sizeof resolved);
  std::memcpy(M().loop_file, resolved_loop, sizeof resolved_loop);
  M().loop = loop;
  // Under a forced skip only the record changes and nothing is queued on the stream.
  if (!IsForcedSkip()) QueueStreamNext(Id(), resolved, resolved_loop, loop);
  return Result(0);
}

i32 MusicReplace(i32 argc, bool) { return Replace(Text(argc, 1), "", Int(argc, 2, 1)); }
// Loop word 1 lacks the counted bit, so passes do not use it up and the loop file repeats without
// end.
i32 MusicReplaceWithLoop(i32 argc, bool) { return Replace(Text(argc, 1), Text(argc, 2), 1); }

i32 MusicStop(i32, bool) {
  StopStream(Id());
  Forget();
  return Result(0);
}

i32 MusicPause(i32, bool) {
  PauseStream(Id());
  return Result(0);
}

i32 MusicResume(i32, bool) {
  ResumeStream(Id());
  return Result(0);
}

i32 MusicVol(i32 argc, bool) {
  const i32 vol = Int(argc, 1);
  // Status is 1 while playing and -1 once played out but still active; both take the volume now.
  // With 0 there is no live stream, so the value waits in next_volume.
  if (GetStreamStatus(Id()) != 0) {
    M().current_volume = vol;
    SetStreamVolume(Id(), ScaleVolume(vol, GetMusicVolumeEffective()));
  } else {
    M().next_volume = vol;
  }
  return Result(0);
}

i32 MusicFade(i32 argc, bool) {
  const i32 vol = Int(argc, 1);
  // The channel keeps the unscaled target from the start of the fade, so a save made halfway
  // through records the end level.
  M().current_volume = vol;
  FadeStream(Id(), ScaleVolume(vol, GetMusicVolumeEffective()), Int(argc, 2));
  return Result(0);
}

i32 MusicFadeout(i32 argc, bool) {
  // Must come before Forget, which zeroes the id this call needs.
  FadeOutStream(Id(), 0, FadeOutMs(Int(argc, 1)));
  Forget();
  M().current_volume = 0;
  return Result(0);
}

i32 MusicFadeoutWait(i32 argc, bool) {
  TCallFrame* f = CurrentFrame();
  // A wake_time of 0 marks the first entry; later entries only check the time left.
  if (f->wake_time == 0) {
    const i32 ms = FadeOutMs(Int(argc, 1));
    if (ms == 0) {
      StopStream(Id());
      M().stream_id = 0;
      return Result(0);
    }
    FadeOutStream(Id(), 0, ms);
    Forget();
    M().current_volume = 0;
    u32 wake = static_cast<u32>(GetScriptTime()) + static_cast<u32>(ms);
    // 0 already means "not started" and kWakeForever is reserved, so a sum that lands on either
    // becomes 1.
    if (wake == 0 || wake == kWakeForever) wake = 1;
    f->wake_time = wake;
    return 1;
  }
  // The unsigned difference read as signed survives clock wrap: wake 100 at time 0xFFFFFF9C leaves
  // 200 ms. A gap above kWaitBoundMs also ends the wait, so a clock set back cannot hold the
  // script.
  const i32 left = static_cast<i32>(f->wake_time - static_cast<u32>(GetScriptTime()));
  if (left > 0 && left <= kWaitBoundMs) return 1;
  return EndWait();
}

i32 MusicStat(i32, bool) { return Result(GetStreamStatus(Id())); }

i32 MusicWait(i32, bool) {
  if (ShouldSkip()) {
    StopStream(Id());
    M().stream_id = 0;
    return EndWait();
  }
  return WaitWhilePlaying(Id());
}

// A live stream's status goes from -1 back to 1 until it is marked played out again.
i32 MusicClearPlayedOut(i32, bool) {
  ClearStreamPlayedOut(Id());
  return Result(0);
}

i32 MusicFreq(i32 argc, bool) {
  SetStreamFrequency(Id(), Int(argc, 1));
  return Result(0);
}

i32 MusicPush(i32, bool) {
  PushMusic();
  return Result(0);
}

i32 MusicPop(i32, bool) {
  PopMusic();
  return Result(0);
}

}  // namespace

void RegisterMusicCalls() {
  constexpr auto kPlain = TSyscallKind::kPlain;
  constexpr auto kWait = TSyscallKind::kWaiting;
  static const TAudioCall calls[] = {
      {"music_play", MusicPlay, kPlain},
      {"music_with_loop", MusicWithLoop, kPlain},
      {"music_replace", MusicReplace, kPlain},
      {"music_replace_with_loop", MusicReplaceWithLoop, kPlain},
      {"music_stop", MusicStop, kPlain},
      {"music_pause", MusicPause, kPlain},
      {"music_resume", MusicResume, kPlain},
      {"music_vol", MusicVol, kPlain},
      {"music_fade", MusicFade, kPlain},
      {"music_fadeout", MusicFadeout, kPlain},
      {"music_fadeout_wait", MusicFadeoutWait, kWait},
      {"music_stat", MusicStat, kPlain},
      {"music_wait", MusicWait, kWait},
      {"music_clear_played_out", MusicClearPlayedOut, kPlain},
      {"music_freq", MusicFreq, kPlain},
      {"music_push", MusicPush, kPlain},
      {"music_pop", MusicPop, kPlain},
  };
  RegisterAudioCalls(calls, std::size(calls));
}

}  // namespace quenor
