// Engine path resolution on a real temporary folder: case, Shift-JIS names, "..", refresh, order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

// Runs engine path resolution against a real folder tree built afresh for each fixture test, so
// matching meets the host's own case rules and raw name bytes. A test creates files with Touch,
// passes an engine path in CP932 to Resolve or ResolveHostPathForWrite, and compares the result
// with the exact spelling that Host builds. Folder listings are cached, so a name added or removed
// after a lookup calls for a refresh. The engine's current folder is shared by the whole process,
// so the tests that move it save it and put it back.
class HostPathTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "hostpath-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and tmpl holds the real
    // folder name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The game folder sits one level below the temporary root, which leaves room for files outside
    // the base that the climbing tests must not reach.
    base_ = root_ + "/game";
    fs::create_directory(base_);
    RefreshHostDirCache();
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal, so the cache refresh below still
    // runs.
    fs::remove_all(root_, ec);
    RefreshHostDirCache();
  }
  // Creates a file (and its folders) below the game folder; `rel` is a host path (UTF-8 or raw).
  void Touch(const std::string& rel) {
    fs::path p = fs::path(base_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  std::string Host(const std::string& rel) const { return base_ + "/" + rel; }
  std::optional<std::string> Resolve(std::string_view engine_path) const { return ResolveHostPath(engine_path, base_); }

  std::string root_, base_;
};

// A typed empty optional, so that table rows can mix it with host paths and compare both the same
// way.
const std::optional<std::string> kNotFound;

TEST_F(HostPathTest, MatchesMixedCaseNamesComponentByComponent) {
  Touch("Data/Bg/Title.PNG");
  Touch("Data/start.qno");
  // The next two names differ only in case, so this test needs a case-sensitive host file system.
  Touch("Dup.txt");
  Touch("dup.txt");
  fs::create_directory(Host("dup.dir"));
  // Shares its first seven letters with dup.dir, so a match on a prefix alone would pick the wrong
  // folder.
  Touch("DUP.DIR2/x");
  struct Case {
    std::string engine;
    std::optional<std::string> host;
  } cases[] = {
      {"data\\bg\\title.png", Host("Data/Bg/Title.PNG")},
      {"DATA/BG/TITLE.PNG", Host("Data/Bg/Title.PNG")},
      {"Data\\Bg\\Title.PNG", Host("Data/Bg/Title.PNG")},
      {"data\\\\bg\\.\\title.png", Host("Data/Bg/Title.PNG")},
      {"data/bg\\TITLE.png", Host("Data/Bg/Title.PNG")},
      {"DATA\\START.QNO", Host("Data/start.qno")},
      {"data", Host("Data")},
      {".", base_},
      {std::string("data\\start.qno\0junk", 20), Host("Data/start.qno")},  // the path ends at NUL
      // An exact spelling wins; otherwise the first in listing order.
      {"dup.txt", Host("dup.txt")},
      {"Dup.txt", Host("Dup.txt")},
      {"DUP.TXT", Host("Dup.txt")},
      {"dup.dir2\\X", Host("DUP.DIR2/x")},
      // Not there.
      {"missing.txt", kNotFound},
      {"data\\missing\\title.png", kNotFound},
      {"data\\start.qno\\x", kNotFound},  // a file is no folder
      {"", kNotFound},
      {std::string(300, 'a'), kNotFound},  // longer than any host name
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.engine), c.host) << c.engine;
}

TEST_F(HostPathTest, FindsShiftJisNames) {
  // In CP932 both 表 and ソ end in 0x5C, the backslash byte, so a bytewise split would cut these
  // names apart.
  Touch("表示/ソース.TXT");
  Touch("ポ|ン.dat");
  Touch("ＡＢＣ.txt");
  Touch("a〜b.txt");              // U+301C, as other converters write 0x8160
  Touch("\x83\x41raw.dat");       // raw CP932 bytes on disk (not UTF-8): ア
  Touch("\xE2\x82\xAC.txt");      // €: the engine cannot name it
  Touch("\xFF\xFEjunk");          // neither UTF-8 nor CP932
  Touch("yen\xC2\xA5.txt");       // ¥ would read as a separator
  struct Case {
    std::string engine;
    std::optional<std::string> host;
  } cases[] = {
      {SJ("表示\\ソース.txt"), Host("表示/ソース.TXT")},
      {SJ("表示/ソース.txt"), Host("表示/ソース.TXT")},
      {SJ("ポ|ン.DAT"), Host("ポ|ン.dat")},
      {SJ("ａｂｃ.TXT"), Host("ＡＢＣ.txt")},
      {SJ("a～b.txt"), Host("a〜b.txt")},
      {SJ("アraw.DAT"), Host("\x83\x41raw.dat")},
      {SJ("表"), kNotFound},
      {"?.txt", kNotFound},
      {"yen\\.txt", kNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.engine), c.host) << Cp932ToUtf8(c.engine);
  auto names = ListHostDir(base_);
  // Three of the eight names are left out, since no engine path can spell them: the euro sign, the
  // undecodable bytes and the yen sign. The raw CP932 name is listed with its own bytes.
  EXPECT_EQ(names, (std::vector<std::string>{SJ("a～b.txt"), SJ("アraw.dat"), SJ("ポ|ン.dat"), SJ("表示"),
                                             SJ("ＡＢＣ.txt")}));
}

TEST_F(HostPathTest, DotDotNeverClimbsAboveTheBase) {
  // This file really exists, so a not-found result below comes from the refused climb and not from
  // a missing file.
  std::ofstream(root_ + "/secret.txt") << "x";
  Touch("sub/file.txt");
  struct Case {
    std::string engine;
    std::optional<std::string> host;
  } cases[] = {
      {"..\\secret.txt", kNotFound},
      {"../secret.txt", kNotFound},
      {"sub\\..\\..\\secret.txt", kNotFound},
      {"sub\\..\\..\\game\\sub\\file.txt", kNotFound},
      {"..", kNotFound},
      {SJ("表\\..\\..\\secret.txt"), kNotFound},  // 表 ends in 0x5C but is one name
      {"sub\\..\\sub\\file.txt", Host("sub/file.txt")},
      {"SUB\\..", base_},
      {"sub\\.\\..\\sub", Host("sub")},
  };
  // The depth is checked at each step, not just at the end: sub\..\..\game\sub\file.txt leads back
  // into the base but is refused at its second "..".
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.engine), c.host) << c.engine;
  EXPECT_EQ(ResolveHostPathForWrite("..\\evil.txt", base_), kNotFound);
  // This path names the base folder itself and leaves no file name to write.
  EXPECT_EQ(ResolveHostPathForWrite("sub\\..", base_), kNotFound);
  // Absolute paths are taken from the host root and may not climb above it either.
  std::string engine_root = root_;
  for (char& c : engine_root) c = c == '/' ? '\\' : c;
  EXPECT_EQ(ResolveHostPath(engine_root + "\\SECRET.TXT", base_), root_ + "/secret.txt");
  // The drive prefix is dropped and the rest is matched from the host root, still ignoring case.
  EXPECT_EQ(ResolveHostPath("C:" + engine_root + "\\Game\\Sub\\File.txt", base_), Host("sub/file.txt"));
  EXPECT_EQ(ResolveHostPath("\\..\\" + engine_root + "\\secret.txt", base_), kNotFound);
}

// Only the last name may be new; its folder has to exist. Matching save01.dat to Save01.dat keeps
// a save from producing a second file that differs only in case, while Save02.DAT has no match and
// keeps the given spelling. The 256-byte name is one byte over the usual host limit of 255.
TEST_F(HostPathTest, WritePathsMatchExistingNamesAndTakeNewOnesAsGiven) {
  Touch("SaveData/Save01.dat");
  struct Case {
    std::string engine;
    std::optional<std::string> host;
  } cases[] = {
      {"savedata\\save01.dat", Host("SaveData/Save01.dat")},
      {"savedata\\Save02.DAT", Host("SaveData/Save02.DAT")},
      {SJ("savedata\\表示.dat"), Host("SaveData/表示.dat")},
      {"nofolder\\save.dat", kNotFound},
      {"savedata\\" + std::string(256, 'a'), kNotFound},
      {"savedata\\\x80.dat", kNotFound},  // no CP932 character: no such host name
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveHostPathForWrite(c.engine, base_), c.host) << c.engine;
}

TEST_F(HostPathTest, RefreshFindsAFileThatAppeared) {
  Touch("early.txt");
  EXPECT_EQ(ListHostDir(base_), std::vector<std::string>{"early.txt"});
  // The folder has been listed by now without late.txt, which is the state the refresh below has
  // to replace.
  EXPECT_EQ(Resolve("LATE.TXT"), kNotFound);
  Touch("late.txt");
  RefreshHostDirCache(base_);
  EXPECT_EQ(Resolve("LATE.TXT"), Host("late.txt"));
  EXPECT_EQ(ListHostDir(base_), (std::vector<std::string>{"early.txt", "late.txt"}));
  Touch("Folder/inner.txt");
  RefreshHostDirCache();
  EXPECT_EQ(Resolve("folder\\INNER.txt"), Host("Folder/inner.txt"));
  fs::remove(Host("late.txt"));
  RefreshHostDirCache();
  EXPECT_EQ(Resolve("LATE.TXT"), kNotFound);
}

// Listings come in the order the Windows file system lists names (upper-cased, as UTF-16),
// whatever order the files were made in: 'Z' < '[' < '_' and "aB" < "a_".
TEST_F(HostPathTest, ListingOrderIsStable) {
  const char* made[] = {"b", "A", "a_", "aB", "_x", "表", "ｱ", "Ｚ", "ａ", "z", "10", "9", "Ω", "[", "ア"};
  // Names compare by code unit, not by number, so "10" precedes "9". Ω (U+03A9) comes before the
  // kana, and half-width ｱ (U+FF71) comes after full-width Ｚ (U+FF3A).
  const char* listed[] = {"10", "9", "A", "aB", "a_", "b", "z", "[", "_x", "Ω", "ア", "表", "ａ", "Ｚ", "ｱ"};
  for (const char* name : made) {
    // One entry is made a folder so that is_dir is checked for both values.
    if (std::string(name) == "Ω") {
      fs::create_directory(Host(name));
    } else {
      Touch(name);
    }
  }
  std::vector<std::string> want;
  for (const char* name : listed) want.push_back(SJ(name));
  EXPECT_EQ(ListHostDir(base_), want);
  RefreshHostDirCache();
  EXPECT_EQ(ListHostDir(base_), want);
  auto entries = ListHostDirEntries(base_);
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entries carry the host's UTF-8 spelling, whereas ListHostDir returns CP932, hence no SJ
    // conversion here.
    EXPECT_EQ(entries[i].host_name, listed[i]);
    EXPECT_EQ(entries[i].is_dir, std::string(listed[i]) == "Ω") << listed[i];
  }
}

TEST_F(HostPathTest, EngineCurrentFolderNeverMovesTheProcess) {
  Touch("Sub/here.txt");
  const std::string saved = GetEngineCurrentDir();
  const fs::path process_dir = fs::current_path();
  // The trailing slash has to be dropped, or paths joined to this folder would contain a double
  // separator.
  SetEngineCurrentDir(base_ + "/");
  EXPECT_EQ(GetEngineCurrentDir(), base_);
  EXPECT_EQ(ResolveHostPath("sub\\HERE.txt"), Host("Sub/here.txt"));
  SetEngineCurrentDir("Sub");  // relative to the engine's folder
  EXPECT_EQ(GetEngineCurrentDir(), Host("Sub"));
  EXPECT_EQ(ResolveHostPath("here.TXT"), Host("Sub/here.txt"));
  EXPECT_EQ(ResolveHostPathForWrite("new.txt"), Host("Sub/new.txt"));
  // The engine's folder is kept apart from the process's working directory, which must not have
  // moved.
  EXPECT_EQ(fs::current_path(), process_dir);
  SetEngineCurrentDir(saved);
  EXPECT_EQ(GetEngineCurrentDir(), saved);
}

TEST_F(HostPathTest, EngineCurrentFolderMovesWhileOtherThreadsResolve) {
  // Two folders of one length: a torn read of the current folder would mix their names.
  Touch("FolderAAAAAAAAAAAAAAAAAAAAAAAA/a.txt");
  Touch("FolderBBBBBBBBBBBBBBBBBBBBBBBB/a.txt");
  const std::string saved = GetEngineCurrentDir();
  const std::string a = Host("FolderAAAAAAAAAAAAAAAAAAAAAAAA"), b = Host("FolderBBBBBBBBBBBBBBBBBBBBBBBB");
  SetEngineCurrentDir(a);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // The reader only counts mismatches, and the main thread checks the total after the join. Both
  // folders hold a.txt, so whichever one is current, the lookup has to succeed; an empty result
  // counts as bad too.
  std::thread reader([&] {
    while (!stop.load()) {
      std::string now = GetEngineCurrentDir();
      if (now != a && now != b) ++bad;
      std::optional<std::string> p = ResolveHostPath("A.TXT");
      if (p != a + "/a.txt" && p != b + "/a.txt") ++bad;
    }
  });
  for (int i = 0; i < 20000; ++i) SetEngineCurrentDir(i % 2 ? a : b);
  stop.store(true);
  // The thread holds references to this function's locals, so it must be joined before they go out
  // of scope.
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  SetEngineCurrentDir(saved);
}

// Empty parts and "." vanish while splitting, but ".." is kept, because only the resolver knows
// how deep the path stands.
TEST(EnginePath, SplitKeepsDoubleByteCharactersWhole) {
  struct Case {
    std::string path;
    std::vector<std::string> parts;
  } cases[] = {
      {"a\\b/c", {"a", "b", "c"}},
      {SJ("表\\ソ/ア"), {SJ("表"), SJ("ソ"), SJ("ア")}},
      {SJ("表示\\ソース.txt"), {SJ("表示"), SJ("ソース.txt")}},
      {"\\\\a\\.\\b\\", {"a", "b"}},
      {"..\\a", {"..", "a"}},
      {"", {}},
      {"\\", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitEnginePath(c.path), c.parts) << c.path;
}

// One leading separator is enough, and a drive prefix needs a letter, so "1:\x" is relative. 表
// contains the backslash byte only as its second byte, so it does not count as a leading
// separator.
TEST(EnginePath, AbsoluteForms) {
  struct Case {
    std::string path;
    bool absolute;
  } cases[] = {
      {"C:\\game", true}, {"c:/game", true}, {"\\game", true}, {"/game", true},
      {"game\\a", false}, {SJ("表"), false}, {"", false},     {"1:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbsoluteEnginePath(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace quenor
