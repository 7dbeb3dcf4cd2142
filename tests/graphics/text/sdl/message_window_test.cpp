// A message page in the real window under X with the IPA fonts: an assembled script shows a
// speaker's speech and coloured narration, the front page is composed and painted, and the
// window's own pixels (kept as test-artifacts/message-window.bmp) hold glyph ink inside each line
// box the layout reported and none outside them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/main_window.h"
#include "graphics/text/message_script_util.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sdl/sdl_test_env.h"

namespace quenor {
namespace {

struct TShot {
  int presents = 0;
  int w = 0, h = 0;
  std::vector<u32> argb;
};
TShot g_shot;

void ReadBack(WindowId, SDL_Renderer* r) {
  ++g_shot.presents;
  SDL_GetRendererOutputSize(r, &g_shot.w, &g_shot.h);
  g_shot.argb.assign(static_cast<size_t>(g_shot.w) * static_cast<size_t>(g_shot.h), 0);
  SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_shot.argb.data(), g_shot.w * 4);
}

std::string ArtifactPath() {
  const std::filesystem::path dir = std::filesystem::path(QUENOR_BINARY_DIR) / "test-artifacts";
  std::filesystem::create_directories(dir);
  return (dir / "message-window.bmp").string();
}

class MessageWindowShot : public msgtest::MessageScriptTest {
 protected:
  void SetUp() override {
    if (!std::getenv("QUENOR_MESSAGE_SHOT")) GTEST_SKIP() << "run by MessageWindowShotUnderXvfb.RunsTheShot";
    // The window first: the presenter hooks into it when the test's front page is set.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ClearMessageHooks();
    ResetWindowLayer();
    win_ = OpenSdlMainWindow("message", 640, 480);
    ASSERT_NE(win_, 0u);
    SetSdlBeforePresentHook(&ReadBack);
    g_shot = TShot{};
    MessageScriptTest::SetUp();
    SetFontBackend(nullptr);  // FreeType with the IPA faces
    ResetFontStateForTests();
    SetFontRenderMode(1);
  }
  void TearDown() override {
    if (!win_) return;
    MessageScriptTest::TearDown();
    SetSdlBeforePresentHook(nullptr);
    ClearMessageHooks();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
  }
  // Pumps until a frame has been painted after the composition (bounded).
  void PaintAndSettle() {
    ComposeFrame();
    for (int i = 0; i < 200; ++i) {
      const int before = g_shot.presents;
      ProcessPendingMessages();
      SDL_Delay(5);
      if (g_shot.presents > 0 && g_shot.presents == before && i > 20) break;
    }
  }
  WindowId win_ = 0;
};

TEST_F(MessageWindowShot, GlyphsLieInsideTheLineBoxes) {
  std::string body = Sys("console_set", {PageArg(), "20", "300", "600", "160"});
  body += " text \"太郎「今日は、いい天気ですね。公園まで歩きませんか。向こうの丘から街が見えるそうです」\"\n show\n";
  body += " push.i " + Int(0x40FF40) + "\n push.i -1\n cmd \"c\"\n";
  body += " text \"二人は並んで歩き出した。\"\n show\n";
  ASSERT_EQ(RunMessages(body), kRunNothingLeft);
  EXPECT_TRUE(g_reports.empty());
  struct Box {
    TRect r;
    TColor color;
  };
  std::vector<Box> boxes;
  TColor color = 0xFFFFFF;
  for (const msgtest::TRecordedEvent& e : msgtest::Recorded()) {
    if (e.key != kEventLineDrawn) continue;
    boxes.push_back({TRect{std::stoi(e.args[1]), std::stoi(e.args[2]), std::stoi(e.args[3]), std::stoi(e.args[4])}, color});
    if (boxes.size() == 2) color = 0x40FF40;  // the speech took two lines; the colour came after it
  }
  // The layout of 20-pixel full-width characters on a 600-pixel console: 30 of the speech's 41,
  // the other 11 after the hanging indent, and the narration behind them on their line.
  ASSERT_EQ(boxes.size(), 3u);
  const TRect expect[] = {{20, 300, 600, 20}, {40, 325, 220, 20}, {260, 325, 240, 20}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i].r.x, expect[i].x) << i;
    EXPECT_EQ(boxes[i].r.y, expect[i].y) << i;
    EXPECT_EQ(boxes[i].r.w, expect[i].w) << i;
  }

  PaintAndSettle();
  ASSERT_GT(g_shot.presents, 0) << "no frame was shown";
  ASSERT_EQ(g_shot.w, 640);
  ASSERT_EQ(g_shot.h, 480);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(g_shot.argb.data(), g_shot.w, g_shot.h, 32, g_shot.w * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  const std::string path = ArtifactPath();
  EXPECT_EQ(SDL_SaveBMP(s, path.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(s);
  std::fprintf(stderr, "screenshot: %s\n", path.c_str());

  auto shown = [&](i32 x, i32 y) { return g_shot.argb[static_cast<size_t>(y) * static_cast<size_t>(g_shot.w) + static_cast<size_t>(x)] & 0xFFFFFF; };
  // Ink inside every box, in the box's colour (the window shows 0xRRGGBB; colours are R | G << 8 | B << 16).
  for (const Box& b : boxes) {
    const u32 want = ((b.color & 0xFF) << 16) | (b.color & 0xFF00) | ((b.color >> 16) & 0xFF);
    int ink = 0, full = 0;
    for (i32 y = b.r.y; y < b.r.y + b.r.h; ++y)
      for (i32 x = b.r.x; x < b.r.x + b.r.w; ++x) {
        const u32 p = shown(x, y);
        ink += p != 0;
        full += p == want;
      }
    const int area = b.r.w * b.r.h;
    EXPECT_GT(ink, area / 10) << "too little ink in the line at " << b.r.x << "," << b.r.y;
    EXPECT_GT(full, area / 40) << "too few pixels of the line's colour at " << b.r.x << "," << b.r.y;
    EXPECT_LT(ink, area * 7 / 10) << "the line at " << b.r.x << "," << b.r.y << " is a filled block, not glyphs";
  }
  // Nothing outside them.
  int stray = 0;
  for (i32 y = 0; y < g_shot.h; ++y)
    for (i32 x = 0; x < g_shot.w; ++x) {
      bool inside = false;
      for (const Box& b : boxes) inside |= x >= b.r.x && x < b.r.x + b.r.w && y >= b.r.y && y < b.r.y + b.r.h;
      stray += !inside && shown(x, y) != 0;
    }
  EXPECT_EQ(stray, 0);
}

TEST(MessageWindowShotUnderXvfb, RunsTheShot) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string log = ::testing::TempDir() + "message-shot-" + std::to_string(::getpid()) + ".log";
  const std::string cmd = std::string("QUENOR_MESSAGE_SHOT=1 ASAN_OPTIONS=detect_leaks=0 timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' '") +
                          self + "' --gtest_filter=MessageWindowShot.GlyphsLieInsideTheLineBoxes >" + log + " 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << "see " << log;
  // The child must have run the shot, not skipped it.
  std::FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) text += buf;
  std::fclose(f);
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  std::remove(log.c_str());
}

}  // namespace
}  // namespace quenor
