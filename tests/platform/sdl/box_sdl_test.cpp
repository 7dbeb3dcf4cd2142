// The system's own message boxes: owned by the main window when the main thread shows them.
#include "platform/sdl/box_sdl.h"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
}  // namespace quenor
