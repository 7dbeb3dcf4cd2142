// The input fixture with its main window made by the SDL backend (the dummy video driver unless
// one is chosen): events pushed into SDL's queue reach the engine's hooks through the real pump.
#pragma once
#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/window_sdl.h"
#include "shell/input_test_util.h"
#include "platform/sdl/sdl_test_env.h"

namespace quenor::inputtest {

class SdlInputFixture : public InputFixture {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    InputFixture::SetUp();
    // The hooks stay; the window is the SDL backend's now.
    SetMainWindow(0);
    ResetWindowLayer();
    win_ = OpenSdlMainWindow("input", 640, 480);
    ASSERT_NE(win_, 0u);
    sdl_id_ = SDL_GetWindowID(GetSdlWindow(win_));
    ProcessPendingMessages();  // what the driver says about the new window
  }
  void TearDown() override {
    FreeAllThreads();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
    InputFixture::TearDown();
  }
  u32 sdl_id_ = 0;
};

}  // namespace quenor::inputtest
