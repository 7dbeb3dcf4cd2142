// Fuzz target: the audio block of a save header read back (names must come out terminated).
#include <cstring>

#include "audio/save_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  using namespace quenor;
  TSaveAudio a;
  if (!ReadSaveAudio(data, size, &a)) return 0;
  if (std::strlen(a.music_file) >= sizeof a.music_file || std::strlen(a.music_loop_file) >= sizeof a.music_loop_file)
    __builtin_trap();
  for (int i = 0; i < 4; ++i)
    if (std::strlen(a.sound_file[i]) >= sizeof a.sound_file[i] || std::strlen(a.sound_loop_file[i]) >= sizeof a.sound_loop_file[i])
      __builtin_trap();
  return 0;
}
