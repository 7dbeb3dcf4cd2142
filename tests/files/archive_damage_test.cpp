// Damaged archives: every case ends in the damage message and exit -1, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "arcpack.h"
#include "files/archive.h"
#include "files_test_util.h"

namespace quenor {
namespace {

using testing_files::FilesTest;
using testing_files::WriteFile;

std::string Pack(int version, const std::vector<arcpack::PackFile>& files, const arcpack::PackOptions& o = {}) {
  std::string bytes, error;
  EXPECT_TRUE(arcpack::BuildArchive(version, files, &bytes, &error, o)) << error;
  return bytes;
}

void Put32(std::string* s, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

const std::vector<arcpack::PackFile> kThree = {{"a.png", "AAAA"}, {"b.png", "BBBBBB"}, {"c.ogg", "CC"}};

struct Damage {
  const char* what;
  std::string bytes;
};

std::vector<Damage> DamagedArchives() {
  std::vector<Damage> d;
  d.push_back({"V2 count 0", Pack(2, kThree).substr(0, 28)});
  Put32(&d.back().bytes, 16, 0);
  d.push_back({"V3 count 0", Pack(3, kThree).substr(0, 28)});
  Put32(&d.back().bytes, 16, 0);
  d.push_back({"V1 one byte appended", Pack(1, kThree) + "x"});
  d.push_back({"V2 one byte appended", Pack(2, kThree) + "x"});
  d.push_back({"V3 one byte short", Pack(3, kThree).substr(0, Pack(3, kThree).size() - 1)});
  d.push_back({"V2 table cut", Pack(2, kThree).substr(0, 28 + 12 + 5)});
  d.push_back({"short header", std::string("QuenorArcV2.000\0\3\0", 18)});
  d.push_back({"empty file", ""});
  d.push_back({"unknown magic", Pack(2, kThree)});
  d.back().bytes[10] = '4';
  d.push_back({"magic without its NUL", Pack(2, kThree)});
  d.back().bytes[15] = ' ';
  for (int v : {1, 2, 3}) {
    d.push_back({"huge count", Pack(v, kThree)});
    Put32(&d.back().bytes, 16, 0xFFFFFFFFu);
  }
  d.push_back({"V3 count just beyond the file", Pack(3, kThree)});
  Put32(&d.back().bytes, 16, 1000);
  d.push_back({"V1 offsets out of order", Pack(1, kThree)});
  Put32(&d.back().bytes, 28 + 8 + 4, 29);  // the second file starts before the first
  d.push_back({"V2 size beyond the file", Pack(2, kThree)});
  Put32(&d.back().bytes, 28 + 8, 0x7FFFFFFF);
  d.push_back({"V3 offset beyond the file", Pack(3, kThree)});
  Put32(&d.back().bytes, 28 + 8, 0xFFFFFFF0u);
  d.push_back({"V1 end beyond the file", Pack(1, kThree)});
  Put32(&d.back().bytes, 28 + 3 * 8 + 4, 0xFFFFFFFFu);
  return d;
}

class ArchiveDamageTest : public FilesTest {};

TEST_F(ArchiveDamageTest, EveryDamagedArchiveEndsInTheDamageMessage) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  for (const Damage& d : DamagedArchives()) {
    SCOPED_TRACE(d.what);
    WriteFile(Path("data.arc"), d.bytes);
    EXPECT_EXIT(OpenArchiveSet("data", 0), ::testing::ExitedWithCode(255),
                "ファイル\\[data\\]が破損しています。再インストールしてください");
  }
}

TEST_F(ArchiveDamageTest, EdgesThatStillLoad) {
  // V1 with no files: its one pair's offset is the file length.
  WriteFile(Path("empty1.arc"), Pack(1, {}));
  EXPECT_EQ(OpenArchiveSet("empty1", 0), 1);
  // A V2 table out of key order loads (names may then be missed by the search).
  WriteFile(Path("unsorted.arc"), Pack(2, kThree, {.sort = false}));
  EXPECT_EQ(OpenArchiveSet("unsorted", 0), 1);
  // The unused header words are not read.
  std::string odd = Pack(3, kThree);
  Put32(&odd, 20, 0xDEADBEEF);
  Put32(&odd, 24, 0xFFFFFFFF);
  WriteFile(Path("odd.arc"), odd);
  EXPECT_EQ(OpenArchiveSet("odd", 0), 2);
  EXPECT_TRUE(FileExists("c.ogg"));
}

TEST(ArcTableReader, RandomDamageNeverReadsOutOfBounds) {
  std::mt19937 rng(77);
  for (int version : {1, 2, 3}) {
    std::string good = Pack(version, kThree);
    for (int i = 0; i < 3000; ++i) {
      std::string s = good;
      int edits = 1 + rng() % 4;
      for (int e = 0; e < edits; ++e) s[rng() % s.size()] = static_cast<char>(rng());
      if (rng() % 4 == 0) s.resize(rng() % (s.size() + 1));
      // An exact copy in its own block so that ASan sees every byte past the end.
      std::vector<u8> buf(s.begin(), s.end());
      ArcTable t;
      if (ReadArcTable(buf.data(), buf.size(), buf.size(), &t)) {
        for (const auto& en : t.entries32) ASSERT_LE(u64{en.offset} + en.size, buf.size());
        for (const auto& en : t.entries64) ASSERT_LE(u64{en.offset} + en.size, buf.size());
      }
    }
  }
}

}  // namespace
}  // namespace quenor
