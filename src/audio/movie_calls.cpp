// The movie system calls: the file lookup, the crash flag around window movies, the skip and
// stop-audio steps, the wait, the texture calls, and the movie layer's registration.
#include <cstdio>
#include <optional>
#include <string>

#include "audio/channels.h"
#include "audio/dsound.h"
#include "audio/movie_internal.h"
#include "files/accessors.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "graphics/presenter.h"
#include "platform/exit.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/input.h"
#include "vm/dispatch.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

using shell_args::Int;
using shell_args::Result;
using shell_args::Text;

// Turns script calls into movie player calls: arguments are read by position, the file is looked
// up, and the work goes to the window or texture functions. The three window calls share
// WindowMovieCall, which brackets the start of playback with a crash flag in the settings.
// Playback runs on after these calls return, so scripts poll with movie_is_playing, wait in
// movie_wait or fetch pictures with movie_texture_frame. RegisterMovieSyscalls binds the names to
// the handlers and installs the hooks.
constexpr const char* kCrashFlag = "AbnormalMovieTerminateFlg";

// A regular file that opens for reading.
bool Readable(const std::string& host) {
  HostFileInfo info;
  if (!StatHostPath(host, &info) || !info.is_regular) return false;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The name as the script wrote it (from the current folder, not through the archives), else
// "movie\" and the name.
std::optional<std::string> FindMovieFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // Candidates are tried in order, so a.mpg in the current folder wins over movie\a.mpg; one that
  // resolves but cannot be opened falls through to the next.
  for (const std::string& candidate : {name, std::string("movie\\") + name}) {
    if (std::optional<std::string> host = ResolveHostPath(candidate); host && Readable(*host)) return host;
  }
  return std::nullopt;
}

void WriteCrashFlag(const char* value) { WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), kCrashFlag, value); }

bool SkipByDecideHandler() { return CurrentFrame() && CurrentFrame()->decide_handler && ShouldSkip(); }

enum class TWindowPlay { kOnce, kLoop, kRange };

// The steps every window movie call shares; `a` is the position of the stop-audio argument.
i32 WindowMovieCall(i32 argc, TWindowPlay kind) {
  // The range call has from and to at 2 and 3, which moves stop-audio to 4 and the rectangle to
  // 5..8; the others have these at 2 and 3..6.
  const i32 a = kind == TWindowPlay::kRange ? 4 : 2;
  const std::string name = Text(argc, 1);
  // Only the range call uses these; for the others positions 2 and 3 hold stop-audio and the
  // rectangle's x.
  const i32 from = Int(argc, 2), to = Int(argc, 3);
  const i32 stop_audio = Int(argc, a, 1);
  const TRect rect{Int(argc, a + 1, 0), Int(argc, a + 2, 0), Int(argc, a + 3, GetClientWidth()),
                   Int(argc, a + 4, GetClientHeight())};
  LoadMoviePlayMethod();
  // A flag still set means an earlier call did not reach its closing write, so no window movie
  // starts; this return leaves the flag set.
  if (ReadSettingInt(GetRegGlobal(), GetRegLocal(), kCrashFlag, 0) != 0) return Result(0);
  WriteCrashFlag("1");
  if (!(kind != TWindowPlay::kRange && SkipByDecideHandler())) {
    if (const std::optional<std::string> path = FindMovieFile(name)) {
      if (stop_audio != 0) {
        ResetAudio();
        ReleaseDirectSound();
      }
      SetMovieRunningFlag(1);
      ProcessPendingMessages();
      ProcessPendingMessages();
      switch (kind) {
        case TWindowPlay::kOnce: PlayMovie(*path, rect); break;
        case TWindowPlay::kLoop: PlayMovieLoop(*path, rect); break;
        case TWindowPlay::kRange: PlayMovieRange(*path, rect, from, to); break;
      }
      ProcessPendingMessages();
      ProcessPendingMessages();
    } else {
      ReportScriptError(SJ("movie_play : ムービーファイル[%s]が存在しません"), name.c_str());
    }
  }
  WriteCrashFlag("0");
  return Result(0);
}

i32 MoviePlay(i32 argc, bool) { return WindowMovieCall(argc, TWindowPlay::kOnce); }
i32 MoviePlayLoop(i32 argc, bool) { return WindowMovieCall(argc, TWindowPlay::kLoop); }
i32 MoviePlayRange(i32 argc, bool) { return WindowMovieCall(argc, TWindowPlay::kRange); }

i32 MovieStop(i32, bool) {
  StopMovie();
  ProcessPendingMessages();
  SetMovieRunningFlag(0);
  return Result(0);
}

i32 MovieIsPlaying(i32, bool) { return Result(IsMoviePlaying()); }

i32 MovieVol(i32 argc, bool) {
  LoadMoviePlayMethod();
  SetMovieVolume(Int(argc, 1));
  return Result(0);
}

i32 MovieWait(i32 argc, bool) {
  const i32 skippable = Int(argc, 1, 1);
  TScriptThread* t = CurrentThread();
  bool done = IsMoviePlaying() == 0;
  if (!done && skippable && t && (t->decide_press || t->cancel_press || t->extra_press)) done = true;
  if (!done) {
    // These keys end the wait even when skippable is 0; script error mode 1 needs 27 and 8
    // together.
    done = GetScriptErrorMode() == 1 ? IsInputPressed(27) && IsInputPressed(8) : IsInputPressed(27) != 0;
  }
  if (!done) {
    u32 wake = static_cast<u32>(GetScriptTime()) + 10;
    // 0 marks no wait and kWakeForever has its own meaning, so a sum landing on either becomes 1;
    // a time of 4294967286 plus 10 wraps to 0, for instance.
    if (wake == 0 || wake == kWakeForever) wake = 1;
    CurrentFrame()->wake_time = wake;
    return 1;
  }
  // Presses are used up however the wait ended, so one click does not also act on what follows.
  ConsumePress(kInputWheelUp);
  ConsumePress(kInputWheelDown);
  if (t) t->decide_press = t->cancel_press = t->extra_press = 0;
  CurrentFrame()->wake_time = 0;
  return Result(0);
}

i32 MovieTexturePlay(i32 argc, bool) {
  LoadMoviePlayMethod();
  if (SkipByDecideHandler()) return Result(0);
  const std::string name = Text(argc, 1);
  if (const std::optional<std::string> path = FindMovieFile(name)) {
    // By default the movie loops from 0, and an end of -1 stands for the movie's own duration.
    PlayMovieTexture(*path, Int(argc, 2, 1), Int(argc, 3, 0), Int(argc, 4, -1));
  } else {
    ReportScriptError(SJ("movie_texture_play : ムービーファイル[%s]が存在しません"), name.c_str());
  }
  return Result(0);
}

i32 MovieTextureVol(i32 argc, bool) {
  LoadMoviePlayMethod();
  SetDirectShowVolume(Int(argc, 1));
  return Result(0);
}

// The call also advances the movie: it copies a newer picture into the page and may end a movie
// that has run out.
i32 MovieTextureFrame(i32, bool) { return Result(static_cast<i32>(ScriptHandleOfPage(UpdateMovieTexture()))); }

i32 MovieTextureStop(i32, bool) {
  ReleaseDirectShow();
  return Result(0);
}

struct TMovieCall {
  const char* name;
  TSyscallHandler handler;
  TSyscallKind kind;
};

}  // namespace

void RegisterMovieSyscalls() {
  constexpr auto kPlain = TSyscallKind::kPlain;
  static const TMovieCall kCalls[] = {
      {"movie_play", MoviePlay, kPlain},
      {"movie_play_loop", MoviePlayLoop, kPlain},
      {"movie_play_range", MoviePlayRange, kPlain},
      {"movie_stop", MovieStop, kPlain},
      {"movie_is_playing", MovieIsPlaying, kPlain},
      {"movie_vol", MovieVol, kPlain},
      {"movie_wait", MovieWait, TSyscallKind::kWaiting},
      {"movie_texture_play", MovieTexturePlay, kPlain},
      {"movie_texture_vol", MovieTextureVol, kPlain},
      {"movie_texture_frame", MovieTextureFrame, kPlain},
      {"movie_texture_stop", MovieTextureStop, kPlain},
  };
  for (const TMovieCall& c : kCalls) {
    u32 key;
    // A name without a key is passed over and the rest still register.
    if (SyscallKeyOfName(c.name, &key)) RegisterSyscall(key, c.handler, c.kind);
  }
  SetMoviePlayMethodHook(&SetMoviePlayMethod);
  InstallMovieWindowHooks();
  InstallMovieTextureHooks();
  static bool exit_handler = false;
  // Registering twice must not push StopMovie twice.
  if (!exit_handler) {
    exit_handler = true;
    PushExitHandler(&StopMovie);
  }
}

}  // namespace quenor
