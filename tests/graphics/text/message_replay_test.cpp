// Replaying the message log from scripts: a page replayed through the layout lands where it was
// first drawn and fills the voice list, block replays stop at the next block, the no-wait
// replay plays no voice but still records it, and a replay of a damaged log ends at once.
#include <algorithm>
#include <cstring>

#include "message_script_util.h"

namespace quenor::msgtest {
namespace {

class MessageReplayTest : public MessageScriptTest {
 protected:
  // A page with two voiced speeches, a click pause, a block start, a colour and a pause.
  std::string Page() const {
    std::string s = Sys("console_set", {PageArg(), "20", "300", "200", "100"}) + Sys("text_new_page");
    s += " cmd \"v0v_001\"\n text \"太郎「一行目の台詞です。長いので二行になります」\"\n show\n";
    s += " cmd \"p\"\n cmd \"n\"\n push.i " + Int(0x00FF00) + "\n push.i -1\n cmd \"c\"\n push.i 500\n cmd \"t\"\n";
    s += " cmd \"v0v_002\"\n text \"花子「短い台詞」\"\n show\n";
    return s;
  }
  // The events of kinds `kinds` (names separated by spaces) in the recorded order.
  std::string Only(const std::string& kinds) const {
    std::string all = Events(), out;
    size_t i = 0;
    while (i < all.size()) {
      const size_t sp = all.find(' ', i);
      const std::string e = all.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
      const std::string kind = e.substr(0, e.find(':'));
      if ((" " + kinds + " ").find(" " + kind + " ") != std::string::npos) out += (out.empty() ? "" : " ") + e;
      if (sp == std::string::npos) break;
      i = sp + 1;
    }
    return out;
  }
  std::string Voices() const {
    const TMessageTextState& s = MessageText();
    std::string out;
    for (i32 i = 0; i < s.voice_count; ++i) {
      const TVoiceRecord& r = s.voices[i];
      out += std::string(i ? " " : "") + r.file + (r.more_files[0] ? std::string("+") + r.more_files : "") + "@" +
             std::to_string(r.top_y) + "+" + std::to_string(r.height);
    }
    return out;
  }
  std::string Replay(const char* call, i32 pos) {
    // Another colour first: the replay does not bring the logged one back.
    return Sys("backlog_suspend") + Sys("text_color", {Int(0xFF)}) + Sys("text_new_page") + Sys("backlog_resume") +
           Sys(call, {std::to_string(pos)});
  }
};

TEST_F(MessageReplayTest, AReplayedPageLandsWhereItWasDrawnAndFillsTheVoiceList) {
  ASSERT_EQ(RunMessages(Page()), kRunNothingLeft);
  const std::string shown = Only("name line");
  EXPECT_EQ(shown,
            "name:太郎 line:pg,20,300,200,20,0 line:pg,40,325,180,20,0 line:pg,40,350,60,20,0 "
            "name:花子 line:pg,20,375,120,20,0");
  EXPECT_EQ(Only("p P nl"), "p nl");
  // Shown live, the voice files are not known: no records.
  EXPECT_EQ(Voices(), "");
  std::vector<u8> log(kMessageLogBytes), after(kMessageLogBytes);
  CopyMessageLogBytes(log.data());

  Recorded().clear();
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(Replay("backlog_replay", -1)), kRunNothingLeft);
  EXPECT_EQ(Only("name line"), shown);
  // The click pause comes back as a page pause; the new page came from the call before it.
  EXPECT_EQ(Only("p P nl page"), "page P nl");
  EXPECT_EQ(Voices(), "v_001@300+75 v_002@375+25");
  // The colour was not replayed, and the replay logged nothing.
  EXPECT_EQ(MessageConsole().color, 0xFFu);
  CopyMessageLogBytes(after.data());
  EXPECT_EQ(after, log);
  EXPECT_FALSE(IsReplayRunning());
  EXPECT_EQ(MessageConsole().no_wait, 0);

  // Again: the same lines and the same voice list.
  Recorded().clear();
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(Replay("backlog_replay", -1)), kRunNothingLeft);
  EXPECT_EQ(Only("name line"), shown);
  EXPECT_EQ(Voices(), "v_001@300+75 v_002@375+25");
  EXPECT_TRUE(g_reports.empty()) << g_reports.front();
}

TEST_F(MessageReplayTest, ABlockReplayStopsAtTheNextBlockAndTheNoWaitReplayPlaysNoVoice) {
  ASSERT_EQ(RunMessages(Page() + " cmd \"p\"\n cmd \"n\"\n text \"後\"\n show\n"), kRunNothingLeft);
  SetLogWalkMode(TLogWalkMode::kBlock);
  const i32 second = FindPrevLogStart(FindPrevLogStart(-2));  // the block of 花子's speech
  ASSERT_GE(second, 0);
  Recorded().clear();
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(Replay("backlog_replay", second)), kRunNothingLeft);
  // Its own \n is skipped, then the speech; the \p\n after it ends the replay before "後".
  EXPECT_EQ(Only("name line P nl"), "name:花子 line:pg,20,300,120,20,0 P");
  EXPECT_EQ(Voices(), "v_002@300+25");

  // No-wait: the voice is not played (the male one-shot stays), but its file is recorded.
  Recorded().clear();
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(Replay("backlog_replay_nowait", second).insert(0, Sys("voice_next_male"))), kRunNothingLeft);
  EXPECT_EQ(Voices(), "v_002@300+25");
  EXPECT_EQ(MessageText().male_voice_next, 1);
  EXPECT_EQ(MessageConsole().no_wait, 0);
  Recorded().clear();
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(Replay("backlog_replay", second).insert(0, Sys("voice_next_male"))), kRunNothingLeft);
  EXPECT_EQ(MessageText().male_voice_next, 0);
}

TEST_F(MessageReplayTest, AReplayOfAnEmptyOrDamagedLogEndsAtOnce) {
  struct Case {
    const char* what;
    i32 pos;
    bool damage;
  } cases[] = {{"an empty log", -1, false}, {"a position past the end", 40000, false}, {"an entry that does not parse", 5, true}};
  for (const Case& c : cases) {
    ResetMessageTextForTests();
    ReleaseEventAll();
    Recorded().clear();
    if (c.damage) std::memset(MessageLog().bytes, 'a', 100);
    ASSERT_EQ(RunMessages(Sys("backlog_replay", {std::to_string(c.pos)}) + " push.i 9\n" + vmtest::kCapture + " pop\n"),
              kRunNothingLeft)
        << c.what;
    EXPECT_EQ(Events(), "") << c.what;
    EXPECT_FALSE(IsReplayRunning()) << c.what;
    ASSERT_FALSE(g_captured.empty());
    EXPECT_EQ(g_captured.back().height, 1) << c.what;  // the call's own values are gone
  }
}

// Logs from save files are outside input: every copy the replay makes is bounded.
TEST_F(MessageReplayTest, ReplayedEntriesAreCutToTheRecordsTheyFill) {
  texttest::LogBuilder b;
  b.Cmd("w").Add(std::string(1500, 'a'));
  b.Cmd(EncodeTextCommand('f', {-1, -1, -1, -1}, std::string(100, 'F')));
  for (int i = 0; i < 21; ++i) b.Cmd("v0f" + std::to_string(100 + i)).Add(SJ("「あ」"));
  ASSERT_TRUE(RestoreMessageLogBytes(b.Bytes().data(), kMessageLogBytes));
  ASSERT_EQ(RunMessages(Sys("console_set", {PageArg(), "0", "0", "640", "100000"}) + Sys("backlog_replay", {"-1"})),
            kRunNothingLeft);
  // The text went through its 1,024-byte slot: 1,023 characters in 16 lines, the current text
  // holds them and what fits of the next speech.
  std::vector<i32> widths;
  for (const TRecordedEvent& e : Recorded())
    if (e.key == kEventLineDrawn) widths.push_back(std::stoi(e.args[3]));
  ASSERT_GE(widths.size(), 16u);
  EXPECT_EQ(std::count(widths.begin(), widths.begin() + 15, 640), 15);
  EXPECT_EQ(widths[15], 630);
  EXPECT_EQ(std::string(MessageText().current_text), std::string(1023, 'a') + SJ("「あ"));
  // The face fits its 32 bytes.
  EXPECT_EQ(std::string(MessageConsole().face), std::string(31, 'F'));
  // Twenty records; the 21st speech gets none.
  EXPECT_EQ(MessageText().voice_count, 20);
  EXPECT_STREQ(MessageText().voices[19].file, "f119");
  EXPECT_STREQ(MessageText().voices[19].more_files, "");

  // A long file name is cut to its record; further files of one speech are joined.
  texttest::LogBuilder v;
  v.Cmd("w").Cmd("v0" + std::string(400, 'L')).Cmd("v0m1").Cmd("v0m2").Add(SJ("「い」"));
  ASSERT_TRUE(RestoreMessageLogBytes(v.Bytes().data(), kMessageLogBytes));
  ReleaseEventAll();
  ASSERT_EQ(RunMessages(Replay("backlog_replay", -1)), kRunNothingLeft);
  EXPECT_EQ(Voices(), std::string(259, 'L') + "+m1,m2@0+25");
}

}  // namespace
}  // namespace quenor::msgtest
