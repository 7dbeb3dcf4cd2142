// The view calls on the presenter: the shake offset and its reset, the zoom's per-mille value
// and centring, views and screen sizes at per-mille scales with a stretch page the picture
// always fills, and the display-mode services.
#include <cstring>

#include "gfx_call_test_env.h"
#include "graphics/hq_copy.h"

namespace quenor {
namespace {

class ViewCallTest : public test::GfxCallTest {
 protected:
  void SetUp() override {
    GfxCallTest::SetUp();
    screen_ = CreatePage24(64, 48, true);  // CLIENT_WIDTH x CLIENT_HEIGHT
    std::memset(screen_->bits, 77, screen_->ByteCount());
    ChangeFrontPage(screen_);
  }
  // The stretch page after a paint: every pixel the picture's (77), or "none".
  std::string StretchFill() {
    PaintFrontPage(0);
    const TPage* s = GetPresentState().stretchPage;
    if (!s) return "none";
    for (i32 y = 0; y < s->height; ++y)
      for (i32 x = 0; x < s->width; ++x)
        if (s->Row(y)[3 * x] != 77) return "unfilled at " + std::to_string(x) + "," + std::to_string(y);
    return std::to_string(s->width) + "x" + std::to_string(s->height) + " filled";
  }
  TPage* screen_ = nullptr;
};

TEST_F(ViewCallTest, ShakeOffsetAndItsReset) {
  EXPECT_EQ(Run("set_screen_offset", {I(5), I(-3)}), 0);
  EXPECT_EQ((std::pair{GetPresentState().shakeX, GetPresentState().shakeY}), (std::pair{5, -3}));
  EXPECT_EQ(GameToWindowX(0), 5);
  ResetScreenOffset();
  EXPECT_EQ((std::pair{GetPresentState().shakeX, GetPresentState().shakeY}), (std::pair{0, 0}));
}

TEST_F(ViewCallTest, ZoomScalesThePictureAboutTheCentre) {
  struct Case {
    TValue z;
    i32 w, h, x, y;  // shown size and offsets
    double scale;
    std::string stretch;
  } cases[] = {
      {F(1.0f), 64, 48, 0, 0, 1.0, "none"},
      {F(0.5f), 32, 24, 16, 12, 0.5, "32x24 filled"},
      {F(0.7f), 44, 33, 10, 7, 44.0 / 64, "44x33 filled"},  // v = 699 - 1 = 698
      {F(2.0f), 128, 96, -32, -24, 2.0, "128x96 filled"},
      {F(0.0015f), 0, 0, 32, 24, 1.0, "none"},              // v = 1 - 1 = 0: nothing shown
      {I(1000), 0, 0, 32, 24, 1.0, "none"},                 // an int's bits are a tiny float
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("set_screen_zoom", {c.z}), 0);
    const TPresentState st = GetPresentState();
    EXPECT_EQ((std::tuple{st.shownWidth, st.shownHeight, st.offsetX, st.offsetY}), (std::tuple{c.w, c.h, c.x, c.y}))
        << c.w;
    EXPECT_DOUBLE_EQ(st.scaleX, c.scale) << c.w;
    EXPECT_EQ(StretchFill(), c.stretch) << c.w;
  }
  // Zoomed in, the window point at the picture's centre is still the game's centre.
  Run("set_screen_zoom", {F(2.0f)});
  EXPECT_EQ(WindowToGameX(32), 32);
  EXPECT_EQ(WindowToGameY(24), 24);
}

TEST_F(ViewCallTest, ViewAndResizeAtPerMilleScales) {
  // screen_view_set: the view, unscaled (the window stretches the page), the page cleared.
  EXPECT_EQ(Run("screen_view_set", {I(40), I(30), I(3), I(4)}), 0);
  TPresentState st = GetPresentState();
  EXPECT_EQ((std::tuple{st.shownWidth, st.shownHeight, st.offsetX, st.offsetY}), (std::tuple{40, 30, 3, 4}));
  EXPECT_EQ(st.stretchPage, nullptr);
  EXPECT_EQ(Visible(screen_), std::vector<u8>(64 * 48 * 3, 0));
  EXPECT_EQ((std::tuple{GetRememberedView().w, GetRememberedView().h, GetRememberedView().x, GetRememberedView().y}),
            (std::tuple{40, 30, 3, 4}));
  Run("screen_view_set", {I(20), I(10)});
  EXPECT_EQ((std::pair{GetRememberedView().x, GetRememberedView().y}), (std::pair{0, 0}));

  // screen_resize: the remembered view at the given per-mille scale; 1000 (the default) is
  // unscaled, anything else a stretch page the picture fills; then the new game size.
  static i32 sizes[3];
  TViewDisplayHooks hooks;
  hooks.setGameSize = [](i32 w, i32 h, i32 bar) { sizes[0] = w, sizes[1] = h, sizes[2] = bar; };
  SetViewDisplayHooks(hooks);
  Run("screen_view_set", {I(48), I(36), I(8), I(6)});
  Run("screen_resize", {I(800), I(600)});
  st = GetPresentState();
  EXPECT_EQ((std::tuple{st.shownWidth, st.shownHeight, st.offsetX, st.offsetY}), (std::tuple{48, 36, 8, 6}));
  EXPECT_EQ(st.stretchPage, nullptr);
  EXPECT_EQ((std::vector<i32>(sizes, sizes + 3)), (std::vector<i32>{800, 600, 1}));
  Run("screen_resize", {I(640), I(480), I(1500), I(1500)});
  std::memset(screen_->bits, 77, screen_->ByteCount());  // drawn again after the clear
  EXPECT_EQ(StretchFill(), "48x36 filled");
  EXPECT_EQ(GetPresentState().offsetX, 8);
  ForceScriptErrorMode(1);
  Run("screen_resize", {I(320), I(240), I(0), I(-1)});  // 0 and below: unscaled
  ForceScriptErrorMode(0);
  EXPECT_EQ(GetPresentState().stretchPage, nullptr);
  EXPECT_EQ(sizes[2], 0);  // no status bar in the quiet mode

  // Before any view was set, screen_resize shows the new size at the remembered place (0, 0).
  ResetViewCallsForTests();
  Run("screen_resize", {I(50), I(40)});
  st = GetPresentState();
  EXPECT_EQ((std::tuple{st.shownWidth, st.shownHeight, st.offsetX, st.offsetY}), (std::tuple{50, 40, 0, 0}));
}

TEST_F(ViewCallTest, FullScreenSizesComeFromTheDisplayModes) {
  EXPECT_EQ(Run("fullscreen_width_for", {I(800), I(600)}), 800);  // no display-mode code: the game size
  EXPECT_EQ(Run("fullscreen_height_for", {I(800), I(600)}), 600);
  TViewDisplayHooks hooks;
  hooks.fullScreenWidth = [](i32 w, i32 h) { return w + h; };
  hooks.fullScreenHeight = [](i32 w, i32 h) { return w - h; };
  SetViewDisplayHooks(hooks);
  EXPECT_EQ(Run("fullscreen_width_for", {I(1280), I(720)}), 2000);
  EXPECT_EQ(Run("fullscreen_height_for", {I(1280), I(720)}), 560);
}

// The window cells rescale through the whole page's mapping: the stretch page comes out the
// same as one rescale of the whole page, at enlarging and reducing scales alike.
TEST_F(ViewCallTest, StretchPageEqualsOneRescaleOfTheWholePage) {
  TPage* f = test::NoisePage(96, 72, 5);
  ChangeFrontPage(f);
  const std::pair<double, double> scales[] = {{1.5, 1.5}, {2.0, 2.0}, {0.6875, 0.6875}, {1.25, 1.5}, {0.3, 0.45}, {1.0, 1.7}};
  for (auto [sx, sy] : scales) {
    const i32 w = static_cast<i32>(96 * sx), h = static_cast<i32>(72 * sy);
    SetPresentScale(w, h, sx, sy);
    PaintFrontPage(0);
    const TPage* st = GetPresentState().stretchPage;
    ASSERT_NE(st, nullptr);
    TPage* ref = CreatePage24(w, h, false);
    HQGrpModifyCopy(f, {0, 0, 96, 72}, ref, {0, 0, w, h}, sx, sy);
    EXPECT_EQ(Visible(st), Visible(ref)) << sx << " x " << sy;
    ReleasePage(ref, true);
  }
}

}  // namespace
}  // namespace quenor
