// The system file and the seen names: the key rule, the table's limits, the file's bytes, what
// the first reset reads back, and files that are missing, foreign or damaged.
#include <zlib.h>

#include "save_test_util.h"

namespace quenor::savetest {
namespace {

u32 Zlib(const std::string& s) { return static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()))); }

class SystemFile : public SaveTest {
 protected:
  std::string Seen(const char* call, const std::string& name) {
    return std::to_string(Call(call, {S(name.c_str())}).payload.i);
  }
  // What the next process's first reset reads.
  void Restart() {
    ResetEternalVariables();
    ClearSeenNames();
    ResetRuntimeCountForTests();
    ResetRuntime();
  }
};

TEST_F(SystemFile, SeenNameKeysDropTheExtensionAndFoldOnlyLetters) {
  const std::string a = SJ("ア"), fa = SJ("Ａｂ"), fullA = SJ("ａｂ");
  const struct {
    std::string name;
    std::string folded;
  } cases[] = {
      {"Scene01.PNG", "scene01"},
      {"scene01", "scene01"},
      {"scene01.bmp", "scene01"},
      {"CG\\Ev01.a.b", "cg\\ev01"},
      {a + "A.png", a + "a"},  // "ア" is 0x83 0x41: its trail byte is not a letter
      {fa, fullA},             // full-width Latin letters fold as the code page folds them
      {std::string(300, 'X'), std::string(259, 'x')},  // the key buffer holds 259 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(SeenNameKey(c.name), Zlib(c.folded)) << Cp932ToUtf8(c.name);
  EXPECT_EQ(SeenNameKey(a), Zlib(a));
}

TEST_F(SystemFile, TheTableTakesTenThousandNamesAndKeyZeroIsNeverFound) {
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(SetSeenName(static_cast<u32>(i + 1)), 0);
  EXPECT_EQ(SetSeenName(5), 0);  // present
  EXPECT_EQ(Seen("seen_name_set", "one more"), "-1");
  EXPECT_EQ(Seen("seen_name_test", "one more"), "0");
  EXPECT_EQ(TestSeenName(10000), 1);
  ClearSeenNames();
  EXPECT_EQ(Seen("seen_name_set", "Title.png"), "0");
  EXPECT_EQ(Seen("seen_name_test", "title"), "1");
  EXPECT_EQ(Seen("seen_name_test", "other"), "0");
  // "" and ".png" have the key 0, which marks a free entry: set, but never found.
  EXPECT_EQ(Seen("seen_name_set", ".png"), "0");
  EXPECT_EQ(Seen("seen_name_test", ".png"), "0");
  EXPECT_EQ(SeenNameTable()[1], 0u);
}

TEST_F(SystemFile, EternalValuesAndSeenNamesAreWrittenAndReadBackByTheFirstReset) {
  SetVariableIntByName("#clear", 3);
  SetVariableStringByName("#name", "abc");
  TArrayObj* arr = NewArray(kTypeIntArray, 1, 1, 2);
  arr->elements[1].i = 77;
  TValue v{};
  v.type = kTypeIntArray;
  v.payload.a = arr;
  SetVariableValueByName("#arr", v);
  TValue w{};
  CopyValue(&w, v);
  SetVariableValueByName("#arr2", w);
  Call("seen_name_set", {S("ev01.png")});
  Call("seen_name_set", {S("ev02")});
  ASSERT_TRUE(WriteSystemFile());
  const std::vector<u8> b = FileBytes("savedata/quenor_system.qss");
  ASSERT_GE(b.size(), 40024u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 16), std::string("QuenorSysV1.100\0", 16));
  EXPECT_EQ(Get32(b, 16), 4u);
  EXPECT_EQ(Get32(b, 24), Zlib("ev01"));
  EXPECT_EQ(Get32(b, 28), Zlib("ev02"));
  EXPECT_EQ(Get32(b, 32), 0u);
  // Records of kind 0; the blob: "abc" (16 bytes) then one array record for both values.
  EXPECT_EQ(Get32(b, 40024 + 8), 0u);
  EXPECT_EQ(Get32(b, 40024 + 16 + 8), 0u);
  EXPECT_EQ(Get32(b, 40024 + 32 + 8), 16u);
  EXPECT_EQ(Get32(b, 40024 + 48 + 8), 16u);
  EXPECT_EQ(Get32(b, 20), 16u + 32u);
  EXPECT_EQ(b.size(), 40024u + 64 + 48);

  SetVariableIntByName("#clear", 9);
  Restart();
  EXPECT_EQ(GetVariableIntByName("#clear", -1), 3);
  EXPECT_EQ(GetVariableStringByName("#name"), "abc");
  EXPECT_EQ(FindVariableByName("#arr")->payload.a, FindVariableByName("#arr2")->payload.a);
  EXPECT_EQ(FindVariableByName("#arr")->payload.a->elements[1].i, 77);
  EXPECT_EQ(FindVariableByName("#arr")->kind, kKindEternal);
  EXPECT_EQ(Seen("seen_name_test", "EV02.BMP"), "1");
  EXPECT_GE(GetEternalTable()->capacity, 4 + 1024);
  // Later resets read nothing.
  SetVariableIntByName("#clear", 5);
  ResetRuntime();
  EXPECT_EQ(GetVariableIntByName("#clear", -1), 5);
}

TEST_F(SystemFile, SeenNamesAreKeptWithoutEternalVariablesAndNothingIsWrittenWhenSavingIsDisabled) {
  Call("seen_name_set", {S("only")});
  ASSERT_TRUE(WriteSystemFile());
  EXPECT_EQ(Get32(FileBytes("savedata/quenor_system.qss"), 16), 0u);
  Restart();
  EXPECT_EQ(Seen("seen_name_test", "only"), "1");
  UseEnv("LOADSAVEDISABLE 1\n");
  Call("seen_name_set", {S("more")});
  EXPECT_FALSE(WriteSystemFile());
  Restart();  // still read
  EXPECT_EQ(Seen("seen_name_test", "only"), "1");
  EXPECT_EQ(Seen("seen_name_test", "more"), "0");
}

TEST_F(SystemFile, ForeignOrDamagedFilesGiveAnEmptyStartAndAHeaderKeepsItsSeenNames) {
  SetVariableIntByName("#e", 1);
  Call("seen_name_set", {S("kept")});
  ASSERT_TRUE(WriteSystemFile());
  const std::vector<u8> good = FileBytes("savedata/quenor_system.qss");
  const struct {
    const char* what;
    size_t cut;           // bytes kept (0: all)
    size_t poke;          // an offset to change (0: none)
    u32 value;
    bool seen_kept;
  } cases[] = {
      {"foreign signature", 0, 4, 0x41414141, false},
      {"header cut short", 40000, 0, 0, false},
      {"records cut short", 40024 + 8, 0, 0, true},
      {"blob cut short", good.size() - 1, 0, 0, true},
      {"record type 9", 0, 40024 + 4, 9, true},
      {"negative count", 0, 16, 0xFFFFFFFF, true},
  };
  for (const auto& c : cases) {
    std::vector<u8> b = good;
    if (c.cut) b.resize(c.cut);
    if (c.poke) Put32(b, c.poke, c.value);
    WriteFile("savedata/quenor_system.qss", b);
    testing::internal::CaptureStderr();
    Restart();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetEternalTable()->count, 0) << c.what;
    EXPECT_EQ(GetVariableIntByName("#e", -1), -1) << c.what;
    EXPECT_EQ(Seen("seen_name_test", "kept"), c.seen_kept ? "1" : "0") << c.what;
    EXPECT_NE(err.find(Cp932ToUtf8(SJ("エターナルフラグの読み込みに失敗しました"))), std::string::npos) << c.what;
  }
  // A missing file is a quiet empty start.
  std::filesystem::remove(dir_ + "/savedata/quenor_system.qss");
  RefreshHostDirCache();
  testing::internal::CaptureStderr();
  Restart();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Seen("seen_name_test", "kept"), "0");
}

TEST_F(SystemFile, EveryStoredSeenEntryAfterTheFirstFreeOneIsIgnored) {
  std::vector<u8> b(40024, 0);
  std::memcpy(b.data(), "QuenorSysV1.100", 16);
  Put32(b, 24, Zlib("a"));
  Put32(b, 32, Zlib("c"));  // after the free entry at 28
  WriteFile("savedata/quenor_system.qss", b);
  Restart();
  EXPECT_EQ(Seen("seen_name_test", "a"), "1");
  EXPECT_EQ(Seen("seen_name_test", "c"), "0");
  EXPECT_EQ(SeenNameTable()[2], 0u);
}

}  // namespace
}  // namespace quenor::savetest
