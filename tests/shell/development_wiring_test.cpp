// The development features start-up connects: the about box's OK gives the watch list and the
// editor command to the engine, and the copy key copies the page-source text.
#include "dialog_test_util.h"
#include "files/main_window.h"
#include "platform/window.h"
#include "shell/command_hook.h"
#include "shell/startup.h"
#include "shell/startup_development.h"
#include "vm/script_errors.h"
#include "vm/watch_list.h"

namespace quenor::shelltest {
namespace {

// Drives the about box and the main command hook from end to end to check what
// InstallDevelopmentCommands connects. A test starts from a reset watch list and start-up state
// with the script error mode forced to 0, and only then are the commands installed. TearDown takes
// back the hook, the dialog services and the forced mode, which live outside the fixture and would
// otherwise reach the next test.
class DevelopmentWiringTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetWatchListForTests();
    ResetStartupStateForTests();
    ForceScriptErrorMode(0);
    InstallDevelopmentCommands();
  }
  void TearDown() override {
    ResetCommandHookForTests();
    ResetDialogServicesForTests();
    ResetWatchListForTests();
    ResetStartupStateForTests();
    ForceScriptErrorMode(-1);
    DialogTest::TearDown();
  }
};

TEST_F(DevelopmentWiringTest, TheAboutBoxsOkGivesItsWatchListAndEditorCommandToTheEngine) {
  Start();
  // An older list is in place first, so the check after OK also shows that the box's text replaces
  // the list and is not added to it.
  SetWatchList("@old");
  Play(OpenAboutDialog, [](TDialog& d) {
    PlayerType(d, 1011, "@score #flag");
    PlayerType(d, 1010, "vi +%line% %fn%");
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(GetWatchList(), "@score #flag");
  EXPECT_EQ(GetEditorCommand(), "vi +%line% %fn%");
  // Cancel hands nothing over.
  Play(OpenAboutDialog, [](TDialog& d) {
    PlayerType(d, 1011, "@other");
    PlayerEscape(d);
  });
  EXPECT_EQ(GetWatchList(), "@score #flag");
}

TEST_F(DevelopmentWiringTest, TheCopyKeyCopiesThePageSourceTextWithTwoLineBreaks) {
  WindowDesc desc;
  desc.title = "dev";
  desc.main = true;
  desc.visible = false;
  const WindowId w = CreateAppWindow(desc);
  SetMainWindow(w);
  BeginPageSourceLog();
  AppendPageSourceLog("first line");
  AppendPageSourceLog("\r\n");
  // Read before the key press: the expected clipboard text is whatever the log holds at this
  // point, plus two CR LF pairs.
  const std::string page = GetPageSourceText();
  ASSERT_NE(page.find("first line\r\n"), std::string::npos) << page;
  // With a known text in the clipboard, a key press that copies nothing fails the comparison
  // below.
  SetClipboardText("before");
  MainCommandHook(w, WM_KEYDOWN, 'C', 0);
  std::string copied;
  ASSERT_TRUE(GetClipboardText(&copied));
  EXPECT_EQ(copied, page + "\r\n\r\n");
  SetMainWindow(0);
  ResetWindowLayer();
}

}  // namespace
}  // namespace quenor::shelltest
