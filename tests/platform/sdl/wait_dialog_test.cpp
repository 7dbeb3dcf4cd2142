// The modeless wait dialog is a small SDL window of its own, also before the game window exists.
#include <SDL.h>
#include <gtest/gtest.h>

#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {

TEST(WaitDialog, OpensAsItsOwnWindowCentredAndCloses) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ResetWindowLayer();
  ASSERT_TRUE(InstallSdlWindowBackend()) << SDL_GetError();
  ASSERT_EQ(OpenModelessDialog(0, "NAMECACHE"), 0);
  const WindowId dlg = GetModelessDialog();
  SDL_Window* w = GetSdlWindow(dlg);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(MainSdlWindowId(), 0u);  // not the game window
  WindowRect r, screen = GetScreenRect();
  ASSERT_TRUE(GetAppWindowRect(dlg, &r));
  EXPECT_EQ(r.x, screen.x + (screen.w - r.w) / 2);
  EXPECT_EQ(r.y, screen.y + (screen.h - r.h) / 2);
  // Closing it from the window manager ends it like its own close call.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(w);
  SDL_PushEvent(&e);
  ProcessPendingMessages();
  EXPECT_EQ(GetModelessDialog(), 0u);
  EXPECT_EQ(GetSdlWindow(dlg), nullptr);
  EXPECT_EQ(CloseModelessDialog(), 1);
  UninstallSdlWindowBackend();
}

}  // namespace
}  // namespace quenor
