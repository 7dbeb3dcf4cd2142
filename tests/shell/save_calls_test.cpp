// The slot calls: slot file names and the quick ring, titles and dates, copies and deletions,
// the switches, failed writes reported and never taken for success, the thumbnails drawn into
// pages and make_thumbnail, and nothing written while saving is disabled by the env file.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "graphics/page.h"
#include "platform/atomic_file.h"
#include "save_test_util.h"
#include "shell/save_thumbnail.h"
#include "vm/lib_calls.h"

namespace quenor::savetest {
namespace {

class SaveCalls : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    StartAt(WriteObject("START", SavePointScript("章∵コメント")));
    Ticks();
    ASSERT_TRUE(IsSnapshotTaken());
  }
  i32 CallInt(const char* name, std::initializer_list<TValue> args = {}) { return Call(name, args).payload.i; }
  std::string CallText(const char* name, std::initializer_list<TValue> args = {}) { return TextOf(Call(name, args)); }
  bool Exists(const std::string& rel) { return std::filesystem::exists(dir_ + "/" + rel); }
  void SetTime(const std::string& rel, std::time_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/" + rel).c_str(), ts, 0), 0);
  }
  std::time_t TimeOf(const std::string& rel) {
    struct stat st {};
    stat((dir_ + "/" + rel).c_str(), &st);
    return st.st_mtime;
  }
};

TEST_F(SaveCalls, SlotsNameTheirFilesAndTheQuickRingFollowsQuickNum) {
  WriteInt("QuickNum", 5);
  const struct {
    i32 slot;
    const char* file;
  } cases[] = {{-1, "savedata\\quenor_last.sav"},   {-300, "savedata\\quenor_last.sav"},
               {10001, "savedata\\quenor_last.sav"}, {0, "savedata\\quenor_0000.sav"},
               {42, "savedata\\quenor_0042.sav"},    {9999, "savedata\\quenor_9999.sav"},
               {10003, "savedata\\quenor_quick5.sav"}, {10010, "savedata\\quenor_quick6.sav"},
               {10000, "savedata\\quenor_quick0.sav"}, {10002, "savedata\\quenor_quick6.sav"},
               {10011, "savedata\\quenor_quick5.sav"}, {10017, ""}};
  for (const auto& c : cases) EXPECT_EQ(SlotFileName(c.slot), c.file) << c.slot;
  EXPECT_EQ(NumberedSlotFileName(10001), "savedata\\quenor_10001.sav");
  EXPECT_EQ(NumberedSlotFileName(-1), "savedata\\quenor_-001.sav");
  // A slot beyond the ring writes and loads nothing.
  EXPECT_EQ(CallInt("save_write", {I(10017)}), -1);
  EXPECT_EQ(CallInt("save_load", {I(10017)}), -1);
}

TEST_F(SaveCalls, TitlesAndDatesOfSlotFiles) {
  ASSERT_EQ(CallInt("save_write", {I(3)}), 0);
  EXPECT_EQ(CallText("save_get_title", {I(3)}), SJ("章∵コメント"));
  EXPECT_EQ(CallText("save_point_title"), SJ("章∵コメント"));
  SetTime("savedata/quenor_0003.sav", 1700000000);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(CallText("save_get_date", {I(3)}), "23/11/14 22:13:20");
  // A new title is written in place of the old one, and the file keeps its time.
  EXPECT_EQ(CallInt("save_set_title", {I(3), S("new")}), 0);
  EXPECT_EQ(CallText("save_get_title", {I(3)}), "new");
  EXPECT_EQ(TimeOf("savedata/quenor_0003.sav"), 1700000000);
  const std::vector<u8> b = FileBytes("savedata/quenor_0003.sav");
  EXPECT_TRUE(std::all_of(b.begin() + 16 + 3, b.begin() + 144, [](u8 c) { return c == 0; }));
  // A title longer than the field is cut before a character that does not fit.
  std::string long_title;
  for (int i = 0; i < 63; ++i) long_title += SJ("あ");
  long_title += std::string(SJ("い")) + "zz";  // "い" would take bytes 126 and 127
  Call("save_set_title", {I(3), S(long_title.c_str())});
  EXPECT_EQ(CallText("save_get_title", {I(3)}), long_title.substr(0, 126));
  // Missing, short or foreign files answer empty texts and are not changed.
  WriteFile("savedata/quenor_0004.sav", std::vector<u8>{'Q', 'u', 'e'});
  WriteFile("savedata/quenor_0005.sav", std::vector<u8>(200, 'x'));
  for (i32 slot : {4, 5, 6}) {
    EXPECT_EQ(CallText("save_get_title", {I(slot)}), "") << slot;
    EXPECT_EQ(CallText("save_get_date", {I(slot)}), "") << slot;
    Call("save_set_title", {I(slot), S("x")});
  }
  EXPECT_EQ(FileBytes("savedata/quenor_0005.sav"), std::vector<u8>(200, 'x'));
  EXPECT_FALSE(Exists("savedata/quenor_0006.sav"));
  // The current date and time: month/day/year, then the time.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  SetLibraryLocalTimeForTests(&t);
  EXPECT_EQ(CallText("save_now_date"), "02/03/24 04:05:06");
  SetLibraryLocalTimeForTests(nullptr);
  unsetenv("TZ");
  tzset();
}

TEST_F(SaveCalls, CopiesReplaceOnlyWithAWholeCopyAndACopyOntoItselfIsHarmless) {
  ASSERT_EQ(CallInt("save_write", {I(1)}), 0);
  SetTime("savedata/quenor_0001.sav", 1600000000);
  const std::vector<u8> one = FileBytes("savedata/quenor_0001.sav");
  EXPECT_EQ(CallInt("save_copy", {I(1), I(2)}), -1);
  EXPECT_EQ(FileBytes("savedata/quenor_0002.sav"), one);
  EXPECT_EQ(TimeOf("savedata/quenor_0002.sav"), 1600000000);
  EXPECT_EQ(CallInt("save_copy", {I(2), I(2)}), -1);
  EXPECT_EQ(FileBytes("savedata/quenor_0002.sav"), one);
  // A missing source leaves the destination as it was.
  EXPECT_EQ(CallInt("save_copy", {I(77), I(2)}), -1);
  EXPECT_EQ(FileBytes("savedata/quenor_0002.sav"), one);
  // A copy that cannot be written is reported, and the old destination stays whole.
  WriteFile("savedata/quenor_0003.sav", {9, 9, 9});
  boxes_.Clear();
  FailNextAtomicWritesForTests(1);
  Call("save_copy", {I(1), I(3)});
  EXPECT_EQ(FileBytes("savedata/quenor_0003.sav"), (std::vector<u8>{9, 9, 9}));
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("ファイルの書き込みでエラーが発生しました"));
  // Deleting takes the numbered name of any slot.
  EXPECT_EQ(CallInt("save_delete", {I(2)}), -1);
  EXPECT_FALSE(Exists("savedata/quenor_0002.sav"));
  EXPECT_TRUE(Exists("savedata/quenor_0001.sav"));
  ASSERT_EQ(CallInt("save_write", {I(10001)}), 0);
  Call("save_delete", {I(10001)});
  EXPECT_TRUE(Exists("savedata/quenor_last.sav"));
}

TEST_F(SaveCalls, AFailedWriteIsReportedAndTheOldSaveStays) {
  ASSERT_EQ(CallInt("save_write", {I(1)}), 0);
  const std::vector<u8> old = FileBytes("savedata/quenor_0001.sav");
  SetSnapshotTitle("other");
  boxes_.Clear();
  FailNextAtomicWritesForTests(1);
  EXPECT_EQ(CallInt("save_write", {I(1)}), -1);
  EXPECT_EQ(FileBytes("savedata/quenor_0001.sav"), old);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("ファイルの書き込みでエラーが発生しました"));
  // The quick save does not claim success, nor move the ring, after a failed write.
  boxes_.Clear();
  FailNextAtomicWritesForTests(1);
  PostRequestIfAccepted(kRequestQuickSave);
  RunPendingRequest();
  EXPECT_EQ(ReadInt("QuickNum", -1), -1);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("ファイルの書き込みでエラーが発生しました"));
  EXPECT_FALSE(Exists("savedata/quenor_quick1.sav"));
  // No temporary files are left beside the saves.
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/savedata"))
    EXPECT_EQ(e.path().extension() == ".sav" || e.path().extension() == ".qss", true) << e.path();
}

TEST_F(SaveCalls, TheSwitchesAndTheTitleOfADisabledSavePoint) {
  EXPECT_EQ(CallInt("save_is_disabled"), 0);
  EXPECT_EQ(CallInt("save_point_disable"), 1);
  EXPECT_EQ(CallInt("save_point_disable"), 0);
  // With save points off the title still changes, the snapshot does not.
  FindThread(0)->frames[0].ip -= 6;  // right after the save point, as while it runs
  const std::vector<u8> before = EncodeSaveFile();
  Call("save_point", {S("only the title")});
  EXPECT_EQ(CallText("save_point_title"), "only the title");
  std::vector<u8> after = EncodeSaveFile();
  std::memcpy(after.data() + 16, before.data() + 16, 128);
  EXPECT_EQ(after, before);
  EXPECT_EQ(CallInt("save_point_enable"), 0);
  Call("save_point", {S("again")});
  EXPECT_EQ(Get32(EncodeSaveFile(), 164), Get32(before, 164) + 1);  // a new snapshot, one value more
  EXPECT_EQ(CallInt("save_disable"), 1);
  EXPECT_EQ(CallInt("save_is_disabled"), 1);
  EXPECT_EQ(CallInt("save_write", {I(5)}), 0);  // off: nothing is written
  EXPECT_FALSE(Exists("savedata/quenor_0005.sav"));
  EXPECT_EQ(CallInt("save_enable"), 0);
  EXPECT_EQ(CallInt("save_is_disabled"), 0);
}

TEST_F(SaveCalls, NothingIsWrittenWhileTheEnvFileDisablesSaving) {
  ASSERT_EQ(CallInt("save_write", {I(1)}), 0);
  const std::vector<u8> one = FileBytes("savedata/quenor_0001.sav");
  std::filesystem::remove(dir_ + "/savedata/quenor_system.qss");
  UseEnv("LOADSAVEDISABLE 1\n");
  SetSnapshotTitle("x");
  EXPECT_EQ(CallInt("save_write", {I(1)}), -1);
  Call("save_write", {I(2)});
  Call("save_copy", {I(1), I(4)});
  Call("save_set_title", {I(1), S("changed")});
  Call("save_delete", {I(1)});
  PostRequestIfAccepted(kRequestQuickSave);
  RunPendingRequest();
  EXPECT_EQ(FileBytes("savedata/quenor_0001.sav"), one);
  for (const char* f : {"savedata/quenor_0002.sav", "savedata/quenor_0004.sav", "savedata/quenor_quick1.sav",
                        "savedata/quenor_system.qss"})
    EXPECT_FALSE(Exists(f)) << f;
  EXPECT_TRUE(boxes_.Records().empty());
  // Loading still works.
  EXPECT_EQ(CallInt("save_load", {I(1)}), 0);
}

TEST_F(SaveCalls, ThumbnailsAreDrawnClippedOnlyInto24BitPages) {
  TPage* src = CreatePage24(8, 8, false);
  for (int y = 0; y < 8; ++y) std::memset(src->Row(y), 10 + y, 8 * 3);
  const i32 sh = static_cast<i32>(ScriptHandleOfPage(src));
  TPage* dst = CreatePage24(6, 6, false);
  TPage* gray = CreatePage8(6, 6, false);
  const i32 dh = static_cast<i32>(ScriptHandleOfPage(dst)), gh = static_cast<i32>(ScriptHandleOfPage(gray));
  // No capture yet, and a save without one: -1.
  EXPECT_EQ(CallInt("save_draw_capture", {I(dh), I(0), I(0)}), -1);
  ASSERT_EQ(CallInt("save_write", {I(1)}), 0);
  EXPECT_EQ(Get32(FileBytes("savedata/quenor_0001.sav"), 148), 0u);
  EXPECT_EQ(CallInt("save_draw_thumbnail", {I(1), I(dh), I(0), I(0)}), -1);
  Call("save_capture_thumbnail", {I(4), I(4), I(sh)});
  ASSERT_EQ(CallInt("save_write", {I(2)}), 0);
  const struct {
    const char* call;
    i32 page, x, y, result;
  } draws[] = {{"save_draw_thumbnail", dh, 4, 4, 0},  {"save_draw_capture", dh, -2, 3, 0},
               {"save_draw_thumbnail", dh, 6, 0, -1}, {"save_draw_capture", dh, -4, 0, -1},
               {"save_draw_thumbnail", gh, 0, 0, -1}, {"save_draw_capture", gh, 0, 0, -1},
               {"save_draw_capture", 12345, 0, 0, -1}};
  for (const auto& d : draws) {
    for (int y = 0; y < 6; ++y) std::memset(dst->Row(y), 0, 6 * 3);
    const i32 r = std::string(d.call) == "save_draw_capture" ? CallInt(d.call, {I(d.page), I(d.x), I(d.y)})
                                                              : CallInt(d.call, {I(2), I(d.page), I(d.x), I(d.y)});
    EXPECT_EQ(r, d.result) << d.call << " at " << d.x << "," << d.y;
    if (d.result != 0 || d.page != dh) continue;
    // The thumbnail's rows (10 + 2i + taps) land where they belong; nothing outside.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= d.x && x < d.x + 4 && y >= d.y && y < d.y + 4;
        const u8 want = inside ? static_cast<u8>(CapturedThumbnail().bgr[((y - d.y) * 4 + (x - d.x)) * 3]) : 0;
        EXPECT_EQ(dst->Row(y)[x * 3], want) << d.call << " pixel " << x << "," << y;
      }
  }
  ReleasePage(src, true);
  ReleasePage(dst, true);
  ReleasePage(gray, true);
}

TEST_F(SaveCalls, MakeThumbnailScalesClipsAndShowsTheCopiedRectangle) {
  TPage* src = CreatePage24(20, 10, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) src->Row(y)[x * 3] = static_cast<u8>(x + 20 * y);
  TPage* dst = CreatePage24(8, 8, false);
  TPage* alpha = CreatePage8(8, 8, false);
  for (int y = 0; y < 8; ++y) std::memset(alpha->Row(y), 255, 8);
  dst->alphaPage = alpha;
  const i32 s = static_cast<i32>(ScriptHandleOfPage(src)), d = static_cast<i32>(ScriptHandleOfPage(dst));
  Call("make_thumbnail", {I(s), I(0), I(0), I(20), I(10), I(d), I(6), I(1), I(4), I(2)});
  // Output (i, j) samples the 5 x 5 cell at row 5i, column 5j; only two columns fit.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      int sum = 0;
      for (auto [r, c] : {std::pair{1, 1}, {2, 4}, {3, 2}, {4, 3}}) sum += src->Row(5 * i + r)[(5 * j + c) * 3];
      EXPECT_EQ(dst->Row(1 + i)[(6 + j) * 3], sum / 4) << i << "," << j;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(alpha->Row(y)[x], (x >= 6 && y >= 1 && y < 3) ? 0 : 255) << x << "," << y;
  // Sizes of 0 draw nothing; a missing or 8-bit page is reported and draws nothing.
  Call("make_thumbnail", {I(s), I(0), I(0), I(20), I(10), I(d), I(0), I(0), I(0), I(5)});
  const struct {
    i32 src, dst;
    const char* report;
  } errors[] = {{999, d, "make_thumbnail: 作成元ページが存在しません"},
                {s, 999, "make_thumbnail: 作成元ページが存在しません"},
                {static_cast<i32>(ScriptHandleOfPage(alpha)), d, "make_thumbnail: 24Bitのみのサポートです"}};
  for (const auto& e : errors) {
    g_reports.clear();
    EXPECT_EQ(CallInt("make_thumbnail", {I(e.src), I(0), I(0), I(4), I(4), I(e.dst), I(0), I(0), I(2), I(2)}), 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(e.report), std::string::npos) << g_reports[0];
  }
  dst->alphaPage = nullptr;
  ReleasePage(alpha, true);
  ReleasePage(src, true);
  ReleasePage(dst, true);
}

}  // namespace
}  // namespace quenor::savetest
