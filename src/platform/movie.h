// Movie players: one open movie file decoded on a thread of its own, its pictures as B,G,R rows
// for a window or a page, its sound in a voice of the sound device; the backend interface, the
// null backend (scripted clips for tests) and the FFmpeg backend's entry point.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

// Largest picture a movie may have: each side at most kMaxMovieSide, at most kMaxMoviePixels
// in all. A stream beyond it is refused when the file is opened, before anything is sized.
constexpr i32 kMaxMovieSide = 8192;
constexpr i64 kMaxMoviePixels = i64{4096} * 4096;
bool MovieSizeAllowed(i64 width, i64 height);

struct TMovieInfo {
  i32 width = 0, height = 0;  // 0 x 0: the file has no picture
  i64 duration_ms = -1;       // -1: not known
  bool has_audio = false;
};

// How a movie plays.
struct TMoviePlay {
  i32 stride = 0;      // bytes per row of the pictures handed out (at least width x 3)
  double gain = 1.0;   // linear gain of the sound, 0..1
  i64 from_ms = 0;     // where it starts
  i64 to_ms = -1;      // where it ends (-1: the end of the file)
  bool repeat = false; // at the end it starts again at from_ms
  // Called on the player's thread whenever a new picture becomes the current one.
  void (*on_frame)(void* user) = nullptr;
  void* on_frame_user = nullptr;
};

// One open movie. The clock is the sound's (the voice's play position) when the movie has
// sound, else (or while a test clock stands in for the engine clock) the engine clock
// (TimeGetTime); the current picture is the last one whose time the clock has reached. Destroying the player stops its thread and drops its voice.
class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  virtual TMovieInfo Info() const = 0;
  // Starts playing (once). False when it cannot.
  virtual bool Play(const TMoviePlay& play) = 0;
  // Plays again from `from_ms` up to `to_ms` (-1: the end); the clock starts there now. The
  // current picture stays until the first one of the new stretch is due.
  virtual void Restart(i64 from_ms, i64 to_ms) = 0;
  // Where the clock stands, in ms of the movie; once finished, where the movie ended.
  virtual i64 Position() = 0;
  // True once the end (or to_ms) is reached and everything up to it was shown and heard;
  // never while repeating.
  virtual bool Finished() = 0;
  // Copies the current picture (height rows of the stride given to Play) into dst when its
  // serial differs from `have`; returns the current serial, 0 while there is no picture yet.
  virtual u64 CopyFrame(u8* dst, size_t bytes, u64 have) = 0;
  // Waits up to timeout_ms until the picture for the clock's present position is the current
  // one (the decoder has caught up with the clock). For tests, which move the clock by steps.
  virtual bool Settle(u32 timeout_ms) = 0;
};

class MovieBackend {
 public:
  virtual ~MovieBackend() = default;
  // Opens a movie file (a host path). Null, with the reason in *error, when it cannot be
  // played: not found, not a movie, no stream it can decode, a picture beyond the limits.
  virtual std::unique_ptr<MoviePlayer> OpenMovie(const std::string& host_path, std::string* error) = 0;
};

// The installed backend (null: the null backend). Not owned.
void SetMovieBackend(MovieBackend* backend);
MovieBackend& CurrentMovieBackend();

// The null backend: no decoder. Files whose name (the last component) matches a clip added by
// a test open as that clip: pictures of one colour that encodes the picture's index (bytes
// B = index & 0xFF, G = index >> 8, R = kNullMovieRed), timed on the engine clock; everything
// else is refused.
constexpr u8 kNullMovieRed = 0x5A;
class NullMovieBackend : public MovieBackend {
 public:
  struct Clip {
    std::string name;        // file name, compared without case
    TMovieInfo info;
    i32 frame_ms = 40;       // picture duration
  };
  // What the players were told, for tests (one entry per Play or Restart).
  struct Played {
    std::string path;
    TMoviePlay play;
    bool restart = false;
  };
  std::unique_ptr<MoviePlayer> OpenMovie(const std::string& host_path, std::string* error) override;
  std::vector<Clip> clips;
  std::vector<Played> played;
  int open_players = 0;  // players alive now
};
NullMovieBackend& NullMovies();

// The FFmpeg backend (SDL platform library).
MovieBackend* GetFfmpegMovieBackend();

}  // namespace quenor
