// Movies: window movies drawn over the game image (the movie-window and graph methods, both on
// the one movie player), texture movies written into a page, their volumes, hiding and placing,
// and the registration of the movie system calls.
#pragma once
#include <string>

#include "graphics/page.h"
#include "platform/types.h"

namespace quenor {

// TMoviePlayMethod: how window movies play.
enum TMoviePlayMethod : i32 { kMovieMethodNone = 0, kMovieMethodWindow = 1, kMovieMethodGraph = 2 };

void SetMoviePlayMethod(i32 method);
i32 GetMoviePlayMethod();
// The next volume (per mille) of both window back ends / of the graph alone.
void SetMovieVolume(i32 vol);
void SetDirectShowVolume(i32 vol);

// Window movies of the file at `host_path` in the game rectangle `rect` (by the method).
// PlayMovie answers what the back end answers: 0 when it plays, non-zero when not.
i32 PlayMovie(const std::string& host_path, const TRect& rect);
i32 PlayMovieLoop(const std::string& host_path, const TRect& rect);
i32 PlayMovieRange(const std::string& host_path, const TRect& rect, i32 from_ms, i32 to_ms);
// The graph's window movie (method 2).
i32 PlayMovieDirectShow(const std::string& host_path, const TRect& rect);
// Ends every window movie and the graph (texture movies too). Return to title, start-up and
// the command hook call it as well.
void StopMovie();
i32 IsMoviePlaying();
i32 IsDirectShowPlaying();
// While the script shows its own screens over a movie; counted, one count per back end.
void HideMovie();
void ShowMovie();
// The window changed: the movies are drawn at their rectangles again.
void PlaceMovieWindows();

// Texture movies: a page of the movie's size that follows the movie, on the wall clock.
void PlayMovieTexture(const std::string& host_path, i32 loop, i32 loop_start_ms, i32 end_ms);
// The page with the picture of now, or null when no texture movie runs (also once its end has
// passed without the loop flag, which ends it).
TPage* UpdateMovieTexture();
// Ends the graph: its window movie or its texture movie, whose page goes with it.
void ReleaseDirectShow();

// One window back end's state, for tests.
struct TMovieWindowState {
  bool exists = false;   // the window exists (also when its file did not open)
  bool playing = false;  // it holds a movie
  TRect rect;            // game coordinates
  i32 hide_count = 0;
  i32 next_volume = 1000;
};
TMovieWindowState GetMciMovieState();
TMovieWindowState GetDirectShowMovieState();
TPage* GetMovieTexturePage();
// Where the shown window movie stands in the window now ({0,0,0,0} when none is shown).
TRect GetMovieWindowRect();
// Waits until every playing movie has decoded the picture for the clock's present position.
bool SettleMoviesForTests(u32 timeout_ms);
// Every movie ends; method, volumes and counts back to their start.
void ResetMoviesForTests();

// Registers the movie system calls and the movie layer's hooks (method, overlay, child window,
// page release, exit).
void RegisterMovieSyscalls();

}  // namespace quenor
