// The read-mark file: malformed files refused entry by entry without a crash, a save/load
// round trip, the save being atomic and skipped with LOADSAVEDISABLE, and the read-mark calls.
#include "dispatch_fixture.h"

#include <fstream>

#include "platform/atomic_file.h"
#include "vm/read_mark_file.h"

namespace quenor::disptest {
namespace {

// One file entry: name field, S, line count, 12 unused bytes, S bitmap bytes.
std::vector<u8> Entry(const std::string& name, u32 s, u32 lines, u8 fill = 0xA5, bool terminate = true) {
  std::vector<u8> out(128, terminate ? 0 : 'N');
  std::copy(name.begin(), name.end(), out.begin());
  auto put = [&](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  };
  put(s);
  put(lines);
  out.insert(out.end(), 12, 0xEE);
  out.insert(out.end(), s, fill);
  return out;
}

std::vector<u8> Cat(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (TReadMarkRecord* r = GetReadMarkList(); r; r = r->next) out.emplace_back(r->name);
  return out;
}

class ReadMarkTest : public DispatchFixture {
 protected:
  void SetUp() override {
    DispatchFixture::SetUp();
    ReleaseQuenor();  // the fixture's object made a record; start from an empty list
    FreeAllReadMarks();
    ResetReadMarkLoadForTests();
  }
  std::filesystem::path FilePath() { return root_ / "savedata" / "quenor_readmark.qss"; }
};

TEST_F(ReadMarkTest, MalformedEntriesAreRefusedOneByOne) {
  const auto good_a = Entry("A.QNO", 19, 20);
  const auto good_b = Entry("B.QNO", 17, 1);
  std::vector<u8> truncated_bitmap = Entry("C.QNO", 19, 20);
  truncated_bitmap.resize(148 + 5);
  struct Row {
    const char* what;
    std::vector<u8> file;
    std::vector<std::string> names;  // newest (last read) first
  };
  const Row rows[] = {
      {"two good, a third ending inside its bitmap", Cat({good_a, good_b, truncated_bitmap}), {"B.QNO", "A.QNO"}},
      {"a header cut short", Cat({good_a, std::vector<u8>(100, 0)}), {"A.QNO"}},
      {"bitmap smaller than the line count needs", Cat({Entry("S.QNO", 3, 20), good_b}), {"B.QNO"}},
      {"bitmap larger than the line count needs", Cat({Entry("L.QNO", 400, 20), good_b}), {"B.QNO"}},
      {"name without a terminator", Cat({Entry("X.QNO", 19, 20, 0, false), good_a}), {"A.QNO"}},
      {"empty name", Cat({Entry("", 19, 20), good_a}), {"A.QNO"}},
      {"object without lines", Cat({Entry("Z.QNO", 16, 0), good_a}), {"A.QNO"}},
      {"huge bitmap size", Cat({good_a, Entry("H.QNO", 0, 0)}), {"A.QNO"}},
      {"nothing", {}, {}},
      {"the same name twice: the later entry stays", Cat({Entry("A.QNO", 19, 20, 0x11), good_b, good_a}),
       {"A.QNO", "B.QNO"}},
  };
  for (Row r : rows) {
    if (std::string(r.what) == "huge bitmap size") {
      // S = 0xFFFFFFF0 in the second entry's header.
      for (int i = 0; i < 4; ++i) r.file[good_a.size() + 128 + i] = i == 0 ? 0xF0 : 0xFF;
    }
    LoadReadMarksFromBytes(r.file.data(), r.file.size());
    EXPECT_EQ(Names(), r.names) << r.what;
    for (TReadMarkRecord* m = GetReadMarkList(); m; m = m->next) {
      EXPECT_EQ(m->bitmap_size, ReadMarkBitmapSize(m->line_count)) << r.what;
      EXPECT_EQ(m->bitmap[0], 0xA5) << r.what;
    }
    FreeAllReadMarks();
  }
}

// A file laid out by hand: one 20-line object whose line 9 was seen; 148 + 19 bytes.
TEST_F(ReadMarkTest, HandWrittenFileLoadsAndIsWrittenBackByteForByte) {
  std::ifstream in(std::string(QUENOR_FIXTURES) + "/vm-dispatch/readmark_one_entry.qss", std::ios::binary);
  const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 167u);
  EXPECT_EQ(LoadReadMarksFromBytes(file.data(), file.size()), 1u);
  TReadMarkRecord* r = FindReadMarkRecord("start.qno");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->line_count, 20u);
  EXPECT_EQ(r->bitmap_size, 19u);
  EXPECT_TRUE(MarkReadLine(r, 9));
  EXPECT_EQ(SerializeReadMarks(), file);
}

TEST_F(ReadMarkTest, SaveAndLoadRoundTrip) {
  EXPECT_EQ(ReadMarkBitmapSize(20), 19u);
  TReadMarkRecord* a = AddReadMarkRecord("A.QNO", 20, 19);
  TReadMarkRecord* b = AddReadMarkRecord("B.QNO", 300, ReadMarkBitmapSize(300));
  EXPECT_FALSE(MarkReadLine(a, 9));
  EXPECT_TRUE(MarkReadLine(a, 9));
  MarkReadLine(b, 299);
  const std::vector<u8> bytes = SerializeReadMarks();
  EXPECT_EQ(bytes.size(), 148u + ReadMarkBitmapSize(300) + 148u + 19u);
  ASSERT_TRUE(SaveReadMarks());
  EXPECT_EQ(GetReadMarkList(), nullptr);  // written and freed
  EXPECT_EQ(std::filesystem::file_size(FilePath()), bytes.size());
  EXPECT_FALSE(std::filesystem::exists(FilePath().string() + ".tmp"));

  LoadReadMarks();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.QNO", "B.QNO"}));  // the order turns over
  TReadMarkRecord* la = FindReadMarkRecord("a.qno");
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(la->line_count, 20u);
  EXPECT_TRUE(MarkReadLine(la, 9));
  EXPECT_FALSE(MarkReadLine(la, 8));
  EXPECT_TRUE(MarkReadLine(FindReadMarkRecord("B.QNO"), 299));
  // Once per run: a second load adds nothing.
  LoadReadMarks();
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(ReadMarkTest, SavingDetachesObjectsAndFramesFirst) {
  TScriptObject* o = LoadTestObject("SEEN", 30);
  ASSERT_NE(o->read_marks, nullptr);
  main_->frames[0].read_marks = o->read_marks;
  main_->frames[0].read_mark_lookup = TReadMarkLookup::kFound;
  ASSERT_TRUE(SaveReadMarks());
  EXPECT_EQ(o->read_marks, nullptr);
  EXPECT_EQ(main_->frames[0].read_marks, nullptr);
  EXPECT_EQ(main_->frames[0].read_mark_lookup, TReadMarkLookup::kNotYet);
}

TEST_F(ReadMarkTest, ARebuiltObjectsOldRecordLeavesNoFrameHoldingIt) {
  // The frames of a thread still hold the record of the object's old build when the rebuilt
  // object, with another line count, replaces it.
  TScriptObject* o = LoadTestObject("SEEN", 30);
  ASSERT_NE(o->read_marks, nullptr);
  TScriptThread* other = NewScriptThread(-1);
  for (TScriptThread* t : {main_, other}) {
    t->frames[0].read_marks = o->read_marks;
    t->frames[0].read_mark_lookup = TReadMarkLookup::kFound;
  }
  ASSERT_EQ(LoadTestObject("SEEN", 31), o);  // reloaded into the same record
  ASSERT_NE(o->read_marks, nullptr);
  EXPECT_EQ(o->read_marks->line_count, 31u);
  for (TScriptThread* t : {main_, other}) {
    EXPECT_EQ(t->frames[0].read_marks, nullptr);
    EXPECT_EQ(t->frames[0].read_mark_lookup, TReadMarkLookup::kNotYet);
  }
  FreeThread(other);
}

TEST_F(ReadMarkTest, AFailedSaveKeepsTheOldFileAndDisabledSavesWriteNothing) {
  { std::ofstream(FilePath(), std::ios::binary) << "old"; }
  FailNextAtomicWritesForTests(1);  // the disk is full
  AddReadMarkRecord("A.QNO", 20, 19);
  EXPECT_FALSE(SaveReadMarks());
  EXPECT_EQ(std::filesystem::file_size(FilePath()), 3u);
  FailNextAtomicWritesForTests(0);

  SetEnvTextForTests("LOADSAVEDISABLE 1\n");
  ResetAccessorsForTests();
  AddReadMarkRecord("A.QNO", 20, 19);
  EXPECT_FALSE(SaveReadMarks());
  EXPECT_EQ(std::filesystem::file_size(FilePath()), 3u);
  SetEnvTextForTests("");
  ResetAccessorsForTests();
  // An empty list writes nothing either.
  FreeAllReadMarks();
  EXPECT_FALSE(SaveReadMarks());
  EXPECT_EQ(std::filesystem::file_size(FilePath()), 3u);
}

TEST_F(ReadMarkTest, ReadMarkCalls) {
  AddReadMarkRecord("START.QNO", 20, 19);
  for (const auto& [name, want] : std::vector<std::pair<const char*, i32>>{{"start", 1}, {"Start", 1}, {"other", 0}}) {
    StackPushString(name);
    Call(0xDD2056F6, 1, true);
    EXPECT_EQ(StackTop()->payload.i, want) << name;
    StackPop();
  }
  // set_read_objects keeps at most 2,047 bytes, never half a character, upper-cased.
  std::string text = "a.qno ";
  while (text.size() < 2046) text += 'x';
  text += "\x82\xA0tail";  // a double-byte character across the limit
  StackPushString(text.c_str());
  Call(0x7547C477, 1, false);
  const std::string kept = GetReadObjectsText();
  EXPECT_EQ(kept.size(), 2046u);
  EXPECT_EQ(kept.substr(0, 6), "A.QNO ");
  // is_line_read reports the line opcode's verdict.
  SetLineRead(1);
  Call(0xF6416E87, 0, true);
  EXPECT_EQ(StackTop()->payload.i, 1);
  StackPop();
  EXPECT_EQ(Top(), 1);
}

}  // namespace
}  // namespace quenor::disptest
