// Time of a continuously rotating full-screen sprite (its transform page rebuilt with the
// rotated and scaled copy every frame, then composed) at 1280x720 and 1920x1080 beside a plain
// copy of the same frame, and of the nearest stretched copy beside libswscale's bilinear and
// point scalers on the same pictures, all in the same run. Ends with one "name ratio" line each
// (our time / the reference's time: above 1 is slower).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/kernels.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "graphics/sprite_motion.h"
#include "graphics/transform.h"
#include "vm/script_clock.h"
#include "bench_screen.h"

namespace quenor {
namespace {

struct Size {
  const char* name;
  i32 w, h;
};
constexpr Size kScreens[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

struct Scale {
  i32 sw, sh, dw, dh;
  std::string Name() const {
    return std::to_string(sw) + "x" + std::to_string(sh) + "->" + std::to_string(dw) + "x" + std::to_string(dh);
  }
};
const Scale kScales[] = {{640, 480, 1280, 960}, {1280, 720, 1920, 1080}, {1920, 1080, 1280, 720}};

using bench::Picture;

TPage* Screen(const Size& s) {
  SetSpriteStepHooks({TickSprite, StepSpriteMove});
  return bench::ScreenPage(s.w, s.h);
}

// A full-screen picture turning once every 4 s about the screen's centre, a frame every 16 ms:
// every frame rebuilds the transform page and redraws the whole screen from it.
void BM_RotatingSprite(benchmark::State& state, Size s) {
  TPage* front = Screen(s);
  TSprite* sp = NewSprite(Picture(s.w, s.h, 1), 0, 0, s.w, s.h, front);
  sp->transformed = 1;
  sp->x = s.w / 2;
  sp->y = s.h / 2;
  sp->rotateState = 2;
  sp->fromAngle = 0.0f;
  sp->toAngle = 360.0f;
  sp->rotateTime = 4000;
  sp->rotateStart = 0;
  i32 t = 0;
  for (auto _ : state) {
    t += 16;
    SetScriptTime(t);
    ComposeFrame();
  }
  benchmark::DoNotOptimize(front->bits[0]);
}

// The rotated copy alone, into a page of the screen's size.
void BM_RotateScaleCopy(benchmark::State& state, Size s) {
  Screen(s);
  TPage* src = Picture(s.w, s.h, 1);
  TPage* dst = CreatePage24(s.w, s.h, false);
  double angle = 0;
  for (auto _ : state) {
    angle += 1.44;
    RotateScaleCopy(src, {0, 0, s.w, s.h}, dst, {0, 0, s.w, s.h}, angle, 1.0, 1.0);
    benchmark::ClobberMemory();
  }
}

void BM_PlainCopy(benchmark::State& state, Size s) {
  Screen(s);
  TPage* src = Picture(s.w, s.h, 1);
  TPage* dst = CreatePage24(s.w, s.h, false);
  const TRect r{0, 0, s.w, s.h};
  for (auto _ : state) {
    CopyPageRect(src, r, dst, r);
    benchmark::ClobberMemory();
  }
}

void BM_Stretch(benchmark::State& state, Scale s) {
  TPage* src = Picture(s.sw, s.sh, 7);
  TPage* dst = CreatePage24(s.dw, s.dh, false);
  for (auto _ : state) {
    StretchCopy(src, {0, 0, s.sw, s.sh}, dst, {0, 0, s.dw, s.dh});
    benchmark::ClobberMemory();
  }
  ReleasePage(src, true);
  ReleasePage(dst, true);
}

void BM_Sws(benchmark::State& state, Scale s, int flags) {
  TPage* src = Picture(s.sw, s.sh, 7);
  TPage* dst = CreatePage24(s.dw, s.dh, false);
  SwsContext* ctx = sws_alloc_context();
  av_opt_set_int(ctx, "srcw", s.sw, 0);
  av_opt_set_int(ctx, "srch", s.sh, 0);
  av_opt_set_int(ctx, "src_format", AV_PIX_FMT_BGR24, 0);
  av_opt_set_int(ctx, "dstw", s.dw, 0);
  av_opt_set_int(ctx, "dsth", s.dh, 0);
  av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_BGR24, 0);
  av_opt_set_int(ctx, "sws_flags", flags, 0);
  av_opt_set_int(ctx, "threads", 1, 0);
  if (sws_init_context(ctx, nullptr, nullptr) < 0) {
    state.SkipWithError("sws_init_context failed");
    return;
  }
  const u8* in[1] = {src->bits};
  int inStride[1] = {src->stride};
  u8* out[1] = {dst->bits};
  int outStride[1] = {dst->stride};
  for (auto _ : state) {
    sws_scale(ctx, in, inStride, 0, s.sh, out, outStride);
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
  ReleasePage(src, true);
  ReleasePage(dst, true);
}

class RatioReporter : public benchmark::ConsoleReporter {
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
}  // namespace
}  // namespace quenor

int main(int argc, char** argv) {
  using namespace quenor;
  for (const Size& s : kScreens) {
    const std::string n = s.name;
    benchmark::RegisterBenchmark(("rotating-sprite/" + n).c_str(), BM_RotatingSprite, s);
    benchmark::RegisterBenchmark(("rotate-scale-copy/" + n).c_str(), BM_RotateScaleCopy, s);
    benchmark::RegisterBenchmark(("plain-copy/" + n).c_str(), BM_PlainCopy, s);
  }
  for (const Scale& s : kScales) {
    benchmark::RegisterBenchmark(("stretch/" + s.Name()).c_str(), BM_Stretch, s);
    benchmark::RegisterBenchmark(("swscale-bilinear/" + s.Name()).c_str(), BM_Sws, s, SWS_BILINEAR);
    benchmark::RegisterBenchmark(("swscale-point/" + s.Name()).c_str(), BM_Sws, s, SWS_POINT);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& name, const std::string& ours, const std::string& ref) {
    const double a = reporter.times[ours], b = reporter.times[ref];
    if (a > 0 && b > 0) std::printf("%s %.3f\n", name.c_str(), a / b);
  };
  std::printf("\nTime relative to the reference in the same run (above 1: slower):\n");
  for (const Size& s : kScreens) {
    const std::string n = s.name;
    ratio("rotating-sprite/" + n + "/plain-copy", "rotating-sprite/" + n, "plain-copy/" + n);
    ratio("rotate-scale-copy/" + n + "/plain-copy", "rotate-scale-copy/" + n, "plain-copy/" + n);
  }
  for (const Scale& s : kScales) {
    ratio("stretch/" + s.Name() + "/swscale-bilinear", "stretch/" + s.Name(), "swscale-bilinear/" + s.Name());
    ratio("stretch/" + s.Name() + "/swscale-point", "stretch/" + s.Name(), "swscale-point/" + s.Name());
  }
  benchmark::Shutdown();
  return 0;
}
