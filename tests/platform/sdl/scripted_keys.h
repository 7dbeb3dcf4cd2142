// Scripted player input for tests of modal dialogs in the game window: keys and typed text
// pushed into SDL's real event queue at given frames of the dialog's nested loop, and a look at
// the rendered pixels at a given frame.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"

namespace quenor::scripted {

struct Step {
  int frame;
  SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: `text` is typed instead
  std::string text;  // UTF-8, as the input method commits it
};
inline Step Key(int frame, SDL_Scancode k) { return {frame, k, {}}; }
inline Step Type(int frame, std::string utf8) { return {frame, SDL_SCANCODE_UNKNOWN, std::move(utf8)}; }

// Counted in frames drawn while a modal is up; a dialog the steps never answer ends the run
// with a clear failure instead of waiting for ever.
inline std::vector<Step> g_steps;
inline int g_frames = 0;
constexpr int kFrameLimit = 6000;

// Pixels of the whole window at a frame (ARGB), taken when g_shot_frame is reached.
inline int g_shot_frame = -1;
inline std::vector<u32> g_shot;
inline int g_shot_w = 0, g_shot_h = 0;

inline void PushKey(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.windowID = SDL_GetWindowID(GetSdlWindow(MainSdlWindowId()));
  SDL_PushEvent(&e);
}

inline void PushText(const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(GetSdlWindow(MainSdlWindowId()));
  std::strncpy(e.text.text, utf8.c_str(), sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

inline void BeforePresent(WindowId, SDL_Renderer* r) {
  if (!ImGuiModalUp()) return;
  if (++g_frames > kFrameLimit) {
    std::fputs("a dialog was never answered by its scripted keys\n", stderr);
    std::abort();
  }
  if (g_frames == g_shot_frame) {
    SDL_GetRendererOutputSize(r, &g_shot_w, &g_shot_h);
    g_shot.assign(static_cast<size_t>(g_shot_w) * g_shot_h, 0);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_shot.data(), g_shot_w * 4) != 0) g_shot.clear();
  }
  for (const Step& s : g_steps) {
    if (s.key == SDL_SCANCODE_UNKNOWN) {
      if (g_frames == s.frame) PushText(s.text);
      continue;
    }
    // Down for exactly one frame of the dialog: a key held over two frames repeats once the
    // wall time between them passes the repeat delay, which a busy machine's frames do.
    if (g_frames == s.frame) PushKey(s.key, true);
    if (g_frames == s.frame + 1) PushKey(s.key, false);
  }
}

// Starts a new script of steps (frames counted from the next modal frame).
inline void Script(std::vector<Step> steps, int shot_frame = -1) {
  g_steps = std::move(steps);
  g_frames = 0;
  g_shot_frame = shot_frame;
  g_shot.clear();
  SetSdlBeforePresentHook(&BeforePresent);
}

inline int Luminance(u32 p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); }

// Pixels of the shot inside a rectangle that are bright (a dialog's face) and mid-dark (its text).
struct Tally {
  int bright = 0, dark = 0, total = 0;
};
inline Tally TallyShot(int x, int y, int w, int h) {
  Tally t;
  for (int j = y; j < y + h && j < g_shot_h; ++j)
    for (int i = x; i < x + w && i < g_shot_w; ++i) {
      const int lum = Luminance(g_shot[static_cast<size_t>(j) * g_shot_w + i]);
      if (lum > 600) ++t.bright;
      if (lum > 0 && lum < 400) ++t.dark;
      ++t.total;
    }
  return t;
}

// Saves the shot as a BMP when the variable names a file (for looking at it by eye).
inline void SaveShotIfAsked(const char* env_var) {
  const char* path = std::getenv(env_var);
  if (!path || g_shot.empty()) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(g_shot.data(), g_shot_w, g_shot_h, 32, g_shot_w * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  SDL_SaveBMP(s, path);
  SDL_FreeSurface(s);
}

// Runs this test program again under a virtual X server (a screen of `screen`, WxHxDepth) with
// `env_var`=1, only the test `filter`. Succeeds when that run passed the test (ran it, did not
// skip it); its output is kept in the test's temporary folder.
inline ::testing::AssertionResult RerunUnderXvfb(const char* env_var, const char* filter,
                                                 const char* screen = "1024x768x24") {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ::testing::AssertionFailure() << "cannot find the test program";
  self[n] = '\0';
  const std::string log = ::testing::TempDir() + "xvfb-" + std::to_string(getpid()) + "-" + filter + ".log";
  const std::string cmd = std::string(env_var) +
                          "=1 ASAN_OPTIONS=detect_leaks=0 timeout 120 xvfb-run -a -s '-screen 0 " + screen + "' '" + self +
                          "' --gtest_filter=" + filter + " >'" + log + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string text;
  if (std::FILE* f = std::fopen(log.c_str(), "r")) {
    text.resize(1 << 16);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
  }
  if (rc != 0 || text.find(std::string("[       OK ] ") + filter) == std::string::npos)
    return ::testing::AssertionFailure() << "the run under Xvfb did not pass (status " << rc << "):\n" << text;
  return ::testing::AssertionSuccess();
}

}  // namespace quenor::scripted
