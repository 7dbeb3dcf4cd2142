// The system's own message boxes: owned by the main window when the main thread shows them;
// the box in a window of its own when the system's box cannot be shown.
#include "platform/sdl/box_sdl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sjis.h"

#include "platform/box.h"
#include "sdl_test_env.h"

namespace quenor {
namespace {

class SdlBoxOwnerTest : public SdlWindowFixture {};

TEST_F(SdlBoxOwnerTest, TheMainThreadsBoxesAreOwnedByTheMainWindow) {
  SDL_Window* main_window = GetSdlWindow(win_);
  ASSERT_NE(main_window, nullptr);
  const struct {
    u32 style;
    SDL_Window* owner;
  } cases[] = {
      {kBoxOk | kBoxIconError | kBoxTopmost, main_window},
      {kBoxRetryCancel | kBoxIconError, main_window},
      {kBoxYesNo | kBoxIconQuestion, main_window},
      {kBoxOk | kBoxIconError | kBoxNoOwner, nullptr},  // the allocation failures' box
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SdlBoxOwner(c.style), c.owner) << c.style;
    // A worker showing a box itself never hands it the window.
    SDL_Window* from_worker = main_window;
    std::thread([&] { from_worker = SdlBoxOwner(c.style); }).join();
    EXPECT_EQ(from_worker, nullptr) << c.style;
  }
}

// The keys the test presses in the box's own window: (frame, key) pressed, released two frames on;
// a window-close request when the key is SDL_SCANCODE_UNKNOWN.
struct OwnStep {
  int frame;
  SDL_Scancode key;
};
std::vector<OwnStep> g_own_steps;
std::string g_own_title;
int g_light = 0, g_dark = 0, g_own_frames = 0;

void PushTo(SDL_Window* w, SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.windowID = SDL_GetWindowID(w);
  SDL_PushEvent(&e);
}

void OwnFrame(SDL_Window* w, SDL_Renderer* r, int frame) {
  g_own_frames = frame;
  if (frame > 3000) {
    std::fputs("the box in its own window was never answered\n", stderr);
    std::abort();
  }
  if (frame == 4) {
    g_own_title = SDL_GetWindowTitle(w);
    // The box's face and its text in the middle of the window.
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(r, &ww, &wh);
    std::vector<Uint32> px(static_cast<size_t>(ww) * wh);
    g_light = g_dark = 0;
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), ww * 4) == 0)
      for (int y = wh / 4; y < wh * 3 / 4; ++y)
        for (int x = ww / 4; x < ww * 3 / 4; ++x) {
          const Uint32 p = px[static_cast<size_t>(y) * ww + x];
          const int lum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
          g_light += lum > 600;
          g_dark += lum < 250;
        }
  }
  for (const OwnStep& s : g_own_steps) {
    if (s.key == SDL_SCANCODE_UNKNOWN) {
      if (frame == s.frame) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(w);
        SDL_PushEvent(&e);
      }
      continue;
    }
    if (frame == s.frame) PushTo(w, s.key, true);
    if (frame == s.frame + 2) PushTo(w, s.key, false);
  }
}

TEST_F(SdlBoxOwnerTest, TheBoxInItsOwnWindowShowsItsCaptionAndGivesTheAnswerOfItsKeys) {
  SetOwnBoxFrameHookForTests(&OwnFrame);
  const struct {
    u32 style;
    const char* caption;  // UTF-8
    std::vector<OwnStep> steps;
    int answer;
    const char* title;
  } cases[] = {
      {kBoxOk | kBoxIconError, "", {{6, SDL_SCANCODE_RETURN}}, kBoxResultOk, "quenor"},
      {kBoxOk | kBoxIconError | kBoxTopmost, "テストゲーム", {{6, SDL_SCANCODE_ESCAPE}}, kBoxResultOk, "テストゲーム"},
      {kBoxRetryCancel | kBoxIconError, "", {{6, SDL_SCANCODE_R}}, kBoxResultRetry, "quenor"},
      {kBoxRetryCancel | kBoxIconError, "", {{6, SDL_SCANCODE_ESCAPE}}, kBoxResultCancel, "quenor"},
      {kBoxYesNo | kBoxIconQuestion, "g", {{6, SDL_SCANCODE_ESCAPE}, {12, SDL_SCANCODE_N}}, kBoxResultNo, "g"},
      {kBoxYesNo | kBoxIconQuestion, "g", {{6, SDL_SCANCODE_Y}}, kBoxResultYes, "g"},
      {kBoxOkCancel, "", {{6, SDL_SCANCODE_UNKNOWN}}, kBoxResultCancel, "quenor"},  // the close box
  };
  for (const auto& c : cases) {
    g_own_steps = c.steps;
    g_own_title.clear();
    // An event of the game window that comes while the box is up is the game's afterwards.
    SDL_Event mine{};
    mine.type = SDL_KEYDOWN;
    mine.key.keysym.scancode = SDL_SCANCODE_F7;
    mine.key.windowID = sdl_id_;
    SDL_PushEvent(&mine);
    const int answer = ShowBoxInOwnWindow(Utf8ToCp932("起動に必要なファイルが不足しています。"),
                                          Utf8ToCp932(c.caption), c.style);
    EXPECT_EQ(answer, c.answer) << c.style;
    EXPECT_EQ(g_own_title, c.title) << c.style;
    EXPECT_GT(g_light, 1000) << c.style;
    EXPECT_GT(g_dark, 30) << c.style;
    SDL_Event back{};
    int kept = 0;
    while (SDL_PollEvent(&back))
      kept += back.type == SDL_KEYDOWN && back.key.windowID == sdl_id_ && back.key.keysym.scancode == SDL_SCANCODE_F7;
    EXPECT_EQ(kept, 1) << c.style;
  }
  SetOwnBoxFrameHookForTests(nullptr);
}

TEST_F(SdlBoxOwnerTest, WithoutADisplayTheSystemBoxGivesTheDefaultAnswerAtOnce) {
  // Nobody could see a window of the dummy driver: no box of our own waits there.
  SetOwnBoxFrameHookForTests(&OwnFrame);
  g_own_frames = 0;
  g_own_steps.clear();
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (u32 style : {kBoxOk | kBoxIconError, kBoxRetryCancel | kBoxIconError, kBoxYesNo | kBoxIconQuestion})
    EXPECT_EQ(GetSdlBoxBackend()->Show("x", "", style), DefaultBoxAnswer(style)) << style;
  EXPECT_EQ(g_own_frames, 0);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  SetOwnBoxFrameHookForTests(nullptr);
  EXPECT_EQ(BoxCaption(""), "quenor");
  EXPECT_EQ(BoxCaption("Game"), "Game");
}

}  // namespace
}  // namespace quenor
