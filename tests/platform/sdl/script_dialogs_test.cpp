// The script library's message boxes and text entry in the game window: assembled scripts call
// them, the player's keys go into SDL's real queue, and under a real X server the box and the
// dialog are seen over the composed game frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/main_window.h"
#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "platform/sdl/box_imgui.h"
#include "platform/sdl/entry_dialog.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "scripted_keys.h"
#include "vm/lib_test_util.h"
#include "platform/sdl/sdl_test_env.h"

namespace quenor {
namespace {

using scripted::Key;
using scripted::Type;
using namespace libtest;

// The game layer: a deep blue frame, so that what stands behind a box can be told from black.
void PaintGame(WindowId, SDL_Renderer* r) {
  SDL_SetRenderDrawColor(r, 0, 0, 200, 255);
  SDL_RenderClear(r);
}

class ScriptDialogsTest : public LibTest {
 protected:
  virtual const char* Driver() { return "dummy"; }
  void SetUp() override {
    LibTest::SetUp();
    setenv("SDL_VIDEODRIVER", Driver(), 1);
    ClearMessageHooks();
    ResetWindowLayer();
    win_ = OpenSdlMainWindow(SJ("ゲーム"), 640, 480);
    ASSERT_NE(win_, 0u);
    ProcessPendingMessages();
    SetSdlGamePainter(&PaintGame);
    InstallInWindowBoxBackend();
    InstallInWindowTextEntryBackend();
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    SetSdlGamePainter(nullptr);
    SetTextEntryBackend(nullptr);
    SetBoxBackend(nullptr);
    ImGuiHostShutdown();
    ClearMessageHooks();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
    LibTest::TearDown();
  }
  // One call run with scripted keys; the keys are let go afterwards.
  const TValue& CallWithKeys(const std::string& name, const std::vector<LibArg>& args,
                             std::vector<scripted::Step> steps, int shot_frame = -1) {
    scripted::Script(steps, shot_frame);
    const TValue& v = Call(name, args);
    for (const scripted::Step& s : steps)
      if (s.key != SDL_SCANCODE_UNKNOWN) scripted::PushKey(s.key, false);
    ProcessPendingMessages();
    return v;
  }
  WindowId win_ = 0;
};

TEST_F(ScriptDialogsTest, BoxesAnswerThePlayersKeys) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    i32 pushed;
  };
  const Case cases[] = {
      {"msgbox_okcancel", SDL_SCANCODE_RETURN, 1},        {"msgbox_okcancel", SDL_SCANCODE_ESCAPE, 0},
      {"msgbox_warning_okcancel", SDL_SCANCODE_ESCAPE, 0}, {"msgbox_question_retrycancel", SDL_SCANCODE_ESCAPE, 0},
      {"msgbox_retrycancel", SDL_SCANCODE_R, 1},           {"msgbox_yesno", SDL_SCANCODE_Y, 1},
      {"msgbox_error_yesno", SDL_SCANCODE_N, 0},           {"msgbox_ok", SDL_SCANCODE_ESCAPE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + SDL_GetScancodeName(c.key));
    const TValue& v = CallWithKeys(c.name, {S("よろしいですか？")}, {Key(5, c.key)});
    EXPECT_EQ(v.payload.i, c.pushed);
    EXPECT_FALSE(ImGuiModalUp());
  }
}

TEST_F(ScriptDialogsTest, EnterStringTakesTypedJapanese) {
  const TValue& v = CallWithKeys("enter_string_dialog", {S("名前を入力してください"), S("太郎")},
                                 {Key(5, SDL_SCANCODE_END), Type(9, "と花子"), Key(13, SDL_SCANCODE_RETURN)});
  ASSERT_EQ(v.type, kTypeString);
  EXPECT_EQ(Cp932ToUtf8(v.payload.s->text), "太郎と花子");
  EXPECT_FALSE(IsTextInputEnabled());  // the input method is off again
}

class ScriptDialogsShot : public ScriptDialogsTest {
 protected:
  const char* Driver() override { return "x11"; }
  void SetUp() override {
    if (!std::getenv("QUENOR_SCRIPT_DIALOG_SCREENSHOT")) GTEST_SKIP() << "run by ScriptDialogsShot.ThroughXvfb";
    ScriptDialogsTest::SetUp();
  }
};

// The box over the game: a sprite's change not yet composed onto the front page was composed and
// painted before the box came up (blue behind the dimming, not the black the window showed
// before), the box face is in the middle with its text, and Esc answers Cancel.
TEST_F(ScriptDialogsShot, UnderX) {
  SetSdlGamePainter(nullptr);
  TPage* front = CreatePage24(640, 480, false);
  TPage* blue = CreatePage24(640, 480, false);
  ASSERT_TRUE(front && blue);
  ChangeFrontPage(front);
  ComposeFrame();
  ProcessPendingMessages();  // the window shows the black front page
  FillPageRect(blue, TRect{0, 0, 640, 480}, 0xC80000);  // blue in r | g << 8 | b << 16
  TSprite* sprite = NewSprite(blue, 0, 0, 640, 480, front);
  ASSERT_NE(sprite, nullptr);
  sprite->x = sprite->y = 0;
  MarkSpriteArea(sprite);
  ASSERT_EQ(front->Row(10)[30], 0);  // not on the front page until composed
  const TValue& box = CallWithKeys("msgbox_question_okcancel", {S("セーブしますか？"), I(3)}, {Key(8, SDL_SCANCODE_ESCAPE)}, 6);
  EXPECT_EQ(box.payload.i, 0);
  ASSERT_EQ(scripted::g_shot.size(), 640u * 480u);
  scripted::SaveShotIfAsked("QUENOR_SCRIPT_BOX_SHOT_BMP");
  const u32 corner = scripted::g_shot[10 * 640 + 10];
  // Dimmed blue: blue well above the other two, below full strength.
  EXPECT_GT(corner & 0xFF, 60u);
  EXPECT_LT(corner & 0xFF, 200u);
  EXPECT_LT((corner >> 16) & 0xFF, 20u);
  const scripted::Tally middle = scripted::TallyShot(240, 200, 160, 80);
  EXPECT_GT(middle.bright, middle.total / 3) << "no box face in the middle";
  EXPECT_GT(middle.dark, 30) << "no text in the box";

  const TValue& text = CallWithKeys("enter_string_dialog", {S("名前"), S("")}, {Type(5, "花子"), Key(12, SDL_SCANCODE_RETURN)}, 10);
  ASSERT_EQ(text.type, kTypeString);
  EXPECT_EQ(Cp932ToUtf8(text.payload.s->text), "花子");
  scripted::SaveShotIfAsked("QUENOR_SCRIPT_ENTRY_SHOT_BMP");
  const scripted::Tally dialog = scripted::TallyShot(200, 190, 240, 100);
  EXPECT_GT(dialog.bright, dialog.total / 4);
  EXPECT_GT(dialog.dark, 60);
  FreeSprite(sprite);
  ResetCompositorForTests();
  SetFrontPage(nullptr);
  ReleasePageAll();
}

TEST(ScriptDialogsScreenshot, ThroughXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_TRUE(scripted::RerunUnderXvfb("QUENOR_SCRIPT_DIALOG_SCREENSHOT", "ScriptDialogsShot.UnderX"));
}

}  // namespace
}  // namespace quenor
