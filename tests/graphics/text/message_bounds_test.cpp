// What the message state bounds and resets: the pending message cut at 1,023 bytes, the
// captured texts at 1,027, the voice-list calls outside the 20 records, the runtime reset,
// a released console page, and a replay that ends with its thread.
#include "message_test_util.h"

namespace quenor::texttest {
namespace {

TEST_F(MessageTest, APendingMessageIsCutAt1023BytesNeverInsideACharacter) {
  const std::string wide = SJ("あ");
  std::string half;
  for (int i = 0; i < 300; ++i) half += wide;  // 600 bytes
  AppendMessageText(half);
  ASSERT_NE(PendingMessage(), nullptr);
  EXPECT_EQ(std::strlen(PendingMessage()), 600u);
  AppendMessageText(half);
  // 1,023 would split the 512th character: 1,022 bytes stay.
  EXPECT_EQ(std::strlen(PendingMessage()), 1022u);
  AppendMessageText("x");
  EXPECT_EQ(std::strlen(PendingMessage()), 1023u);
  EXPECT_EQ(PendingMessage()[1022], 'x');
  AppendMessageText("more");
  EXPECT_EQ(std::strlen(PendingMessage()), 1023u);
  // Appending moved the text between slots: one is busy.
  int busy = 0;
  for (const TMessageSlot& s : MessageText().slots) busy += s.busy;
  EXPECT_EQ(busy, 1);
  FreePendingMessage();
  EXPECT_EQ(PendingMessage(), nullptr);
}

TEST_F(MessageTest, CapturedTextsAndVoiceListReadsStayInsideTheirRecords) {
  char buffer[kCapturedTextBytes] = "";
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += SJ("い");
  AppendCapturedText(buffer, wide);
  EXPECT_EQ(std::strlen(buffer), 1026u);  // 1,027 would split a character
  AppendCapturedText(buffer, "z");
  EXPECT_EQ(std::strlen(buffer), 1027u);
  AppendCapturedText(buffer, "zz");
  EXPECT_EQ(std::strlen(buffer), 1027u);

  MessageText().voice_count = 1;
  std::strcpy(MessageText().voices[0].file, "a01");
  std::strcpy(MessageText().voices[19].more_files, "b19");
  MessageText().voices[19].top_y = 77;
  struct Case {
    i32 i;
    const char* file;
    const char* more;
    i32 y;
  } cases[] = {{0, "a01", "", 0}, {19, "", "b19", 77}, {20, "", "", 0}, {-1, "", "", 0}, {1000000, "", "", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallText("voice_list_file", {I(c.i)}), c.file) << c.i;
    EXPECT_EQ(CallText("voice_list_file2", {I(c.i)}), c.more) << c.i;
    EXPECT_EQ(CallInt("voice_list_y", {I(c.i)}), c.y) << c.i;
  }
  EXPECT_EQ(CallInt("voice_list_count"), 1);
}

TEST_F(MessageTest, TheRuntimeResetClearsTheRunsMessageState) {
  UseEnv("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\nVOICESKIPDEF 1\n");
  AppendMessageText("pending");
  MessageText().window_open = 1;
  MessageText().skip_origin_newline = 1;
  SetLogSuspendCount(3);
  SetReplayRunning(true);
  AppendLogEntry(MessageLog(), "logged");
  TFontRecord r = NewFontRecord();
  TRect rect;
  RenderText(&r, front_, "A", &rect, true);
  ASSERT_NE(TextLinePage(), nullptr);
  MessageConsole().cursor_x = 33;

  ResetMessageState();
  EXPECT_EQ(PendingMessage(), nullptr);
  EXPECT_EQ(IsMessageWindowOpen(), 0);
  EXPECT_EQ(MessageText().skip_origin_newline, 0);
  EXPECT_EQ(GetLogSuspendCount(), 0);
  EXPECT_FALSE(IsReplayRunning());
  EXPECT_EQ(MessageText().voice_skip, 1);
  EXPECT_EQ(TextLinePage(), nullptr);
  std::vector<u8> log(kMessageLogBytes);
  CopyMessageLogBytes(log.data());
  EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](u8 b) { return b == 0; }));
  // The console itself stays as the scripts set it.
  EXPECT_EQ(MessageConsole().cursor_x, 33);
}

TEST_F(MessageTest, AReleasedConsolePageIsForgottenAndTheFrontPageStandsIn) {
  TPage* other = CreatePage24(64, 32, false);
  CallInt("console_set", {I(static_cast<i32>(ScriptHandleOfPage(other))), I(0), I(0), I(64), I(32)});
  ExecTextCommand("o0x000000000x00000000", 1);  // the saved copy points at the page too
  EXPECT_EQ(MessageConsole().page, other);
  EXPECT_EQ(ConsolePage(), other);
  ReleasePage(other, true);
  EXPECT_EQ(MessageConsole().page, nullptr);
  EXPECT_EQ(MessageText().saved_console.page, nullptr);
  EXPECT_EQ(ConsolePage(), front_);
}

TEST_F(MessageTest, AReplayEndsWithTheThreadThatRunsIt) {
  LogBuilder b;
  b.Cmd("w").Add("text");
  UseLog(b.Bytes());
  Call("backlog_replay", {I(-1)});  // the first run: the page start, the call stays under way
  EXPECT_TRUE(IsReplayRunning());
  EXPECT_EQ(CurrentFrame()->replay_pos, b.Start(1) + 1);
  FreeAllThreads();
  EXPECT_FALSE(IsReplayRunning());
  // Live commands are taken again.
  ExecTextCommand("z", 1);
  EXPECT_EQ(MessageConsole().no_wait, 1);
}

}  // namespace
}  // namespace quenor::texttest
