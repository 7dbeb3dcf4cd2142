// The in-window text-entry dialog: typed text (as the input method commits it) in CP932, the
// byte limit, characters the code page lacks, OK and Cancel by key, the pump kept going, and a
// screenshot of the dialog under a real X server.
#include "platform/sdl/entry_dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "files/main_window.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "scripted_keys.h"
#include "sdl_test_env.h"

namespace quenor {
namespace {

using scripted::Key;
using scripted::Type;

class EntryDialogTest : public SdlWindowFixture {
 protected:
  void SetUp() override {
    SdlWindowFixture::SetUp();
    InstallInWindowTextEntryBackend();
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    SetTextEntryBackend(nullptr);
    ImGuiHostShutdown();
    SdlWindowFixture::TearDown();
  }
};

TextEntryRequest Request(std::string initial_utf8, size_t max_bytes = 2047, bool can_cancel = false) {
  TextEntryRequest r;
  r.caption = SJ("名前の入力");
  r.prompt = SJ("名前を入力してください");
  r.initial = Utf8ToCp932(initial_utf8);
  r.max_bytes = max_bytes;
  r.can_cancel = can_cancel;
  return r;
}

TEST_F(EntryDialogTest, TypedTextIsAnsweredInCp932WithinTheLimit) {
  struct Case {
    const char* what;
    TextEntryRequest request;
    std::vector<scripted::Step> steps;
    std::optional<std::string> expected;  // UTF-8; nothing for a cancelled dialog
  };
  const Case cases[] = {
      {"letters then Enter", Request(""), {Type(5, "abc"), Key(9, SDL_SCANCODE_RETURN)}, "abc"},
      {"the default text is selected", Request("太郎"), {Type(5, "花子"), Key(9, SDL_SCANCODE_RETURN)}, "花子"},
      {"after the default text", Request("太郎"), {Key(5, SDL_SCANCODE_END), Type(9, "様"), Key(13, SDL_SCANCODE_RETURN)}, "太郎様"},
      {"committed Japanese", Request(""), {Type(5, "日本語ｶﾅ"), Key(9, SDL_SCANCODE_RETURN)}, "日本語ｶﾅ"},
      {"backspace", Request(""), {Type(5, "abc"), Key(8, SDL_SCANCODE_BACKSPACE), Key(14, SDL_SCANCODE_RETURN)}, "ab"},
      {"characters CP932 lacks are not taken", Request(""), {Type(5, "a한😀b"), Key(9, SDL_SCANCODE_RETURN)}, "ab"},
      {"limit in bytes, whole characters", Request("", 5), {Type(5, "あいう"), Key(9, SDL_SCANCODE_RETURN)}, "あい"},
      {"limit with half-width kana", Request("", 5), {Type(5, "ｱｲｳｴｵｶ"), Key(9, SDL_SCANCODE_RETURN)}, "ｱｲｳｴｵ"},
      {"Esc without Cancel keeps the typed text", Request(""),
       {Type(5, "xyz"), Key(8, SDL_SCANCODE_ESCAPE), Type(14, "w"), Key(18, SDL_SCANCODE_RETURN)}, "xyzw"},
      {"Esc cancels where it can", Request("x", 2047, true), {Type(5, "yz"), Key(9, SDL_SCANCODE_ESCAPE)}, std::nullopt},
      {"Enter on the keypad", Request("", 2047, true), {Type(5, "q"), Key(9, SDL_SCANCODE_KP_ENTER)}, "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::Script(c.steps);
    const std::optional<std::string> answer = AskTextEntry(c.request);
    for (const scripted::Step& s : c.steps)
      if (s.key != SDL_SCANCODE_UNKNOWN) scripted::PushKey(s.key, false);
    ProcessPendingMessages();
    ASSERT_EQ(answer.has_value(), c.expected.has_value());
    if (answer) EXPECT_EQ(Cp932ToUtf8(*answer), *c.expected);
    EXPECT_FALSE(ImGuiModalUp());
  }
}

std::atomic<bool> g_timer_seen{false};
int SeesTimer(WindowId, u32 msg, u64, i64) {
  if (msg == WM_TIMER) g_timer_seen = true;
  return 0;
}

TEST_F(EntryDialogTest, TheNestedLoopKeepsPumpingTheGamesMessages) {
  AddMessageHook(&SeesTimer);
  g_timer_seen = false;
  SetWindowTimer(win_, 9, 5);
  // Enter only once the timer has been seen (bounded by the frame limit).
  scripted::Script({Type(3, "t")});
  std::optional<std::string> answer;
  struct Gate {
    static void Hook(WindowId w, SDL_Renderer* r) {
      scripted::BeforePresent(w, r);
      static int pressed_at = -1;
      if (scripted::g_frames == 1) pressed_at = -1;
      if (g_timer_seen && pressed_at < 0 && scripted::g_frames > 4) {
        pressed_at = scripted::g_frames;
        scripted::PushKey(SDL_SCANCODE_RETURN, true);
      }
    }
  };
  SetSdlBeforePresentHook(&Gate::Hook);
  answer = AskTextEntry(Request(""));
  scripted::PushKey(SDL_SCANCODE_RETURN, false);
  KillWindowTimer(win_, 9);
  RemoveMessageHook(&SeesTimer);
  EXPECT_TRUE(g_timer_seen);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "t");
}

std::vector<u32> g_before;
void ShootTwice(WindowId w, SDL_Renderer* r) {
  scripted::BeforePresent(w, r);
  if (scripted::g_frames == 6) {
    g_before = scripted::g_shot;
    scripted::g_shot_frame = 14;
  }
}

// Under a real X server: the dialog stands in the middle of the window with its prompt, and the
// typed text shows in its field.
TEST(EntryDialogScreenshot, UnderX) {
  if (!std::getenv("QUENOR_ENTRY_SCREENSHOT")) GTEST_SKIP() << "run by EntryDialogScreenshot.ThroughXvfb";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const WindowId win = OpenSdlMainWindow("shot", 640, 480);
  ASSERT_NE(win, 0u);
  InstallInWindowTextEntryBackend();
  // A shot before typing (frame 6) and one after (frame 14), then Enter.
  scripted::Script({Type(8, "太郎です"), Key(20, SDL_SCANCODE_RETURN)}, 6);
  SetSdlBeforePresentHook(&ShootTwice);
  const std::optional<std::string> answer = AskTextEntry(Request(""));
  SetSdlBeforePresentHook(nullptr);
  SetTextEntryBackend(nullptr);
  ImGuiHostShutdown();
  SetMainWindow(0);
  UninstallSdlWindowBackend();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(Cp932ToUtf8(*answer), "太郎です");
  ASSERT_EQ(g_before.size(), 640u * 480u);
  ASSERT_EQ(scripted::g_shot.size(), 640u * 480u);
  scripted::SaveShotIfAsked("QUENOR_ENTRY_SHOT_BMP");
  // The dialog (about 330 pixels wide) stands in the middle: its face is bright and holds text.
  const scripted::Tally middle = scripted::TallyShot(200, 190, 240, 100);
  std::fprintf(stderr, "dialog area: %d bright, %d dark of %d\n", middle.bright, middle.dark, middle.total);
  EXPECT_GT(middle.bright, middle.total / 4) << "no dialog face in the middle of the window";
  EXPECT_GT(middle.dark, 100) << "no prompt drawn";
  // Outside it the game is dimmed, not covered.
  const scripted::Tally corner = scripted::TallyShot(0, 0, 100, 100);
  EXPECT_EQ(corner.bright, 0);
  // Typing changed the dialog's pixels (the field shows the text) and nothing outside it.
  int changed_inside = 0, changed_outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const size_t i = static_cast<size_t>(y) * 640 + x;
      if (g_before[i] == scripted::g_shot[i]) continue;
      (x > 150 && x < 490 && y > 150 && y < 330 ? changed_inside : changed_outside)++;
    }
  EXPECT_GT(changed_inside, 50) << "the typed text did not show";
  EXPECT_EQ(changed_outside, 0);
}

TEST(EntryDialogScreenshot, ThroughXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_TRUE(scripted::RerunUnderXvfb("QUENOR_ENTRY_SCREENSHOT", "EntryDialogScreenshot.UnderX"));
}

}  // namespace
}  // namespace quenor
