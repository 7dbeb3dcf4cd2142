// Glyphs per second through RenderText (from the font cache, and rendered at factors 4 and 1),
// and of the start-up cache builder, each beside FreeType's own FT_Load_Char + FT_Render_Glyph
// of the same characters at the same pixel sizes; and a 1,000-character message page laid out
// and drawn line by line beside drawing the same lines' glyphs alone; the ratios printed after
// the run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_prebuild.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "platform/font.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// 30 full-width characters: one message line.
const char* kLineUtf8 = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ";

std::string Line() { return SJ(kLineUtf8); }

std::vector<u32> CodePoints(const std::string& cp932) {
  std::vector<u32> out;
  const std::string utf8 = Cp932ToUtf8(cp932);
  for (size_t i = 0; i < utf8.size();) {
    const u8 b = static_cast<u8>(utf8[i]);
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else {
      out.push_back(((b & 0x0F) << 12) | ((u8(utf8[i + 1]) & 0x3F) << 6) | (u8(utf8[i + 2]) & 0x3F));
      i += 3;
    }
  }
  return out;
}

struct Scene {
  TPage* page = CreatePage24(640, 60, true);
  TFontRecord record = NewFontRecord();
  Scene() {
    record.page = page;
    record.cursor_x = 10;
    record.cursor_y = 10;
  }
  ~Scene() { ReleasePage(page, true); }
};

void BM_RenderCachedK4(benchmark::State& state) {
  Scene s;
  SetFontRenderMode(1);
  FontCacheOpen(SJ("ＭＳ ゴシック"), 20, 10);
  const std::string line = Line();
  RenderText(&s.record, s.page, line, nullptr, true);  // fills the cache
  for (auto _ : state) benchmark::DoNotOptimize(RenderText(&s.record, s.page, line, nullptr, true));
  state.SetItemsProcessed(state.iterations() * 30);
  FontCacheOpen("", 0, 0);
}

void BM_RenderUncached(benchmark::State& state, i32 mode) {
  Scene s;
  SetFontRenderMode(mode);
  FontCacheOpen("", 0, 0);
  const std::string line = Line();
  for (auto _ : state) benchmark::DoNotOptimize(RenderText(&s.record, s.page, line, nullptr, true));
  state.SetItemsProcessed(state.iterations() * 30);
}

// The IPA Gothic file the backend draws "ＭＳ ゴシック" from.
std::string GothicFile() {
  TFontRequest r;
  r.face = SJ("ＭＳ ゴシック");
  r.height = 20;
  return FreeTypeFontBackend().OpenFace(r)->SourceFile();
}

// FreeType alone: load and render each character, monochrome, at x / y sizes in 26.6 pixels
// (what the backend uses for a 20 x 10 record at factor 1: 1280 / 18 x 64, at factor 4:
// 5120 / 74 x 64).
void BM_FreeType(benchmark::State& state, FT_F26Dot6 x, FT_F26Dot6 y, bool whole_list) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_UInt v = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &v);
  FT_Face face;
  if (FT_New_Face(lib, GothicFile().c_str(), 0, &face) != 0) {
    state.SkipWithError("no IPA Gothic");
    return;
  }
  FT_Set_Char_Size(face, x, y, 72, 72);
  const std::vector<u32> cps = CodePoints(whole_list ? BuiltInCharacterList() : Line());
  for (auto _ : state) {
    for (u32 cp : cps) {
      FT_Load_Char(face, cp, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<i64>(cps.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The start-up builder over the 2,222 listed characters (each run writes a new file).
void BM_Prebuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(GetEngineCurrentDir() + "/savedata");
    RefreshHostDirCache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(BuildFontCacheFor(SJ("ＭＳ ゴシック"), 20, 10, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * kBuiltInCharacterCount);
}

// ---- a message page -------------------------------------------------------------------------

// 1,000 full-width characters in 20 messages of 50, with the punctuation the line-breaking sets
// act on.
std::vector<std::string> PageMessages() {
  const std::string sentence = SJ("「吾輩は猫である。名前はまだ無い。」どこで生れたか、とんと見当がつかぬ。何でも薄暗い所で泣いていた事だけは記憶している。");
  std::vector<std::string> all;
  std::string chars;
  for (size_t i = 0; chars.size() < 2000; i = (i + 2) % sentence.size()) chars += sentence.substr(i, 2);
  for (size_t m = 0; m < 20; ++m) all.push_back(chars.substr(m * 100, 100));
  return all;
}

struct PageScene {
  TPage* page = CreatePage24(640, 820, true);
  u8 code[32] = {};
  TScriptThread* thread = NewScriptThread(0);
  PageScene(i32 mode, bool cached) {
    SelectThread(thread);
    thread->frames[0].ip = code + 16;
    SetFontRenderMode(mode);
    FontCacheOpen(cached ? SJ("ＭＳ ゴシック") : "", 20, 10);
    ResetMessageTextForTests();
    TFontRecord& c = MessageConsole();
    c.page = page;
    c.console_x = c.console_y = 0;
    c.console_w = 640;
    c.console_h = 820;
    MessageText().window_open = 1;
  }
  ~PageScene() {
    FreeAllThreads();
    FontCacheOpen("", 0, 0);
    ReleasePage(page, true);
  }
  // Shows the page's messages from the console origin; the drawn lines and where they went.
  void Show(std::vector<std::pair<TRect, std::string>>* lines) {
    TFontRecord& c = MessageConsole();
    c.cursor_x = c.console_x;
    c.cursor_y = c.console_y;
    c.indent = 0;
    for (const std::string& m : messages) {
      AppendMessageText(m);
      for (;;) {
        const i32 x = c.cursor_x, y = c.cursor_y;
        const std::string before = PendingMessage() ? PendingMessage() : "";
        if (ShowMessageLine(2) == 0) break;
        thread->frames[0].ip = code + 16;
        if (lines) {
          const std::string after = PendingMessage() ? PendingMessage() : "";
          lines->push_back({TRect{x, y, 0, 0}, before.substr(0, before.size() - after.size())});
        }
      }
    }
  }
  std::vector<std::string> messages = PageMessages();
};

void BM_MessagePage(benchmark::State& state, i32 mode, bool cached) {
  PageScene s(mode, cached);
  s.Show(nullptr);  // fills the cache
  for (auto _ : state) s.Show(nullptr);
  state.SetItemsProcessed(state.iterations() * 1000);
}

// The same lines drawn where the layout put them, with nothing else.
void BM_PageGlyphs(benchmark::State& state, i32 mode, bool cached) {
  PageScene s(mode, cached);
  std::vector<std::pair<TRect, std::string>> lines;
  s.Show(&lines);
  TFontRecord& c = MessageConsole();
  for (auto _ : state) {
    for (const auto& l : lines) {
      c.cursor_x = l.first.x;
      c.cursor_y = l.first.y;
      benchmark::DoNotOptimize(RenderText(&c, s.page, l.second, nullptr, true));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;  // glyphs per second
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace quenor

int main(int argc, char** argv) {
  using namespace quenor;
  // A folder of its own for the settings store and the builder's files.
  const auto dir = std::filesystem::temp_directory_path() / ("quenor-bench-text-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  SetEngineCurrentDir(dir.string());

  benchmark::RegisterBenchmark("text/cached_k4", BM_RenderCachedK4);
  benchmark::RegisterBenchmark("text/uncached_k4", BM_RenderUncached, 1);
  benchmark::RegisterBenchmark("text/uncached_k1", BM_RenderUncached, 0);
  benchmark::RegisterBenchmark("text/prebuild", BM_Prebuild)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("page/cached_k4", BM_MessagePage, 1, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("page/uncached_k1", BM_MessagePage, 0, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("glyphs/cached_k4", BM_PageGlyphs, 1, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("glyphs/uncached_k1", BM_PageGlyphs, 0, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("freetype/line_k4", BM_FreeType, 5120, 74 * 64, false);
  benchmark::RegisterBenchmark("freetype/line_k1", BM_FreeType, 1280, 18 * 64, false);
  benchmark::RegisterBenchmark("freetype/list_k4", BM_FreeType, 5120, 74 * 64, true);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* name;
    const char* ours;
    const char* reference;
  } pairs[] = {
      {"cached_k4_vs_freetype_k4", "text/cached_k4", "freetype/line_k4"},
      {"uncached_k4_vs_freetype_k4", "text/uncached_k4", "freetype/line_k4"},
      {"uncached_k1_vs_freetype_k1", "text/uncached_k1", "freetype/line_k1"},
      {"prebuild_vs_freetype_k4", "text/prebuild", "freetype/list_k4"},
      {"page_cached_k4_vs_glyphs_cached_k4", "page/cached_k4", "glyphs/cached_k4"},
      {"page_uncached_k1_vs_glyphs_uncached_k1", "page/uncached_k1", "glyphs/uncached_k1"},
  };
  std::printf("\nGlyphs per second relative to FreeType's load and render of the same characters, and of a laid-out\n"
              "message page relative to drawing its lines alone (above 1: faster):\n");
  for (const auto& p : pairs) {
    auto a = reporter.rates.find(p.ours), b = reporter.rates.find(p.reference);
    if (a != reporter.rates.end() && b != reporter.rates.end() && b->second > 0) {
      std::printf("%s %.2f\n", p.name, a->second / b->second);
    }
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
