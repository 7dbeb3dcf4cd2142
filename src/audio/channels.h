// The script audio channels on top of the stream player: music with its loop file, the voice,
// four sound channels and the two banks of twenty, their volumes, the reset, the routines other
// layers call, and the registration of every audio system call.
#pragma once
#include "platform/types.h"

namespace quenor {

constexpr int kBankChannels = 20;
constexpr size_t kAudioNameBytes = 260;

// One named channel: music, voice, sound, sound2, sound3, sound4.
struct TAudioChannel {
  i32 stream_id = 0;
  char file[kAudioNameBytes] = {};       // resolved name (voice: the name as the script wrote it)
  char loop_file[kAudioNameBytes] = {};  // resolved loop file, empty when none
  i32 loop = 0;                          // loop argument of the last play
  i32 next_volume = 1000;                // volume of the next play
  i32 current_volume = 1000;             // volume of the playing stream as the script set it
  i32 pending_pan = 0;                   // pan of the next play, 0 none
};

// voice_ch and sound_ch: pans per channel for voice_ch, one shared pan for sound_ch.
struct TChannelBank {
  i32 stream_id[kBankChannels] = {};
  char name[kBankChannels][kAudioNameBytes] = {};  // as the script wrote it
  i32 pending_pan[kBankChannels] = {};
  i32 shared_pan = 0;
  i32 next_volume = 1000;  // shared by all twenty
};

enum TChannelIndex : int { kMusicChannel = 0, kVoiceChannel = 1, kSoundChannel = 2 };  // sound4 = 5
constexpr int kSoundChannels = 4;

TAudioChannel& AudioChannel(int index);  // 0 music, 1 voice, 2..5 sound..sound4
TChannelBank& VoiceBank();
TChannelBank& SoundBank();

// The stream volume of a script volume: volume x master / 1000, truncated toward zero.
i32 ScaleVolume(i32 volume, i32 master);

// Drops the folder and the extension of `name`, then tries the base name with ".wav" and with
// ".ogg" (FileExists): 1 with the found name in out, else 0 with out empty. A name that would
// not fit is not found.
int ResolveAudioFile(char (&out)[kAudioNameBytes], const char* name);
// A missing file: a script error when ReprotNoVoice is on, a plain log line (at most 1 KB)
// when LogNoVoice is on, nothing otherwise.
void ReportMissingAudio(const char* format, const char* name);

// The music and voice routines of the calls (voice is also the text layer's voice command).
void PlayMusic(const char* file, const char* loop_file, i32 loop);
void PlayVoice(const char* file, i32 loop, i32 force, i32 male, i32 mute);

// Every stream stops and the channels are forgotten (current volumes and loop arguments stay),
// unless KeepAudioOnNextReset came first: then only that flag clears.
void ResetAudio();
void KeepAudioOnNextReset();

// A master volume changed: the playing streams follow (master x current volume / 1000).
void ApplyMusicMaster(i32 master);
void ApplySoundMaster(i32 master);
void ApplyVoiceMaster(i32 master);
// After the setting dialogs: music and sound switches take effect.
void ApplyPlaySwitches();

// How voice_play runs its "v" text command: the text layer installs its executor (`live` 0:
// the audio call). Until then the voice command is run here.
using TTextCommandRunner = i32 (*)(const char* command, i32 live);
void SetTextCommandRunner(TTextCommandRunner runner);
// The text command of voice_play: "v", one loop digit, the name. A loop word that one digit
// cannot hold becomes 1 (it loops), or 0 for a single counted pass, instead of spilling into
// the name.
void FormatVoiceCommand(char* out, size_t size, const char* file, i32 loop);

// Registers every audio system call and hands the keep-audio request and the master-volume
// hooks to the dispatcher and the user settings.
void RegisterAudioSyscalls();

// Tests: every channel back to its start-of-run state (current volumes 1000, loops 0).
void ResetAudioChannelsForTests();

}  // namespace quenor
