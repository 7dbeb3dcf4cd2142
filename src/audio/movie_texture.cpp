// Texture movies: the graph's page of the movie's size, its pictures on the wall clock with the
// loop start and end, and the page's release by others.
#include <algorithm>

#include "audio/movie_internal.h"
#include "graphics/compositor.h"
#include "platform/clock.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// A page released by someone else (the script's page_release, a runtime reset) is the texture
// page no more: it is never written again, and the graph does not release it a second time.
void ForgetReleasedTexturePage(TPage* page) {
  TDirectShowMovie& g = GraphMovie();
  if (page && page == g.page) {
    g.page = nullptr;
    g.page_serial = 0;
  }
}

}  // namespace

void PlayMovieTexture(const std::string& path, i32 loop, i32 loop_start_ms, i32 end_ms) {
  ReleaseDirectShow();
  TDirectShowMovie& g = GraphMovie();
  std::unique_ptr<MoviePlayer> player = OpenMoviePlayer(path);
  if (!player) return;
  const TMovieInfo info = player->Info();
  const std::string name = EnginePathOfHost(path).value_or(Utf8ToCp932(path));
  if (info.width <= 0 || info.height <= 0) {
    LogScriptError(SJ("movie_texture_play : ムービーファイル[%s]に映像がありません"), name.c_str());
    return;
  }
  // Sized only within the limits of pages and movies.
  if (!MovieSizeAllowed(info.width, info.height) || !PageSizeAllowed(info.width, info.height, false)) {
    LogScriptError(SJ("movie_texture_play : ムービーファイル[%s]の映像が大きすぎます (%dx%d)"), name.c_str(), info.width,
                   info.height);
    return;
  }
  TPage* page = CreatePage24(info.width, info.height, false);
  if (!page) return;
  g.player = std::move(player);
  g.texture = true;
  g.exists = false;
  g.page = page;
  g.page_serial = 0;
  g.loop = loop;
  g.loop_start = loop_start_ms;
  g.end = end_ms != -1 ? end_ms : info.duration_ms;
  g.segment_start = TimeGetTime();
  TMoviePlay play;
  play.stride = page->stride;
  play.gain = GraphMovieGain(g.next_volume);
  play.from_ms = std::max(loop_start_ms, 0);
  g.started = g.player->Play(play);
  g.next_volume = 1000;
}

TPage* UpdateMovieTexture() {
  TDirectShowMovie& g = GraphMovie();
  if (!g.page || !g.player) return nullptr;
  const u32 now = TimeGetTime();
  const i64 elapsed = static_cast<u32>(now - g.segment_start);
  const bool over = g.end >= 0 ? elapsed > g.end - g.loop_start : g.started && g.player->Finished();
  if (over) {
    if (!g.loop) {
      ReleaseDirectShow();
      return nullptr;
    }
    g.segment_start = now;
    g.player->Restart(std::max<i64>(g.loop_start, 0), -1);
  }
  const u64 s = g.player->CopyFrame(g.page->bits, g.page->ByteCount(), g.page_serial);
  if (s != 0 && s != g.page_serial) {
    g.page_serial = s;
    MarkWholePageDirty(g.page);
  }
  return g.page;
}

TPage* GetMovieTexturePage() { return GraphMovie().page; }

void InstallMovieTextureHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  AddPageReleaseHook(&ForgetReleasedTexturePage);
}

}  // namespace quenor
