// Archive sets: packer round trips, lookup order, re-reading, folder scans, retries and long names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "arcpack.h"
#include "files/archive.h"
#include "files/boxes.h"
#include "files/crc.h"
#include "files_test_util.h"
#include "platform/host_file.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

using testing_files::FilesTest;
using testing_files::ReadAll;
using testing_files::WriteFile;
using arcpack::PackFile;

// Builds archives with the packer in memory, writes them into the test's folder, opens them as
// sets and compares what the lookup functions return with the packed or loose contents. Most cases
// go the same way: WriteFile, then OpenArchiveSet, then Contents or FileExists by name. The sets
// live in one shared list that outlasts a single open, so a test that reuses a set name with other
// contents resets that list first. The open result tells the kind of set: 2 for V3, 1 for V1 and
// V2, 0 for a folder and -1 when nothing could be opened.
std::string Pack(int version, const std::vector<PackFile>& files, const arcpack::PackOptions& o = {}) {
  std::string bytes, error;
  EXPECT_TRUE(arcpack::BuildArchive(version, files, &bytes, &error, o)) << error;
  return bytes;
}

// Contents found for `name`, or "<none>".
std::string Contents(const char* name) {
  FILE* f = OpenByName(name, "rb");
  if (!f) return "<none>";
  // The size has to come from the query: an entry inside an archive can be followed by other
  // entries, so the end of the file is not the end of the entry.
  std::string s = ReadAll(f, GetFileSizeByName(name));
  std::fclose(f);
  return s;
}

// The packer and the lookup each derive a key from a name, and an entry is found only if both
// arrive at the same one. Each case therefore checks the key text first and then both packer
// hashes against the CRC of that text. A backslash, a slash and a drive colon all end the folder
// part, and a name that ends in a separator leaves an empty key.
TEST(ArchiveKeys, KeyTextIsTheLowerCasedFileNamePart) {
  struct Case {
    std::string name, key;
  } cases[] = {
      {"BG01.PNG", "bg01.png"},
      {"bg\\sub/Pic.Png", "pic.png"},
      {"C:x.png", "x.png"},
      {SJ("ソ\\表.PNG"), SJ("表.png")},     // 0x5C trail bytes are no separators
      {SJ("ＡＢ.png"), SJ("ａｂ.png")},       // full-width letters fold too
      {"dir\\", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArcKeyText(c.name), c.key) << c.name;
    EXPECT_EQ(arcpack::ArcKey32(c.name), ComputeCrc32(c.key)) << c.name;
    EXPECT_EQ(arcpack::ArcKey64(c.name), ComputeCrc64(c.key)) << c.name;
  }
}

class ArchiveTest : public FilesTest {};

// Sends the same files through all three formats. The list holds the awkward cases: an empty file,
// which must exist with size 0, a name in mixed case, and a Shift-JIS name whose first character
// has 0x5C as its second byte.
TEST_F(ArchiveTest, PackedArchivesOfEveryVersionReadBack) {
  const std::vector<PackFile> files = {
      {"a.png", "AAAA"}, {"empty.txt", ""}, {"Mixed.Ogg", std::string(1000, 'm')},
      {"z.qno", "last bytes"}, {"\x95\x5C\x8E\xA6.png", "sjis"},  // 表示.png
  };
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    // Without the reset, the second pass would find "data" already loaded and keep its V1 table,
    // as V1 and V2 sets are not read again.
    ResetArchiveSetsForTests();
    std::string bytes = Pack(version, files);
    WriteFile(Path("data.arc"), bytes);
    ASSERT_EQ(OpenArchiveSet("data", 0), version == 3 ? 2 : 1);
    for (const PackFile& f : files) {
      SCOPED_TRACE(f.name);
      EXPECT_TRUE(FileExists(f.name.c_str()));
      EXPECT_EQ(GetFileSizeByName(f.name.c_str()), f.data.size());
      EXPECT_EQ(Contents(f.name.c_str()), f.data);
      EXPECT_EQ(GetContainerPath(f.name.c_str()), Path("data.arc"));
      // Archive entries report a write time of 0, while files in a folder set report a real one.
      EXPECT_EQ(GetFileWriteTime(f.name.c_str()), 0u);
    }
    EXPECT_EQ(Contents("MIXED.ogg"), files[2].data);  // keys ignore letter case
    // The entry laid out last ends exactly at the end of the file.
    TArchiveSet* s = GetArchiveSetList();
    // Both entry lists are walked so that one check serves every version; a list the version
    // leaves empty does not change last_end.
    u64 last_end = 0;
    for (const auto& e : s->crc32_entries) last_end = std::max<u64>(last_end, u64{e.offset} + e.size);
    for (const auto& e : s->crc64_entries) last_end = std::max<u64>(last_end, u64{e.offset} + e.size);
    EXPECT_EQ(last_end, bytes.size());
  }
}

// Puts the same names in a loose folder and in two sets, each copy with its own text, so that the
// text read back tells which source answered. The update set is opened before data, and that order
// decides only.png, which both of them hold.
TEST_F(ArchiveTest, LookupOrderOfLooseFilesAndSets) {
  WriteFile(Path("game/pic.png"), "loose pic");
  WriteFile(Path("game/bgm.ogg"), "loose bgm");
  WriteFile(Path("game/bg/bg01.png"), "loose bg01");
  WriteFile(Path("game/Cased.PNG"), "loose cased");
  WriteFile(Path("outside.png"), "outside");
  WriteFile(Path("game/update.arc"), Pack(3, {{"only.png", "update only"}}));
  WriteFile(Path("game/data.arc"), Pack(2, {{"pic.png", "arc pic"}, {"bgm.ogg", "arc bgm"}, {"bg01.png", "arc bg01"},
                                            {"only.png", "data only"}, {"snd.wav", "arc wav"}, {"cased.png", "arc cased"}}));
  // Loose files are looked up below this folder, which is why outside.png, one level higher, must
  // stay out of reach.
  SetArchiveBaseDir(Path("game").c_str());
  ASSERT_EQ(OpenArchiveSet("update", 0), 2);
  ASSERT_EQ(OpenArchiveSet("data", 0), 1);
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"pic.png", "loose pic"},      // loose before sets for images
      {"bgm.ogg", "arc bgm"},        // sets before loose for audio
      {"BGM.OGG", "arc bgm"},
      {"bg\\bg01.png", "loose bg01"},  // a folder part: loose file or nothing
      {"bg/bg01.png", "loose bg01"},
      {"\\bg\\bg01.png", "loose bg01"},  // appended to the base: the separator only doubles
      {"/pic.png", "loose pic"},
      {"C:\\pic.png", "<none>"},          // a drive name is no file below the base
      {"bg01.png", "arc bg01"},
      {"only.png", "update only"},   // the set opened first wins
      {"x\\only.png", "<none>"},     // never found in a set
      {"x\\snd.wav", "<none>"},
      {"snd.wav", "arc wav"},
      {"cased.png", "loose cased"},  // loose names match case-insensitively too
      {"..\\outside.png", "<none>"},
      {"missing.png", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Contents(c.name), c.want) << c.name;
  EXPECT_EQ(GetContainerPath("pic.png"), Path("game/pic.png"));
  EXPECT_EQ(GetContainerPath("bgm.ogg"), Path("game/data.arc"));
  EXPECT_EQ(GetContainerPath("missing.png"), "");
  EXPECT_GT(GetFileWriteTime("pic.png"), 116444736000000000ull);  // after 1970
  // The size query searches the sets with the file-name part even for names with a folder.
  EXPECT_EQ(GetFileSizeByName("x\\only.png"), std::string("update only").size());
}

// No base folder is set here, so pic.png is not found although it lies in the test's folder, while
// the entry in the opened set is.
TEST_F(ArchiveTest, WithoutBaseDirectoryOnlySetsAnswer) {
  WriteFile(Path("pic.png"), "loose");
  WriteFile(Path("update.arc"), Pack(1, {{"env.txt", "CLIENT_WIDTH 800\n"}}));
  ASSERT_EQ(OpenArchiveSet("update", 0), 1);
  EXPECT_EQ(Contents("env.txt"), "CLIENT_WIDTH 800\n");
  EXPECT_FALSE(FileExists("pic.png"));
}

// Opens a set, replaces its file on disk and opens it again under the same name. The second open
// returns the same code in every version, so only the names found afterwards show whether the
// table was read anew: V3 then has new.qno alone, V1 and V2 still have old.qno alone.
TEST_F(ArchiveTest, V3AndFolderSetsAreReadAgainV1AndV2AreNot) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    ResetArchiveSetsForTests();
    WriteFile(Path("scenario.arc"), Pack(version, {{"old.qno", "old"}}));
    ASSERT_EQ(OpenArchiveSet("scenario", 0), version == 3 ? 2 : 1);
    WriteFile(Path("scenario.arc"), Pack(version, {{"new.qno", "new"}}));
    ASSERT_EQ(OpenArchiveSet("scenario", 0), version == 3 ? 2 : 1);
    EXPECT_EQ(FileExists("new.qno"), version == 3);
    EXPECT_EQ(FileExists("old.qno"), version != 3);
  }
  // With the archive gone, the name "scenario" can only lead to the folder created next.
  std::filesystem::remove(Path("scenario.arc"));
  ResetArchiveSetsForTests();
  WriteFile(Path("scenario/old.qno"), "old");
  ASSERT_EQ(OpenArchiveSet("scenario", 0), 0);
  WriteFile(Path("scenario/new.qno"), "new");
  ASSERT_EQ(OpenArchiveSet("scenario", 0), 0);
  EXPECT_TRUE(FileExists("new.qno"));
  int records = 0;
  for (TArchiveSet* s = GetArchiveSetList(); s; s = s->next) ++records;
  EXPECT_EQ(records, 1);  // reloading keeps the one record
}

// Clearing empties a set but keeps its place in the search order. While a is empty, x.png comes
// from b; once a is opened again it answers first, although b was opened before that reload.
// Clearing an unknown name returns null.
TEST_F(ArchiveTest, ClearedSetsArePassedOverAndRefilledInPlace) {
  WriteFile(Path("a.arc"), Pack(2, {{"x.png", "from a"}}));
  WriteFile(Path("b.arc"), Pack(2, {{"x.png", "from b"}}));
  ASSERT_EQ(OpenArchiveSet("a", 0), 1);
  ASSERT_EQ(OpenArchiveSet("b", 0), 1);
  EXPECT_EQ(Contents("x.png"), "from a");
  ASSERT_NE(ClearArchiveSet("A"), nullptr);  // set names ignore case
  EXPECT_EQ(Contents("x.png"), "from b");
  ASSERT_EQ(OpenArchiveSet("a", 0), 1);
  EXPECT_EQ(Contents("x.png"), "from a");  // back in its old place, ahead of b
  EXPECT_EQ(ClearArchiveSet("nothing"), nullptr);
  EXPECT_EQ(OpenArchiveSet("nothing", 0), -1);
}

TEST_F(ArchiveTest, FolderScanKeysAndSkippedEntries) {
  const char* files[] = {
      "fdata/[ev]/ev001.png", "fdata/plain/x.png", "fdata/.hidden/h.png", "fdata/.dot.png",
      "fdata/DebugInfo/d.png", "fdata/mdb/m.png", "fdata/oldBackup2/b.png", "fdata/skip.EXE",
      "fdata/y.log", "fdata/q.qnh", "fdata/dot./z.png", "fdata/[a]/[b]/c.png", "fdata/[u/u.png",
      "fdata/Mixed.PNG", "fdata/表示.png",
  };
  // Each file holds its own relative path as its text, so contents and size show which file a key
  // led to: "fdata/plain/x.png" gives 17 bytes.
  for (const char* f : files) WriteFile(Path(f), f);
  ASSERT_EQ(OpenArchiveSet("fdata", 0), 0);
  // A folder name in brackets is put in front of the file name to form the key, and nested ones
  // add up: [ev]/ev001.png is found as evev001.png and [a]/[b]/c.png as abc.png, but not under
  // their bare names. The folder "[u" has no closing bracket, so it counts as a plain folder and
  // u.png keeps its name. The remaining false cases are folders and files that the scan passes
  // over.
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"evev001.png", true}, {"ev001.png", false}, {"x.png", true},   {"h.png", false},
      {".dot.png", false},   {"d.png", false},     {"m.png", false},  {"b.png", false},
      {"skip.exe", false},   {"y.log", false},     {"q.qnh", false},  {"z.png", false},
      {"abc.png", true},     {"c.png", false},     {"u.png", true},   {"mixed.png", true},
      {"\x95\x5C\x8E\xA6.png", true},  // 表示.png: its trail byte 0x5C is no folder separator
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.found) << c.name;
  EXPECT_EQ(GetContainerPath("EVEV001.PNG"), Path("fdata/[ev]/ev001.png"));
  EXPECT_EQ(Contents("mixed.png"), "fdata/Mixed.PNG");
  EXPECT_GT(GetFileWriteTime("x.png"), 0u);
  EXPECT_EQ(GetFileSizeByName("x.png"), std::string("fdata/plain/x.png").size());
  // Duplicate images would have raised a box during the scan, so an empty record shows that every
  // image key above was unique.
  EXPECT_TRUE(boxes_.Records().empty());
  // A folder with nothing to offer is no set.
  std::filesystem::create_directories(Path("hollow/.git"));
  EXPECT_EQ(OpenArchiveSet("hollow", 0), -1);
}

// Both folders hold the same two names, yet one box appears: the image is reported and the text
// file is not. In both cases the copy from folder a, scanned first, is the one found.
TEST_F(ArchiveTest, DuplicateImagesInAFolderSetAskOnceAndTheFirstScannedWins) {
  WriteFile(Path("dup/a/same.png"), "first");
  WriteFile(Path("dup/b/same.png"), "second");
  WriteFile(Path("dup/a/note.txt"), "t1");
  WriteFile(Path("dup/b/note.txt"), "t2");
  // Retry lets the scan go on, whereas Cancel in such a box ends the program.
  boxes_.PushAnswer(kIdRetry);
  ASSERT_EQ(OpenArchiveSet("dup", 0), 0);
  auto records = boxes_.Records();
  ASSERT_EQ(records.size(), 1u);
  std::string text = Cp932ToUtf8(records[0].text);
  EXPECT_EQ(text, "ファイル[ same.png ]が[ " + Path("dup/a") + " ]と[ " + Path("dup/b") + " ]に存在します");
  EXPECT_EQ(records[0].style, kBoxRetryCancel | kBoxIconError | kBoxTopmost);
  EXPECT_EQ(Contents("same.png"), "first");
  EXPECT_EQ(Contents("note.txt"), "t1");
}

// Each new copy is compared with all earlier ones, and a copy that lost stays in the comparison.
// Three copies thus give three boxes: b against a, then c against a and c against b.
TEST_F(ArchiveTest, EveryEarlierDuplicateIsNamedInABoxOfItsOwn) {
  WriteFile(Path("dup3/a/same.png"), "first");
  WriteFile(Path("dup3/b/same.png"), "second");
  WriteFile(Path("dup3/c/same.png"), "third");
  for (int i = 0; i < 3; ++i) boxes_.PushAnswer(kIdRetry);
  ASSERT_EQ(OpenArchiveSet("dup3", 0), 0);
  std::vector<std::string> texts;
  for (const auto& r : boxes_.Records()) texts.push_back(Cp932ToUtf8(r.text));
  auto box = [&](const char* earlier, const char* now) {
    return "ファイル[ same.png ]が[ " + Path(earlier) + " ]と[ " + Path(now) + " ]に存在します";
  };
  EXPECT_EQ(texts, (std::vector<std::string>{box("dup3/a", "dup3/b"), box("dup3/a", "dup3/c"), box("dup3/b", "dup3/c")}));
  EXPECT_EQ(Contents("same.png"), "first");
}

// The second argument of 1 marks the folder as audio only. The picture is still scanned in and
// found by name, but its size query gives 0, where v.ogg gives 5.
TEST_F(ArchiveTest, AudioOnlyFolderSetsAndTheSizeQuery) {
  WriteFile(Path("voice/v.ogg"), "voice");
  WriteFile(Path("voice/p.png"), "picture");
  ASSERT_EQ(OpenArchiveSet("voice", 1), 0);
  EXPECT_EQ(GetFileSizeByName("v.ogg"), 5u);
  EXPECT_EQ(Contents("v.ogg"), "voice");
  // Kept as the engine has it: the size query searches audio-only folder sets for audio only.
  EXPECT_TRUE(FileExists("p.png"));
  EXPECT_EQ(GetFileSizeByName("p.png"), 0u);
}

// At file scope because the pump lambda captures nothing.
std::atomic<int> g_pump_calls{0};

// The pump starts a thread that does a lookup and waits for it to finish. If the scan held the
// archive lock during the pump, that lookup would block and the join would never return, so a
// mistake here shows up as a hang.
TEST_F(ArchiveTest, TheScanPumpRunsWithoutTheArchiveLock) {
  WriteFile(Path("pumped/a.png"), "a");
  WriteFile(Path("pumped/b.png"), "b");
  WriteFile(Path("other.arc"), Pack(2, {{"o.png", "o"}}));
  ASSERT_EQ(OpenArchiveSet("other", 0), 1);
  g_pump_calls = 0;
  // Another thread (the stream thread, say) looks a name up while the scan pumps messages.
  SetArchiveScanPump([] {
    ++g_pump_calls;
    std::thread t([] { EXPECT_TRUE(FileExists("o.png")); });
    t.join();
  });
  EXPECT_EQ(OpenArchiveSet("pumped", 0), 0);
  // The pump is global and would otherwise run in the folder scans of later tests.
  SetArchiveScanPump(nullptr);
  EXPECT_EQ(g_pump_calls.load(), 2);  // once after each file
}

// Points into a string of the test below, which has to outlive the Ffopen call; the queued action
// captures nothing and reads the path from here.
const char* g_late_path = nullptr;

// The first Retry finds the file still missing and raises a second box. The action behind that box
// writes the file before it answers Retry, so the third attempt succeeds after exactly two boxes.
TEST_F(ArchiveTest, FfopenRetriesUntilTheFileIsInPlace) {
  SetArchiveBaseDir(dir_.c_str());
  std::string late = Path("late.png");
  g_late_path = late.c_str();
  boxes_.PushAnswer(kIdRetry);
  boxes_.PushAction([](std::string_view) {
    WriteFile(g_late_path, "arrived");
    return kIdRetry;
  });
  FILE* f = Ffopen("late.png", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f, 100), "arrived");
  std::fclose(f);
  auto records = boxes_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, SJ("Ffopen : ファイル[late.png]の読み込みで失敗しました"));
  EXPECT_EQ(records[0].style, kBoxRetryCancel | kBoxIconError | kBoxTopmost);
}

TEST_F(ArchiveTest, FfopenCancelRunsTheAbortHookAndExits) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  // The block runs in a child process, so the queued answer and the hook do not reach this one.
  // The text on stderr proves that the hook ran before the exit, and an exit value of -1 arrives
  // as 255.
  EXPECT_EXIT(
      {
        boxes_.PushAnswer(kIdCancel);
        SetBoxAbortHook([] { std::fprintf(stderr, "abort hook ran\n"); });
        Ffopen("nowhere.png", "rb");
      },
      ::testing::ExitedWithCode(255), "abort hook ran");
}

// Names of 304 and 400 bytes must give the plain not-found result of each function, with no box
// and no partial match. Null and empty names count as not found too.
TEST_F(ArchiveTest, OverLongNamesAreNotFound) {
  SetArchiveBaseDir(dir_.c_str());
  std::string name(300, 'n');
  name += ".png";
  EXPECT_FALSE(FileExists(name.c_str()));
  EXPECT_EQ(OpenByName(name.c_str(), "rb"), nullptr);
  EXPECT_EQ(GetFileSizeByName(name.c_str()), 0u);
  EXPECT_EQ(GetFileWriteTime(name.c_str()), 0u);
  EXPECT_EQ(OpenArchiveSet(std::string(400, 's').c_str(), 0), -1);
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FileExists(""));
}

// An archive entry is a stretch of a larger file: opening the container with "wb" would empty all
// of it, and "r+b" could overwrite neighbouring entries. Both modes must give null and leave the
// entry readable.
TEST_F(ArchiveTest, EntriesInsideArchivesAreNeverOpenedForWriting) {
  WriteFile(Path("data.arc"), Pack(2, {{"a.png", "keep"}}));
  ASSERT_EQ(OpenArchiveSet("data", 0), 1);
  EXPECT_EQ(OpenByName("a.png", "wb"), nullptr);
  EXPECT_EQ(OpenByName("a.png", "r+b"), nullptr);
  EXPECT_EQ(Contents("a.png"), "keep");
}

// One thread looks names up while the other clears and reloads the sets. A lookup may miss while a
// set is empty, so null is accepted, but a file that did open must deliver the right bytes even if
// its set is cleared meanwhile.
TEST_F(ArchiveTest, LookupsRunWhileSetsAreClearedAndReopened) {
  WriteFile(Path("data.arc"), Pack(3, {{"a.png", "aaaa"}}));
  WriteFile(Path("fold/b.png"), "bbbb");
  ASSERT_EQ(OpenArchiveSet("data", 0), 2);
  ASSERT_EQ(OpenArchiveSet("fold", 0), 0);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      for (const char* n : {"a.png", "b.png"}) {
        if (FILE* f = OpenByName(n, "rb")) {
          // Reads a fixed 4 bytes instead of using Contents, whose separate size query could fall
          // just after a clear and return 0.
          EXPECT_EQ(ReadAll(f, 4), n[0] == 'a' ? "aaaa" : "bbbb");
          std::fclose(f);
        }
      }
    }
  });
  // Even passes reload the folder and odd ones the archive. The last pass, 29, reopens data, so
  // a.png must be there for the check after the loop.
  for (int i = 0; i < 30; ++i) {
    ClearArchiveSet(i % 2 ? "data" : "fold");
    OpenArchiveSet(i % 2 ? "data" : "fold", 0);
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(Contents("a.png"), "aaaa");
}

// The result counts steps of 100 ns since 1601. One second adds 10,000,000 steps and 999 ns are
// cut to 9, which gives the ending 10000009 in the second line. Times before 1601 become 0 instead
// of wrapping round.
TEST(FileTime, UnixTimesBecomeWindowsFileTimes) {
  EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ull);
  EXPECT_EQ(UnixTimeToFileTime(1, 999), 116444736010000009ull);
  EXPECT_EQ(UnixTimeToFileTime(1700000000, 123456700), 133444736001234567ull);
  EXPECT_EQ(UnixTimeToFileTime(-11644473601, 0), 0u);  // before 1601
}

}  // namespace
}  // namespace quenor
