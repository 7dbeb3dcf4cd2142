// The audio block of the save header: what plays on (music and the looping sound channels)
// written field by field at its offsets, read back and replayed.
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace quenor {

// Offsets from the start of the save header; integers 32-bit little-endian, names
// NUL-terminated in fixed slots.
constexpr size_t kSaveAudioMusicFile = 172;      // 256 bytes
constexpr size_t kSaveAudioMusicLoopFile = 428;  // 256 bytes
constexpr size_t kSaveAudioSoundFiles = 684;     // per channel: file 128, loop file 128
constexpr size_t kSaveAudioMusicVolume = 1708;
constexpr size_t kSaveAudioMusicLoop = 1716;
constexpr size_t kSaveAudioVoiceVolume = 1740;
constexpr size_t kSaveAudioSoundVolumes = 1844;  // sound..sound4, 4 bytes each
constexpr size_t kSaveAudioEnd = 1860;           // a header must hold at least this much
constexpr size_t kSaveMusicNameBytes = 256;
constexpr size_t kSaveSoundNameBytes = 128;

struct TSaveAudio {
  char music_file[kSaveMusicNameBytes] = {};
  char music_loop_file[kSaveMusicNameBytes] = {};
  char sound_file[4][kSaveSoundNameBytes] = {};
  char sound_loop_file[4][kSaveSoundNameBytes] = {};
  i32 music_volume = 0;
  i32 music_loop = 0;
  i32 voice_volume = 0;  // written, not used on load
  i32 sound_volume[4] = {};
};

// Writes the block into a save header of `size` bytes (false, nothing written, when it is
// shorter than kSaveAudioEnd). The reserved words between the fields are left as they are.
bool WriteSaveAudio(const TSaveAudio& a, u8* header, size_t size);
// Reads it back; false when the header is too short. A name slot without its NUL reads empty.
bool ReadSaveAudio(const u8* header, size_t size, TSaveAudio* out);

// The block for the channels as they are now: the music names always, a sound channel's names
// only while it loops without end and its stream lives. A name longer than its slot is left
// out (the slot stays empty) and the debug log says so.
TSaveAudio CaptureSaveAudio();
// Replays a block: the music with its saved volume and loop, the saved sound channels looping.
void ReplaySaveAudio(const TSaveAudio& a);

// The save-point snapshot and the save reader.
bool SaveAudioState(u8* header, size_t size);
bool RestoreAudioState(const u8* header, size_t size);

}  // namespace quenor
