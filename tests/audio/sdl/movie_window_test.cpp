// A window movie in the real SDL window, played by an assembled script through the FFmpeg
// player: the presented image holds the movie's picture in its rectangle and the game image
// around it, a click on the movie ends the script's movie_wait as the child window's press
// (the pointer stays where it was), and pictures keep coming while a modal loop runs. Under the
// dummy video driver, and again under Xvfb.
#include <SDL.h>

#include <set>

#include "movie_clips.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/scripted_keys.h"
#include "platform/sdl/window_sdl.h"
#include "shell/input_test_util.h"
#include "shell/pointer.h"
#include "audio/movie.h"
#include "platform/movie.h"
#include "platform/sdl/sdl_test_env.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace quenor::movietest {
namespace {

constexpr u8 kGame[3] = {0x40, 0xA0, 0x30};  // B, G, R of the game image

struct Readback {
  int presents = 0;
  int w = 0, h = 0;
  std::vector<u32> px;  // ARGB
};
Readback g_back;
int g_modal_frames = 0;
std::set<i64> g_modal_pictures;

void ReadBack(WindowId, SDL_Renderer* r) {
  ++g_back.presents;
  SDL_GetRendererOutputSize(r, &g_back.w, &g_back.h);
  g_back.px.assign(static_cast<size_t>(g_back.w) * static_cast<size_t>(g_back.h), 0);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_back.px.data(), g_back.w * 4) != 0) g_back.px.clear();
}

// B, G, R of the last presented image at (x, y).
std::vector<u8> ShownAt(int x, int y) {
  if (g_back.px.empty() || x >= g_back.w || y >= g_back.h) return {};
  const u32 p = g_back.px[static_cast<size_t>(y) * static_cast<size_t>(g_back.w) + static_cast<size_t>(x)];
  return {static_cast<u8>(p), static_cast<u8>(p >> 8), static_cast<u8>(p >> 16)};
}
i64 IndexAt(int x, int y) {
  const std::vector<u8> c = ShownAt(x, y);
  return c.size() == 3 ? IndexOfColour(c.data()) : -2;
}

// The movie's rectangle in the game (and the window, at scale 1): 200, 90, 192 x 128; the clip
// of 96 x 64 is drawn at twice its size.
constexpr int kX = 200, kY = 90, kW = 192, kH = 128;

class MovieWindowTest : public inputtest::InputFixture {
 protected:
  virtual const char* Driver() { return "dummy"; }
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", Driver(), 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    InputFixture::SetUp();
    SetMainWindow(0);
    ResetWindowLayer();
    win_ = OpenSdlMainWindow("movie", 640, 480);
    ASSERT_NE(win_, 0u);
    sdl_id_ = SDL_GetWindowID(GetSdlWindow(win_));
    ProcessPendingMessages();
    for (i32 y = 0; y < 480; ++y)
      for (i32 x = 0; x < 640; ++x) std::copy(kGame, kGame + 3, front_->Row(y) + 3 * x);
    SetFrontPage(nullptr);
    SetFrontPage(front_);
    ResetMoviesForTests();
    SetMovieBackend(GetFfmpegMovieBackend());
    ASSERT_TRUE(MakeIndexedClip(std::filesystem::path(dir_) / "clip.avi", kClipKinds[1]));
    RefreshHostDirCache();
    g_back = Readback{};
    SetSdlBeforePresentHook(&ReadBack);
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    ResetMoviesForTests();
    SetMovieBackend(nullptr);
    FreeAllThreads();
    ImGuiHostShutdown();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
    InputFixture::TearDown();
  }
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void PushButton(u32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = sdl_id_;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl_id_;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  void Tick() {
    now_ += 10;
    EXPECT_EQ(TickAt(now_), -1);
  }
  // Ticks until the movie's picture in the presented image encodes an index of at least
  // `index` (bounded), after the decoder has caught up with each step of the clock.
  bool TickUntilPicture(i64 index) {
    for (int i = 0; i < 400; ++i) {
      Tick();
      SettleMoviesForTests(2000);
      ProcessPendingMessages();  // the paint the new picture asked for
      if (IndexAt(kX + kW / 2, kY + kH / 4) >= index) return true;
    }
    return false;
  }

  void Body();
  u32 sdl_id_ = 0;
  u32 now_ = 100000;
};

void MovieWindowTest::Body() {
  std::string src = ".entry main\nmain:\n";
  src += " push.i " + std::to_string(kH) + "\n push.i " + std::to_string(kW) + "\n push.i " + std::to_string(kY) +
         "\n push.i " + std::to_string(kX) + "\n push.i 0\n push.s \"clip.avi\"\n sys.d movie_play 6\n";
  src += " push.i 1\n sys.d movie_wait 1\n push.i 7\n .word 0x8F1\n";
  src += "idle:\n push.i 0\n sys.d wait 1\n jmp idle\n";
  TScriptObject* o = Load("MOVIE", src);
  ASSERT_NE(o, nullptr);
  StartMain(o);
  PushMotion(50, 50);  // the pointer over the game
  ASSERT_TRUE(TickUntilPicture(3)) << "no movie picture was presented";
  EXPECT_EQ(GetMovieRunningFlag(), 1);
  EXPECT_EQ(GetPointerX(), 50);
  // The picture fills its rectangle: the upper half encodes the index, the lower half holds
  // the test pattern; around it the game image.
  const i64 shown = IndexAt(kX + 4, kY + 4);
  EXPECT_GE(shown, 3);
  EXPECT_EQ(IndexAt(kX + kW - 4, kY + kH / 2 - 6), shown);
  EXPECT_NE(ShownAt(kX + kW / 2, kY + kH - 10), std::vector<u8>(kGame, kGame + 3));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{kX - 2, kY + 10}, {kX + kW + 1, kY + 10}, {kX + 10, kY - 2},
                                                               {kX + 10, kY + kH + 1}, {10, 10}, {630, 470}})
    EXPECT_EQ(ShownAt(x, y), std::vector<u8>(kGame, kGame + 3)) << x << "," << y;
  EXPECT_TRUE(g_records.empty()) << "the wait ended by itself";

  // A click on the movie: the child window's press ends the wait; the pointer did not move.
  PushMotion(kX + 40, kY + 40);
  PushButton(SDL_MOUSEBUTTONDOWN, kX + 40, kY + 40);
  PushButton(SDL_MOUSEBUTTONUP, kX + 40, kY + 40);
  for (int i = 0; i < 5 && g_records.empty(); ++i) Tick();
  ASSERT_EQ(g_records.size(), 1u) << "the click did not reach the script";
  EXPECT_EQ(g_records[0].tag, 7);
  EXPECT_EQ(GetPointerX(), 50);
  EXPECT_EQ(GetPointerY(), 50);
  EXPECT_EQ(IsMoviePlaying(), 1);

  // A modal loop in the window (a box's): the movie's pictures keep coming.
  ASSERT_TRUE(ImGuiHostInit(win_));
  g_modal_frames = 0;
  g_modal_pictures.clear();
  SetSdlBeforePresentHook([](WindowId w, SDL_Renderer* r) {
    ReadBack(w, r);
    if (!ImGuiModalUp()) return;
    ++g_modal_frames;
    AdvanceTestClock(40);
    g_modal_pictures.insert(IndexAt(kX + kW / 2, kY + kH / 4));
  });
  RunImGuiModal(win_, [](void*) {}, nullptr, [](void*) { return g_modal_frames >= 40; });
  SetSdlBeforePresentHook(&ReadBack);
  EXPECT_GE(g_modal_pictures.size(), 5u) << "pictures shown while the modal loop ran";

  // Stopped: the game image is back where the movie was.
  Call("movie_stop");
  ProcessPendingMessages();
  EXPECT_EQ(ShownAt(kX + kW / 2, kY + kH / 4), std::vector<u8>(kGame, kGame + 3));
  EXPECT_EQ(GetMovieRunningFlag(), 0);
}

TEST_F(MovieWindowTest, AWindowMovieInTheWindowAndAClickOnIt) { Body(); }

class MovieWindowUnderX : public MovieWindowTest {
 protected:
  const char* Driver() override { return "x11"; }
  void SetUp() override {
    if (!std::getenv("QUENOR_MOVIE_WINDOW_X")) GTEST_SKIP() << "run by MovieWindowScreenshot.ThroughXvfb";
    MovieWindowTest::SetUp();
  }
};

TEST_F(MovieWindowUnderX, UnderX) { Body(); }

TEST(MovieWindowScreenshot, ThroughXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_TRUE(scripted::RerunUnderXvfb("QUENOR_MOVIE_WINDOW_X", "MovieWindowUnderX.UnderX"));
}

}  // namespace
}  // namespace quenor::movietest
