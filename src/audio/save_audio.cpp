// The saved audio state: the block written field by field, read back, and replayed on load.
#include "audio/save_audio.h"

#include <cstring>
#include <string>

#include "audio/channels_internal.h"
#include "audio/stream.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// Turns the state of the music, voice and sound channels into a block of the save header, and a
// block back into playing streams. Saving fills a TSaveAudio from the live channels and then
// writes it out; loading reads one and then replays it, so the byte layout stays apart from the
// channels. Writer and reader share the same offsets and slot sizes and must change together.
void PutI32(u8* p, i32 v) {
  const u32 x = static_cast<u32>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(x >> (8 * i));
}
i32 GetI32(const u8* p) {
  // The top byte is widened before its shift because a value of 128 or more would not fit a signed
  // int. Bytes 18 FC FF FF give -1000.
  return static_cast<i32>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24));
}

void PutName(u8* p, const char* name, size_t slot) {
  const size_t n = std::strlen(name);
  // Clearing the whole slot first removes a longer earlier name and supplies the NUL. A name that
  // fills the slot is cut to slot - 1 bytes.
  std::memset(p, 0, slot);
  std::memcpy(p, name, n < slot ? n : slot - 1);
}
void GetName(const u8* p, char* out, size_t slot) {
  const void* nul = std::memchr(p, 0, slot);
  if (!nul) {
    out[0] = 0;
    return;
  }
  // The + 1 takes the NUL along: "abc" copies 4 bytes.
  std::memcpy(out, p, static_cast<const u8*>(nul) - p + 1);
}

// A name into its slot, or nothing (and a log line) when it does not fit.
void Keep(char* slot, size_t slot_bytes, const char* name) {
  const size_t n = std::strlen(name);
  // The NUL needs room too, so a 128-byte name does not fit a 128-byte slot. It is dropped whole,
  // since a cut name would point at a different file.
  if (n < slot_bytes) {
    std::memcpy(slot, name, n + 1);
    return;
  }
  slot[0] = 0;
  WriteDebugLog("save: the sound name \"" + std::string(name) + "\" is too long for the save file and is left out");
}

// Each channel takes 256 bytes, file then loop file: channel 2 starts at 684 + 2 * 256 = 1196, and
// channel 3 ends at 1708, where the music volume begins.
size_t SoundFileAt(int x) { return kSaveAudioSoundFiles + static_cast<size_t>(x) * 2 * kSaveSoundNameBytes; }

}  // namespace

bool WriteSaveAudio(const TSaveAudio& a, u8* h, size_t size) {
  // This one check covers all the writes below: the last volume ends at 1844 + 16 = 1860, which is
  // kSaveAudioEnd.
  if (!h || size < kSaveAudioEnd) return false;
  PutName(h + kSaveAudioMusicFile, a.music_file, kSaveMusicNameBytes);
  PutName(h + kSaveAudioMusicLoopFile, a.music_loop_file, kSaveMusicNameBytes);
  for (int x = 0; x < kSoundChannels; ++x) {
    PutName(h + SoundFileAt(x), a.sound_file[x], kSaveSoundNameBytes);
    PutName(h + SoundFileAt(x) + kSaveSoundNameBytes, a.sound_loop_file[x], kSaveSoundNameBytes);
  }
  PutI32(h + kSaveAudioMusicVolume, a.music_volume);
  PutI32(h + kSaveAudioMusicLoop, a.music_loop);
  PutI32(h + kSaveAudioVoiceVolume, a.voice_volume);
  for (int x = 0; x < kSoundChannels; ++x) PutI32(h + kSaveAudioSoundVolumes + 4 * x, a.sound_volume[x]);
  return true;
}

bool ReadSaveAudio(const u8* h, size_t size, TSaveAudio* out) {
  if (!h || size < kSaveAudioEnd) return false;
  TSaveAudio a;
  GetName(h + kSaveAudioMusicFile, a.music_file, kSaveMusicNameBytes);
  GetName(h + kSaveAudioMusicLoopFile, a.music_loop_file, kSaveMusicNameBytes);
  for (int x = 0; x < kSoundChannels; ++x) {
    GetName(h + SoundFileAt(x), a.sound_file[x], kSaveSoundNameBytes);
    GetName(h + SoundFileAt(x) + kSaveSoundNameBytes, a.sound_loop_file[x], kSaveSoundNameBytes);
  }
  a.music_volume = GetI32(h + kSaveAudioMusicVolume);
  a.music_loop = GetI32(h + kSaveAudioMusicLoop);
  a.voice_volume = GetI32(h + kSaveAudioVoiceVolume);
  for (int x = 0; x < kSoundChannels; ++x) a.sound_volume[x] = GetI32(h + kSaveAudioSoundVolumes + 4 * x);
  *out = a;
  return true;
}

TSaveAudio CaptureSaveAudio() {
  TSaveAudio a;
  const TAudioChannel& m = AudioChannel(kMusicChannel);
  Keep(a.music_file, kSaveMusicNameBytes, m.file);
  Keep(a.music_loop_file, kSaveMusicNameBytes, m.loop_file);
  a.music_volume = m.current_volume;
  a.music_loop = m.loop;
  a.voice_volume = AudioChannel(kVoiceChannel).current_volume;
  for (int x = 0; x < kSoundChannels; ++x) {
    const TAudioChannel& c = AudioChannel(kSoundChannel + x);
    // Loop word 1 counts as endless; 0 and words with the kLoopCounted bit do not, so sounds that
    // end by themselves are not saved.
    const bool endless = c.loop != 0 && !(static_cast<u32>(c.loop) & kLoopCounted);
    if (endless && GetStreamStatus(static_cast<u32>(c.stream_id)) != 0) {
      Keep(a.sound_file[x], kSaveSoundNameBytes, c.file);
      Keep(a.sound_loop_file[x], kSaveSoundNameBytes, c.loop_file);
    }
    a.sound_volume[x] = c.current_volume;
  }
  return a;
}

void ReplaySaveAudio(const TSaveAudio& a) {
  // Set ahead of PlayMusic because next_volume is where a volume waits for a stream that does not
  // exist yet.
  AudioChannel(kMusicChannel).next_volume = a.music_volume;
  PlayMusic(a.music_file, a.music_loop_file, a.music_loop);
  for (int x = 0; x < kSoundChannels; ++x) {
    // An empty name means the channel had no endless sound or its name was too long. Its saved
    // volume is then not applied.
    if (!a.sound_file[x][0]) continue;
    AudioChannel(kSoundChannel + x).next_volume = a.sound_volume[x];
    // The loop word is not in the block; 1 restores it well enough because only endless sounds
    // were captured.
    PlaySoundChannel(x, a.sound_file[x], a.sound_loop_file[x], 1, false);
  }
}

bool SaveAudioState(u8* header, size_t size) { return WriteSaveAudio(CaptureSaveAudio(), header, size); }

bool RestoreAudioState(const u8* header, size_t size) {
  TSaveAudio a;
  // A header that is too short returns before the replay, so the channels keep what they were
  // playing.
  if (!ReadSaveAudio(header, size, &a)) return false;
  ReplaySaveAudio(a);
  return true;
}

}  // namespace quenor
