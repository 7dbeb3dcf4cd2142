// Window movies: the movie-window and graph back ends on the one player, their volumes, hiding
// and placing, the picture the presenter draws over the game image and the clicks on it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/dsound.h"
#include "audio/movie_internal.h"
#include "files/main_window.h"
#include "graphics/presenter.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// Plays window movies through one of two records, g_mci or g_graph, chosen by g_method; g_graph
// also carries texture movies. A play function opens the player, starts it with the pending volume
// and sets that volume back to 1000. New pictures post a paint message from the player's thread,
// and the presenter takes them through MovieOverlay, which copies the current picture and places
// it in window coordinates. A movie window here is only a record with a rectangle and a hide
// count, so hiding, showing or destroying it means changing that record and asking for a repaint.
i32 g_method = kMovieMethodNone;
TMciMovie g_mci;
TDirectShowMovie g_graph;

// The window movie's picture as the presenter last took it.
struct TOverlayPicture {
  std::vector<u8> pixels;
  const MoviePlayer* player = nullptr;  // whose picture it is
  // The player's own number for the copied picture, handed back to CopyFrame so that it can tell
  // whether there is a newer one.
  u64 player_serial = 0;
  u64 serial = 0;  // changes with every new picture
};
TOverlayPicture g_picture;

void Pump(int times) {
  for (int i = 0; i < times; ++i) ProcessPendingMessages();
}

// Runs on the player's thread: a new picture is due, so the window paints again.
void NotifyFrame(void* user) {
  // user carries the window id itself, packed into the pointer by WindowPlay, so there is nothing
  // to free.
  PostCoalescedMessage(static_cast<WindowId>(reinterpret_cast<uintptr_t>(user)), WM_PAINT, 0, 0);
}

TMoviePlay WindowPlay(const MoviePlayer& p, double gain, i64 from, i64 to, bool repeat) {
  TMoviePlay play;
  // Must equal the stride MovieOverlay computes, since CopyFrame fills a buffer sized from it.
  play.stride = static_cast<i32>(PageStride(p.Info().width, false));
  play.gain = gain;
  play.from_ms = from;
  play.to_ms = to;
  play.repeat = repeat;
  if (WindowId w = GetMainWindow()) {
    play.on_frame = &NotifyFrame;
    play.on_frame_user = reinterpret_cast<void*>(static_cast<uintptr_t>(w));
  }
  return play;
}

// Hiding and showing one back end's window (the count says how many hides are pending).
void Hide(TMovieWindow& w) {
  // Hides nest: after two of them, one show leaves 1 and the movie stays hidden. The count rises
  // even without a movie, but opening one sets it back to 0.
  ++w.hide_count;
  if (w.exists) InvalidateMovieArea();
}
void Show(TMovieWindow& w) {
  if (w.hide_count <= 0) return;  // a show without a hide changes nothing
  if (--w.hide_count == 0 && w.exists) InvalidateMovieArea();
}

// The window goes with its movie.
void Destroy(TMovieWindow& w) {
  const bool shown = w.exists;
  w.player.reset();
  w.exists = w.started = false;
  w.hide_count = 0;
  if (shown) InvalidateMovieArea();
}

// A new movie window: the file opens in it, or it stays empty.
void CreateWindowWith(TMovieWindow& w, const std::string& path, const TRect& rect) {
  w.rect = rect;
  w.hide_count = 0;
  w.exists = true;
  w.started = false;
  w.player = OpenMoviePlayer(path);
}

bool Finished(const TMovieWindow& w) { return !w.player || !w.started || w.player->Finished(); }

// The window movie shown now: the movie window first, then the graph's window.
TMovieWindow* ShownWindow() {
  if (g_mci.exists && g_mci.hide_count == 0) return &g_mci;
  if (g_graph.exists && !g_graph.texture && g_graph.hide_count == 0) return &g_graph;
  return nullptr;
}

// A game rectangle in window coordinates.
WindowRect ToWindow(const TRect& r) {
  // Both edges are converted and then subtracted, so the size follows the rounding of the edges
  // and adjoining rectangles stay adjoining.
  const i32 left = GameToWindowX(r.x), top = GameToWindowY(r.y);
  return WindowRect{left, top, GameToWindowX(r.x + r.w) - left, GameToWindowY(r.y + r.h) - top};
}

bool MovieOverlay(TGameOverlay* out) {
  TMovieWindow* w = ShownWindow();
  if (!w || !w->player || !w->started) return false;
  const TMovieInfo info = w->player->Info();
  if (info.width <= 0 || info.height <= 0) return false;
  const size_t stride = static_cast<size_t>(PageStride(info.width, false));
  const size_t bytes = stride * static_cast<size_t>(info.height);
  // Another player numbers its pictures separately, so the remembered number goes back to 0 and
  // its first picture counts as new.
  if (g_picture.player != w->player.get()) {
    g_picture.player = w->player.get();
    g_picture.player_serial = 0;
  }
  if (g_picture.pixels.size() != bytes) g_picture.pixels.assign(bytes, 0);
  const u64 s = w->player->CopyFrame(g_picture.pixels.data(), bytes, g_picture.player_serial);
  if (s == 0) return false;
  if (s != g_picture.player_serial) {
    g_picture.player_serial = s;
    // This count runs on across players, so the presenter sees a change even when two players use
    // the same number.
    ++g_picture.serial;
  }
  out->bits = g_picture.pixels.data();
  out->stride = static_cast<int>(stride);
  out->width = info.width;
  out->height = info.height;
  out->place = ToWindow(w->rect);
  out->serial = g_picture.serial;
  return true;
}

bool MovieHitTest(WindowId window, int x, int y) {
  if (window == 0 || window != GetMainWindow()) return false;
  const TMovieWindow* w = ShownWindow();
  if (!w) return false;
  const WindowRect r = ToWindow(w->rect);
  // Right and bottom edges are outside: with x 100 and width 50, 149 hits and 150 does not.
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

}  // namespace

TMciMovie& MciMovie() { return g_mci; }
TDirectShowMovie& GraphMovie() { return g_graph; }

std::unique_ptr<MoviePlayer> OpenMoviePlayer(const std::string& host_path) {
  std::string error;
  std::unique_ptr<MoviePlayer> p = CurrentMovieBackend().OpenMovie(host_path, &error);
  if (!p) {
    const std::string name = EnginePathOfHost(host_path).value_or(Utf8ToCp932(host_path));
    LogScriptError(SJ("ムービーファイル[%s]を再生できません : %s"), name.c_str(), error.c_str());
  }
  return p;
}

// Linear and clamped: 500 gives 0.5, 1200 gives 1.0.
double WindowMovieGain(i32 per_mille) { return std::clamp(per_mille, 0, 1000) / 1000.0; }

double GraphMovieGain(i32 per_mille) {
  const int cb = VolumeToCentibels(per_mille, 1000);
  // Centibels back to amplitude: 500 per mille is -602, and 10^(-602 / 2000) is about 0.5. Silence
  // is cut to exactly 0.
  return cb <= kSoundVolumeSilent ? 0.0 : std::pow(10.0, cb / 2000.0);
}

void InvalidateMovieArea() {
  if (WindowId w = GetMainWindow()) InvalidateAppWindow(w);
}

void SetMoviePlayMethod(i32 method) { g_method = method; }
i32 GetMoviePlayMethod() { return g_method; }

void SetMovieVolume(i32 vol) { g_mci.next_volume = g_graph.next_volume = vol; }
void SetDirectShowVolume(i32 vol) { g_graph.next_volume = vol; }

i32 PlayMovie(const std::string& path, const TRect& rect) {
  if (g_method == kMovieMethodGraph) return PlayMovieDirectShow(path, rect);
  // Neither back end is chosen: method 0 answers -2, and 2 was handled above, so the answer is
  // never 0.
  if (g_method != kMovieMethodWindow) return g_method - 2;
  // An existing window ignores path and rect; a movie still running in it is left alone.
  if (g_mci.exists) {
    // The window plays again what it holds: from where it stopped, or from the start once
    // it reached the end.
    if (g_mci.player && g_mci.started && g_mci.player->Finished()) {
      const i64 pos = g_mci.player->Position();
      const i64 d = g_mci.player->Info().duration_ms;
      // With a duration of 5000, a stop at 3000 resumes at 3000, while a stop at 5000 or an
      // unknown duration starts at 0.
      g_mci.player->Restart(d < 0 || pos >= d ? 0 : pos, -1);
    }
    g_mci.next_volume = 1000;
    return 0;
  }
  ReleaseDirectShow();
  CreateWindowWith(g_mci, path, rect);
  // Hidden while messages are pumped, so no repaint shows the window before its movie starts; the
  // Show below balances it.
  Hide(g_mci);
  Pump(3);
  if (!g_mci.player) return 1;  // the window stays hidden
  g_mci.started = g_mci.player->Play(WindowPlay(*g_mci.player, WindowMovieGain(g_mci.next_volume), 0, -1, false));
  Show(g_mci);
  Pump(3);
  g_mci.next_volume = 1000;
  return 0;
}

i32 PlayMovieLoop(const std::string& path, const TRect& rect) {
  // The graph does not loop window movies: the call only uses up the pending volume and answers 0.
  if (g_method == kMovieMethodGraph) {
    g_graph.next_volume = 1000;
    return 0;
  }
  if (g_method != kMovieMethodWindow) return 0;
  ReleaseDirectShow();
  // Unlike in PlayMovie, an open window is replaced, so the new path and rectangle take effect.
  if (g_mci.exists) {
    Hide(g_mci);
    Destroy(g_mci);
  }
  CreateWindowWith(g_mci, path, rect);
  if (!g_mci.player) return 1;
  PlaceMovieWindows();
  g_mci.started = g_mci.player->Play(WindowPlay(*g_mci.player, WindowMovieGain(g_mci.next_volume), 0, -1, true));
  g_mci.next_volume = 1000;
  return 0;
}

i32 PlayMovieRange(const std::string& path, const TRect& rect, i32 from_ms, i32 to_ms) {
  if (g_method == kMovieMethodGraph) {
    g_graph.next_volume = 1000;
    return 0;
  }
  if (g_method != kMovieMethodWindow) return 0;
  // An open window keeps its file and rectangle, so ranges can be played one after another without
  // opening the file again.
  if (!g_mci.exists) {
    ReleaseDirectShow();
    CreateWindowWith(g_mci, path, rect);
    if (!g_mci.player) return 1;
    PlaceMovieWindows();
  }
  i32 result = 0;
  if (!g_mci.player) {
    result = 1;
  } else if (!g_mci.started) {
    g_mci.started = g_mci.player->Play(WindowPlay(*g_mci.player, WindowMovieGain(g_mci.next_volume), from_ms, to_ms, false));
    result = g_mci.started ? 0 : 1;
  } else {
    g_mci.player->Restart(from_ms, to_ms);
  }
  g_mci.next_volume = 1000;
  return result;
}

i32 PlayMovieDirectShow(const std::string& path, const TRect& rect) {
  // Also ends a texture movie, which uses the same record.
  StopMovie();
  g_graph.rect = rect;
  g_graph.hide_count = 0;
  g_graph.texture = false;
  g_graph.player = OpenMoviePlayer(path);
  if (!g_graph.player) return 1;  // nothing plays
  g_graph.exists = true;
  Hide(g_graph);
  Pump(3);
  g_graph.started = g_graph.player->Play(WindowPlay(*g_graph.player, GraphMovieGain(g_graph.next_volume), 0, -1, false));
  Pump(3);
  Show(g_graph);
  g_graph.next_volume = 1000;
  return 0;
}

void StopMovie() {
  ReleaseDirectShow();
  if (g_mci.exists) {
    Hide(g_mci);
    Destroy(g_mci);
  }
}

// Texture movies count too, since only the player's state is looked at; IsMoviePlaying therefore
// answers 1 for them.
i32 IsDirectShowPlaying() { return g_graph.player && !Finished(g_graph) ? 1 : 0; }

i32 IsMoviePlaying() {
  if (IsDirectShowPlaying()) return 1;
  return g_mci.exists && !Finished(g_mci) ? 1 : 0;
}

void HideMovie() {
  Hide(g_graph);
  Hide(g_mci);
}

void ShowMovie() {
  Show(g_graph);
  Show(g_mci);
}

void PlaceMovieWindows() {
  if (g_graph.exists || g_mci.exists) InvalidateMovieArea();
}

void ReleaseDirectShow() {
  // Both are tested because a texture page released elsewhere is set to null while the player
  // lives on.
  if (!g_graph.player && !g_graph.page) return;
  if (!g_graph.texture && g_graph.exists) {
    Hide(g_graph);
    Pump(3);
  }
  g_graph.player.reset();
  if (TPage* page = g_graph.page) {
    g_graph.page = nullptr;  // forgotten first: the release hook sees it is ours no longer
    ReleasePage(page, false);
  }
  // Read before the flags are cleared; a texture movie has no window area to repaint.
  const bool window = g_graph.exists && !g_graph.texture;
  g_graph.exists = g_graph.started = g_graph.texture = false;
  g_graph.hide_count = 0;
  g_graph.page_serial = 0;
  if (window) InvalidateMovieArea();
}

TMovieWindowState GetMciMovieState() {
  return {g_mci.exists, g_mci.player != nullptr, g_mci.rect, g_mci.hide_count, g_mci.next_volume};
}
TMovieWindowState GetDirectShowMovieState() {
  return {g_graph.exists, g_graph.player != nullptr, g_graph.rect, g_graph.hide_count, g_graph.next_volume};
}

TRect GetMovieWindowRect() {
  const TMovieWindow* w = ShownWindow();
  if (!w) return TRect{};
  const WindowRect r = ToWindow(w->rect);
  return TRect{r.x, r.y, r.w, r.h};
}

bool SettleMoviesForTests(u32 timeout_ms) {
  bool ok = true;
  // Settle stands before the && so that the second player is waited for even when the first one
  // fails.
  for (TMovieWindow* w : {static_cast<TMovieWindow*>(&g_mci), static_cast<TMovieWindow*>(&g_graph)})
    if (w->player && w->started) ok = w->player->Settle(timeout_ms) && ok;
  return ok;
}

void ResetMoviesForTests() {
  // Stops first so that the texture page is released; assigning fresh records alone would lose the
  // pointer to it.
  StopMovie();
  g_mci = TMciMovie{};
  g_graph = TDirectShowMovie{};
  g_method = kMovieMethodNone;
  g_picture = TOverlayPicture{};
}

void InstallMovieWindowHooks() {
  SetPresentOverlaySource(&MovieOverlay);
  SetChildWindowHitTest(&MovieHitTest);
}

}  // namespace quenor
