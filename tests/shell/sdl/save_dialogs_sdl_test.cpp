// The slot dialog and the file chooser in the real game window, answered by keys pushed into
// SDL's queue: the slot each key sequence chooses, the page kept in the settings, the name typed
// into the save dialog; and, under a real X server, the dialog's face with the chosen slot's
// thumbnail shown 1:1.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>

#include "files/main_window.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/save_dialogs_imgui.h"
#include "platform/sdl/scripted_keys.h"
#include "shell/save_slots.h"
#include "shell/save_test_util.h"
#include "platform/sdl/sdl_test_env.h"

namespace quenor::savetest {
namespace {

using scripted::Key;
using scripted::Type;

constexpr i32 kThumbW = 80, kThumbH = 60;

class SaveDialogsSdl : public SaveTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", std::getenv("QUENOR_SLOT_DIALOG_SCREENSHOT") ? "x11" : "dummy", 1);
    SaveTest::SetUp();
    ResetWindowLayer();
    win_ = OpenSdlMainWindow("saves", 800, 600);
    ASSERT_NE(win_, 0u);
    ProcessPendingMessages();
    InstallInWindowSaveDialogs();
    // Page 1: slot 101 with a chapter, a comment and a red thumbnail, slot 103 without one;
    // the automatic save.
    HandSave one;
    one.title = SJ("第一章∵森の中");
    one.thumb_w = kThumbW;
    one.thumb_h = kThumbH;
    for (i32 i = 0; i < kThumbW * kThumbH; ++i) one.thumb.insert(one.thumb.end(), {0, 0, 255});
    WriteFile("savedata/quenor_0101.sav", one.Bytes());
    HandSave three;
    three.title = "three";
    WriteFile("savedata/quenor_0103.sav", three.Bytes());
    HandSave last;
    last.title = "auto";
    WriteFile("savedata/quenor_last.sav", last.Bytes());
  }
  void TearDown() override {
    SetSdlBeforePresentHook(nullptr);
    SetSlotDialogBackend(nullptr);
    SetFileChooserBackend(nullptr);
    ImGuiHostShutdown();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
    SaveTest::TearDown();
  }
  WindowId win_ = 0;
};

TEST_F(SaveDialogsSdl, KeysChooseASlotMoveBetweenPagesAndCancel) {
  struct Case {
    const char* what;
    i32 mode;
    std::vector<scripted::Step> steps;
    i32 slot;
    i32 base_after;  // the page kept in the settings
    bool right_click = false;
  };
  const Case cases[] = {
      {"load the first row", 1, {Key(4, SDL_SCANCODE_DOWN), Key(8, SDL_SCANCODE_RETURN)}, 101, 101},
      {"an empty row cannot be loaded", 1,
       {Key(4, SDL_SCANCODE_DOWN), Key(8, SDL_SCANCODE_DOWN), Key(12, SDL_SCANCODE_RETURN), Key(16, SDL_SCANCODE_ESCAPE)},
       -1, 101},
      {"the third row", 1,
       {Key(4, SDL_SCANCODE_DOWN), Key(8, SDL_SCANCODE_DOWN), Key(12, SDL_SCANCODE_DOWN), Key(16, SDL_SCANCODE_UP),
        Key(20, SDL_SCANCODE_DOWN), Key(24, SDL_SCANCODE_KP_ENTER)},
       103, 101},
      {"left of page 1 is the automatic page", 1,
       {Key(4, SDL_SCANCODE_LEFT), Key(10, SDL_SCANCODE_DOWN), Key(14, SDL_SCANCODE_RETURN)}, 10001, 1101},
      {"the automatic page stays for the next load", 1, {Key(4, SDL_SCANCODE_ESCAPE)}, -1, 1101},
      {"saving starts on page 1 and takes an empty row", 0,
       {Key(4, SDL_SCANCODE_DOWN), Key(8, SDL_SCANCODE_DOWN), Key(12, SDL_SCANCODE_RETURN)}, 102, 101},
      {"page 2", 0, {Key(4, SDL_SCANCODE_RIGHT), Key(10, SDL_SCANCODE_DOWN), Key(14, SDL_SCANCODE_RETURN)}, 201, 201},
      {"a right click cancels", 0, {Key(4, SDL_SCANCODE_DOWN)}, -1, 201, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<scripted::Step> steps = c.steps;
    scripted::Script(steps);
    if (c.right_click) {
      struct Click {
        static void Hook(WindowId w, SDL_Renderer* r) {
          scripted::BeforePresent(w, r);
          if (scripted::g_frames == 10 || scripted::g_frames == 12) {
            SDL_Event e{};
            e.type = scripted::g_frames == 10 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = SDL_GetWindowID(GetSdlWindow(MainSdlWindowId()));
            e.button.button = SDL_BUTTON_RIGHT;
            e.button.state = e.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = 20;
            e.button.y = 20;
            SDL_PushEvent(&e);
          }
        }
      };
      SetSdlBeforePresentHook(&Click::Hook);
    }
    EXPECT_EQ(RunLoadSaveDialog(c.mode, 0), c.slot);
    for (const scripted::Step& s : steps) scripted::PushKey(s.key, false);
    ProcessPendingMessages();
    EXPECT_FALSE(ImGuiModalUp());
    EXPECT_EQ(ReadInt("LOADSAVEDLG_NumBase", -1), c.base_after);
  }
}

TEST_F(SaveDialogsSdl, TheSaveDialogTakesATypedNameAndEscCancels) {
  struct Case {
    const char* what;
    std::vector<scripted::Step> steps;
    bool chosen;
    std::string path;  // UTF-8
  };
  const Case cases[] = {
      {"the default name as it stands", {Key(5, SDL_SCANCODE_RETURN)}, true, "savedata\\Title"},
      {"a typed name, characters CP932 lacks left out", {Key(5, SDL_SCANCODE_BACKSPACE), Type(9, "日記한1"),
                                                          Key(13, SDL_SCANCODE_RETURN)},
       true, "savedata\\日記1.sav"},
      {"Esc", {Type(5, "x"), Key(9, SDL_SCANCODE_ESCAPE)}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::Script(c.steps);
    std::string path;
    // The default name as the dialog opens is selected in full, so Backspace clears it.
    const bool chosen = ChooseSaveFile(&path, 1, "Title");
    for (const scripted::Step& s : c.steps)
      if (s.key != SDL_SCANCODE_UNKNOWN) scripted::PushKey(s.key, false);
    ProcessPendingMessages();
    EXPECT_EQ(chosen, c.chosen);
    if (c.chosen) EXPECT_EQ(Cp932ToUtf8(path).substr(0, c.path.size()), c.path);
  }
}

std::vector<u32> g_before;
void ShootTwice(WindowId w, SDL_Renderer* r) {
  scripted::BeforePresent(w, r);
  if (scripted::g_frames == 4) {
    g_before = scripted::g_shot;
    scripted::g_shot_frame = 14;
  }
}

// The red pixels of a shot and the rectangle they fill.
struct Red {
  int count = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Red RedOf(const std::vector<u32>& shot, int w) {
  Red r;
  for (size_t i = 0; i < shot.size(); ++i) {
    const u32 p = shot[i];
    if (((p >> 16) & 0xFF) < 250 || ((p >> 8) & 0xFF) > 5 || (p & 0xFF) > 5) continue;
    const int x = static_cast<int>(i % static_cast<size_t>(w)), y = static_cast<int>(i / static_cast<size_t>(w));
    ++r.count;
    r.x0 = std::min(r.x0, x);
    r.y0 = std::min(r.y0, y);
    r.x1 = std::max(r.x1, x);
    r.y1 = std::max(r.y1, y);
  }
  return r;
}

// Under a real X server: the dialog stands in the middle with its list; choosing slot 101 shows
// its thumbnail 1:1 and nothing else of the window changes.
TEST_F(SaveDialogsSdl, UnderX) {
  if (!std::getenv("QUENOR_SLOT_DIALOG_SCREENSHOT")) GTEST_SKIP() << "run by SaveDialogsSdl.ThroughXvfb";
  scripted::Script({Key(6, SDL_SCANCODE_DOWN), Key(20, SDL_SCANCODE_ESCAPE)}, 3);
  SetSdlBeforePresentHook(&ShootTwice);
  EXPECT_EQ(RunLoadSaveDialog(1, 0), -1);
  ASSERT_EQ(g_before.size(), 800u * 600u);
  ASSERT_EQ(scripted::g_shot.size(), 800u * 600u);
  scripted::SaveShotIfAsked("QUENOR_SLOT_DIALOG_SHOT_BMP");
  // Before a row is chosen there is no preview; the dialog's face fills the middle.
  EXPECT_EQ(RedOf(g_before, 800).count, 0);
  std::swap(g_before, scripted::g_shot);
  const scripted::Tally face = scripted::TallyShot(140, 140, 520, 300);
  std::swap(g_before, scripted::g_shot);
  EXPECT_GT(face.bright, face.total / 3) << "no dialog face";
  EXPECT_GT(face.dark, 500) << "no list text";
  EXPECT_EQ(scripted::TallyShot(0, 0, 8, 8).bright, 0);  // the game is dimmed around it
  // The thumbnail, 80 x 60 pixels of red.
  const Red red = RedOf(scripted::g_shot, 800);
  EXPECT_EQ(red.count, kThumbW * kThumbH);
  EXPECT_EQ(red.x1 - red.x0 + 1, kThumbW);
  EXPECT_EQ(red.y1 - red.y0 + 1, kThumbH);
  EXPECT_GT(red.y0, 300) << "the preview stands below the list";
  EXPECT_LT(red.x0, 400) << "the preview stands at the left";
}

// Save titles and file names may hold characters beyond the font's Japanese ranges (here
// Cyrillic and Greek letters CP932 has): the dialogs add them to the font instead of drawing "?".
TEST_F(SaveDialogsSdl, CharactersOfTitlesAndNamesBeyondTheFontsRangesAreAddedToIt) {
  ASSERT_TRUE(ImGuiHostInit(win_));
  const auto has = [](ImWchar c) { return ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c) != nullptr; };
  ASSERT_FALSE(has(0x0416)) << "Ж is already in the font: the test would show nothing";
  ASSERT_FALSE(has(0x03A9));
  ASSERT_FALSE(has(0x0434));
  HandSave odd;
  odd.title = SJ("Жの章∵Ωの印");
  WriteFile("savedata/quenor_0105.sav", odd.Bytes());
  scripted::Script({Key(4, SDL_SCANCODE_ESCAPE)});
  EXPECT_EQ(RunLoadSaveDialog(1, 0), -1);
  scripted::PushKey(SDL_SCANCODE_ESCAPE, false);
  ProcessPendingMessages();
  EXPECT_TRUE(has(0x0416)) << "the slot list's chapter";
  EXPECT_TRUE(has(0x03A9)) << "the slot list's comment";
  WriteFile("savedata/д.sav", odd.Bytes());  // host names are UTF-8
  scripted::Script({Key(5, SDL_SCANCODE_ESCAPE)});
  std::string path;
  EXPECT_FALSE(ChooseSaveFile(&path, 0, ""));
  scripted::PushKey(SDL_SCANCODE_ESCAPE, false);
  ProcessPendingMessages();
  EXPECT_TRUE(has(0x0434)) << "the file list's name";
}

TEST_F(SaveDialogsSdl, ThroughXvfb) {
  if (std::getenv("QUENOR_SLOT_DIALOG_SCREENSHOT")) GTEST_SKIP() << "the run under X itself";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_TRUE(scripted::RerunUnderXvfb("QUENOR_SLOT_DIALOG_SCREENSHOT", "SaveDialogsSdl.UnderX"));
}

}  // namespace
}  // namespace quenor::savetest
