// The presenter: view state and its resets, the stretch page and window cells, the
// conversions between window and game coordinates, and the frames the null window shows.
#include <cstring>

#include "compose_test_env.h"
#include "files/main_window.h"
#include "platform/window.h"

namespace quenor {
namespace {

class PresenterTest : public test::ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    ClearMessageHooks();
    ResetWindowLayer();
    NullWindow().images.clear();
    WindowDesc d;
    d.width = 40;
    d.height = 30;
    d.main = true;
    d.proc = &MainWindowProc;
    win_ = CreateAppWindow(d);
    SetMainWindow(win_);
  }
  void TearDown() override {
    SetMainWindow(0);
    ResetWindowLayer();
    ClearMessageHooks();
    NullWindow().images.clear();
    ComposeTest::TearDown();
  }
  // What the window shows after the waiting messages (the paint) are handled.
  const NullWindowBackend::WindowImage& Shown() {
    ProcessPendingMessages();
    const NullWindowBackend::WindowImage* im = NullWindow().FindImage(win_);
    EXPECT_NE(im, nullptr);
    static NullWindowBackend::WindowImage none;
    return im ? *im : none;
  }
  static const u8* At(const NullWindowBackend::WindowImage& im, int x, int y) {
    return &im.pixels[(static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)) * 3];
  }
  WindowId win_ = 0;
};

TEST_F(PresenterTest, CoordinatesConvertBothWays) {
  TPage* f = CreatePage24(32, 24, true);
  SetFrontPage(f);
  SetPresentScale(64, 48, 2.0, 2.0);
  SetPresentOffset(100, 50);
  EXPECT_EQ(GameToWindowX(10), 120);
  EXPECT_EQ(GameToWindowY(10), 70);
  EXPECT_EQ(WindowToGameX(120), 10);
  EXPECT_EQ(WindowToGameY(70), 10);
  EXPECT_EQ(WindowToGameX(99), 0);   // -0.5 truncates toward zero
  EXPECT_EQ(WindowToGameX(97), -1);  // -1.5
  SetMenuOffset(6);
  SetScreenShake(3, 4);
  EXPECT_EQ(GameToWindowY(10), 50 + 4 - 6 + 20);
  EXPECT_EQ(WindowToGameY(68), (68 + 6 - 4 - 50) / 2);
  EXPECT_EQ(GameToWindowX(10), 123);
  // The client area reaches the shown size plus twice the offsets, its edge included.
  SetScreenShake(0, 0);
  struct Case {
    i32 x, y, in;
  } cases[] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {64 + 200, 48 + 100, 1}, {265, 148, 0}, {264, 149, 0}};
  for (const Case& c : cases) EXPECT_EQ(IsPointInClient(c.x, c.y), c.in) << c.x << "," << c.y;
  // The part of the page inside the window when it is pushed off the top.
  SetPresentOffset(0, -30);
  SetScreenShake(0, 10);
  TRect v;
  GetVisibleFrontRect(&v);
  EXPECT_EQ(v, (TRect{0, 20, 32, 24 - 20}));
  SetScreenShake(-7, 0);
  GetVisibleFrontRect(&v);
  EXPECT_EQ(v, (TRect{7, 30, 25, -6}));
}

TEST_F(PresenterTest, SameSizedFrontPagesKeepTheViewOthersResetIt) {
  TPage* a = CreatePage24(32, 24, true);
  SetFrontPage(a);
  SetPresentScale(48, 36, 1.5, 1.5);
  SetPresentOffset(5, 6);
  SetScreenShake(1, 2);
  TPage* b = CreatePage24(32, 24, true);
  SetFrontPage(b);
  TPresentState s = GetPresentState();
  EXPECT_EQ(GetFrontPage(), b);
  EXPECT_EQ(s.scaleX, 1.5);
  EXPECT_EQ(s.offsetX, 5);
  EXPECT_EQ(s.shakeY, 2);
  EXPECT_NE(s.stretchPage, nullptr);
  TPage* c = CreatePage24(20, 10, true);
  SetFrontPage(c);
  s = GetPresentState();
  EXPECT_EQ(s.scaleX, 1.0);
  EXPECT_EQ(s.offsetX, 0);
  EXPECT_EQ(s.shakeY, 0);
  EXPECT_EQ(s.shownWidth, 20);
  EXPECT_EQ(s.stretchPage, nullptr);
  SetFrontPage(nullptr);
  EXPECT_EQ(GetFrontPage(), nullptr);
  SetFrontPage(c);  // after none, even the same page counts as new
  EXPECT_EQ(GetPresentState().shownWidth, 20);
}

TEST_F(PresenterTest, StretchPageExistsExactlyWhileAScaleIsNotOne) {
  TPage* f = CreatePage24(32, 24, true);
  SetFrontPage(f);
  struct Case {
    double sx, sy;
    bool stretch;
  } cases[] = {{1.0, 1.0, false}, {1.0, 1.5, true}, {2.0, 1.0, true}, {-1.0, -1.0, false}, {0.0, 1.0, false}};
  for (const Case& c : cases) {
    SetPresentScale(50, 30, c.sx, c.sy);
    const TPresentState s = GetPresentState();
    EXPECT_EQ(s.stretchPage != nullptr, c.stretch) << c.sx << "," << c.sy;
    EXPECT_EQ(s.shownWidth, 50);
    if (s.stretchPage) {
      EXPECT_EQ(s.stretchPage->width, 50);
      EXPECT_EQ(s.stretchPage->keep, 1);
    }
  }
  // A view keeps its position; offsets of a scale alone go back to 0.
  SetPresentView(-3, 4, 48, 36, 1.5, 1.5);
  EXPECT_EQ(GetPresentState().offsetX, -3);
  EXPECT_EQ(GetPresentState().offsetY, 4);
  SetPresentScale(48, 36, 1.5, 1.5);
  EXPECT_EQ(GetPresentState().offsetX, 0);
}

TEST_F(PresenterTest, WindowCellsFlagByTheRectangleWithTheirEdges) {
  TPage* f = CreatePage24(32, 18, true);  // cells of 2 x 2 pixels
  SetFrontPage(f);
  SetPresentScale(48, 27, 1.5, 1.5);
  Shown();  // the paint clears the flags
  const TRect r{3, 2, 1, 2};
  MarkWindowRect(&r);
  for (int row = 0; row < 9; ++row) {
    for (int c = 0; c < 16; ++c) {
      // x: 3 < (c + 1) * 2 and 4 >= c * 2; y: 2 < (row + 1) * 2 and 4 >= row * 2.
      const bool want = (c == 1 || c == 2) && (row >= 1 && row <= 2);
      EXPECT_EQ(IsWindowCellFlagged(row, c), want) << row << "," << c;
    }
  }
}

TEST_F(PresenterTest, WindowShowsThePageWhereItStandsWithBlackBorders) {
  TPage* f = Noise(32, 24, 11);
  SetFrontPage(f);
  SetPresentOffset(4, 3);
  const auto& im = Shown();
  ASSERT_EQ(im.width, 40);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 4 && x < 36 && y >= 3 && y < 27;
      const u8* want = inside ? f->Row(y - 3) + 3 * (x - 4) : nullptr;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(At(im, x, y)[c], inside ? want[c] : 0) << x << "," << y;
    }
  }
  // Without a front page the client area is white.
  SetFrontPage(nullptr);
  InvalidateAppWindow(win_);
  EXPECT_EQ(Shown().pixels, std::vector<u8>(40 * 30 * 3, 255));
}

// Only what was marked reaches the window, and nothing is shown again while nothing changes.
TEST_F(PresenterTest, OnlyMarkedPartsAreUploadedAndIdleFramesShowNothing) {
  TPage* f = CreatePage24(32, 24, true);
  ChangeFrontPage(f);
  TPage* bg = Noise(32, 24, 12);
  Place(bg, f, 0, 0);
  ComposeFrame();
  const auto& first = Shown();
  const int presents = first.presents;
  const long long uploaded = first.uploaded_pixels;
  // The page changes in two places, only one of them marked (one cell, 4 x 8).
  for (int y = 0; y < 24; ++y) std::memset(bg->Row(y), 0xEE, 96);
  MarkPageDirty(bg, TRect{8, 8, 4, 8});
  ComposeFrame();
  const auto& im = Shown();
  EXPECT_EQ(im.presents, presents + 1);
  EXPECT_EQ(im.uploaded_pixels - uploaded, 4 * 8);
  EXPECT_EQ(At(im, 9, 9)[0], 0xEE);
  EXPECT_NE(At(im, 20, 20)[0], 0xEE);  // changed on the page, never marked
  // Nothing dirty: no frame is shown at all.
  ComposeFrame();
  ComposeFrame();
  EXPECT_EQ(Shown().presents, presents + 1);
}

TEST_F(PresenterTest, ScaledWindowShowsTheStretchPageBuiltCellByCell) {
  TPage* f = CreatePage24(32, 18, true);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 32; ++x) {
      u8* p = f->Row(y) + 3 * x;
      p[0] = static_cast<u8>(x * 7);
      p[1] = static_cast<u8>(y * 13);
      p[2] = static_cast<u8>(100 + x + y);
    }
  SetFrontPage(f);
  SetPresentScale(40, 27, 1.25, 1.5);
  const auto& im = Shown();
  const TPage* st = GetPresentState().stretchPage;
  ASSERT_NE(st, nullptr);
  for (int y = 0; y < 27; ++y) ASSERT_EQ(std::memcmp(&im.pixels[static_cast<size_t>(y) * 40 * 3], st->Row(y), 40 * 3), 0) << y;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 16; ++c) EXPECT_FALSE(IsWindowCellFlagged(r, c));
  // Rows 27-29 are below the shown image: black.
  EXPECT_EQ(At(im, 5, 28)[2], 0);
}

}  // namespace
}  // namespace quenor
