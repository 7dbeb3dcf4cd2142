// Mpixel/s of the compositor kernels and the scaled copy, each beside the same operation in
// pixman (or memcpy for plain copies, libswscale for the bilinear scale), with the ratios
// printed after the run.
#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/hq_copy.h"
#include "graphics/kernels.h"

namespace quenor {
namespace {
struct Shape {
  const char* name;
  int w, h;
};
// The compositor's cells for game widths 640, 1280 and 1920, and full frames.
const Shape kShapes[] = {{"cell40x72", 40, 72},   {"cell80x143", 80, 143}, {"cell120x214", 120, 214},
                         {"1280x720", 1280, 720}, {"1920x1080", 1920, 1080}};

// Fills all of ByteCount with seeded bytes, so our kernel and its reference start from identical
// pages.
TPage* Noise(int w, int h, bool is8, u32 seed) {
  TPage* p = CreatePage(w, h, is8, true);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < p->ByteCount(); ++i) p->bits[i] = static_cast<u8>(rng());
  return p;
}

// The image points into the page's own pixels and copies nothing, so the page must outlive it.
// pixman takes the stride in bytes and needs a multiple of 4.
pixman_image_t* Wrap(TPage* p) {
  return pixman_image_create_bits(p->is8Bit ? PIXMAN_a8 : PIXMAN_r8g8b8, p->width, p->height,
                                  reinterpret_cast<uint32_t*>(p->bits), p->stride);
}

// Mask data: random bytes, or tiled antialiased-looking sprite coverage (mostly fully
// visible or fully hidden with soft edges), which the shortcuts of both libraries favour.
enum class MaskKind { kRandom, kSprite };

// The pages and pixman images for one benchmark. Both sides work on the same src and dst pixels,
// and the frame owns all of them.
struct Frame {
  TPage *src, *dst, *mask, *opacity;  // mask: transparency (ours); opacity: 255 - mask (pixman)
  pixman_image_t *psrc, *pdst, *pmask, *solid, *fade;
  Frame(int w, int h, MaskKind kind) {
    src = Noise(w, h, false, 1);
    dst = Noise(w, h, false, 2);
    mask = Noise(w, h, true, 3);
    if (kind == MaskKind::kSprite) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The mask repeats every 64 pixels; dx and dy run from -32 to 31 around the middle of a
          // tile.
          const int dx = x % 64 - 32, dy = y % 64 - 32, r2 = dx * dx + dy * dy;
          // Fully visible within radius 24, hidden beyond 28, and in between a ramp over the
          // squared distance: 576 is 24 squared and 208 is 784 - 576. A squared distance of 680
          // gives 104 * 255 / 208 = 127.
          mask->Row(y)[x] = r2 < 24 * 24 ? 0 : r2 > 28 * 28 ? 255 : static_cast<u8>((r2 - 576) * 255 / 208);
        }
    }
    opacity = CreatePage8(w, h, true);
    // The two libraries read masks in opposite senses: a transparency of 0 here becomes a coverage
    // of 255 for pixman.
    for (size_t i = 0; i < mask->ByteCount(); ++i) opacity->bits[i] = static_cast<u8>(255 - mask->bits[i]);
    // AlphaBlendCopy is not passed a mask; it comes with the source page.
    src->alphaPage = mask;
    psrc = Wrap(src);
    pdst = Wrap(dst);
    pmask = Wrap(opacity);
    pixman_color_t c{0x8000, 0x4000, 0xC000, 0xFFFF};
    solid = pixman_image_create_solid_fill(&c);
    // 0x9B is 155, which is 255 - 100, and 155 / 255 is the 61% in the reference's name. As a mask
    // it weights the source by that much and the destination by the rest.
    pixman_color_t level{0, 0, 0, 0x9B9B};  // source weight of a cross-fade at level 100
    fade = pixman_image_create_solid_fill(&level);
  }
  ~Frame() {
    // The images go first because they still point into the pages released below.
    for (pixman_image_t* p : {psrc, pdst, pmask, solid, fade}) pixman_image_unref(p);
    // Detached so that releasing src cannot reach the mask, which the loop releases itself.
    src->alphaPage = nullptr;
    for (TPage* p : {src, dst, mask, opacity}) ReleasePage(p, true);
  }
};

using OpFn = void (*)(Frame&, int w, int h);

struct Op {
  const char* name;
  OpFn ours;
  OpFn reference;
  const char* referenceName;
  // Entries that name no mask get random bytes; alpha-blend-sprite is the one that asks for
  // kSprite.
  MaskKind mask = MaskKind::kRandom;
};

const Op kOps[] = {
    {"copy", [](Frame& f, int w, int h) { CopyPageRect(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}); },
     [](Frame& f, int w, int h) {
       // Copies row by row, 3 bytes a pixel, because the stride may be wider than the pixels.
       for (int y = 0; y < h; ++y) std::memcpy(f.dst->Row(y), f.src->Row(y), static_cast<size_t>(w) * 3);
     },
     "memcpy"},
    {"copy-pixman-src", [](Frame& f, int w, int h) { CopyPageRect(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_SRC, f.psrc, nullptr, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman SRC"},
    {"alpha-blend", [](Frame& f, int w, int h) { AlphaBlendCopy(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}, 0); },
     [](Frame& f, int w, int h) {
       // The source format has no alpha, so OVER with a mask comes to source * coverage +
       // destination * (1 - coverage), the counterpart of a blend by transparency.
       pixman_image_composite32(PIXMAN_OP_OVER, f.psrc, f.pmask, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman OVER a8 mask"},
    {"alpha-blend-sprite", [](Frame& f, int w, int h) { AlphaBlendCopy(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}, 0); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_OVER, f.psrc, f.pmask, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman OVER a8 mask", MaskKind::kSprite},
    {"fill-through-mask",
     [](Frame& f, int w, int h) { FillRectThroughMask(f.mask, {0, 0, w, h}, f.dst, {0, 0, w, h}, 0x4080C0); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_OVER, f.solid, f.pmask, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman OVER solid a8 mask"},
    {"cross-fade", [](Frame& f, int w, int h) { CrossFadeCopy(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}, 100); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_OVER, f.psrc, f.fade, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman OVER solid 61% mask"},
    {"additive", [](Frame& f, int w, int h) { AdditiveBlit(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}, 0); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_ADD, f.psrc, nullptr, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman ADD"},
    {"multiply", [](Frame& f, int w, int h) { MultiplyBlit(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}, 0); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_MULTIPLY, f.psrc, nullptr, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman MULTIPLY"},
    {"lighten", [](Frame& f, int w, int h) { LightenBlit(f.src, {0, 0, w, h}, f.dst, {0, 0, w, h}, 0); },
     [](Frame& f, int w, int h) {
       pixman_image_composite32(PIXMAN_OP_LIGHTEN, f.psrc, nullptr, f.pdst, 0, 0, 0, 0, 0, 0, w, h);
     },
     "pixman LIGHTEN"},
};

// The frame is built once, outside the timed loop, and the destination is not restored between
// iterations. Later passes therefore blend into earlier results, for ours and the reference alike.
void RunOp(benchmark::State& state, OpFn fn, int w, int h, MaskKind kind) {
  Frame f(w, h, kind);
  for (auto _ : state) {
    fn(f, w, h);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<i64>(w) * h);
}

struct Scale {
  int sw, sh, dw, dh;
};
// Enlargements by 2, 1.5 and 4/3, the same on both axes.
const Scale kScales[] = {{640, 480, 1280, 960}, {1280, 720, 1920, 1080}, {1920, 1080, 2560, 1440}};

void RunHq(benchmark::State& state, Scale s, int cpus) {
  TPage* src = Noise(s.sw, s.sh, false, 7);
  TPage* dst = CreatePage24(s.dw, s.dh, true);
  // The count outlives this function, so it is set back to 0 after the loop to keep it from
  // carrying over into later benchmarks.
  SetHqProcessorCount(cpus);
  for (auto _ : state) {
    // The factors are destination over source, which must agree with the two rectangles: 1280 /
    // 640 = 2.0.
    HQGrpModifyCopy(src, {0, 0, s.sw, s.sh}, dst, {0, 0, s.dw, s.dh}, double(s.dw) / s.sw, double(s.dh) / s.sh);
    benchmark::ClobberMemory();
  }
  SetHqProcessorCount(0);
  // Counts destination pixels, as RunSws does, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * static_cast<i64>(s.dw) * s.dh);
  ReleasePage(src, true);
  ReleasePage(dst, true);
}

void RunSws(benchmark::State& state, Scale s, int threads) {
  TPage* src = Noise(s.sw, s.sh, false, 7);
  TPage* dst = CreatePage24(s.dw, s.dh, true);
  // The context is allocated empty and filled through options because the thread count is set that
  // way; options have to be in place before sws_init_context.
  SwsContext* ctx = sws_alloc_context();
  av_opt_set_int(ctx, "srcw", s.sw, 0);
  av_opt_set_int(ctx, "srch", s.sh, 0);
  av_opt_set_int(ctx, "src_format", AV_PIX_FMT_BGR24, 0);
  av_opt_set_int(ctx, "dstw", s.dw, 0);
  av_opt_set_int(ctx, "dsth", s.dh, 0);
  av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_BGR24, 0);
  av_opt_set_int(ctx, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(ctx, "threads", threads, 0);
  if (sws_init_context(ctx, nullptr, nullptr) < 0) {
    state.SkipWithError("sws_init_context failed");
    return;
  }
  const u8* in[1] = {src->bits};
  int inStride[1] = {src->stride};
  u8* out[1] = {dst->bits};
  int outStride[1] = {dst->stride};
  for (auto _ : state) {
    // One slice from row 0 with the full source height, so each call scales the whole picture.
    sws_scale(ctx, in, inStride, 0, s.sh, out, outStride);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<i64>(s.dw) * s.dh);
  sws_freeContext(ctx);
  ReleasePage(src, true);
  ReleasePage(dst, true);
}

// Keeps every run's rate so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      std::string name = r.benchmark_name();
      const std::string suffix = "/real_time";
      // UseRealTime makes the library append "/real_time" to the name. Cutting it off lets the
      // names recorded in main find their rates. The length test comes first so that the
      // subtraction cannot wrap around on a short name.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
      }
      // Items are pixels, so dividing by a million gives the Mpixel/s of the closing table.
      if (it != r.counters.end()) rates[name] = it->second.value / 1e6;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace
}  // namespace quenor

int main(int argc, char** argv) {
  using namespace quenor;
  struct Pair {
    std::string label, ours, reference;
  };
  // Filled next to each registration with the very strings registered, since those are the keys
  // for looking up the rates.
  std::vector<Pair> pairs;
  for (const Op& op : kOps) {
    for (const Shape& s : kShapes) {
      std::string ours = std::string("ours/") + op.name + "/" + s.name;
      std::string ref = std::string("ref/") + op.name + "/" + s.name;
      benchmark::RegisterBenchmark(ours.c_str(), RunOp, op.ours, s.w, s.h, op.mask);
      benchmark::RegisterBenchmark(ref.c_str(), RunOp, op.reference, s.w, s.h, op.mask);
      pairs.push_back({std::string(op.name) + " " + s.name + " vs " + op.referenceName, ours, ref});
    }
  }
  for (const Scale& s : kScales) {
    const std::string shape = std::to_string(s.sw) + "x" + std::to_string(s.sh) + "->" + std::to_string(s.dw) + "x" +
                              std::to_string(s.dh);
    for (int cpus : {1, 8}) {
      std::string ours = "ours/hq/" + shape + "/bands" + std::to_string(cpus);
      std::string ref = "ref/swscale-bilinear/" + shape + "/threads" + std::to_string(cpus);
      // Wall time is used because the default, the CPU time of the main thread, would leave out
      // work done on other threads and flatter the runs with 8.
      benchmark::RegisterBenchmark(ours.c_str(), RunHq, s, cpus)->UseRealTime();
      benchmark::RegisterBenchmark(ref.c_str(), RunSws, s, cpus)->UseRealTime();
      pairs.push_back({"HQGrpModifyCopy " + shape + " (" + std::to_string(cpus) + " bands/threads) vs swscale bilinear",
                       ours, ref});
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-78s %10s %10s %8s\n", "ratio (ours / reference, Mpixel/s)", "ours", "ref", "ratio");
  for (const Pair& p : pairs) {
    auto a = reporter.rates.find(p.ours), b = reporter.rates.find(p.reference);
    // A filter on the command line can leave out either side, and a pair without both rates is
    // skipped.
    if (a == reporter.rates.end() || b == reporter.rates.end()) continue;
    // Rates are divided directly, so above 1 means ours is faster: 300 against 200 Mpixel/s prints
    // 1.50.
    std::printf("%-78s %10.1f %10.1f %8.2f\n", p.label.c_str(), a->second, b->second, a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
