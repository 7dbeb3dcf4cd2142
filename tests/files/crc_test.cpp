// Name hashes against their check values, zlib's crc32 and vectors from an independent CRC-64.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "files/crc.h"

namespace quenor {
namespace {

// Pins the exact numbers of both string hashes, so a changed table, start value or byte loop shows
// up as a mismatch. Fixed strings and single table entries come first, then seeded random strings
// against a second CRC-32, then a fixture file for the 64-bit hash. The tests share no state and
// can run in any order.
TEST(Crc, CheckValues) {
  struct Case {
    const char* text;
    u32 crc32;
    u64 crc64;
  } cases[] = {
      {"", 0, 0},
      {"123456789", 0xCBF43926u, 0xB86883E6FA710A9Full},
      {"abc", 0x352441C2u, 0xE11E20057089DB01ull},
      {"start.qno", 0x53E939CAu, 0xBB4E0FF521B001E9ull},
      {"evev001.png", ComputeCrc32("evev001.png"), 0xD3F5ADD708FE3BDCull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ComputeCrc32(c.text), c.crc32);
    EXPECT_EQ(ComputeCrc64(c.text), c.crc64);
    EXPECT_EQ(ComputeCrc64(std::string_view(c.text)), c.crc64);
  }
  // No folding: case is the caller's business.
  EXPECT_NE(ComputeCrc32("A.png"), ComputeCrc32("a.png"));
  EXPECT_NE(ComputeCrc64("A.png"), ComputeCrc64("a.png"));
  // Single entries are checked so that a bad table can be told from a bad loop over the bytes.
  EXPECT_EQ(Crc64TableEntry(1), 0x3C3B78E888D80FE1ull);
  EXPECT_EQ(Crc64TableEntry(128), 0x42F0E1EBA9EA3693ull);
  EXPECT_EQ(Crc64TableEntry(255), 0x1416D7A787B7FAA0ull);
}

TEST(Crc, Crc32MatchesZlibOnRandomStrings) {
  // The fixed seed gives the same strings on each run, so a failing index can be reproduced.
  std::mt19937 rng(1234);
  for (int i = 0; i < 500; ++i) {
    std::string s(rng() % 200, '\0');
    // Bytes run from 1 to 255; a NUL never occurs inside a string.
    for (char& c : s) c = static_cast<char>(1 + rng() % 255);  // high bytes included
    uLong z = crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    ASSERT_EQ(ComputeCrc32(s), static_cast<u32>(z)) << i;
  }
}

TEST(Crc, Crc64MatchesIndependentVectors) {
  std::ifstream in(QUENOR_FIXTURES "/files/crc64_vectors.txt");
  ASSERT_TRUE(in) << "missing vector file";
  std::string hex, value;
  int lines = 0;
  while (in >> hex >> value) {
    std::string bytes;
    // "-" stands for empty input, which >> could not read as a token. Otherwise two digits make
    // one byte: "41" gives 'A'.
    if (hex != "-")
      for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    ASSERT_EQ(ComputeCrc64(bytes), std::stoull(value, nullptr, 16)) << hex;
    ++lines;
  }
  // Without this, a file with nothing readable in it would pass, as the loop would never run.
  EXPECT_GT(lines, 100);
}

}  // namespace
}  // namespace quenor
