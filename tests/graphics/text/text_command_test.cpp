// Text commands: field encoding and decoding, every letter of the executor with what it changes,
// logs and raises, the one-shot that drops a newline at the origin, replays that ignore live
// commands, and the calls that write commands.
#include <cstring>

#include "message_test_util.h"
#include "vm/script_clock.h"

namespace quenor::texttest {
namespace {

TEST_F(MessageTest, FieldsAreWrittenAsLowerHexAndReadInEitherCase) {
  EXPECT_EQ(EncodeTextCommand('c', {0xFF0000, -1}), "c0x00ff00000xffffffff");
  EXPECT_EQ(EncodeTextCommand('f', {20, -1, 25, 0}, SJ("ＭＳ 明朝")), std::string("f0x000000140xffffffff0x000000190x00000000") + SJ("ＭＳ 明朝"));
  EXPECT_EQ(EncodeTextCommand('w', {}), "w");
  struct Case {
    const char* command;
    i32 offset;
    i32 value;
  } cases[] = {
      {"s0xffffff9d", 1, -99},
      {"s0xFFFFFF9D", 1, -99},
      {"s0xFfFfFf9D", 1, -99},
      {"c0x00ff00000x7fffffff", 11, 0x7FFFFFFF},
      {"c0x00ff00000x80000000", 11, static_cast<i32>(0x80000000u)},
      {"s0x000000zz", 1, 0},    // characters outside the table count 0
      {"s0x0000001g", 1, 0x10},
      {"s0x12", 1, 0x12},       // cut short: the digits that are there
      {"s", 11, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTextCommandField(c.command, c.offset), c.value) << c.command;
}

class ExecutorTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    HookEvents();
    Prepare();
  }
  // The console at (10, 20) 300 x 200 with the cursor at (50, 70), indent 4, speed 30.
  void Prepare() {
    ResetMessageTextForTests();
    TFontRecord& c = MessageConsole();
    c.console_x = 10, c.console_y = 20, c.console_w = 300, c.console_h = 200;
    c.cursor_x = 50, c.cursor_y = 70;
    c.indent = 4;
    c.no_wait = 0;
    c.speed = 30;
    TMessageTextState& s = MessageText();
    std::strcpy(s.current_text, "current");
    std::strcpy(s.first_line_text, "first");
    s.first_line_pending = 1;
    s.voice_count = 2;
    std::strcpy(s.voices[0].file, "v0");
  }
};

TEST_F(ExecutorTest, EachLetterChangesTheConsoleAndRaisesItsEvent) {
  struct Case {
    std::string command;
    const char* changes;  // the console and state after it, as State() prints them
    std::string events;
  } cases[] = {
      {"N", "cur 14,95 nw 0 sp 30 ind 4 flp 0 text current/first voices 2", "04AE36BD"},
      {"n", "cur 14,95 nw 0 sp 30 ind 4 flp 0 text /first voices 2", "04AE36BD"},
      {"P", "cur 50,70 nw 0 sp -1 ind 4 flp 1 text current/first voices 2", "7EE67053"},
      {"p", "cur 50,70 nw 0 sp -1 ind 4 flp 1 text current/first voices 2", "20CE505D"},
      {"l0x000000640x000000c8", "cur 100,200 nw 0 sp 30 ind 4 flp 1 text current/first voices 2", ""},
      {"s0x00000028", "cur 50,70 nw 0 sp 40 ind 4 flp 1 text current/first voices 2", ""},
      {"z", "cur 50,70 nw 1 sp 30 ind 4 flp 1 text current/first voices 2", ""},
      {"w", "cur 10,20 nw 0 sp -1 ind 0 flp 1 text / voices 0", "93B38A0B"},
      {"q", "cur 50,70 nw 0 sp 30 ind 4 flp 1 text current/first voices 2", ""},
  };
  for (const Case& c : cases) {
    Prepare();
    ExecTextCommand(c.command.c_str(), 1);
    const TFontRecord& k = MessageConsole();
    const TMessageTextState& s = MessageText();
    char state[160];
    std::snprintf(state, sizeof state, "cur %d,%d nw %d sp %d ind %d flp %d text %s/%s voices %d", k.cursor_x, k.cursor_y,
                  k.no_wait, k.speed, k.indent, s.first_line_pending, s.current_text, s.first_line_text, s.voice_count);
    EXPECT_EQ(state, std::string(c.changes)) << c.command;
    EXPECT_EQ(Keys(TakeRaised()), c.events) << c.command;
    EXPECT_EQ(LogBodies(), std::vector<std::string>{"\\" + c.command}) << c.command;
  }
}

TEST_F(ExecutorTest, ColoursFontsValuesStringsAndTheSavedConsole) {
  ExecTextCommand("c0x00ff00000x010000ff", 1);
  EXPECT_EQ(MessageConsole().color, 0xFF0000u);
  EXPECT_EQ(MessageConsole().shadow, 0x10000FFu);
  // A face with 明朝, a size, the width from the size, the pitch, the proportional flag kept.
  MessageConsole().proportional = 1;
  ExecTextCommand((EncodeTextCommand('f', {24, -1, 30, -1}) + SJ("ＭＳ 明朝")).c_str(), 1);
  const TFontRecord& c = MessageConsole();
  EXPECT_STREQ(c.face, SJ("ＭＳ 明朝"));
  EXPECT_EQ(c.mincho, 1);
  EXPECT_EQ(c.size, 24);
  EXPECT_EQ(c.width, 12);
  EXPECT_EQ(c.line_pitch, 30);
  EXPECT_EQ(c.proportional, 1);
  // -1 keeps the size and pitch; an empty face keeps the face.
  ExecTextCommand(EncodeTextCommand('f', {-1, 7, -1, 0}).c_str(), 1);
  EXPECT_STREQ(c.face, SJ("ＭＳ 明朝"));
  EXPECT_EQ(c.size, 24);
  EXPECT_EQ(c.width, 7);
  EXPECT_EQ(c.proportional, 0);
  // "g" pushes fields 51 to 1, skipping -99; "x" pushes its string.
  ExecTextCommand(EncodeTextCommand('g', {1, 2, 3, 4, -99, -99}).c_str(), 1);
  ExecTextCommand("xhello", 1);
  std::vector<Raised> r = TakeRaised();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].key, kEventValues);
  EXPECT_EQ(r[0].args, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(r[1].key, kEventString);
  EXPECT_EQ(r[1].args, std::vector<std::string>{"hello"});
  // "o" saves the console and moves the cursor; "r" brings all of it back.
  ExecTextCommand(EncodeTextCommand('o', {5, -3}).c_str(), 1);
  EXPECT_EQ(c.cursor_x, 55);
  EXPECT_EQ(c.cursor_y, 67);
  EXPECT_EQ(MessageText().console_saved, 1);
  MessageConsole().color = 0x123456;
  ExecTextCommand("r", 1);
  EXPECT_EQ(c.cursor_x, 50);
  EXPECT_EQ(c.cursor_y, 70);
  EXPECT_EQ(c.color, 0xFF0000u);
  EXPECT_EQ(MessageText().console_saved, 0);
}

TEST_F(ExecutorTest, PausesSetTheFrameWakeTimeUnlessNoWaitIsOn) {
  SetScriptTime(5000);
  CurrentFrame()->wake_time = 0;
  MessageConsole().no_wait = 1;
  ExecTextCommand("t0x000003e8", 1);
  EXPECT_EQ(CurrentFrame()->wake_time, 0u);  // no-wait is on
  ExecTextCommand("P", 1);
  ExecTextCommand("t0x000003e8", 1);
  EXPECT_EQ(CurrentFrame()->wake_time, 6000u);
  TakeRaised();
}

TEST_F(ExecutorTest, ANewlineAtTheOriginIsDroppedOnceAfterTheOneShot) {
  TFontRecord& c = MessageConsole();
  c.cursor_x = c.console_x;
  c.cursor_y = c.console_y;
  CallInt("text_skip_origin_newline");
  ExecTextCommand("n", 1);
  EXPECT_EQ(c.cursor_y, 20);
  EXPECT_TRUE(LogBodies().empty());
  // Spent: the next "n" runs.
  ExecTextCommand("n", 1);
  EXPECT_EQ(c.cursor_y, 45);
  // Any other command spends it too; away from the origin it never drops anything.
  CallInt("text_skip_origin_newline");
  ExecTextCommand("z", 1);
  c.cursor_x = c.console_x;
  c.cursor_y = c.console_y;
  ExecTextCommand("n", 1);
  EXPECT_EQ(c.cursor_y, 45);
  // Only a plain "n" is dropped.
  c.cursor_x = c.console_x;
  c.cursor_y = c.console_y;
  CallInt("text_skip_origin_newline");
  ExecTextCommand("N", 1);
  EXPECT_EQ(c.cursor_y, 45);
  EXPECT_EQ(LogBodies(), (std::vector<std::string>{"\\n", "\\z", "\\n", "\\N"}));
  TakeRaised();
}

TEST_F(ExecutorTest, DuringAReplayLiveCommandsAreIgnoredButTextColorStillSetsTheColours) {
  SetReplayRunning(true);
  CallInt("text_locate", {I(1), I(2)});
  EXPECT_EQ(MessageConsole().cursor_x, 50);
  CallInt("text_color", {I(0x00FF00), I(0x20000FF)});
  EXPECT_EQ(MessageConsole().color, 0x00FF00u);
  EXPECT_EQ(MessageConsole().shadow, 0x20000FFu);
  // Replayed commands run, and nothing is logged.
  ExecTextCommand("l0x000000010x00000002", 0);
  EXPECT_EQ(MessageConsole().cursor_x, 1);
  EXPECT_TRUE(LogBodies().empty());
  SetReplayRunning(false);
}

TEST_F(ExecutorTest, TheWriterCallsBuildTheirCommands) {
  CallInt("text_color", {I(0xFF)});
  CallInt("text_font", {S(SJ("ＭＳ 明朝"))});
  CallInt("text_locate", {I(-5), I(7)});
  EXPECT_EQ(CallInt("text_new_page"), 0);
  const std::vector<std::string> expect = {
      "\\c0x000000ff0xffffffff",
      std::string("\\f0xffffffff0xffffffff0xffffffff0x00000000") + SJ("ＭＳ 明朝"),
      "\\l0xfffffffb0x00000007",
      "\\w",
  };
  EXPECT_EQ(LogBodies(), expect);
  // text_font with only a face: size and pitch kept, the width half the size, proportional 0.
  const TFontRecord& c = MessageConsole();
  EXPECT_EQ(c.mincho, 1);
  EXPECT_EQ(c.size, 20);
  EXPECT_EQ(c.width, 10);
  EXPECT_EQ(c.line_pitch, 25);
  EXPECT_EQ(c.shadow, kNoShadow);
  EXPECT_EQ(Keys(TakeRaised()), "93B38A0B");
}

}  // namespace
}  // namespace quenor::texttest
