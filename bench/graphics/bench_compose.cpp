// Time of ComposeFrame for a visual-novel screen at 1280x720 and 1920x1080 beside one memcpy of
// the same frame in the same run: nothing dirty; fully dirty (opaque background, three alpha
// character sprites, a faded alpha message window and a text page); 200 small moving sprites;
// the dirty scenes as composed (large areas on the worker pool) and on one thread.
// Ends with one "name ratio" line per scene (compose time / memcpy time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"

namespace quenor {
namespace {

struct Size {
  const char* name;
  i32 w, h;
};
constexpr Size kSizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

TPage* Picture(i32 w, i32 h, u32 seed) {
  TPage* p = CreatePage24(w, h, false);
  std::mt19937 rng(seed);
  for (i32 y = 0; y < h; ++y) {
    u8* row = p->Row(y);
    for (i32 x = 0; x < 3 * w; ++x) row[x] = static_cast<u8>((x * 3 + y * 5 + (rng() & 15)) & 255);
  }
  return p;
}

// A character-like mask: opaque inside an ellipse, invisible outside, an antialiased edge.
void EllipseAlpha(TPage* p) {
  p->alphaPage = CreatePage8(p->width, p->height, false);
  p->ownsAlpha = 1;
  const double cx = p->width / 2.0, cy = p->height / 2.0;
  for (i32 y = 0; y < p->height; ++y)
    for (i32 x = 0; x < p->width; ++x) {
      const double dx = (x - cx) / cx, dy = (y - cy) / cy, d = dx * dx + dy * dy;
      const int a = d < 0.9 ? 0 : d > 1.0 ? 255 : static_cast<int>((d - 0.9) * 2550);
      p->alphaPage->Row(y)[x] = static_cast<u8>(a);
    }
}

void UniformAlpha(TPage* p, u8 v) {
  p->alphaPage = CreatePage8(p->width, p->height, false);
  p->ownsAlpha = 1;
  std::memset(p->alphaPage->bits, v, p->alphaPage->ByteCount());
}

// Text: invisible except glyph-like strokes on a few lines.
void TextAlpha(TPage* p) {
  UniformAlpha(p, 255);
  for (i32 line = 0; line < 4; ++line)
    for (i32 y = 20 + line * 40; y < 44 + line * 40 && y < p->height; ++y)
      for (i32 x = 30; x < p->width - 30; ++x)
        if ((x / 3 + y) % 7 < 2) p->alphaPage->Row(y)[x] = 0;
}

TSprite* Place(TPage* src, TPage* dst, i32 x, i32 y, i32 t = 0) {
  TSprite* s = NewSprite(src, 0, 0, src->width, src->height, dst);
  s->x = x;
  s->y = y;
  s->transparency = t;
  return s;
}

// A screen of the given size as the front page with its cells from CLIENT_WIDTH.
TPage* Screen(const Size& s) {
  ReleaseSpriteAll();
  ResetCompositorForTests();
  ResetPresenterForTests();
  ReleasePageAll();
  SetEnvTextForTests("CLIENT_WIDTH " + std::to_string(s.w) + "\nCLIENT_HEIGHT " + std::to_string(s.h) + "\n[EOF]\n");
  ResetAccessorsForTests();
  TPage* front = CreatePage24(s.w, s.h, true);
  ChangeFrontPage(front);
  return front;
}

// The visual-novel scene; returns the background's page.
TPage* Scene(const Size& s, TPage* front) {
  TPage* bg = Picture(s.w, s.h, 1);
  Place(bg, front, 0, 0);
  for (int i = 0; i < 3; ++i) {
    TPage* c = Picture(s.w * 2 / 5, s.h * 9 / 10, 2 + i);
    EllipseAlpha(c);
    Place(c, front, s.w * (i * 3) / 10, s.h / 10);
  }
  TPage* window = Picture(s.w, s.h / 4, 7);
  UniformAlpha(window, 96);
  Place(window, front, 0, s.h * 3 / 4, 40);
  TPage* text = Picture(s.w, s.h / 4, 8);
  TextAlpha(text);
  Place(text, front, 0, s.h * 3 / 4);
  return bg;
}

void BM_NothingDirty(benchmark::State& state, Size s) {
  TPage* front = Screen(s);
  Scene(s, front);
  ComposeFrame();
  for (auto _ : state) ComposeFrame();
  benchmark::DoNotOptimize(front->bits[0]);
}

void BM_FullyDirty(benchmark::State& state, Size s, int threads) {
  const int old = SetComposeThreads(threads);
  TPage* front = Screen(s);
  TPage* bg = Scene(s, front);
  for (auto _ : state) {
    MarkWholePageDirty(bg);
    ComposeFrame();
  }
  benchmark::DoNotOptimize(front->bits[0]);
  SetComposeThreads(old);
}

void BM_MovingSprites(benchmark::State& state, Size s, int threads) {
  const int old = SetComposeThreads(threads);
  TPage* front = Screen(s);
  Place(Picture(s.w, s.h, 1), front, 0, 0);
  std::vector<TSprite*> sprites;
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    TPage* p = Picture(32, 32, 10 + i);
    EllipseAlpha(p);
    sprites.push_back(Place(p, front, static_cast<i32>(rng() % (s.w - 40)), static_cast<i32>(rng() % (s.h - 40))));
  }
  ComposeFrame();
  i32 step = 1;
  for (auto _ : state) {
    // What the move step does for each sprite: the old and the new place are marked.
    for (TSprite* sp : sprites) {
      MarkPageDirty(front, TRect{sp->x, sp->y, sp->width, sp->height});
      sp->x += step;
      MarkPageDirty(front, TRect{sp->x, sp->y, sp->width, sp->height});
    }
    step = -step;
    ComposeFrame();
  }
  benchmark::DoNotOptimize(front->bits[0]);
  SetComposeThreads(old);
}

void BM_Memcpy(benchmark::State& state, Size s) {
  const size_t bytes = static_cast<size_t>(s.w) * static_cast<size_t>(s.h) * 3;
  std::vector<u8> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(b[bytes / 2]);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark (a busy machine makes single runs
    // noisy); otherwise the one run.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // ns per iteration
};
}  // namespace
}  // namespace quenor

int main(int argc, char** argv) {
  using namespace quenor;
  // The redraws as they run (large areas in bands on the worker pool), and on one thread.
  const char* scenes[] = {"nothing-dirty", "fully-dirty", "fully-dirty-1-thread", "200-moving-sprites",
                          "200-moving-sprites-1-thread"};
  for (const Size& s : kSizes) {
    const std::string n = s.name;
    benchmark::RegisterBenchmark(("compose/" + n + "/nothing-dirty").c_str(), BM_NothingDirty, s);
    benchmark::RegisterBenchmark(("compose/" + n + "/fully-dirty").c_str(), BM_FullyDirty, s, 0);
    benchmark::RegisterBenchmark(("compose/" + n + "/fully-dirty-1-thread").c_str(), BM_FullyDirty, s, 1);
    benchmark::RegisterBenchmark(("compose/" + n + "/200-moving-sprites").c_str(), BM_MovingSprites, s, 0);
    benchmark::RegisterBenchmark(("compose/" + n + "/200-moving-sprites-1-thread").c_str(), BM_MovingSprites, s, 1);
    benchmark::RegisterBenchmark(("memcpy/" + n).c_str(), BM_Memcpy, s);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nComposeFrame with nothing dirty:\n");
  for (const Size& s : kSizes) {
    const double t = reporter.times["compose/" + std::string(s.name) + "/nothing-dirty"];
    if (t > 0) std::printf("  %s: %.2f us per frame\n", s.name, t / 1000.0);
  }
  std::printf("\nComposeFrame time relative to one memcpy of the frame (goal: fully-dirty 1080p at most 4):\n");
  for (const Size& s : kSizes) {
    const double copy = reporter.times["memcpy/" + std::string(s.name)];
    for (const char* scene : scenes) {
      const double t = reporter.times["compose/" + std::string(s.name) + "/" + scene];
      if (t > 0 && copy > 0) std::printf("compose/%s/%s %.3f\n", s.name, scene, t / copy);
    }
  }
  benchmark::Shutdown();
  return 0;
}
