// What the audio system calls share: argument reading, waits, the device check and the
// routines of the channel module that only the calls use.
#pragma once
#include <string>

#include "audio/channels.h"
#include "shell/call_args.h"
#include "vm/dispatch.h"

namespace quenor {

using shell_args::Int;
using shell_args::Result;
using shell_args::Text;

// Runs voice_play's "v" command through the text layer's executor (or the voice alone).
i32 RunTextCommand(const char* command);
void PushMusic();
// A play of sound channel x (0..3): the old stream stops when asked, the names are resolved
// (a missing one is reported and the play ends there), the pair starts, volumes move on.
void PlaySoundChannel(int x, const std::string& file, const std::string& loop_file, i32 loop, bool stop_old);
void PopMusic();

// True when the sound device can be used (InitDirectSound answered 0).
bool DeviceAvailable();
// A wait on a stream: re-run in 10 ms while its status is 1, else the call ends with 0.
i32 WaitWhilePlaying(u32 id);
// The end of a waiting call: wake time 0, result 0.
i32 EndWait();
// Pushes a string result.
i32 ResultText(const char* text);

// The milliseconds of a fade-out: 0 in skip mode.
i32 FadeOutMs(i32 ms);

// One table entry of a call module.
struct TAudioCall {
  const char* name;
  TSyscallHandler handler;
  TSyscallKind kind;
};
void RegisterAudioCalls(const TAudioCall* calls, size_t count);

void RegisterMusicCalls();
void RegisterVoiceAndSoundCalls();
void RegisterBankCalls();

}  // namespace quenor
