// Shared set-up of the SDL tests: the dummy video driver unless one is chosen, one game window.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/main_window.h"
#include "platform/sdl/window_sdl.h"

namespace quenor {

// A test fixture with the SDL backend installed and a main window whose procedure is the
// main window's.
class SdlWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ClearMessageHooks();
    ResetWindowLayer();
    ASSERT_TRUE(InstallSdlWindowBackend()) << SDL_GetError();
    WindowDesc d;
    d.title = "test";
    d.width = 320;
    d.height = 240;
    d.main = true;
    d.proc = &MainWindowProc;
    win_ = CreateAppWindow(d);
    ASSERT_NE(win_, 0u);
    SetMainWindow(win_);
    sdl_id_ = SDL_GetWindowID(GetSdlWindow(win_));
    ProcessPendingMessages();  // what the driver posts about the new window
  }
  void TearDown() override {
    ClearMessageHooks();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
  }
  WindowId win_ = 0;
  u32 sdl_id_ = 0;
};

}  // namespace quenor
