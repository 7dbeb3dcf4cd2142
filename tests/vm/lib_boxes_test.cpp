// Script-level checks of the message-box calls: buttons, icons and results of all fifteen, the
// text made of every argument, the frame composed first, skip mode off afterwards, and the
// error boxes' log and their silence in the quiet mode.
#include <fstream>

#include "files/main_window.h"
#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "lib_test_util.h"
#include "platform/box.h"
#include "platform/window.h"

namespace quenor::libtest {
namespace {

class LibBoxesTest : public LibTest {
 protected:
  std::string LogText() {
    std::ifstream in(root_ / "debugout.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

int g_answer = 0;
i32 g_dirty_at_box = -1;
int AnswerAndLook(std::string_view) {
  g_dirty_at_box = FindDirtyGrid(GetFrontPage())->anyDirty;
  return g_answer;
}

TEST_F(LibBoxesTest, EveryCallShowsItsButtonsAndIconAndAnswersAsTheTableSays) {
  struct Case {
    const char* name;
    u32 style;
    int answer;  // what the player presses
    i32 pushed;
  };
  const Case cases[] = {
      {"msgbox_ok", kBoxOk, kBoxResultOk, 0},
      {"msgbox_okcancel", kBoxOkCancel, kBoxResultOk, 1},
      {"msgbox_okcancel", kBoxOkCancel, kBoxResultCancel, 0},
      {"msgbox_yesno", kBoxYesNo, kBoxResultYes, 1},
      {"msgbox_yesno", kBoxYesNo, kBoxResultNo, 0},
      {"msgbox_retrycancel", kBoxRetryCancel, kBoxResultRetry, 1},
      {"msgbox_retrycancel", kBoxRetryCancel, kBoxResultCancel, 0},
      {"msgbox_warning", kBoxOk | kBoxIconWarning, kBoxResultOk, 0},
      {"msgbox_warning_okcancel", kBoxOkCancel | kBoxIconWarning, kBoxResultOk, 1},
      {"msgbox_warning_yesno", kBoxYesNo | kBoxIconWarning, kBoxResultNo, 0},
      {"msgbox_question", kBoxOk | kBoxIconQuestion, kBoxResultOk, 0},
      {"msgbox_question_okcancel", kBoxOkCancel | kBoxIconQuestion, kBoxResultCancel, 0},
      {"msgbox_question_yesno", kBoxYesNo | kBoxIconQuestion, kBoxResultYes, 1},
      {"msgbox_question_retrycancel", kBoxRetryCancel | kBoxIconQuestion, kBoxResultRetry, 1},
      {"0x6E7F7FB7", kBoxRetryCancel | kBoxIconQuestion, kBoxResultRetry, 1},  // its second key
      {"msgbox_error", kBoxOk | kBoxIconError, kBoxResultOk, 0},
      {"msgbox_error_okcancel", kBoxOkCancel | kBoxIconError, kBoxResultOk, 1},
      {"msgbox_error_yesno", kBoxYesNo | kBoxIconError, kBoxResultNo, 0},
      {"msgbox_error_retrycancel", kBoxRetryCancel | kBoxIconError, kBoxResultCancel, 0},
  };
  // A front page with changes not yet drawn: the box must find them composed.
  TPage* front = CreatePage24(16, 8, false);
  ASSERT_NE(front, nullptr);
  ChangeFrontPage(front);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" answered ") + std::to_string(c.answer));
    boxes_.Clear();
    MarkWholePageDirty(front);
    ASSERT_EQ(FindDirtyGrid(front)->anyDirty, 1);
    g_answer = c.answer;
    g_dirty_at_box = -1;
    boxes_.PushAction(&AnswerAndLook);
    EXPECT_EQ(CallInt(c.name, {S("残り"), I(3), F(1.5f), S("回")}), c.pushed);
    const auto records = boxes_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].style, c.style);  // not topmost
    EXPECT_EQ(Cp932ToUtf8(records[0].text), "残り 3 1.500000 回 ");
    EXPECT_EQ(g_dirty_at_box, 0);
  }
  ResetCompositorForTests();
  ResetPresenterForTests();
  ReleasePageAll();
}

TEST_F(LibBoxesTest, NoArgumentsShowAnEmptyBoxCaptionedWithTheWindowTitle) {
  ResetWindowLayer();
  WindowDesc d;
  d.title = SJ("ゲーム(12)");
  d.main = true;
  const WindowId w = CreateAppWindow(d);
  ASSERT_NE(w, 0u);
  SetMainWindow(w);
  NullWindow().raised.clear();
  boxes_.PushAnswer(kBoxResultOk);
  EXPECT_EQ(CallInt("msgbox_ok"), 0);
  const auto records = boxes_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "");
  EXPECT_EQ(Cp932ToUtf8(records[0].caption), "ゲーム(12)");
  EXPECT_EQ(NullWindow().raised, std::vector<WindowId>{w});  // brought to the front first
  SetMainWindow(0);
  ResetWindowLayer();
}

TEST_F(LibBoxesTest, QuietModeErrorBoxesShowAndLogNothingAndAgree) {
  ForceScriptErrorMode(1);
  struct Case {
    const char* name;
    i32 pushed;
  };
  for (const Case& c : {Case{"msgbox_error", 0}, Case{"msgbox_error_okcancel", 1}, Case{"msgbox_error_yesno", 1},
                        Case{"msgbox_error_retrycancel", 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallInt(c.name, {S("x")}), c.pushed);
  }
  EXPECT_TRUE(boxes_.Records().empty());
  // The other boxes still ask.
  boxes_.PushAnswer(kBoxResultYes);
  EXPECT_EQ(CallInt("msgbox_yesno", {S("x")}), 1);
  EXPECT_EQ(boxes_.Records().size(), 1u);
  ForceScriptErrorMode(0);
  EXPECT_EQ(LogText(), "");
}

TEST_F(LibBoxesTest, ErrorBoxesLogTheirArgumentsAndTheStack) {
  boxes_.PushAnswer(kBoxResultOk);
  ASSERT_TRUE(Run(" line 12\n" + CallSource("msgbox_error_okcancel", {S("壊れた"), I(7)})));
  const std::string log = LogText();  // the log is kept in UTF-8
  ASSERT_GT(log.size(), 12u);
  EXPECT_EQ(log.substr(11), " 壊れた 7 \nt.qns(12)\n-------------------\n");
}

int TurnSkipOn(std::string_view) {
  SetSkipAll(true);
  return kBoxResultOk;
}

TEST_F(LibBoxesTest, SkipModeIsOffAfterTheBox) {
  // Skip mode on before the box: every call turns it off first.
  for (const char* name : {"msgbox_ok", "msgbox_error"}) {
    SetSkipMode(4);
    ASSERT_TRUE(IsSkipAll());
    boxes_.PushAnswer(kBoxResultOk);
    CallInt(name);
    EXPECT_FALSE(IsSkipAll()) << name;
  }
  // Turned on by something run while the box is up: the error boxes turn it off once more.
  boxes_.PushAction(&TurnSkipOn);
  EXPECT_EQ(CallInt("msgbox_error_okcancel"), 1);
  EXPECT_FALSE(IsSkipAll());
  boxes_.PushAction(&TurnSkipOn);
  EXPECT_EQ(CallInt("msgbox_okcancel"), 1);
  EXPECT_TRUE(IsSkipAll());
  SetSkipMode(0);
}

}  // namespace
}  // namespace quenor::libtest
