// In-window boxes: answers by key, boxes from worker threads, the pump kept going, Cancel's abort.
#include "platform/sdl/box_imgui.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files/boxes.h"
#include "files/main_window.h"
#include "platform/ipc.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "sdl_test_env.h"

namespace quenor {
namespace {

// Keys the test "types" while a box is on screen: (frame, scancode) pairs, each pressed and
// released two frames later.
struct Step {
  int frame;
  SDL_Scancode key;
};
std::vector<Step> g_steps;
int g_frames = 0;
std::thread::id g_drawn_on;
bool (*g_gate)() = nullptr;  // keys wait until this answers true (when set)
int g_gate_opened_at = -1;

void PushKey(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.windowID = SDL_GetWindowID(GetSdlWindow(MainSdlWindowId()));
  SDL_PushEvent(&e);
}

// A box that the typed keys never answer would keep its loop going for ever: end the run
// with a clear failure instead (thousands of frames, far beyond any test's keys).
constexpr int kFrameLimit = 6000;

void TypeKeys(WindowId, SDL_Renderer*) {
  if (!ImGuiModalUp()) return;
  g_drawn_on = std::this_thread::get_id();
  if (++g_frames > kFrameLimit) {
    std::fputs("a box was never answered by its keys\n", stderr);
    std::abort();
  }
  if (g_gate && g_gate_opened_at < 0) {
    if (!g_gate() && g_frames < 5000) return;
    g_gate_opened_at = g_frames;
  }
  const int base = g_gate ? g_gate_opened_at : 0;
  for (const Step& s : g_steps) {
    if (g_frames == base + s.frame) PushKey(s.key, true);
    if (g_frames == base + s.frame + 2) PushKey(s.key, false);
  }
}

class InWindowBoxTest : public SdlWindowFixture {
 protected:
  void SetUp() override {
    SdlWindowFixture::SetUp();
    InstallInWindowBoxBackend();
    SetSdlBeforePresentHook(&TypeKeys);
    g_steps.clear();
    g_frames = 0;
    g_gate = nullptr;
    g_gate_opened_at = -1;
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    SetBoxBackend(nullptr);
    ImGuiHostShutdown();
    SdlWindowFixture::TearDown();
  }
};

TEST_F(InWindowBoxTest, KeysAnswerWithTheWin32Codes) {
  struct Case {
    const char* name;
    u32 style;
    std::vector<Step> keys;
    int expected;
  };
  const Case cases[] = {
      {"OK with Enter", kBoxOk | kBoxIconError, {{5, SDL_SCANCODE_RETURN}}, kBoxResultOk},
      {"OK with Esc", kBoxOk | kBoxIconWarning, {{5, SDL_SCANCODE_ESCAPE}}, kBoxResultOk},
      {"Retry with Enter", kBoxRetryCancel | kBoxIconError, {{5, SDL_SCANCODE_RETURN}}, kBoxResultRetry},
      {"Retry with R", kBoxRetryCancel | kBoxIconError, {{5, SDL_SCANCODE_R}}, kBoxResultRetry},
      {"Cancel with Esc", kBoxRetryCancel | kBoxIconError, {{5, SDL_SCANCODE_ESCAPE}}, kBoxResultCancel},
      {"Yes with Enter", kBoxYesNo | kBoxIconQuestion, {{5, SDL_SCANCODE_RETURN}}, kBoxResultYes},
      {"No with N", kBoxYesNo | kBoxIconQuestion, {{5, SDL_SCANCODE_N}}, kBoxResultNo},
      {"Esc does not close a Yes/No box", kBoxYesNo, {{5, SDL_SCANCODE_ESCAPE}, {12, SDL_SCANCODE_N}}, kBoxResultNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_steps = c.keys;
    g_frames = 0;
    EXPECT_EQ(ShowBox(SJ("ファイルが見つかりません。"), SJ("テスト"), c.style), c.expected);
    EXPECT_EQ(g_drawn_on, std::this_thread::get_id());
    // The box went away on the press: let go of the keys before the next one.
    for (const Step& s : c.keys) PushKey(s.key, false);
    ProcessPendingMessages();
  }
}

// While a box is up the game keeps its timers and the other processes' messages.
std::atomic<bool> g_timer_seen{false}, g_ipc_seen{false};
int SeesTraffic(WindowId, u32 msg, u64, i64) {
  if (msg == WM_TIMER) g_timer_seen = true;
  if (msg == kMsgCompileSucceeded) g_ipc_seen = true;
  return 0;
}
bool BothSeen() { return g_timer_seen && g_ipc_seen; }

TEST_F(InWindowBoxTest, TheNestedLoopKeepsPumpingAndServingOtherProcesses) {
  const std::string path = ::testing::TempDir() + "box-ipc-" + std::to_string(getpid()) + ".sock";
  ASSERT_TRUE(OpenIpcEndpointAt(path));
  AddMessageHook(&SeesTraffic);
  g_timer_seen = g_ipc_seen = false;
  SetWindowTimer(win_, 9, 10);
  std::thread sender([&] { IpcPostMessage(path, kMsgCompileSucceeded, 0, 0); });
  g_gate = &BothSeen;
  g_steps = {{2, SDL_SCANCODE_RETURN}};
  EXPECT_EQ(ShowBox("wait", "cap", kBoxOk), kBoxResultOk);
  sender.join();
  EXPECT_TRUE(g_timer_seen);
  EXPECT_TRUE(g_ipc_seen);
  KillWindowTimer(win_, 9);
  CloseIpcEndpoint();
}

TEST_F(InWindowBoxTest, ABoxAskedFromAWorkerIsShownOnTheMainThread) {
  g_steps = {{5, SDL_SCANCODE_N}};
  std::atomic<int> answer{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = AskYesNo(SJ("セーブしますか？"));
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < until) {
    ProcessPendingMessages();
    SDL_Delay(1);
  }
  ASSERT_TRUE(done) << "the worker's box was never answered";
  worker.join();
  EXPECT_EQ(answer, 0);  // AskYesNo: No gives 0
  EXPECT_EQ(g_drawn_on, std::this_thread::get_id());
  EXPECT_GT(g_frames, 0);
}

void AskMissingFile() { ShowRetryErrorBox(SJ("ファイル[%s]が発見できませんでした。"), {"a.ogg"}); }

void AbortHook() { std::fputs(IsMainThread() ? "abort-on-main\n" : "abort-on-worker\n", stderr); }

TEST_F(InWindowBoxTest, CancelFromAWorkerRunsTheAbortPathOnTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetAbortCleanupHook(&AbortHook);
        g_steps.assign(1, Step{5, SDL_SCANCODE_ESCAPE});
        std::thread worker(&AskMissingFile);
        worker.detach();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
          ProcessPendingMessages();
          SDL_Delay(1);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(255), "abort-on-main");
}

// Under a real X server: the box is drawn into the window (pixels that are neither the black
// game layer nor its dimmed shade appear where the box stands, and text is drawn on them).
struct Shot {
  int bright = 0;  // box background
  int dark = 0;    // text on it
  int total = 0;
  bool taken = false;
};
Shot g_shot;

void TakeShot(WindowId, SDL_Renderer* r) {
  ++g_frames;
  if (g_frames == 6 && !g_shot.taken) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    // The middle third of the window, where the centred box stands.
    SDL_Rect area{w / 3, h / 3, w / 3, h / 3};
    std::vector<u32> px(static_cast<size_t>(area.w) * area.h);
    if (const char* bmp = std::getenv("QUENOR_BOX_SHOT_BMP")) {
      std::vector<u32> all(static_cast<size_t>(w) * h);
      SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, all.data(), w * 4);
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(all.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
      SDL_SaveBMP(s, bmp);
      SDL_FreeSurface(s);
    }
    if (SDL_RenderReadPixels(r, &area, SDL_PIXELFORMAT_ARGB8888, px.data(), area.w * 4) == 0) {
      g_shot.taken = true;
      for (u32 p : px) {
        const int lum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        if (lum > 600) ++g_shot.bright;
        // Text pixels sit inside the box, darker than its background but not the black game layer.
        if (lum > 0 && lum < 400) ++g_shot.dark;
        ++g_shot.total;
      }
    }
  }
  if (g_frames > kFrameLimit) {
    std::fputs("the box under X was never answered\n", stderr);
    std::abort();
  }
  if (g_frames == 8) PushKey(SDL_SCANCODE_RETURN, true);
  if (g_frames == 10) PushKey(SDL_SCANCODE_RETURN, false);
}

TEST(InWindowBoxScreenshot, UnderX) {
  if (!std::getenv("QUENOR_BOX_SCREENSHOT")) GTEST_SKIP() << "run by InWindowBoxScreenshot.ThroughXvfb";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_TRUE(InstallSdlWindowBackend()) << SDL_GetError();
  WindowDesc d;
  d.title = "shot";
  d.width = 640;
  d.height = 480;
  d.main = true;
  d.proc = &MainWindowProc;
  const WindowId win = CreateAppWindow(d);
  ASSERT_NE(win, 0u);
  SetMainWindow(win);
  InstallInWindowBoxBackend();
  SetSdlBeforePresentHook(&TakeShot);
  g_frames = 0;
  const int r = ShowBox(SJ("データが破損しています。もう一度お試しください。"), SJ("エラー"), kBoxOk | kBoxIconError);
  SetSdlBeforePresentHook(nullptr);
  SetBoxBackend(nullptr);
  SetMainWindow(0);
  UninstallSdlWindowBackend();
  EXPECT_EQ(r, kBoxResultOk);
  ASSERT_TRUE(g_shot.taken);
  std::fprintf(stderr, "box area: %d bright, %d dark of %d pixels\n", g_shot.bright, g_shot.dark, g_shot.total);
  EXPECT_GT(g_shot.bright, g_shot.total / 20) << "no box background in the middle of the window";
  EXPECT_GT(g_shot.dark, 20) << "no text drawn in the box";
}

TEST(InWindowBoxScreenshot, ThroughXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string cmd = std::string("QUENOR_BOX_SCREENSHOT=1 ASAN_OPTIONS=detect_leaks=0 timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' '") +
                          self + "' --gtest_filter=InWindowBoxScreenshot.UnderX >" + ::testing::TempDir() +
                          "box-shot.log 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << "see " << ::testing::TempDir() << "box-shot.log";
}

}  // namespace
}  // namespace quenor
