// Atomic replacement of user files: content, permissions, failure leaving the old file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

// Writes, replaces and reads back files in a folder made afresh for each test, to show that
// WriteFileAtomic leaves either the whole new content or the whole old one, with no temporary file
// beside it. ReadAll reads in binary so that bytes arrive unchanged, and Entries counts what lies
// in the target folder.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    dir_ = fs::path(testing::TempDir()) / ("atomic_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    ASSERT_TRUE(MakeHostDirs((dir_ / "a" / "b").string()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "a" / "b"), {})); }
  fs::path dir_;
};

TEST_F(AtomicFileTest, WritesAndReplacesKeepingPermissions) {
  const fs::path p = dir_ / "a" / "b" / "save.dat";
  // The explicit length 7 takes in the zero byte and the x after it; a plain C string would stop
  // after 5.
  ASSERT_TRUE(WriteFileAtomic(p.string(), std::string_view("first\0x", 7)));
  EXPECT_EQ(ReadAll(p), std::string("first\0x", 7));
  chmod(p.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomic(p.string(), "second", true));
  EXPECT_EQ(ReadAll(p), "second");
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), 1u);  // no temporary file left behind
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path p = dir_ / "a" / "b" / "save.dat";
  ASSERT_TRUE(WriteFileAtomic(p.string(), "old"));
  FailNextAtomicWritesForTests(1);
  // The new text is longer than the old, so a write made straight into the file would show.
  EXPECT_FALSE(WriteFileAtomic(p.string(), "new and longer"));
  EXPECT_EQ(ReadAll(p), "old");
  EXPECT_EQ(Entries(), 1u);
  EXPECT_FALSE(WriteFileAtomic((dir_ / "missing" / "x").string(), "y"));  // folder does not exist
  EXPECT_FALSE(WriteFileAtomic("", "y"));
  EXPECT_FALSE(MakeHostDirs(p.string()));  // a file stands where the folder would go
}

}  // namespace
}  // namespace quenor
