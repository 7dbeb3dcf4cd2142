// The message log: appending from the end, a full log built by hand (the oldest entry cut) and
// one with its zero fill walked by pages and blocks both ways, the counts, dropping the last
// page, suspending, and the check that refuses logs whose entries do not parse.
#include <cstring>

#include "message_test_util.h"

namespace quenor::texttest {
namespace {

class MessageLogTest : public MessageTest {
 protected:
  // Two pages; the second has a voice and two block starts (\n after \p, \n after \n).
  // Entries 0..13; page starts 0 and 7, block starts 3, 11 and 12.
  static LogBuilder Recent() {
    LogBuilder b;
    b.Cmd("w").Add("A1").Cmd("p").Cmd("n").Add("A2").Cmd("n").Add("A3");
    b.Cmd("w").Cmd("v1b01").Add("B1").Cmd("p").Cmd("n").Cmd("n").Add("B2");
    return b;
  }
};

TEST_F(MessageLogTest, EntriesAreAppendedAtTheEndAndTheOldestBytesAreLost) {
  TMessageLog log{};
  AppendLogEntry(log, "abc");
  const u8 tail[] = {'a', 'b', 'c', 0, 6, 0};
  EXPECT_EQ(std::memcmp(log.bytes + kMessageLogBytes - 6, tail, 6), 0);
  EXPECT_TRUE(std::all_of(log.bytes, log.bytes + kMessageLogBytes - 6, [](u8 v) { return v == 0; }));
  // Filling past the start cuts the oldest entry: the result is the hand-built full log.
  LogBuilder b;
  TMessageLog full{};
  const std::string big(1000, 'x');
  std::string cut;
  for (int i = 0; i < 45; ++i) {
    const std::string body = big.substr(0, 990) + std::to_string(100 + i);
    AppendLogEntry(full, body);
    // 40 entries of 996 bytes fit whole; the 41st from the end is cut.
    if (i < 4) continue;
    if (i == 4) {
      cut = body;
      continue;
    }
    b.Add(body);
  }
  const std::vector<u8> expect = b.Bytes(cut);
  EXPECT_EQ(std::memcmp(full.bytes, expect.data(), expect.size()), 0);
  EXPECT_TRUE(MessageLogParses(full.bytes, sizeof full.bytes));
}

TEST_F(MessageLogTest, AFullLogIsWalkedByPagesAndBlocksUpToItsCutOldestEntry) {
  // Older pages of one 500-byte text each, then the two recent pages; the oldest entry is cut.
  LogBuilder b;
  const i32 recent = Recent().Used();
  const i32 pages = (kMessageLogBytes - recent) / 505 - 1;
  for (i32 i = 0; i < pages; ++i) b.Cmd("w").Add(std::string(497, static_cast<char>('a' + i % 26)));
  const size_t first = static_cast<size_t>(2 * pages);
  b.Cmd("w").Add("A1").Cmd("p").Cmd("n").Add("A2").Cmd("n").Add("A3");
  b.Cmd("w").Cmd("v1b01").Add("B1").Cmd("p").Cmd("n").Cmd("n").Add("B2");
  const std::vector<u8> bytes = b.Bytes(std::string(1020, 'z'));
  UseLog(bytes);
  auto at = [&](size_t i) { return b.Start(first + i); };

  EXPECT_EQ(CallInt("backlog_count_pages"), pages + 2);
  EXPECT_EQ(FindPrevLogStart(-1), at(7));
  EXPECT_EQ(FindPrevLogStart(at(7)), at(0));
  EXPECT_EQ(FindPrevLogStart(at(0)), b.Start(static_cast<size_t>(2 * (pages - 1))));
  // The oldest page start has only the cut entry before it: the walk stays.
  EXPECT_EQ(FindPrevLogStart(b.Start(0)), b.Start(0));
  // Blocks: from the end the first start at all, then starts with content after them.
  struct Step {
    const char* call;
    i32 arg;
    i32 expect;
  } steps[] = {
      {"backlog_block_pos", 1, at(12)},  {"backlog_block_pos", 2, at(7)},  {"backlog_block_pos", 3, at(3)},
      {"backlog_block_pos", 4, at(0)},   {"backlog_prev_block", at(12), at(7)},
      {"backlog_prev_block", at(3), at(0)}, {"backlog_prev_page", -1, at(7)}, {"backlog_prev_page", at(7), at(0)},
      {"backlog_next_block", at(0), at(3)}, {"backlog_next_block", at(3), at(7)},
      // After the start, further starts among the commands that follow (\n \n) are taken.
      {"backlog_next_block", at(7), at(12)}, {"backlog_next_block", at(12), at(12)},
      {"backlog_next_page", at(0), at(7)},  {"backlog_next_page", at(7), at(7)},
      {"backlog_next_page", -1, -1},
  };
  for (const Step& s : steps) EXPECT_EQ(CallInt(s.call, {I(s.arg)}), s.expect) << s.call << " " << s.arg;
  // The first step counts in page mode, the rest by blocks: at(7), at(3), at(0), then one
  // block per older page.
  EXPECT_EQ(CallInt("backlog_count_blocks"), pages + 3);
  EXPECT_EQ(IsLogPageStart(MessageLog(), at(5)), 0);  // \n after a text
  SetLogWalkMode(TLogWalkMode::kPage);
  EXPECT_EQ(IsLogPageStart(MessageLog(), at(3)), 0);
  EXPECT_EQ(IsLogPageStart(MessageLog(), kMessageLogBytes), -1);
  EXPECT_EQ(IsLogPageStart(MessageLog(), -1), -1);
}

TEST_F(MessageLogTest, ALogWithItsZeroFillStopsAtTheFill) {
  LogBuilder b = Recent();
  UseLog(b.Bytes());
  EXPECT_EQ(CallInt("backlog_count_pages"), 2);
  EXPECT_EQ(FindPrevLogStart(b.Start(0)), b.Start(0));
  EXPECT_EQ(CallInt("backlog_block_pos", {I(9)}), b.Start(0));
  // An empty log: one page, and every walk stays where it is.
  CallInt("backlog_clear");
  EXPECT_EQ(CallInt("backlog_count_pages"), 1);
  EXPECT_EQ(CallInt("backlog_count_blocks"), 1);
  EXPECT_EQ(FindPrevLogStart(-1), -1);
  EXPECT_EQ(FindNextLogStart(39000), 39000);
}

TEST_F(MessageLogTest, DroppingTheLastPageKeepsTheLogUpToThePageStartBeforeIt) {
  LogBuilder b = Recent();
  b.Cmd("w").Add("C1");
  UseLog(b.Bytes());
  const i32 keep = b.Start(7) + 5;  // the log now ends after the \w of page B
  CallInt("backlog_drop_last_page");
  std::vector<u8> after(kMessageLogBytes);
  CopyMessageLogBytes(after.data());
  const std::vector<u8> before = b.Bytes();
  EXPECT_EQ(std::memcmp(after.data() + kMessageLogBytes - keep, before.data(), static_cast<size_t>(keep)), 0);
  EXPECT_TRUE(std::all_of(after.begin(), after.end() - keep, [](u8 v) { return v == 0; }));
  EXPECT_TRUE(MessageLogParses(after.data(), after.size()));
  // A single page: the walk stays on its start, and the log ends after it.
  LogBuilder one;
  one.Add("old").Cmd("w").Add("X");
  UseLog(one.Bytes());
  CallInt("backlog_drop_last_page");
  CopyMessageLogBytes(after.data());
  LogBuilder start;
  start.Add("old").Cmd("w");
  EXPECT_EQ(after, start.Bytes());
  // No page start at all: nothing changes.
  LogBuilder none;
  none.Add("X").Cmd("n").Add("Y");
  UseLog(none.Bytes());
  CallInt("backlog_drop_last_page");
  CopyMessageLogBytes(after.data());
  EXPECT_EQ(after, none.Bytes());
}

TEST_F(MessageLogTest, NothingIsLoggedWhileSuspendedAndResumeHasNoFloor) {
  struct Step {
    const char* call;
    i32 count_after;
    bool logs;
  } steps[] = {
      {"backlog_suspend", 1, false}, {"backlog_resume", 0, true}, {"backlog_resume", -1, false},
      {"backlog_suspend", 0, true},
  };
  for (const Step& s : steps) {
    CallInt(s.call);
    EXPECT_EQ(GetLogSuspendCount(), s.count_after) << s.call;
    CallInt("backlog_clear");
    AppendLogText("t");
    AppendLogCommand("n");
    std::vector<u8> bytes(kMessageLogBytes);
    CopyMessageLogBytes(bytes.data());
    LogBuilder expect;
    if (s.logs) expect.Add("t").Cmd("n");
    EXPECT_EQ(bytes, expect.Bytes()) << s.call;
  }
}

TEST_F(MessageLogTest, LogsWhoseEntriesDoNotParseAreRefused) {
  const std::vector<u8> good = Recent().Bytes();
  struct Case {
    const char* what;
    i32 at;  // byte to change, from the end when negative
    u8 value;
    bool parses;
  } cases[] = {
      {"the log as built", 0, 0, true},
      {"a length below 3", -2, 2, false},
      {"a length beyond the buffer's start", -1, 0xFF, false},
      {"a terminator that is not 0", -3, 'x', false},
      {"a NUL inside a body", -5, 0, false},
      {"bytes before the oldest entry that are not 0", 100, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<u8> bytes = good;
    if (c.at != 0) bytes[static_cast<size_t>(c.at < 0 ? kMessageLogBytes + c.at : c.at)] = c.value;
    EXPECT_EQ(MessageLogParses(bytes.data(), bytes.size()), c.parses) << c.what;
  }
  EXPECT_FALSE(MessageLogParses(good.data(), good.size() - 1));
  // A refused log leaves the live one as it was; so does the walk over a damaged one.
  UseLog(good);
  std::vector<u8> bad = good;
  bad[kMessageLogBytes - 2] = 2;
  EXPECT_FALSE(RestoreMessageLogBytes(bad.data(), bad.size()));
  std::vector<u8> live(kMessageLogBytes);
  CopyMessageLogBytes(live.data());
  EXPECT_EQ(live, good);
  std::memcpy(MessageLog().bytes, bad.data(), bad.size());
  EXPECT_EQ(FindPrevLogStart(-1), -1);
  EXPECT_EQ(CallInt("backlog_count_pages"), 1);
}

}  // namespace
}  // namespace quenor::texttest
