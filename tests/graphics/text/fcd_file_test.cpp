// The .fcd file: its bytes field by field, the round trip, crafted files refused, where an open
// finds its file, and when a cache is written back.
#include <filesystem>
#include <fstream>

#include "files/archive.h"
#include "platform/atomic_file.h"
#include "text_test_util.h"

namespace quenor::texttest {
namespace {

// Reads four bytes as a little-endian value, so the checks on the file do not depend on the host's
// byte order. Nothing tests the range: at + 3 must lie inside b.
i32 I32At(const std::vector<u8>& b, size_t at) {
  // Each byte is widened to u32 first, because a byte of 0x80 or more shifted by 24 would not fit
  // a signed int.
  return static_cast<i32>(u32(b[at]) | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24));
}
// The inverse of I32At, working through u32 so that negative values keep their bit pattern: -4 is
// stored as FC FF FF FF.
void PutI32At(std::vector<u8>& b, size_t at, i32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(static_cast<u32>(v) >> (8 * i));
}
// The header tables have 65536 slots. One advance byte each puts the offsets at 268 + 65536 =
// 65804; four bytes per offset end at 327948, where the capacity sits just before used.
constexpr size_t kAdvanceAt = 268, kOffsetsAt = 65804, kUsedAt = 327952;

class FcdFileTest : public TextTest {
 protected:
  // Both caches are closed even if a test left them empty, and the archive base folder that one
  // test sets is reset so it cannot leak into the next.
  void TearDown() override {
    CloseFontCache(cache_);
    CloseFontCache(parsed_);
    ResetArchiveSetsForTests();
    TextTest::TearDown();
  }
  // A cache of face "F" with height4 8 (2 rows) and two glyphs: 'a' (3 columns) and a
  // double-byte character (index 0x9F88, 2 columns).
  std::vector<u8> SmallFile() {
    // Height comes before width here, while FontCacheFileName takes width first.
    EXPECT_TRUE(ResetFontCache(cache_, "F", 8, 12));
    const u8 a[2][3] = {{0, 1, 2}, {3, 4, 5}};
    // The rows are 4 bytes apart but only 2 columns wide; the 0xEE padding must not turn up in the
    // serialized data.
    const u8 k[2][4] = {{9, 8, 0xEE, 0xEE}, {7, 6, 0xEE, 0xEE}};
    EXPECT_TRUE(StoreGlyph(cache_, 'a', 3, &a[0][0], 3));
    EXPECT_TRUE(StoreGlyph(cache_, 0x9F88, 2, &k[0][0], 4));
    return SerializeFontCache(cache_);
  }
  // Host path of "savedata\<name>" (the name's CP932 bytes are UTF-8 on the host).
  std::string SavedPath(const std::string& name) { return dir_ + "/savedata/" + Cp932ToUtf8(name); }
  void WriteSaved(const std::string& name, const std::vector<u8>& bytes) {
    std::filesystem::create_directories(dir_ + "/savedata");
    std::ofstream(SavedPath(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // A missing file gives an empty vector, so callers check the size before indexing.
  std::vector<u8> ReadSaved(const std::string& name) {
    std::ifstream in(SavedPath(name), std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
  }

  TFontCacheFile cache_, parsed_;
};

TEST_F(FcdFileTest, HeaderFieldsSitAtTheirOffsetsAndTheFileRoundTrips) {
  std::vector<u8> bytes = SmallFile();
  ASSERT_EQ(bytes.size(), kFcdHeaderBytes + 4 + 6 + 4);
  EXPECT_EQ(bytes[0], 'F');
  // The rest of the 260-byte face field must be zero.
  EXPECT_EQ(std::count(bytes.begin() + 1, bytes.begin() + 260, 0), 259);
  EXPECT_EQ(I32At(bytes, 260), 12);
  EXPECT_EQ(I32At(bytes, 264), 8);
  EXPECT_EQ(bytes[kAdvanceAt + 'a'], 3);
  EXPECT_EQ(bytes[kAdvanceAt + 0x9F88], 2);
  // Glyph data starts at 4, after four reserved bytes. 'a' takes 3 * 2 = 6 bytes, so the next
  // glyph starts at 10 and its 2 * 2 = 4 bytes bring used to 14.
  EXPECT_EQ(I32At(bytes, kOffsetsAt + 4 * 'a'), 4);
  EXPECT_EQ(I32At(bytes, kOffsetsAt + 4 * 0x9F88), 10);
  EXPECT_EQ(I32At(bytes, 327948), kFcdGrowBytes);
  EXPECT_EQ(I32At(bytes, kUsedAt), 14);
  EXPECT_EQ(I32At(bytes, 327956), 0);
  EXPECT_EQ(std::vector<u8>(bytes.begin() + kFcdHeaderBytes, bytes.end()),
            (std::vector<u8>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 9, 8, 7, 6}));

  ASSERT_TRUE(ParseFontCacheFile(bytes.data(), bytes.size(), &parsed_));
  EXPECT_STREQ(parsed_.face, "F");
  EXPECT_EQ(parsed_.height4, 8);
  EXPECT_EQ(parsed_.width4, 12);
  EXPECT_EQ(parsed_.used, 14);
  EXPECT_EQ(parsed_.capacity, 14 + kFcdGrowBytes);
  EXPECT_EQ(parsed_.dirty, 0);
  u8 out[2][3] = {};
  // The call returns the glyph's width. The output rows are 3 bytes apart against 2 in the cache,
  // so out[1][1] being 6 shows that each row lands at the caller's pitch.
  ASSERT_EQ(CopyGlyph(parsed_, 0x9F88, &out[0][0], 3), 2);
  EXPECT_EQ(out[0][0], 9);
  EXPECT_EQ(out[1][1], 6);
  // The same bytes again, but for the capacity at the time of writing.
  std::vector<u8> again = SerializeFontCache(parsed_);
  // Parsing sets the capacity to used plus kFcdGrowBytes, so this field differs from the first
  // file and is patched back before the whole-file comparison.
  EXPECT_EQ(I32At(again, 327948), 14 + kFcdGrowBytes);
  PutI32At(again, 327948, kFcdGrowBytes);
  EXPECT_EQ(again, bytes);
}

TEST_F(FcdFileTest, CraftedFilesAreRefusedWithoutTouchingTheCache) {
  const std::vector<u8> good = SmallFile();
  struct Case {
    const char* name;
    void (*mutate)(std::vector<u8>&);
  } cases[] = {
      {"shorter than the header", [](std::vector<u8>& b) { b.resize(kFcdHeaderBytes - 1); }},
      {"glyph data shorter than used", [](std::vector<u8>& b) { b.pop_back(); }},
      {"negative used", [](std::vector<u8>& b) { PutI32At(b, kUsedAt, -4); }},
      {"used below the first glyph", [](std::vector<u8>& b) { PutI32At(b, kUsedAt, 3); }},
      {"offset past used", [](std::vector<u8>& b) { PutI32At(b, kOffsetsAt + 4 * 0x9F88, 11); }},
      {"negative offset", [](std::vector<u8>& b) { PutI32At(b, kOffsetsAt + 4 * 'a', -8); }},
      {"offset inside the first four bytes", [](std::vector<u8>& b) { PutI32At(b, kOffsetsAt + 4 * 'a', 2); }},
      {"advance reaching past used", [](std::vector<u8>& b) { b[kAdvanceAt + 0x9F88] = 3; }},
      {"no NUL in the face", [](std::vector<u8>& b) { std::fill(b.begin(), b.begin() + 260, 'x'); }},
      {"height4 below 4", [](std::vector<u8>& b) { PutI32At(b, 264, 3); }},
      {"negative width4", [](std::vector<u8>& b) { PutI32At(b, 260, -1); }},
  };
  // Each case damages a fresh copy in one way. With used at 14, offset 11 fails since 11 + 2 * 2 =
  // 15, and advance 3 fails since 10 + 3 * 2 = 16.
  for (const Case& c : cases) {
    std::vector<u8> b = good;
    c.mutate(b);
    EXPECT_FALSE(ParseFontCacheFile(b.data(), b.size(), &parsed_)) << c.name;
    // parsed_ has not been filled yet, so an empty face and null buffer show that a refusal stores
    // nothing in it.
    EXPECT_EQ(parsed_.buffer, nullptr) << c.name;
    EXPECT_STREQ(parsed_.face, "") << c.name;
  }
  // Half a slot (an offset without an advance) is not a glyph: cleared, the file still used.
  std::vector<u8> b = good;
  PutI32At(b, kOffsetsAt + 4 * 'z', 999999);
  ASSERT_TRUE(ParseFontCacheFile(b.data(), b.size(), &parsed_));
  EXPECT_EQ(parsed_.offset['z'], 0);
  EXPECT_TRUE(FontCacheHolds(parsed_, 'a'));
}

TEST_F(FcdFileTest, OpenFindsTheArchivedFileFirstThenTheSavedOne) {
  const std::vector<u8> bytes = SmallFile();
  CloseFontCache(cache_);
  const std::string name = FontCacheFileName("F", 12, 8);
  EXPECT_EQ(name, "fc_F_012x008.fcd");
  // Saved copy only.
  WriteSaved(name, bytes);
  // Sizes here are whole pixels, height first: 2 and 3 become height4 8 and width4 12, matching
  // the file name.
  FontCacheOpen("F", 2, 3);
  EXPECT_TRUE(FontCacheHolds(OpenFontCache(), 'a'));
  // A loose file of the game folder wins over the saved copy.
  std::vector<u8> other = bytes;
  // Without its advance 'a' no longer counts as a glyph, while 0x9F88 still does. The two lookups
  // therefore tell which copy was loaded.
  other[kAdvanceAt + 'a'] = 0;
  {
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(other.data()), other.size());
  }
  SetArchiveBaseDir(dir_.c_str());
  FontCacheOpen("F", 2, 3);
  EXPECT_FALSE(FontCacheHolds(OpenFontCache(), 'a'));
  EXPECT_TRUE(FontCacheHolds(OpenFontCache(), 0x9F88));
  // A damaged file in the game folder is passed over for the saved one.
  other.resize(kFcdHeaderBytes + 2);
  {
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(other.data()), other.size());
  }
  FontCacheOpen("F", 2, 3);
  EXPECT_TRUE(FontCacheHolds(OpenFontCache(), 'a'));
  // Nothing usable anywhere: an empty cache of the requested face and sizes.
  WriteSaved(name, other);
  std::filesystem::remove(dir_ + "/" + name);
  FontCacheOpen("F", 2, 3);
  EXPECT_STREQ(OpenFontCache().face, "F");
  EXPECT_EQ(OpenFontCache().height4, 8);
  EXPECT_EQ(OpenFontCache().width4, 12);
  // Only the four reserved bytes are in use in an empty cache.
  EXPECT_EQ(OpenFontCache().used, 4);
  EXPECT_FALSE(FontCacheHolds(OpenFontCache(), 'a'));
}

TEST_F(FcdFileTest, ClosingWritesADirtyCacheUnlessSavingIsDisabled) {
  const std::string name = FontCacheFileName(SJ("ＭＳ ゴシック"), 40, 80);
  std::filesystem::create_directories(dir_ + "/savedata");
  const u8 rows[20][9] = {};
  struct Case {
    const char* env;
    bool store;
    bool written;
  } cases[] = {
      {"LOADSAVEDISABLE 1\n", true, false},
      {"", false, false},
      {"", true, true},
  };
  // A file is written only when a glyph was stored and saving is enabled. The writing case must
  // stay last, because the checks after the loop read its file.
  for (const Case& c : cases) {
    std::filesystem::remove(SavedPath(name));
    UseEnv(c.env);
    FontCacheOpen(SJ("ＭＳ ゴシック"), 20, 10);
    if (c.store) StoreGlyph(OpenFontCache(), 'B', 9, &rows[0][0], 9);
    // Writing also closes the cache, whether or not a file results.
    WriteFontCache();
    EXPECT_STREQ(OpenFontCache().face, "") << c.env;
    EXPECT_EQ(OpenFontCache().buffer, nullptr);
    EXPECT_EQ(std::filesystem::exists(SavedPath(name)), c.written) << c.env << c.store;
  }
  const std::vector<u8> saved = ReadSaved(name);
  ASSERT_EQ(saved.size(), kFcdHeaderBytes + 4 + 9 * 20);
  EXPECT_EQ(saved[kAdvanceAt + 'B'], 9);
  // A failed write leaves the old file as it was.
  FontCacheOpen(SJ("ＭＳ ゴシック"), 20, 10);
  // A new glyph makes the cache dirty; without it no write would be attempted and the forced
  // failure would prove nothing.
  StoreGlyph(OpenFontCache(), 'C', 9, &rows[0][0], 9);
  FailNextAtomicWritesForTests(1);
  WriteFontCache();
  EXPECT_EQ(ReadSaved(name), saved);
}

TEST_F(FcdFileTest, FacesThatCannotNameAFileStayInMemory) {
  for (const char* face : {"a\\b", "a/b", "c:x"}) {
    // An empty name marks a face that cannot be saved, yet the cache still opens and accepts
    // glyphs.
    EXPECT_EQ(FontCacheFileName(face, 40, 80), "") << face;
    FontCacheOpen(face, 20, 10);
    EXPECT_STREQ(OpenFontCache().face, face);
    const u8 rows[20][9] = {};
    StoreGlyph(OpenFontCache(), 'B', 9, &rows[0][0], 9);
    WriteFontCache();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/savedata"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/a"));
  // A trail byte 0x5C (ソ is 83 5C) is no separator.
  EXPECT_EQ(FontCacheFileName(SJ("ソ"), 40, 80), std::string("fc_") + SJ("ソ") + "_040x080.fcd");
  // This setting changes the file name prefix from fc_ to fca_.
  UseEnv("FONTCACHESMART 1\n");
  EXPECT_EQ(FontCacheFileName("F", 40, 80), "fca_F_040x080.fcd");
}

}  // namespace
}  // namespace quenor::texttest
