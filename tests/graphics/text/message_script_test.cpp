// Message text from assembled scripts run by the interpreter: the events around lines and
// pages in their order with what they carry, a two-page message with speaker names and a colour
// command drawn at exact positions, the ctrl opcode's stack depths, and the text-state calls.
#include <cstring>

#include "message_script_util.h"

namespace quenor::msgtest {
namespace {

TEST_F(MessageScriptTest, EventsComeInTheirOrderAroundLinesAndPages) {
  struct Case {
    const char* what;
    const char* env;
    std::string body;
    const char* events;
  } cases[] = {
      {"the window opens before the first line", "", " text \"あいう\"\n show\n", "open:0,0 line:pg,0,0,60,20,0"},
      {"the speaker name comes before the speech", "", " text \"太郎「はい」\"\n show\n",
       "open:0,0 name:太郎 line:pg,0,0,80,20,0"},
      {"no name without NAMEPOPUP", "NAMEPOPUP 0\n", " text \"太郎「はい」\"\n show\n", "open:0,0 line:pg,0,0,120,20,0"},
      {"one event per line", "", Sys("console_set", {PageArg(), "0", "0", "100", "480"}) + " text \"あいうえおかきく\"\n show\n",
       "open:0,0 line:pg,0,0,100,20,0 line:pg,0,25,60,20,0"},
      {"a full page raises the page event and goes on at the top", "",
       Sys("console_set", {PageArg(), "0", "0", "100", "50"}) + " text \"あいうえおかきくけこさしす\"\n show\n",
       "open:0,0 line:pg,0,0,100,20,0 line:pg,0,25,100,20,0 page line:pg,0,0,60,20,0"},
      {"HAMIDEOUT 0 only logs the full page", "HAMIDEOUT 0\n",
       Sys("console_set", {PageArg(), "0", "0", "100", "50"}) + " text \"あいうえおかきくけこさしす\"\n show\n",
       "open:0,0 line:pg,0,0,100,20,0 line:pg,0,25,100,20,0 page line:pg,0,0,60,20,0"},
      {"an open window call, then text", "", Sys("message_window_open", {"1", "2"}) + " text \"あ\"\n show\n",
       "open:1,2 line:pg,0,0,20,20,0"},
      {"closing and opening again", "",
       Sys("message_window_open") + Sys("message_window_close", {"3"}) + Sys("message_window_close") + " text \"あ\"\n show\n",
       "open:0,0 close:3,0 open:0,0 line:pg,0,0,20,20,0"},
      {"newlines, pauses and a new page between the texts", "",
       " text \"あ\"\n show\n cmd \"n\"\n text \"い\"\n show\n cmd \"p\"\n cmd \"w\"\n text \"う\"\n show\n",
       "open:0,0 line:pg,0,0,20,20,0 nl line:pg,0,25,20,20,0 p page line:pg,0,0,20,20,0"},
      {"no-wait rides on the line event", "", Sys("text_nowait_on") + " text \"あ\"\n show\n", "open:0,0 line:pg,0,0,20,20,1"},
      {"values and strings", "",
       " push.i 1\n push.i 2\n push.i 3\n push.i 4\n push.i -99\n push.i -99\n cmd \"g\"\n push.s \"abc\"\n cmd \"x\"\n",
       "g:1,2,3,4 x:abc"},
      {"a new page call", "", Sys("text_new_page"), "page"},
      {"a console lower than one line draws at its top instead of paging for ever", "",
       Sys("console_set", {PageArg(), "0", "0", "100", "10"}) + " text \"あいうえおかき\"\n show\n",
       "open:0,0 line:pg,0,0,100,20,0 page line:pg,0,0,40,20,0"},
      {"a console narrower than a character draws it alone on each line", "",
       Sys("console_set", {PageArg(), "0", "0", "10", "480"}) + " text \"あい\"\n show\n",
       "open:0,0 line:pg,0,0,20,20,0 line:pg,0,25,20,20,0"},
  };
  for (const Case& c : cases) {
    UseEnv(c.env);
    ResetMessageTextForTests();
    ReleaseEventAll();
    Recorded().clear();
    EXPECT_EQ(RunMessages(c.body), kRunNothingLeft) << c.what;
    EXPECT_EQ(Events(), c.events) << c.what;
  }
  // Each full page was reported (in a box only with HAMIDEOUT on) with the text that did not fit.
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_NE(g_reports[0].find("message : ページからはみ出しました\nさしす"), std::string::npos) << g_reports[0];
  EXPECT_NE(g_reports[1].find("message : ページからはみ出しました\nかき"), std::string::npos) << g_reports[1];
}

// Page one at console (20, 300), 200 x 100: a speech in three lines (hanging indent after 「),
// a colour command, narration going on after the speech on its last line, a click pause and a
// new page; page two another speaker's speech in the new colour.
TEST_F(MessageScriptTest, ATwoPageMessageIsDrawnWhereTheLayoutPutsIt) {
  std::string body = Sys("console_set", {PageArg(), "20", "300", "200", "100"});
  body += " text \"太郎「今日は、いい天気ですね。公園まで歩きませんか」\"\n show\n";
  body += " push.i " + Int(0x00FF00) + "\n push.i -1\n cmd \"c\"\n";
  body += " text \"二人は歩き出した。\"\n show\n cmd \"p\"\n" + Sys("text_new_page");
  body += " text \"花子「そうね」\"\n show\n";
  body += std::string(" sys text_current_get 0\n") + vmtest::kCapture + " pop\n";
  ASSERT_EQ(RunMessages(body), kRunNothingLeft);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(Events(),
            "open:0,0 name:太郎 line:pg,20,300,200,20,0 line:pg,40,325,180,20,0 line:pg,40,350,100,20,0 "
            "line:pg,140,350,80,20,0 line:pg,20,375,100,20,0 p page name:花子 line:pg,20,300,100,20,0");
  // Each full-width character is a box over the columns 1..18 of its 20-pixel cell, rows up to
  // 18 of its line (the top row depends on the character code).
  struct Probe {
    i32 x, y;
    TColor color;
  } probes[] = {
      {21, 318, 0x00FF00},  {38, 318, 0x00FF00},  {20, 318, 0},         {39, 318, 0},  // 「 of page two over page one's
      {121, 318, 0xFFFFFF}, {218, 318, 0xFFFFFF}, {219, 318, 0},        // 「今日は、いい天気で: 6th to 10th still white
      {41, 343, 0xFFFFFF},  {218, 343, 0xFFFFFF}, {221, 343, 0},        // すね。公園まで歩き
      {41, 368, 0xFFFFFF},  {138, 368, 0xFFFFFF}, {141, 368, 0x00FF00}, {218, 368, 0x00FF00},  // ませんか」 + 二人は歩
      {21, 393, 0x00FF00},  {118, 393, 0x00FF00}, {121, 393, 0},        // き出した。
      {19, 318, 0},         {21, 299, 0},
  };
  for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(Cp932ToUtf8(g_captured[0].value.payload.s->text), "「そうね」");
  // The log holds both pages as they were shown.
  const std::vector<std::string> bodies = LogBodies();
  const std::vector<std::string> expect = {"太郎「今日は、いい天気ですね。公園まで歩きませんか」", "\\c0x0000ff000xffffffff",
                                           "二人は歩き出した。", "\\p", "\\w", "花子「そうね」"};
  EXPECT_EQ(bodies, expect);
}

// The fast instruction loop hands the text opcodes to the same handlers: the same page, the
// same events and the same log.
TEST_F(MessageScriptTest, BothInstructionLoopsShowTheSameMessage) {
  std::string body = Sys("console_set", {PageArg(), "20", "300", "100", "60"});
  body += " text \"太郎「あいうえおかきくけこさしすせそ」\"\n show\n cmd \"n\"\n push.i 5\n cmd \"d\"\n show\n";
  std::string events[2];
  std::vector<std::string> logs[2];
  std::vector<u8> pixels[2];
  const TInterpreterLoop loops[2] = {TInterpreterLoop::kReference, TInterpreterLoop::kFast};
  for (int i = 0; i < 2; ++i) {
    SelectInterpreterLoop(loops[i]);
    ResetMessageTextForTests();
    ReleaseEventAll();
    Recorded().clear();
    std::memset(page_->bits, 0, page_->ByteCount());
    EXPECT_EQ(RunMessages(body), kRunNothingLeft);
    events[i] = Events();
    logs[i] = LogBodies();
    pixels[i].assign(page_->bits, page_->bits + page_->ByteCount());
  }
  SelectInterpreterLoop(TInterpreterLoop::kReference);
  // Two lines, a full page (which also ends the hanging indent), two more, a newline, and the
  // printed value on the next page.
  EXPECT_EQ(events[0], "open:0,0 name:太郎 line:pg,20,300,100,20,0 line:pg,40,325,80,20,0 page line:pg,20,300,100,20,0 "
                       "line:pg,20,325,60,20,0 nl page line:pg,20,300,10,20,0");
  EXPECT_EQ(events[1], events[0]);
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_TRUE(pixels[1] == pixels[0]);
}

TEST_F(MessageScriptTest, TheCtrlOpcodeTakesItsValuesFromTheirDepths) {
  struct Case {
    std::string pushes;
    const char* letter;
    const char* logged;
  } cases[] = {
      {" push.i 255\n push.i -1\n", "c", "\\c0x000000ff0xffffffff"},
      {" push.i 10\n push.i 20\n", "l", "\\l0x0000000a0x00000014"},
      {" push.i -4\n push.i 6\n", "o", "\\o0xfffffffc0x00000006"},
      {" push.i 24\n push.i 12\n push.i 30\n push.s \"ＭＳ 明朝\"\n push.i 1\n", "f",
       "\\f0x000000180x0000000c0x0000001e0x00000001ＭＳ 明朝"},
      {" push.i 1\n push.i 2\n push.i 3\n push.i 4\n push.i 5\n push.i 6\n", "g",
       "\\g0x000000010x000000020x000000030x000000040x000000050x00000006"},
      {" push.i 40\n", "s", "\\s0x00000028"},
      {" push.i 1000\n", "t", "\\t0x000003e8"},
      {" push.s \"文字列\"\n", "x", "\\x文字列"},
      {"", "n", "\\n"},
      {"", "z", "\\z"},
  };
  for (const Case& c : cases) {
    ResetMessageTextForTests();
    ReleaseEventAll();
    // A marker below the values shows that exactly the command's values were taken.
    ASSERT_EQ(RunMessages(" push.i 77\n" + c.pushes + " cmd \"" + c.letter + "\"\n" + vmtest::kCapture + " pop\n"), kRunNothingLeft);
    ASSERT_FALSE(g_captured.empty());
    EXPECT_EQ(g_captured.back().value.payload.i, 77) << c.letter;
    EXPECT_EQ(g_captured.back().height, 1) << c.letter;
    EXPECT_EQ(LastLogEntry(), c.logged) << c.letter;
  }
  // Inside a quotation "n" becomes "N"; "d" prints a value into the pending text.
  ResetMessageTextForTests();
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(" text \"「あ\"\n show\n cmd \"n\"\n text \"値\"\n push.i -12\n cmd \"d\"\n push.fbits 0x3FC00000\n cmd \"d\"\n"
                        " push.s \"個\"\n cmd \"d\"\n text \"」\"\n show\n"),
            kRunNothingLeft);
  EXPECT_STREQ(Cp932ToUtf8(MessageText().current_text).c_str(), "「あ値-121.500000個」");
  EXPECT_NE(Events().find(" nl "), std::string::npos);
  EXPECT_EQ(LastLogEntry(), "値-121.500000個」");
}

TEST_F(MessageScriptTest, ForcedSkipDiscardsTheTextAndMarksAnUnreadLine) {
  SetSkipMode(6);
  ASSERT_EQ(RunMessages(" text \"あいう\"\n show\n text \"え\"\n show\n"), kRunNothingLeft);
  EXPECT_EQ(Events(), "open:0,0 skip skip");
  EXPECT_EQ(MessageConsole().cursor_y, 50);
  EXPECT_EQ(Pixel(1, 18), 0u);
  // Logged all the same.
  EXPECT_EQ(LogBodies(), (std::vector<std::string>{"あいう", "え"}));
  SetSkipMode(0);
}

TEST_F(MessageScriptTest, TheStateCallsReadAndSetTheConsole) {
  std::string body = Sys("console_set", {PageArg(), "30", "40", "300", "200"});
  body += Sys("text_cursor_set", {"55", "65"});
  const char* reads[] = {"text_cursor_x", "text_cursor_y", "text_cursor_rel_x", "text_cursor_rel_y", "text_font_size",
                         "message_window_is_open", "voice_list_count"};
  for (const char* r : reads) body += std::string(" sys ") + r + " 0\n" + vmtest::kCapture + " pop\n";
  body += Sys("console_set", {"123456", "1", "2", "3", "4"});
  ASSERT_EQ(RunMessages(body), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), std::size(reads));
  const i32 expect[] = {55, 65, 25, 25, 20, 0, 0};
  for (size_t i = 0; i < std::size(reads); ++i) EXPECT_EQ(g_captured[i].value.payload.i, expect[i]) << reads[i];
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("console_set : ページが存在しません"), std::string::npos);
  EXPECT_EQ(MessageConsole().page, GetFrontPage());
  EXPECT_EQ(MessageConsole().cursor_x, 1);
}

}  // namespace
}  // namespace quenor::msgtest
