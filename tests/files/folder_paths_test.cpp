// Folder trees and game folders: link loops in folder sets, game folders under Japanese and long
// paths, and packed archives that answer the same names as the trees they were packed from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "arcpack.h"
#include "files/archive.h"
#include "files_test_util.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;
using testing_files::FilesTest;
using testing_files::ReadAll;
using testing_files::WriteFile;

std::string Contents(const std::string& name) {
  FILE* f = OpenByName(name.c_str(), "rb");
  if (!f) return "<none>";
  std::string s = ReadAll(f, GetFileSizeByName(name.c_str()));
  std::fclose(f);
  return s;
}

class FolderPathsTest : public FilesTest {};

int g_scanned_files = 0;

// Bounds a scan that would never end (a folder scanned again through a link): the scan pump
// runs after each file, and far more files than the tree holds end the test program.
void BoundScan() {
  g_scanned_files = 0;
  SetArchiveScanPump([] {
    if (++g_scanned_files > 1000) {
      std::fprintf(stderr, "the folder scan does not end\n");
      std::abort();
    }
  });
}

TEST_F(FolderPathsTest, AFolderSetScansEveryFolderOnceWhateverLinksLeadBack) {
  WriteFile(Path("loops/a/x.png"), "x");
  WriteFile(Path("loops/c/y.png"), "y");
  WriteFile(Path("outside/z.png"), "z");
  fs::create_directory_symlink(".", Path("loops/a/self"));
  fs::create_directory_symlink(".", Path("loops/a/self2"));  // two loops in one folder
  fs::create_directory_symlink("..", Path("loops/c/up"));
  fs::create_directory_symlink("a", Path("loops/b"));        // a second way into a
  fs::create_directory_symlink(Path("loops"), Path("loops/c/root"));
  fs::create_directory_symlink("../outside", Path("loops/ext"));  // links are still followed
  BoundScan();
  ASSERT_EQ(OpenArchiveSet("loops", 0), 0);
  SetArchiveScanPump(nullptr);
  EXPECT_TRUE(boxes_.Records().empty());  // a folder scanned twice would raise duplicate boxes
  std::vector<std::string> found;
  for (const TFolderEntry& e : GetArchiveSetList()->folder_entries) found.push_back(*e.directory + "/" + e.file_name);
  // "a" is listed before its link "b", so x.png is known by the real folder.
  EXPECT_EQ(found, (std::vector<std::string>{Path("loops/a/x.png"), Path("loops/c/y.png"), Path("loops/ext/z.png")}));
  EXPECT_EQ(Contents("z.png"), "z");
}

// A game folder four levels below a Japanese folder, each level a long Japanese name: well
// over the 259 bytes an engine path holds.
std::string LongJapaneseFolder(const std::string& root) {
  std::string p = root + "/ゲーム/作品";
  for (int i = 0; i < 4; ++i) p += "/とても長い名前のフォルダ" + std::to_string(i) + "ですがまだまだ先へ続いていきます";
  return p;
}

TEST_F(FolderPathsTest, AGameFolderUnderJapaneseAndLongPathsWorks) {
  const std::string game = LongJapaneseFolder(dir_);
  ASSERT_GT(Utf8ToCp932(game).size(), 259u);
  WriteFile(game + "/pic.png", "loose pic");
  WriteFile(game + "/bg/背景.png", "loose bg");
  WriteFile(game + "/fold/[ev]/ev1.png", "folder ev1");
  WriteFile(game + "/data.arc", [] {
    std::string bytes, error;
    EXPECT_TRUE(arcpack::BuildArchive(2, {{"in.png", "arc in"}}, &bytes, &error)) << error;
    return bytes;
  }());
  // Given as the host names it (UTF-8) and as the engine spells it (CP932, "\" separators,
  // other letter case): the same folder.
  std::string engine = SjisToUpper(Utf8ToCp932(game));
  std::replace(engine.begin(), engine.end(), '/', '\\');
  for (const std::string& given : {game, engine}) {
    SCOPED_TRACE(Cp932ToUtf8(given));
    ResetArchiveSetsForTests();
    std::string why = "untouched";
    ASSERT_TRUE(SetArchiveBaseDir(given.c_str(), &why));
    EXPECT_EQ(why, "untouched");
    EXPECT_EQ(GetArchiveBaseDir(), game + "/");
    ASSERT_EQ(OpenArchiveSet("data", 0), 1);
    ASSERT_EQ(OpenArchiveSet("fold", 0), 0);
    const struct {
      std::string name, want;
    } cases[] = {
        {"pic.png", "loose pic"},
        {SJ("bg\\背景.png"), "loose bg"},
        {"in.png", "arc in"},
        {"evev1.png", "folder ev1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Contents(c.name), c.want) << Cp932ToUtf8(c.name);
    // Scripts and boxes get the engine's spelling; opening takes the host path.
    EXPECT_EQ(GetContainerPath("pic.png"), Utf8ToCp932(game + "/pic.png"));
    EXPECT_EQ(GetContainerPath("in.png"), Utf8ToCp932(game + "/data.arc"));
    EXPECT_EQ(GetContainerPath("evev1.png"), Utf8ToCp932(game + "/fold/[ev]/ev1.png"));
    EXPECT_EQ(GetContainerHostPath("pic.png"), game + "/pic.png");
    // The engine's spelling leads back to the same file.
    EXPECT_EQ(ResolveHostPath(GetContainerPath(SJ("bg\\背景.png"))).value_or("<none>"), game + "/bg/背景.png");
  }
}

TEST_F(FolderPathsTest, AFolderNameOutsideCp932WorksButIsNotSpelledForScripts) {
  WriteFile(Path("Café/pic.png"), "pic");
  ASSERT_TRUE(SetArchiveBaseDir(Path("Café").c_str()));
  EXPECT_EQ(Contents("pic.png"), "pic");
  EXPECT_TRUE(FileExists("pic.png"));
  EXPECT_EQ(GetContainerHostPath("pic.png"), Path("Café/pic.png"));
  EXPECT_EQ(GetContainerPath("pic.png"), "");  // é has no CP932 spelling
}

TEST_F(FolderPathsTest, AGameFolderThatCannotBeUsedSaysWhy) {
  WriteFile(Path("plain.txt"), "not a folder");
  WriteFile(Path("pic.png"), "pic");
  const struct {
    std::string path, why;
  } cases[] = {
      {Path("missing"), "no such folder"},
      {Path("plain.txt"), "it is not a folder"},
      {"", "no folder was given"},
      {dir_ + "/" + std::string(5000, 'x'), "the path is " + std::to_string(dir_.size() + 5001) +
                                                " bytes long, longer than the system takes"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetArchiveBaseDir(dir_.c_str()));
    ASSERT_TRUE(FileExists("pic.png"));
    std::string why;
    EXPECT_FALSE(SetArchiveBaseDir(c.path.c_str(), &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(GetArchiveBaseDir(), "");
    EXPECT_FALSE(FileExists("pic.png"));  // no base: no loose-file step
  }
}

// What every name answers (its contents or "<none>") with the sets open now.
std::map<std::string, std::string> Answers(const std::vector<std::string>& names) {
  std::map<std::string, std::string> out;
  for (const std::string& n : names) out[n] = Contents(n);
  return out;
}

TEST_F(FolderPathsTest, PackedAndUnpackedTreesAnswerTheSameNames) {
  const char* files[] = {
      "tree/[ev]/ev001.png", "tree/[a]/[b]/c.png", "tree/[u/u.png",       "tree/plain/x.png",
      "tree/DebugInfo/d.png", "tree/mdb/m.png",    "tree/oldBackup2/b.png", "tree/dot./z.png",
      "tree/.hidden/h.png",  "tree/skip.EXE",      "tree/y.log",           "tree/one/note.txt",
      "tree/two/note.txt",   "tree/表示.png",      "tree/.dot.png",
  };
  for (const char* f : files) WriteFile(Path(f), f);
  fs::create_directory_symlink(".", Path("tree/plain/loop"));
  std::vector<std::string> names = {"ev001.png", "evev001.png", "c.png", "abc.png", "u.png", "x.png", "d.png",
                                    "m.png",     "b.png",       "z.png", "h.png",   "skip.exe", "y.log",
                                    "note.txt",  SJ("表示.png"), ".dot.png"};
  ASSERT_EQ(OpenArchiveSet("tree", 0), 0);
  const auto unpacked = Answers(names);
  // The names the tree answers, spelled out so that a fault shared by both sides shows too.
  std::map<std::string, std::string> found;
  for (const auto& [n, v] : unpacked)
    if (v != "<none>") found[n] = v;
  EXPECT_EQ(found, (std::map<std::string, std::string>{{"evev001.png", "tree/[ev]/ev001.png"},
                                                       {"abc.png", "tree/[a]/[b]/c.png"},
                                                       {"u.png", "tree/[u/u.png"},
                                                       {"x.png", "tree/plain/x.png"},
                                                       {"note.txt", "tree/one/note.txt"},
                                                       {SJ("表示.png"), "tree/表示.png"}}));
  std::vector<arcpack::PackFile> packed;
  std::string error;
  std::vector<std::string> notes;
  ASSERT_TRUE(arcpack::CollectFolder(Path("tree"), &packed, &error, &notes)) << error;
  EXPECT_EQ(notes, (std::vector<std::string>{Path("tree/two/note.txt") + ": left out, " + Path("tree/one/note.txt") +
                                             " answers to that name first"}));
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    std::string bytes;
    ASSERT_TRUE(arcpack::BuildArchive(version, packed, &bytes, &error)) << error;
    WriteFile(Path("tree.arc"), bytes);  // an archive of the name wins over the folder
    ResetArchiveSetsForTests();
    ASSERT_EQ(OpenArchiveSet("tree", 0), version == 3 ? 2 : 1);
    EXPECT_EQ(Answers(names), unpacked);
  }
}

TEST_F(FolderPathsTest, ThePackerRefusesTwoFilesOfOneNameAsTheFolderSetAsks) {
  WriteFile(Path("dup/a/same.png"), "first");
  WriteFile(Path("dup/b/same.png"), "second");
  std::vector<arcpack::PackFile> packed;
  std::string error;
  EXPECT_FALSE(arcpack::CollectFolder(Path("dup"), &packed, &error));
  EXPECT_EQ(error, Path("dup/b/same.png") + " and " + Path("dup/a/same.png") + " answer to the same name \"same.png\"");
  EXPECT_FALSE(arcpack::CollectFolder(Path("nothing"), &packed, &error));
  EXPECT_EQ(error, Path("nothing") + ": not a folder");
}

}  // namespace
}  // namespace quenor
