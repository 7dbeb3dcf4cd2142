// Shared set-up of the SDL tests: the dummy video driver unless one is chosen, one game window.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/main_window.h"
#include "platform/sdl/window_sdl.h"

namespace quenor {

// Installs the SDL window backend and opens the main window (the main window's procedure) of the
// given title and client size; 0, with the test failed, when either cannot be done.
inline WindowId OpenSdlMainWindow(const std::string& title, i32 width, i32 height) {
  if (!InstallSdlWindowBackend()) {
    ADD_FAILURE() << "no SDL window backend: " << SDL_GetError();
    return 0;
  }
  WindowDesc d;
  d.title = title;
  d.width = width;
  d.height = height;
  d.main = true;
  d.proc = &MainWindowProc;
  const WindowId win = CreateAppWindow(d);
  if (win == 0) {
    ADD_FAILURE() << "no main window: " << SDL_GetError();
  } else {
    SetMainWindow(win);
  }
  return win;
}

// A test fixture with the SDL backend installed and a main window whose procedure is the
// main window's.
class SdlWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ClearMessageHooks();
    ResetWindowLayer();
    win_ = OpenSdlMainWindow("test", 320, 240);
    ASSERT_NE(win_, 0u);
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
