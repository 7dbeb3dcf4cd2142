// Script-level checks of the text files: fields, lines and comments as the reads see them, long
// lines, the end-of-file byte, reads bounded to their archive entry, and written files that
// round-trip in CP932, stay in the save root, ask before replacing, and survive a failed or
// killed write whole.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "arcpack.h"
#include "files/archive.h"
#include "lib_test_util.h"
#include "platform/atomic_file.h"
#include "platform/text_entry.h"
#include "vm/handles.h"

namespace quenor::libtest {
namespace {

namespace fs = std::filesystem;

class LibTextFilesTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    ResetArchiveSetsForTests();
    SetArchiveBaseDir(root_.c_str());  // tables are read from the test's folder, files written to it too
    SetTextEntryBackend(&entry_);
  }
  void TearDown() override {
    SetTextEntryBackend(nullptr);
    ResetArchiveSetsForTests();
    LibTest::TearDown();
  }
  void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Opens `file` into @h, then makes each call on @h; the results in order (ints as text).
  std::vector<std::string> Reads(const std::string& file, const std::vector<const char*>& calls) {
    std::string body = " push.s \"" + file + "\"\n sys text_file_open 1\n st.set.i.d @h\n";
    for (const char* c : calls) body += std::string(" load.i @h\n sys ") + c + " 1\n" + kCapture + " pop\n";
    body += " load.i @h\n sys text_file_close 1\n pop\n";
    const size_t base = g_captured.size();
    std::vector<std::string> out;
    if (!Run(body)) return out;
    for (size_t i = base; i < g_captured.size(); ++i) {
      const TValue& v = g_captured[i].value;
      out.push_back(v.type == kTypeString ? Cp932ToUtf8(v.payload.s->text) : std::to_string(v.payload.i));
    }
    return out;
  }
  ScriptedTextEntryBackend entry_;
};

const char* kTable =
    "10, 20 ,30 ; three numbers\r\n"
    "// a comment line\r\n"
    "\r\n"
    "   ; only blanks before a comment\r\n"
    "\"名前\", \"a//b\" ,x,\r\n"
    "7,\r\n"
    "表,ソ\r\n";

TEST_F(LibTextFilesTest, FieldsLinesAndCommentsAsEachReadSeesThem) {
  WriteBytes(root_ / "table.txt", SJ(kTable));
  const char* kInt = "text_file_read_int";
  const char* kString = "text_file_read_string";
  const char* kLine = "text_file_read_line";
  const char* kNext = "text_file_next_line";
  struct Case {
    const char* what;
    std::vector<const char*> calls;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The "//" inside the quotes ends the line there; "7," has one more, empty field.
      {"fields",
       {kInt, kInt, kInt, kString, kString, kInt, kInt, kString, kString, kString, kInt},
       {"10", "20", "30", "名前", "\"a", "7", "0", "表", "ソ", "", "0"}},
      {"lines", {kLine, kLine, kLine, kLine, kNext, kNext, kLine}, {"10, 20 ,30", "", "", "\"名前\", \"a", "7,", "表,ソ", ""}},
      {"next lines", {kNext, kNext, kNext, kNext, kNext}, {"10, 20 ,30", "\"名前\", \"a", "7,", "表,ソ", ""}},
      {"a line after a field takes the rest", {kInt, kLine, kInt}, {"10", "20 ,30", "0"}},
      {"a line after a trailing comma is empty", {kNext, kNext, kInt, kLine, kLine}, {"10, 20 ,30", "\"名前\", \"a", "7", "", "表,ソ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Reads("table.txt", c.calls), c.expected);
  }
}

TEST_F(LibTextFilesTest, LongLinesComeInPiecesOnCharacterBoundariesAndControlZEndsTheFile) {
  std::string odd = "a", even;
  for (int i = 0; i < 1100; ++i) odd += SJ("表"), even += SJ("表");
  WriteBytes(root_ / "long.txt", odd + "\r\n" + even + "\r\n1,2\r\n\x1A" "3,4\r\n");
  const std::vector<std::string> v = Reads(
      "long.txt", {"text_file_read_line", "text_file_read_line", "text_file_read_line", "text_file_read_line",
                   "text_file_read_int", "text_file_read_int", "text_file_read_int"});
  ASSERT_EQ(v.size(), 7u);
  // 2047 bytes: "a" and 1023 characters; then the other 77. A piece never ends in a lead byte.
  EXPECT_EQ(Utf8ToCp932(v[0]).size(), 2047u);
  EXPECT_EQ(Utf8ToCp932(v[1]).size(), 154u);
  EXPECT_EQ(Utf8ToCp932(v[2]).size(), 2046u);
  EXPECT_EQ(Utf8ToCp932(v[3]).size(), 154u);
  EXPECT_EQ(v[4], "1");
  EXPECT_EQ(v[5], "2");
  EXPECT_EQ(v[6], "0");  // nothing after 0x1A
}

TEST_F(LibTextFilesTest, ATableInAnArchiveEndsWithItsEntry) {
  // Data follows the table in key order: the entry with the lower key is followed by the other.
  const std::string a = "first.txt", b = "second.txt";
  const bool a_first = arcpack::ArcKey32(a) < arcpack::ArcKey32(b);
  const std::string head = a_first ? a : b, tail = a_first ? b : a;
  std::string arc, error;
  ASSERT_TRUE(arcpack::BuildArchive(2, {{head, "1,2\r\n"}, {tail, "99,98\r\n"}}, &arc, &error)) << error;
  WriteBytes(root_ / "data.arc", arc);
  ASSERT_EQ(OpenArchiveSet("data", 0), 1);
  EXPECT_EQ(Reads(head, {"text_file_read_int", "text_file_read_int", "text_file_read_int", "text_file_read_line"}),
            (std::vector<std::string>{"1", "2", "0", ""}));
}

TEST_F(LibTextFilesTest, WrittenFilesRoundTripInCp932) {
  entry_.PushAnswer(std::string("memo"));
  const std::string body = " push.s \"..\\\\..\\\\メモ.txt\"\n sys text_file_create 1\n st.set.i.d @w\n"
                           " push.s \"一行目, 1\"\n load.i @w\n sys text_file_write_line 2\n" + std::string(kCapture) +
                           " pop\n push.s \"表示ソ\"\n load.i @w\n sys text_file_write_line 2\n pop\n"
                           " load.i @w\n sys text_file_close 1\n pop\n";
  ASSERT_TRUE(Run(body));
  ASSERT_EQ(entry_.requests.size(), 1u);
  // Only the name of the default is offered; the answer gets the default extension.
  EXPECT_EQ(Cp932ToUtf8(entry_.requests[0].initial), "メモ.txt");
  EXPECT_EQ(Cp932ToUtf8(entry_.requests[0].caption), "テキストの保存");
  EXPECT_TRUE(entry_.requests[0].can_cancel);
  EXPECT_EQ(ReadBytes(root_ / "memo.txt"), std::string(SJ("一行目, 1")) + "\r\n" + SJ("表示ソ") + "\r\n");
  EXPECT_EQ(g_captured[0].value.payload.i, GetVariableIntByName("@w"));  // write_line answers the handle
  EXPECT_EQ(Reads("memo.txt", {"text_file_read_string", "text_file_read_int", "text_file_read_line"}),
            (std::vector<std::string>{"一行目", "1", "表示ソ"}));
  EXPECT_FALSE(fs::exists(root_.parent_path() / "メモ.txt"));
}

std::string CreateWriteClose(const std::string& default_name, const std::vector<std::string>& lines) {
  std::string body = " push.s \"" + default_name + "\"\n sys text_file_create 1\n st.set.i.d @w\n";
  for (const std::string& l : lines) body += " push.s \"" + l + "\"\n load.i @w\n sys text_file_write_line 2\n pop\n";
  return body + " load.i @w\n sys text_file_close 1\n" + kCapture + " pop\n";
}

TEST_F(LibTextFilesTest, CancelledReplacedAndFailedWritesLeaveTheOldFileWhole) {
  WriteBytes(root_ / "memo.txt", "old\r\n");
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> names;  // the dialog's answers in turn
    std::vector<int> boxes;                         // answers to the overwrite question
    bool fail_write;
    std::string memo_after;
    const char* other;  // a file that must exist afterwards ("" none)
    const char* asked;  // the name the overwrite question names
  };
  const Case cases[] = {
      {"cancelled", {std::nullopt}, {}, false, "old\r\n", "", ""},
      {"not replaced, then another name", {"memo", "memo2"}, {kBoxResultNo}, false, "old\r\n", "memo2.txt", "memo.txt"},
      {"not replaced, then cancelled", {"memo.txt", std::nullopt}, {kBoxResultNo}, false, "old\r\n", "", "memo.txt"},
      {"write fails", {"memo"}, {kBoxResultYes}, true, "old\r\n", "", "memo.txt"},
      // Names are matched without regard to case, as on the engine's own system.
      {"replaced", {"MEMO.TXT"}, {kBoxResultYes}, false, "new\r\n", "", "MEMO.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.Clear();
    for (const auto& n : c.names) entry_.PushAnswer(n);
    for (int b : c.boxes) boxes_.PushAnswer(b);
    FailNextAtomicWritesForTests(c.fail_write ? 1 : 0);
    ASSERT_TRUE(Run(CreateWriteClose("memo.txt", {"new"})));
    FailNextAtomicWritesForTests(0);
    EXPECT_EQ(g_captured.back().value.payload.i, 0);
    EXPECT_EQ(ReadBytes(root_ / "memo.txt"), c.memo_after);
    if (*c.other) EXPECT_EQ(ReadBytes(root_ / c.other), "new\r\n");
    const auto records = boxes_.Records();
    ASSERT_EQ(records.size(), c.boxes.size() + (c.fail_write ? 1 : 0));
    if (!c.boxes.empty()) EXPECT_EQ(Cp932ToUtf8(records[0].text), std::string(c.asked) + " は既に存在します。\n上書きしますか？");
    if (c.fail_write) EXPECT_NE(Cp932ToUtf8(records.back().text).find("を書き込めませんでした。"), std::string::npos);
  }
  // Nothing but the two files was left in the folder (no temporary files).
  int files = 0;
  for (const auto& e : fs::directory_iterator(root_)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(LibTextFilesTest, ALongNameIsWarnedAboutButWritten) {
  const std::string name(195, 'n');
  entry_.PushAnswer(name + ".txt");
  ASSERT_TRUE(Run(CreateWriteClose("a.txt", {"x"})));
  const auto records = boxes_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Cp932ToUtf8(records[0].text), "ファイル名が長すぎます");
  EXPECT_EQ(ReadBytes(root_ / (name + ".txt")), "x\r\n");
}

void LimitFileSize(rlim_t bytes) {
  rlimit lim{};
  lim.rlim_cur = lim.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &lim);
}

TEST_F(LibTextFilesTest, AWriteKilledMidWayLeavesTheOldFileLoadable) {
  // Forked where the test stands, so that the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  WriteBytes(root_ / "memo.txt", SJ("古い,1\r\n"));
  std::vector<std::string> lines(100, std::string(1500, 'z'));
  const std::string body = CreateWriteClose("memo.txt", lines);
  // The child may write 64 KiB: the 150 KB file is killed by SIGXFSZ in the middle of its write.
  EXPECT_EXIT(
      {
        entry_.PushAnswer(std::string("memo"));
        boxes_.PushAnswer(kBoxResultYes);
        LimitFileSize(65536);
        Run(body);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(ReadBytes(root_ / "memo.txt"), SJ("古い,1\r\n"));
  EXPECT_EQ(Reads("memo.txt", {"text_file_read_string", "text_file_read_int"}),
            (std::vector<std::string>{"古い", "1"}));
}

TEST_F(LibTextFilesTest, ClosingEverythingWritesOutWhatIsOpen) {
  WriteBytes(root_ / "t.txt", "5\r\n");
  entry_.PushAnswer(std::string("left"));
  ASSERT_TRUE(Run(" push.s \"t.txt\"\n sys text_file_open 1\n pop\n push.s \"x\"\n sys text_file_create 1\n st.set.i.d @w\n"
                  " push.s \"kept\"\n load.i @w\n sys text_file_write_line 2\n pop\n"));
  EXPECT_EQ(CountHandles(HandleKind::kTextFile), 2u);
  EXPECT_FALSE(fs::exists(root_ / "left.txt"));
  CloseAllTextFiles();
  EXPECT_EQ(CountHandles(HandleKind::kTextFile), 0u);
  EXPECT_EQ(ReadBytes(root_ / "left.txt"), "kept\r\n");
}

TEST_F(LibTextFilesTest, ForgedAndClosedHandlesDoNothing) {
  WriteBytes(root_ / "t.txt", "5\r\n");
  const std::string body = " push.s \"t.txt\"\n sys text_file_open 1\n st.set.i.d @h\n load.i @h\n sys text_file_close 1\n pop\n"
                           " load.i @h\n sys text_file_read_int 1\n" + std::string(kCapture) + " pop\n"
                           " push.i 12345\n sys text_file_read_line 1\n" + kCapture + " pop\n"
                           " push.s \"x\"\n push.i 99999\n sys text_file_write_line 2\n" + kCapture + " pop\n"
                           " push.i 99999\n sys text_file_close 1\n" + kCapture + " pop\n";
  ASSERT_TRUE(Run(body));
  ASSERT_EQ(g_captured.size(), 4u);
  EXPECT_EQ(g_captured[0].value.payload.i, 0);
  EXPECT_STREQ(g_captured[1].value.payload.s->text, "");
  EXPECT_EQ(g_captured[2].value.payload.i, 99999);
  EXPECT_EQ(g_captured[3].value.payload.i, 0);
}

}  // namespace
}  // namespace quenor::libtest
