// What the movie modules share: the two back ends' records, opening a player, the gains of the
// two volume rules and the window movie's picture.
#pragma once
#include <memory>
#include <string>

#include "audio/movie.h"
#include "platform/movie.h"

namespace quenor {

// A movie window: the player (null without a movie), its rectangle and hide count.
struct TMovieWindow {
  std::unique_ptr<MoviePlayer> player;
  bool exists = false;
  bool started = false;  // Play was called on the player
  TRect rect;
  i32 hide_count = 0;
  i32 next_volume = 1000;
};

// The movie-window back end (method 1).
struct TMciMovie : TMovieWindow {};

// The graph (method 2 and every texture movie): a window movie, or a texture movie with its
// page and wall-clock segment.
struct TDirectShowMovie : TMovieWindow {
  bool texture = false;
  TPage* page = nullptr;
  u64 page_serial = 0;  // the picture last written into the page
  i32 loop = 0;
  i64 loop_start = 0;
  i64 end = -1;  // -1: the movie's end, as the player finds it
  u32 segment_start = 0;
};

TMciMovie& MciMovie();
TDirectShowMovie& GraphMovie();

// Opens the file with the installed movie backend; a file it cannot play is logged (with the
// backend's reason) and gives null.
std::unique_ptr<MoviePlayer> OpenMoviePlayer(const std::string& host_path);
// The sound's gain under each rule: the per-mille value as it stands (movie window) or its
// centibels (graph).
double WindowMovieGain(i32 per_mille);
double GraphMovieGain(i32 per_mille);
// Asks the main window to paint again.
void InvalidateMovieArea();
// The presenter's overlay source and the window layer's child-window test.
void InstallMovieWindowHooks();
// The page-release hook of the texture page.
void InstallMovieTextureHooks();

}  // namespace quenor
