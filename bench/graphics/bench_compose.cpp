// Time of ComposeFrame for a visual-novel screen at 1280x720 and 1920x1080 beside one memcpy of
// the same frame in the same run: nothing dirty; fully dirty (opaque background, three alpha
// character sprites, a faded alpha message window and a text page); 200 small moving sprites;
// the dirty scenes as composed (large areas on the worker pool) and on one thread.
// Ends with one "name ratio" line per scene: compose time over memcpy time, the median of
// rounds that time both back to back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "bench_screen.h"

namespace quenor {
namespace {

struct Size {
  const char* name;
  i32 w, h;
};
constexpr Size kSizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

using bench::Picture;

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
TPage* Screen(const Size& s) { return bench::ScreenPage(s.w, s.h); }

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

// What one frame of a scene does, the scene set up on a new screen.
using Frame = std::function<void()>;

Frame NothingDirty(const Size& s) {
  Scene(s, Screen(s));
  ComposeFrame();
  return [] { ComposeFrame(); };
}

Frame FullyDirty(const Size& s) {
  TPage* bg = Scene(s, Screen(s));
  return [bg] {
    MarkWholePageDirty(bg);
    ComposeFrame();
  };
}

Frame MovingSprites(const Size& s) {
  TPage* front = Screen(s);
  Place(Picture(s.w, s.h, 1), front, 0, 0);
  auto sprites = std::make_shared<std::vector<TSprite*>>();
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    TPage* p = Picture(32, 32, 10 + i);
    EllipseAlpha(p);
    sprites->push_back(Place(p, front, static_cast<i32>(rng() % (s.w - 40)), static_cast<i32>(rng() % (s.h - 40))));
  }
  ComposeFrame();
  auto step = std::make_shared<i32>(1);
  return [front, sprites, step] {
    // What the move step does for each sprite: the old and the new place are marked.
    for (TSprite* sp : *sprites) {
      MarkPageDirty(front, TRect{sp->x, sp->y, sp->width, sp->height});
      sp->x += *step;
      MarkPageDirty(front, TRect{sp->x, sp->y, sp->width, sp->height});
    }
    *step = -*step;
    ComposeFrame();
  };
}

// The scenes; the dirty ones as they run (large areas in bands on the worker pool) and on one
// thread.
struct TScene {
  const char* name;
  Frame (*make)(const Size&);
  int threads;
};
constexpr TScene kScenes[] = {{"nothing-dirty", NothingDirty, 0},
                              {"fully-dirty", FullyDirty, 0},
                              {"fully-dirty-1-thread", FullyDirty, 1},
                              {"200-moving-sprites", MovingSprites, 0},
                              {"200-moving-sprites-1-thread", MovingSprites, 1}};

void BM_Scene(benchmark::State& state, Size s, const TScene* scene) {
  const int old = SetComposeThreads(scene->threads);
  const Frame frame = scene->make(s);
  for (auto _ : state) frame();
  SetComposeThreads(old);
}

// One memcpy of a frame of that size.
struct TCopy {
  explicit TCopy(const Size& s) : bytes(static_cast<size_t>(s.w) * static_cast<size_t>(s.h) * 3), a(bytes, 1), b(bytes, 2) {}
  void operator()() {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  size_t bytes;
  std::vector<u8> a, b;
};

void BM_Memcpy(benchmark::State& state, Size s) {
  TCopy copy(s);
  for (auto _ : state) copy();
  benchmark::DoNotOptimize(copy.b[copy.bytes / 2]);
}

template <class F>
double Seconds(F&& run, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median over `rounds` rounds of the time of a few frames over that of as many copies made
// right after them (both sides of a round see the same load on the machine). Each side runs
// once untimed first, so that neither is timed in the caches the other left.
double MedianRatio(const Frame& frame, TCopy& copy, int rounds) {
  constexpr int kBatch = 4;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    frame();
    const double a = Seconds(frame, kBatch);
    copy();
    const double b = Seconds(copy, kBatch);
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // ns per iteration
};
void PrintRatios(int rounds, const std::string& only) {
  std::printf("\nComposeFrame time relative to one memcpy of the frame, median of %d rounds of 4 frames and 4 copies,\neach side after one untimed run\n"
              "(goal: fully-dirty 1080p at most 4):\n", rounds);
  for (const Size& s : kSizes) {
    TCopy copy(s);
    for (const TScene& scene : kScenes) {
      if ((std::string(s.name) + "/" + scene.name).find(only) == std::string::npos) continue;
      const int old = SetComposeThreads(scene.threads);
      const Frame frame = scene.make(s);
      std::printf("compose/%s/%s %.3f\n", s.name, scene.name, MedianRatio(frame, copy, rounds));
      SetComposeThreads(old);
    }
  }
}
}  // namespace
}  // namespace quenor

int main(int argc, char** argv) {
  using namespace quenor;
  // --ratio_rounds=N: alternating rounds per scene for the closing ratios (0 leaves them out);
  // --ratio_scene=TEXT: the ratios of the scenes whose "size/scene" name holds TEXT only.
  int rounds = 40;
  std::string only;
  for (int i = 1; i < argc;) {
    const std::string a = argv[i];
    if (a.rfind("--ratio_rounds=", 0) == 0) rounds = std::atoi(a.c_str() + 15);
    else if (a.rfind("--ratio_scene=", 0) == 0) only = a.substr(14);
    else {
      ++i;
      continue;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  for (const Size& s : kSizes) {
    const std::string n = s.name;
    for (const TScene& scene : kScenes) {
      benchmark::RegisterBenchmark(("compose/" + n + "/" + scene.name).c_str(), BM_Scene, s, &scene);
    }
    benchmark::RegisterBenchmark(("memcpy/" + n).c_str(), BM_Memcpy, s);
  }
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nComposeFrame with nothing dirty:\n");
  for (const Size& s : kSizes) {
    const double t = reporter.times["compose/" + std::string(s.name) + "/nothing-dirty"];
    if (t > 0) std::printf("  %s: %.2f us per frame\n", s.name, t / 1000.0);
  }
  if (rounds > 0) PrintRatios(rounds, only);
  benchmark::Shutdown();
  return 0;
}
