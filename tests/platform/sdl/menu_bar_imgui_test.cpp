// The menu bar's loop in the real window: F10 and the arrow keys, submenus, access keys, Esc,
// the drop-down gone once a command is chosen, and the loop's keys kept from the game.
#include "platform/sdl/menu_bar_imgui.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/main_window.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "scripted_keys.h"
#include "sdl_test_env.h"

namespace quenor {
namespace {

using scripted::Key;

PlatformMenuEntry Item(u32 id, const char* label, char access, bool grey = false) {
  PlatformMenuEntry e;
  e.id = id;
  e.label = label;
  e.access_key = access;
  e.grey = grey;
  return e;
}
PlatformMenuEntry Popup(const char* label, char access, std::vector<PlatformMenuEntry> children, bool grey = false) {
  PlatformMenuEntry e;
  e.popup = true;
  e.label = label;
  e.access_key = access;
  e.grey = grey;
  e.children = std::move(children);
  return e;
}
PlatformMenuEntry Separator() {
  PlatformMenuEntry e;
  e.separator = true;
  return e;
}

// File: a grey first item, two usable ones, a submenu; Help (grey title, skipped); View; Game.
std::vector<PlatformMenuEntry> Bar() {
  return {Popup("File", 'f',
                {Item(101, "Save", 's', true), Item(102, "Save as", 'a'), Item(103, "Load", 'l'), Separator(),
                 Popup("Speed", 'p', {Item(111, "Slow", 'w', true), Item(112, "Fast", 't')}), Item(104, "Exit", 'x', true)}),
          Popup("Help", 'h', {Item(201, "About", 'b')}, true),
          Popup("View", 'v', {Item(301, "Full", 'u'), Item(302, "Window", 'w')}),
          Popup("Game", 'g', {Item(401, "Title", 'i', true), Item(402, "Skip", 'k')})};
}

std::vector<u32> g_commands;
std::vector<u64> g_game_keys;  // WM_KEYDOWN and WM_KEYUP keys that reached the window

int Record(WindowId, u32 msg, u64 wp, i64) {
  if (msg == WM_COMMAND) g_commands.push_back(static_cast<u32>(wp));
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) g_game_keys.push_back(wp);
  return 0;
}

class MenuLoopTest : public SdlWindowFixture {
 protected:
  void SetUp() override {
    SdlWindowFixture::SetUp();
    AddMessageHook(&Record);
    SetMenuBackend(GetImGuiMenuBackend());
    CurrentMenuBackend().AttachWindow(win_, 320, 240);
    ASSERT_TRUE(ImGuiHostReady());
    bar_ = Bar();
    CurrentMenuBackend().SetMenuBar(win_, &bar_);
    g_commands.clear();
    g_game_keys.clear();
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    ImGuiHostShutdown();
    SetMenuBackend(nullptr);
    SdlWindowFixture::TearDown();
  }
  // The keys pushed at their frames of the loop, which F10 starts; then the window's messages
  // after it, for a bounded number of rounds.
  void Play(std::vector<scripted::Step> steps, int shot_frame = -1) {
    std::vector<SDL_Scancode> keys;
    for (const scripted::Step& s : steps) keys.push_back(s.key);
    scripted::Script(std::move(steps), shot_frame);
    scripted::PushKey(SDL_SCANCODE_F10, true);
    scripted::PushKey(SDL_SCANCODE_F10, false);
    for (int i = 0; i < 20; ++i) {
      ProcessPendingMessages();
      SDL_Delay(2);
    }
    // The player lets go of the key that ended the loop (its release falls after the loop).
    for (SDL_Scancode k : keys) scripted::PushKey(k, false);
    for (int i = 0; i < 3; ++i) ProcessPendingMessages();
  }
  std::vector<PlatformMenuEntry> bar_;
};

TEST_F(MenuLoopTest, KeysMoveThroughTheMenusAsTheSystemsMenusDo) {
  using S = std::vector<scripted::Step>;
  const struct {
    const char* what;
    S keys;
    u32 chosen;  // 0: the loop ends with no command
  } cases[] = {
      {"Down lands on the first usable item", S{Key(5, SDL_SCANCODE_DOWN), Key(10, SDL_SCANCODE_RETURN)}, 102},
      {"Down twice, the next one", S{Key(5, SDL_SCANCODE_DOWN), Key(10, SDL_SCANCODE_DOWN), Key(15, SDL_SCANCODE_RETURN)}, 103},
      {"Up goes round to the last usable item (the grey Exit is passed)",
       S{Key(5, SDL_SCANCODE_UP), Key(10, SDL_SCANCODE_RIGHT), Key(15, SDL_SCANCODE_RETURN)}, 112},
      {"Right on a command opens the next menu, past the grey one, on its first item",
       S{Key(5, SDL_SCANCODE_DOWN), Key(10, SDL_SCANCODE_RIGHT), Key(15, SDL_SCANCODE_RETURN)}, 301},
      {"Right with nothing highlighted goes to the next menu too",
       S{Key(5, SDL_SCANCODE_RIGHT), Key(10, SDL_SCANCODE_DOWN), Key(15, SDL_SCANCODE_RETURN)}, 302},
      {"Left from the first menu goes round to the last, on its first usable item",
       S{Key(5, SDL_SCANCODE_LEFT), Key(10, SDL_SCANCODE_RETURN)}, 402},
      {"Left closes a submenu, Up moves on in the drop-down",
       S{Key(5, SDL_SCANCODE_UP), Key(10, SDL_SCANCODE_RIGHT), Key(15, SDL_SCANCODE_LEFT), Key(20, SDL_SCANCODE_UP),
         Key(25, SDL_SCANCODE_RETURN)},
       103},
      {"an access key chooses its item", S{Key(5, SDL_SCANCODE_L)}, 103},
      {"an access key opens its submenu", S{Key(5, SDL_SCANCODE_P), Key(10, SDL_SCANCODE_T)}, 112},
      {"Enter on nothing does nothing; Esc ends the loop",
       S{Key(5, SDL_SCANCODE_RETURN), Key(10, SDL_SCANCODE_ESCAPE)}, 0},
      {"Esc closes the submenu first", S{Key(5, SDL_SCANCODE_P), Key(10, SDL_SCANCODE_ESCAPE),
                                          Key(15, SDL_SCANCODE_DOWN), Key(20, SDL_SCANCODE_RETURN)},
       102},
  };
  for (const auto& c : cases) {
    g_commands.clear();
    Play(c.keys);
    EXPECT_FALSE(ImGuiModalUp()) << c.what;
    if (c.chosen) EXPECT_EQ(g_commands, std::vector<u32>{c.chosen}) << c.what;
    else EXPECT_TRUE(g_commands.empty()) << c.what;
  }
}

// Light pixels (the drop-down's face) in the band under the first title.
int LightUnderTheBar(const std::vector<u32>& px, int w, int h, int bar) {
  int n = 0;
  for (int y = bar + 4; y < bar + 60 && y < h; ++y)
    for (int x = 4; x < 100 && x < w; ++x) n += scripted::Luminance(px[static_cast<size_t>(y) * w + x]) > 600;
  return n;
}

std::vector<u32> g_after;
int g_after_w = 0, g_after_h = 0;
void ShootAfter(WindowId, SDL_Renderer* r) {
  SDL_GetRendererOutputSize(r, &g_after_w, &g_after_h);
  g_after.assign(static_cast<size_t>(g_after_w) * g_after_h, 0);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_after.data(), g_after_w * 4) != 0) g_after.clear();
}

TEST_F(MenuLoopTest, TheDropDownIsGoneOnceACommandIsChosenWithEnter) {
  const int bar = CurrentMenuBackend().MenuBarHeight();
  ASSERT_GT(bar, 0);
  Play({Key(5, SDL_SCANCODE_DOWN), Key(12, SDL_SCANCODE_RETURN)}, 10);
  ASSERT_EQ(g_commands, std::vector<u32>{102});
  ASSERT_FALSE(scripted::g_shot.empty());
  EXPECT_GT(LightUnderTheBar(scripted::g_shot, scripted::g_shot_w, scripted::g_shot_h, bar), 500)
      << "the drop-down was open during the loop";
  // The window drawn again after the loop: the game area (black here) where the drop-down was.
  SetSdlBeforePresentHook(&ShootAfter);
  PresentSdlWindow(win_);
  PresentSdlWindow(win_);
  ASSERT_FALSE(g_after.empty());
  EXPECT_EQ(LightUnderTheBar(g_after, g_after_w, g_after_h, bar), 0);
}

// Down at frame 5, then the closing key pressed at frame 10 and held (no release in the loop).
SDL_Scancode g_closing = SDL_SCANCODE_UNKNOWN;
int g_hold_frames = 0;
void HoldClosingKey(WindowId, SDL_Renderer*) {
  if (!ImGuiModalUp()) return;
  ++g_hold_frames;
  if (g_hold_frames > scripted::kFrameLimit) {
    std::fputs("the menu loop never ended\n", stderr);
    std::abort();
  }
  if (g_hold_frames == 5) scripted::PushKey(SDL_SCANCODE_DOWN, true);
  if (g_hold_frames == 7) scripted::PushKey(SDL_SCANCODE_DOWN, false);
  if (g_hold_frames == 10) scripted::PushKey(g_closing, true);
  if (g_hold_frames == 40) scripted::PushKey(SDL_SCANCODE_ESCAPE, true);  // only if the loop missed the key
}

TEST_F(MenuLoopTest, TheKeysOfTheLoopNeverReachTheGame) {
  for (SDL_Scancode closing : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}) {
    g_game_keys.clear();
    g_commands.clear();
    g_closing = closing;
    g_hold_frames = 0;
    SetSdlBeforePresentHook(&HoldClosingKey);
    scripted::PushKey(SDL_SCANCODE_F10, true);
    scripted::PushKey(SDL_SCANCODE_F10, false);
    for (int i = 0; i < 20; ++i) {
      ProcessPendingMessages();
      SDL_Delay(2);
    }
    EXPECT_LT(g_hold_frames, 40) << closing << ": the loop ended on its key";
    EXPECT_FALSE(ImGuiModalUp());
    if (closing == SDL_SCANCODE_RETURN) EXPECT_EQ(g_commands, std::vector<u32>{102});
    else EXPECT_TRUE(g_commands.empty());
    // Its repeat and its release come after the loop.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = 1;
    e.key.keysym.scancode = closing;
    e.key.keysym.sym = SDL_GetKeyFromScancode(closing);
    e.key.windowID = sdl_id_;
    SDL_PushEvent(&e);
    scripted::PushKey(closing, false);
    for (int i = 0; i < 5; ++i) ProcessPendingMessages();
    EXPECT_TRUE(g_game_keys.empty()) << closing << ": " << (g_game_keys.empty() ? 0 : g_game_keys[0]);
    // The next press of the same key is the game's again.
    scripted::PushKey(closing, true);
    scripted::PushKey(closing, false);
    for (int i = 0; i < 5; ++i) ProcessPendingMessages();
    const u64 vk = closing == SDL_SCANCODE_ESCAPE ? VK_ESCAPE : VK_RETURN;
    ASSERT_FALSE(g_game_keys.empty()) << closing;
    EXPECT_EQ(g_game_keys.front(), vk);
  }
}

}  // namespace
}  // namespace quenor
