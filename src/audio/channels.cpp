// The audio channels: their state, name resolution and missing-file reports, the music and
// voice routines, the reset, the master volumes and the play switches.
#include "audio/channels.h"

#include <cstring>
#include <string>

#include "audio/audio_reports.h"
#include "audio/channels_internal.h"
#include "audio/stream.h"
#include "files/accessors.h"
#include "files/archive.h"
#include "platform/format.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// Keeps what each script channel is playing and turns play requests into streams. A request
// resolves its file name, stops the old stream, starts the new one if switches and skip mode
// permit, then moves next_volume to current_volume and sets next_volume back to 1000. Volumes are
// stored unscaled and multiplied by the master when they go to a stream, so a master change can be
// applied again at any time. A stream id of 0 means the channel has no stream. All of this state
// sits in one ChannelState without a lock.
constexpr size_t kMissingLogMax = 1023;

struct ChannelState {
  TAudioChannel channels[2 + kSoundChannels];
  TChannelBank voice_bank;
  TChannelBank sound_bank;
  char push_file[kAudioNameBytes] = {};
  char push_loop_file[kAudioNameBytes] = {};
  i32 push_loop = 0;
  bool keep_audio = false;
  TTextCommandRunner text_runner = nullptr;
};

ChannelState& C() {
  static ChannelState s;
  return s;
}

bool SameName(const char* a, const char* b) { return SjisCompareNoCase(a, b) == 0; }

// An empty file name also tells ApplyPlaySwitches that there is no music to restart.
void ForgetNames(TAudioChannel& c) {
  c.file[0] = 0;
  c.loop_file[0] = 0;
}

// The voice command on its own, for runs without the text layer's executor.
i32 RunVoiceCommand(const char* command, i32 live) {
  // Needs "v" and one digit: "v1abc" plays "abc" with loop 1. Other commands are ignored and give
  // 0 as well.
  if (!command || command[0] != 'v' || command[1] < '0' || command[1] > '9') return 0;
  PlayVoice(command + 2, command[1] - '0', live, 0, 0);
  return 0;
}

}  // namespace

TAudioChannel& AudioChannel(int index) { return C().channels[index]; }
TChannelBank& VoiceBank() { return C().voice_bank; }
TChannelBank& SoundBank() { return C().sound_bank; }

// Multiplies in 64 bits because a large script volume would overflow 32: 3,000,000 x 1,000 is
// already too big. Volume 750 under master 500 gives 375.
i32 ScaleVolume(i32 volume, i32 master) { return static_cast<i32>(static_cast<i64>(volume) * master / 1000); }

int ResolveAudioFile(char (&out)[kAudioNameBytes], const char* name) {
  out[0] = 0;
  std::string_view base = FileNamePart(name ? name : "");
  const size_t dot = SjisFindLast(base, '.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  // The base name, four extension bytes and the terminator must fit in 260 bytes, so 255 bytes
  // pass and 256 do not. A name such as ".ogg" has an empty base and is not found.
  if (base.empty() || base.size() + 4 >= kAudioNameBytes) return 0;
  // The order matters: when both files exist, the .wav is taken.
  for (const char* ext : {".wav", ".ogg"}) {
    std::string candidate(base);
    candidate += ext;
    if (FileExists(candidate.c_str())) {
      std::memcpy(out, candidate.c_str(), candidate.size() + 1);
      return 1;
    }
  }
  return 0;
}

void ReportMissingAudio(const char* format, const char* name) {
  if (GetReprotNoVoice()) ReportScriptError(format, name ? name : "");
  if (GetLogNoVoice()) WriteDebugLog(FormatText(format, {name ? name : ""}, kMissingLogMax));
}

void PlayMusic(const char* file, const char* loop_file, i32 loop) {
  TAudioChannel& m = AudioChannel(kMusicChannel);
  // An empty name is the stop request. current_volume and loop keep their last values.
  if (!file || !*file) {
    StopStream(static_cast<u32>(m.stream_id));
    m.stream_id = 0;
    m.next_volume = 1000;
    ForgetNames(m);
    return;
  }
  const char* missing = SJ("music : ファイル[%s]が存在しません");
  char resolved[kAudioNameBytes], resolved_loop[kAudioNameBytes] = {};
  // A missing main or loop file returns before anything changes, so the current music plays on and
  // next_volume stays queued.
  if (!ResolveAudioFile(resolved, file)) return ReportMissingAudio(missing, file);
  if (loop_file && *loop_file && !ResolveAudioFile(resolved_loop, loop_file))
    return ReportMissingAudio(missing, loop_file);
  // Asking for the pair that is already active does not restart it. The new loop argument is not
  // stored, and next_volume waits for a later play. Resolved names are compared, so "a" and
  // "dir/a.ogg" match if both resolve to the same file.
  if (GetStreamStatus(static_cast<u32>(m.stream_id)) != 0 && SameName(resolved, m.file) &&
      SameName(resolved_loop, m.loop_file))
    return;
  // Stored even if the switches below prevent the start, so that ApplyPlaySwitches can start this
  // music once it is allowed.
  std::memcpy(m.file, resolved, sizeof resolved);
  std::memcpy(m.loop_file, resolved_loop, sizeof resolved_loop);
  m.loop = loop;
  StopStream(static_cast<u32>(m.stream_id));
  m.stream_id = 0;
  if (!IsForcedSkip() && IsMusicAllowed())
    m.stream_id = static_cast<i32>(
        StartStreamPair(m.file, m.loop_file, ScaleVolume(m.next_volume, GetMusicVolumeEffective()), loop));
  m.current_volume = m.next_volume;
  m.next_volume = 1000;
}

void PlayVoice(const char* file, i32 loop, i32 force, i32 male, i32 mute) {
  TAudioChannel& v = AudioChannel(kVoiceChannel);
  // mute wins over force. force bypasses both the voice switch and the check for a voice volume of
  // 0.
  bool allowed = !mute;
  if (!force && !mute) {
    allowed = (male ? IsMaleVoiceOn() : IsFemaleVoiceOn()) != 0;
    if (GetVoiceVolume() == 0) allowed = false;
  }
  // This name, in any letter case, returns before the stop, so the playing voice, the pending pan
  // and the queued volume all stay as they are.
  if (SameName(file ? file : "", "##nw##")) return;
  StopStream(static_cast<u32>(v.stream_id));
  v.stream_id = 0;
  char resolved[kAudioNameBytes];
  const bool found = ResolveAudioFile(resolved, file) != 0;
  // Reported even when the voice is muted or switched off, since the lookup does not depend on
  // allowed.
  if (!found) ReportMissingAudio(SJ("voice : ファイル[%s]が存在しません"), file);
  if (found && allowed && (loop || !ShouldSkip())) {
    if (GetFastVoicePlay()) SetNextStreamFastVoice();
    if (v.pending_pan) SetNextStreamPan(v.pending_pan);
    v.stream_id = static_cast<i32>(StartStream(resolved, ScaleVolume(v.next_volume, GetVoiceVolume()), loop));
    if (v.pending_pan) SetStreamPan(static_cast<u32>(v.stream_id), v.pending_pan);
  }
  v.pending_pan = 0;
  v.current_volume = v.next_volume;
  v.next_volume = 1000;
}

void ResetAudio() {
  ChannelState& s = C();
  // The request covers one reset only; the next one clears everything again.
  if (s.keep_audio) {
    s.keep_audio = false;
    return;
  }
  // Must come before the ids are dropped: nothing below stops a stream, and without its id a
  // stream can no longer be reached from here.
  InitDDS();
  for (TAudioChannel& c : s.channels) {
    c.stream_id = 0;
    ForgetNames(c);
    c.pending_pan = 0;
    c.next_volume = 1000;
  }
  for (TChannelBank* b : {&s.voice_bank, &s.sound_bank}) {
    for (int i = 0; i < kBankChannels; ++i) {
      b->stream_id[i] = 0;
      b->name[i][0] = 0;
      b->pending_pan[i] = 0;
    }
    b->shared_pan = 0;
    b->next_volume = 1000;
  }
  s.push_file[0] = s.push_loop_file[0] = 0;
  s.push_loop = 0;
}

void KeepAudioOnNextReset() { C().keep_audio = true; }

void ApplyMusicMaster(i32 master) {
  const TAudioChannel& m = AudioChannel(kMusicChannel);
  SetStreamVolume(static_cast<u32>(m.stream_id), ScaleVolume(m.current_volume, master));
}

void ApplySoundMaster(i32 master) {
  for (int i = 0; i < kSoundChannels; ++i) {
    const TAudioChannel& c = AudioChannel(kSoundChannel + i);
    SetStreamVolume(static_cast<u32>(c.stream_id), ScaleVolume(c.current_volume, master));
  }
}

void ApplyVoiceMaster(i32 master) {
  const TAudioChannel& v = AudioChannel(kVoiceChannel);
  SetStreamVolume(static_cast<u32>(v.stream_id), ScaleVolume(v.current_volume, master));
}

void ApplyPlaySwitches() {
  TAudioChannel& m = AudioChannel(kMusicChannel);
  if (!IsMusicAllowed()) {
    StopStream(static_cast<u32>(m.stream_id));
    // The file names stay, which lets the branch below restart the music when the switch comes
    // back on.
    m.stream_id = 0;
  } else if (GetStreamStatus(static_cast<u32>(m.stream_id)) == 0 && m.file[0]) {
    // Starts again from the remembered pair at current_volume, leaving the volume queued for the
    // next play alone.
    m.stream_id = static_cast<i32>(
        StartStreamPair(m.file, m.loop_file, ScaleVolume(m.current_volume, GetMusicVolumeEffective()), m.loop));
  }
  // Sounds are only stopped. Turning the switch back on does not bring them back.
  if (!IsSoundOn()) {
    for (int i = 0; i < kSoundChannels; ++i) {
      TAudioChannel& c = AudioChannel(kSoundChannel + i);
      StopStream(static_cast<u32>(c.stream_id));
      c.stream_id = 0;
    }
  }
}

void SetTextCommandRunner(TTextCommandRunner runner) { C().text_runner = runner; }

void FormatVoiceCommand(char* out, size_t size, const char* file, i32 loop) {
  i32 digit = loop;
  // A loop of 12 becomes 1, so the name never begins with a stray "2".
  if (loop < 0 || loop > 9) digit = static_cast<u32>(loop) == (kLoopCounted | 1) ? 0 : 1;
  // One byte is held back for the terminator, so size must be at least 1.
  const std::string s = FormatText("v%01d%s", {digit, file ? file : ""}, size - 1);
  std::memcpy(out, s.c_str(), s.size() + 1);
}

// Runs voice_play's command through the installed runner.
i32 RunTextCommand(const char* command) {
  const TTextCommandRunner run = C().text_runner ? C().text_runner : &RunVoiceCommand;
  return run(command, 0);
}

// The push slot of music_push / music_pop.
void PushMusic() {
  // There is one slot: a second push overwrites the first. Volumes are not saved.
  ChannelState& s = C();
  const TAudioChannel& m = AudioChannel(kMusicChannel);
  std::memcpy(s.push_file, m.file, sizeof s.push_file);
  std::memcpy(s.push_loop_file, m.loop_file, sizeof s.push_loop_file);
  s.push_loop = m.loop;
}

void PopMusic() {
  ChannelState& s = C();
  const TAudioChannel& m = AudioChannel(kMusicChannel);
  // Nothing happens when the slot matches the remembered music. An empty slot otherwise stops the
  // music, because PlayMusic takes an empty name as a stop. The slot is not cleared, so it can be
  // popped again.
  if (SameName(s.push_file, m.file) && SameName(s.push_loop_file, m.loop_file) && s.push_loop == m.loop) return;
  std::string file = s.push_file, loop_file = s.push_loop_file;
  PlayMusic(file.c_str(), loop_file.c_str(), s.push_loop);
}

void ResetAudioChannelsForTests() {
  ChannelState& s = C();
  const TTextCommandRunner runner = s.text_runner;
  s = ChannelState{};
  s.text_runner = runner;
}

}  // namespace quenor
