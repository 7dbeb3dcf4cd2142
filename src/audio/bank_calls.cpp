// The channel-bank calls: twenty voice channels and twenty sound channels, each call checking
// its channel number first.
#include <string>

#include "audio/channels_internal.h"
#include "audio/stream.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// Channel 0..19, or the call's range message (naming 19) and false.
bool Channel(const char* call, i32 ch) {
  // Handlers call this before they index a bank array, and before DeviceAvailable, so a bad
  // channel number is reported without starting the device.
  if (ch >= 0 && ch < kBankChannels) return true;
  // "～" is U+FF5E, CP932 0x8160.
  const std::string format = std::string(call) + SJ(" : chは0\xEF\xBD\x9E%dです");
  ReportScriptError(format, kBankChannels - 1);
  return false;
}

u32 IdOf(const TChannelBank& b, i32 ch) { return static_cast<u32>(b.stream_id[ch]); }

// Forgets the id with the stream, so later calls on the channel no longer reach it. The name
// stays, and the get_fn calls can still return it.
void StopChannel(TChannelBank& b, i32 ch) {
  StopStream(IdOf(b, ch));
  b.stream_id[ch] = 0;
}

// ---- shared by both banks ------------------------------------------------------------------

i32 BankStop(TChannelBank& b, const char* call, i32 argc) {
  const i32 ch = Int(argc, 1);
  if (Channel(call, ch)) {
    StopChannel(b, ch);
    // The queued volume belongs to the whole bank, so stopping channel 3 also cancels a volume
    // that was set for a coming play on channel 7.
    b.next_volume = 1000;
  }
  return Result(0);
}

i32 BankVol(TChannelBank& b, const char* call, i32 argc, i32 (*master)()) {
  const i32 ch = Int(argc, 1);
  if (Channel(call, ch) && DeviceAvailable()) {
    // Kept unscaled because the play scales it again with the master of that moment. Script volume
    // 500 under master 800 sets the current stream to 400, yet 500 is what the next play starts
    // from.
    b.next_volume = Int(argc, 2);
    SetStreamVolume(IdOf(b, ch), ScaleVolume(b.next_volume, master()));
  }
  return Result(0);
}

i32 BankFade(TChannelBank& b, const char* call, i32 argc, i32 (*master)()) {
  const i32 ch = Int(argc, 1);
  // The target is scaled with the master at the time of the call. next_volume is left alone, so a
  // fade does not change how loud the next play starts.
  if (Channel(call, ch)) FadeStream(IdOf(b, ch), ScaleVolume(Int(argc, 2), master()), Int(argc, 3));
  return Result(0);
}

i32 BankFadeout(TChannelBank& b, const char* call, i32 argc) {
  const i32 ch = Int(argc, 1);
  if (Channel(call, ch)) {
    // In skip mode the duration becomes 0. The id is dropped at once, not when the fade ends, so
    // stat, wait and vol calls made during the fade no longer see this stream.
    FadeOutStream(IdOf(b, ch), 0, FadeOutMs(Int(argc, 2)));
    b.stream_id[ch] = 0;
    b.next_volume = 1000;
  }
  return Result(0);
}

i32 BankStat(TChannelBank& b, const char* call, i32 argc) {
  const i32 ch = Int(argc, 1);
  // A bad channel and a missing device both answer 0, the same value a channel without a playing
  // stream gives, so a script cannot tell them apart here.
  if (!Channel(call, ch)) return Result(0);
  return Result(DeviceAvailable() ? GetStreamStatus(IdOf(b, ch)) : 0);
}

i32 BankWait(TChannelBank& b, const char* call, i32 argc) {
  const i32 ch = Int(argc, 1);
  if (!Channel(call, ch)) return EndWait();
  // Checked on each re-run, so turning skip on during a wait cuts the stream off and ends the wait
  // at the next pass. This also ends a wait on a looping stream, whose status might otherwise stay
  // 1.
  if (ShouldSkip()) {
    StopChannel(b, ch);
    return EndWait();
  }
  return WaitWhilePlaying(IdOf(b, ch));
}

i32 BankGetFn(TChannelBank& b, const char* call, i32 argc) {
  const i32 ch = Int(argc, 1);
  return ResultText(Channel(call, ch) ? b.name[ch] : "");
}

// ---- voice_ch ----------------------------------------------------------------------------

i32 VoiceCh(i32 argc, bool) {
  TChannelBank& b = VoiceBank();
  const i32 ch = Int(argc, 1);
  // Leaving here keeps the pending pan and the queued volume for a later play. Past this point
  // both are used up, whatever happens to the file.
  if (!Channel("voice_ch", ch) || !DeviceAvailable()) return Result(0);
  // Stops the old stream before the new file is looked up, so a missing file leaves the channel
  // silent.
  StopChannel(b, ch);
  const std::string file = Text(argc, 2);
  const i32 loop = Int(argc, 3, 0);
  // Stored before the lookup, so voice_ch_get_fn returns this name even when the file is missing
  // or the voice is not started.
  SjisCopy(b.name[ch], kAudioNameBytes, file.c_str());
  char resolved[kAudioNameBytes];
  if (!ResolveAudioFile(resolved, file.c_str())) {
    ReportMissingAudio(SJ("voice_ch : ファイル[%s]が存在しません"), file.c_str());
  } else if (IsFemaleVoiceOn() && (loop || !ShouldSkip())) {
    // Reached with the female voice switch on and either a looping voice or no skip. The pan is
    // handed over before the start and set again on the id that the start returns.
    SetNextStreamPan(b.pending_pan[ch]);
    b.stream_id[ch] = static_cast<i32>(StartStream(resolved, ScaleVolume(b.next_volume, GetVoiceVolume()), loop));
    SetStreamPan(IdOf(b, ch), b.pending_pan[ch]);
  }
  b.pending_pan[ch] = 0;
  b.next_volume = 1000;
  return Result(0);
}

i32 VoiceChStop(i32 argc, bool) { return BankStop(VoiceBank(), "voice_ch_stop", argc); }
i32 VoiceChVol(i32 argc, bool) { return BankVol(VoiceBank(), "voice_ch_vol", argc, GetVoiceVolume); }
i32 VoiceChFade(i32 argc, bool) { return BankFade(VoiceBank(), "voice_ch_fade", argc, GetVoiceVolume); }
i32 VoiceChFadeout(i32 argc, bool) { return BankFadeout(VoiceBank(), "voice_ch_fadeout", argc); }
i32 VoiceChStat(i32 argc, bool) { return BankStat(VoiceBank(), "voice_ch_stat", argc); }
i32 VoiceChWait(i32 argc, bool) { return BankWait(VoiceBank(), "voice_ch_wait", argc); }
i32 VoiceChGetFn(i32 argc, bool) { return BankGetFn(VoiceBank(), "voice_ch_get_fn", argc); }

i32 VoiceChPan(i32 argc, bool) {
  TChannelBank& b = VoiceBank();
  const i32 ch = Int(argc, 1);
  if (Channel("voice_ch_pan", ch)) {
    // The id stays set when a stream runs out by itself. The pan is therefore kept for the next
    // play only when the id is 0, as after a stop, a fade-out or a reset.
    if (b.stream_id[ch] != 0) SetStreamPan(IdOf(b, ch), Int(argc, 2));
    else b.pending_pan[ch] = Int(argc, 2);
  }
  return Result(0);
}

// ---- sound_ch ----------------------------------------------------------------------------

i32 SoundCh(i32 argc, bool) {
  TChannelBank& b = SoundBank();
  const i32 ch = Int(argc, 1);
  if (!Channel("sound_ch", ch) || !DeviceAvailable()) return Result(0);
  StopChannel(b, ch);
  const std::string file = Text(argc, 2);
  SjisCopy(b.name[ch], kAudioNameBytes, file.c_str());
  char resolved[kAudioNameBytes];
  if (!ResolveAudioFile(resolved, file.c_str())) {
    ReportMissingAudio(SJ("sound_ch : ファイル[%s]が存在しません"), file.c_str());
  } else if (IsSoundOn() && !IsForcedSkip()) {
    // Unlike voice_ch, the loop argument makes no difference to whether the sound starts: a forced
    // skip drops looping sounds too.
    b.stream_id[ch] = static_cast<i32>(StartStream(resolved, ScaleVolume(b.next_volume, GetSoundVolume()), Int(argc, 3, 0)));
    if (b.shared_pan) SetStreamPan(IdOf(b, ch), b.shared_pan);
  }
  b.next_volume = 1000;
  // The pan serves one play. It is cleared even if the file was missing or sound is off, so it
  // cannot leak into a later play on another channel.
  b.shared_pan = 0;
  return Result(0);
}

i32 SoundChStop(i32 argc, bool) { return BankStop(SoundBank(), "sound_ch_stop", argc); }
i32 SoundChVol(i32 argc, bool) { return BankVol(SoundBank(), "sound_ch_vol", argc, GetSoundVolume); }
i32 SoundChFade(i32 argc, bool) { return BankFade(SoundBank(), "sound_ch_fade", argc, GetSoundVolume); }
i32 SoundChFadeout(i32 argc, bool) { return BankFadeout(SoundBank(), "sound_ch_fadeout", argc); }
i32 SoundChStat(i32 argc, bool) { return BankStat(SoundBank(), "sound_ch_stat", argc); }
i32 SoundChWait(i32 argc, bool) { return BankWait(SoundBank(), "sound_ch_wait", argc); }
i32 SoundChGetFn(i32 argc, bool) { return BankGetFn(SoundBank(), "sound_ch_get_fn", argc); }

i32 SoundChPan(i32 argc, bool) {
  TChannelBank& b = SoundBank();
  const i32 ch = Int(argc, 1);
  if (Channel("sound_ch_pan", ch)) {
    // Both applied to the current stream and kept for the next sound_ch, whichever channel that
    // uses. A pan set on channel 2 therefore also reaches a following play on channel 5.
    b.shared_pan = Int(argc, 2);
    SetStreamPan(IdOf(b, ch), b.shared_pan);
  }
  return Result(0);
}

}  // namespace

void RegisterBankCalls() {
  constexpr auto kPlain = TSyscallKind::kPlain;
  constexpr auto kWait = TSyscallKind::kWaiting;
  // The two wait calls are registered as waiting because their handlers return 1 to be run again;
  // the rest finish in one pass.
  static const TAudioCall calls[] = {
      {"voice_ch", VoiceCh, kPlain},           {"voice_ch_stop", VoiceChStop, kPlain},
      {"voice_ch_vol", VoiceChVol, kPlain},    {"voice_ch_fade", VoiceChFade, kPlain},
      {"voice_ch_fadeout", VoiceChFadeout, kPlain}, {"voice_ch_stat", VoiceChStat, kPlain},
      {"voice_ch_wait", VoiceChWait, kWait},   {"voice_ch_get_fn", VoiceChGetFn, kPlain},
      {"voice_ch_pan", VoiceChPan, kPlain},    {"sound_ch", SoundCh, kPlain},
      {"sound_ch_stop", SoundChStop, kPlain},  {"sound_ch_vol", SoundChVol, kPlain},
      {"sound_ch_pan", SoundChPan, kPlain},    {"sound_ch_fade", SoundChFade, kPlain},
      {"sound_ch_fadeout", SoundChFadeout, kPlain}, {"sound_ch_stat", SoundChStat, kPlain},
      {"sound_ch_wait", SoundChWait, kWait},   {"sound_ch_get_fn", SoundChGetFn, kPlain},
  };
  RegisterAudioCalls(calls, std::size(calls));
}

}  // namespace quenor
