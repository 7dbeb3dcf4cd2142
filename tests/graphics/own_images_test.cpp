// RCT and RC8: hand-assembled files, round trips through the test writer, scrambling, the
// probe memory and damaged data.
#include <gtest/gtest.h>

#include <random>

#include "graphics/own_images.h"
#include "image_test_env.h"
#include "rctpack.h"

namespace quenor {
namespace {
using rctpack::MakeRc8;
using rctpack::MakeRct;
using OwnImageOptions = rctpack::Options;

// Reads byte pairs until sscanf finds no further hex digits. %n reports the characters consumed,
// leading blanks included, and does not count towards the return value, so the test against 1
// still holds.
std::vector<u8> Hex(const char* s) {
  std::vector<u8> v;
  unsigned x;
  int n;
  while (std::sscanf(s, " %2x%n", &x, &n) == 1) {
    v.push_back(static_cast<u8>(x));
    s += n;
  }
  return v;
}

// Joins the rows without their stride padding, so comparisons see pixels only: 9 of the 12 bytes
// in a 3-pixel RCT row.
std::vector<u8> Visible(const TPage* p) {
  std::vector<u8> v;
  const size_t row = static_cast<size_t>(p->width) * (p->is8Bit ? 1 : 3);
  for (i32 y = 0; y < p->height; ++y) v.insert(v.end(), p->Row(y), p->Row(y) + row);
  return v;
}

// The image key and the pages outlive a single test, so each test starts and ends with the key
// cleared, and TearDown releases pages that tests leave behind. The page count in
// DamagedStreamsAreRefused relies on that empty start.
class OwnImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallMemFiles(&files_);
    ResetOwnImageState();
    ClearImageKey();
  }
  void TearDown() override {
    test::UninstallMemFiles();
    ReleasePageAll();
    ClearImageKey();
  }
  // Installed by address in SetUp, hence uninstalled in TearDown before the member is destroyed.
  test::MemFiles files_;
};

// In the first case 80 repeats the previous pixel, 00 starts a literal of one pixel, and a5 is
// index 9 with low bits 1: two pixels from one row up. In the second, 83 00 00 is index 0 with the
// u16 form, 0 + 4 = 4 pixels.
TEST_F(OwnImageTest, HandAssembledFilesDecodeToTheStatedPixels) {
  struct Case {
    const char* hex;
    bool rc8;
    i32 w, h, stride;
    const char* pixels;
  } cases[] = {
      {"4b 51 5a 56 54 43 30 30 03 00 00 00 02 00 00 00 0a 00 00 00 10 20 30 80 00 01 02 03 80 a5", false, 3, 2, 12,
       "10 20 30 10 20 30 01 02 03 01 02 03 10 20 30 01 02 03"},
      {"4b 51 5a 56 54 43 30 30 05 00 00 00 01 00 00 00 06 00 00 00 10 20 30 83 00 00", false, 5, 1, 16,
       "10 20 30 10 20 30 10 20 30 10 20 30 10 20 30"},
  };
  for (const Case& c : cases) {
    std::vector<u8> f = Hex(c.hex);
    // Starts non-empty so that the check for an empty name below proves the decoder cleared it.
    std::string base = "x";
    TPage* p = DecodeRctImage(f.data(), f.size(), &base);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, c.w);
    // Strides are rounded up to four bytes: 9 becomes 12 and 15 becomes 16.
    EXPECT_EQ(p->stride, c.stride);
    EXPECT_EQ(Visible(p), Hex(c.pixels));
    EXPECT_EQ(base, "");
  }
  // RC8 5x2 with a 768-byte palette (entry 5 = 1, 2, 3).
  std::vector<u8> f = Hex("4b 51 5a 56 38 5f 30 30 05 00 00 00 02 00 00 00 07 00 00 00");
  std::vector<u8> pal(768, 0);
  pal[15] = 1;
  pal[16] = 2;
  pal[17] = 3;
  f.insert(f.end(), pal.begin(), pal.end());
  // 05 is the first pixel and 03 a literal of four. ba has index 7 and low bits 2, so it copies 3
  // + 2 = 5 pixels from one row up, which is the whole second row.
  for (u8 b : Hex("05 03 06 07 08 09 ba")) f.push_back(b);
  TPage* p = DecodeRc8Image(f.data(), f.size());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->stride, 8);
  EXPECT_EQ(Visible(p), Hex("05 06 07 08 09 05 06 07 08 09"));
  EXPECT_EQ(p->palette[5].blue, 1);
  EXPECT_EQ(p->palette[5].red, 3);
  // A 130-pixel literal through 7f 02 00.
  std::vector<u8> lit = Hex("4b 51 5a 56 54 43 30 30 83 00 00 00 01 00 00 00 00 00 00 00 01 02 03 7f 02 00");
  // The width 0x83 is 131: one raw first pixel plus 2 + 128 = 130 literal pixels, or 390 bytes.
  // The last of them, i = 389, is the third byte of pixel 130.
  for (int i = 0; i < 390; ++i) lit.push_back(static_cast<u8>(i));
  // The block is 3 + 3 + 390 = 396 bytes, so the size needs two bytes of the field; the upper two
  // stay zero.
  lit[16] = static_cast<u8>(lit.size() - 20);
  lit[17] = static_cast<u8>((lit.size() - 20) >> 8);
  p = DecodeRctImage(lit.data(), lit.size(), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Row(0)[3 * 130 + 2], static_cast<u8>(389));
}

// Offsets of the back-reference codes as the format's tables give them: offset = a * w + b.
struct TOffset {
  i64 a, b;
};
// The position in the array is the number held in the code byte: bits 2 to 6 here, bits 3 to 6 in
// the RC8 table. Reordering entries would change which code each one checks.
constexpr TOffset kRctOffsets[32] = {
    {0, -1},  {0, -2},  {0, -3},  {0, -4},  {0, -5},  {0, -6},                                  // 0-5
    {-1, 3},  {-1, 2},  {-1, 1},  {-1, 0},  {-1, -1}, {-1, -2}, {-1, -3},                       // 6-12
    {-2, 3},  {-2, 2},  {-2, 1},  {-2, 0},  {-2, -1}, {-2, -2}, {-2, -3},                       // 13-19
    {-3, 3},  {-3, 2},  {-3, 1},  {-3, 0},  {-3, -1}, {-3, -2}, {-3, -3},                       // 20-26
    {-4, 2},  {-4, 1},  {-4, 0},  {-4, -1}, {-4, -2},                                           // 27-31
};
constexpr TOffset kRc8Offsets[16] = {
    {0, -1},  {0, -2},  {0, -3},  {0, -4},                                                      // 0-3
    {-1, 3},  {-1, 2},  {-1, 1},  {-1, 0},  {-1, -1}, {-1, -2}, {-1, -3},                       // 4-10
    {-2, 2},  {-2, 1},  {-2, 0},  {-2, -1}, {-2, -2},                                           // 11-15
};

// For every code and widths 1 to 5: distinct pixels as history, one short back reference,
// then literals to the end. The expected pixels follow the table by hand; an offset of zero
// or beyond the write position (narrow images) reads bytes not yet written, that is zeros.
TEST_F(OwnImageTest, EveryBackReferenceCodeAtEveryNarrowWidth) {
  for (const bool rc8 : {false, true}) {
    const size_t P = rc8 ? 1 : 3;
    const int codes = rc8 ? 16 : 32;
    const size_t refLen = rc8 ? 3 : 2;  // pixels: code & 7 = 0 gives 3, code & 3 = 1 gives 2
    for (i64 w = 1; w <= 5; ++w) {
      for (int idx = 0; idx < codes; ++idx) {
        const TOffset o = rc8 ? kRc8Offsets[idx] : kRctOffsets[idx];
        const i64 off = o.a * w + o.b;
        // The farthest offset is -4w - 2, so 4w + 6 pixels always suffice: for w = 5 it reaches
        // back 22 of 26.
        const size_t history = static_cast<size_t>(4 * w + 6);  // every backward offset reaches
        const size_t tailPixels = 3;
        size_t total = history + refLen + tailPixels;
        // Rounds up to whole rows and lets the closing literal take the surplus. RCT with w = 5
        // needs 26 + 2 + 3 = 31 pixels, which become 35 in 7 rows, with 7 in that literal.
        total = (total + static_cast<size_t>(w) - 1) / static_cast<size_t>(w) * static_cast<size_t>(w);
        const size_t h = total / static_cast<size_t>(w);
        std::vector<u8> expected(total * P, 0), code;
        // Values run from 1 to 250 and are never zero, so a copied history byte cannot be mistaken
        // for one not yet written.
        for (size_t i = 0; i < history * P; ++i) expected[i] = static_cast<u8>(1 + i % 250);
        code.insert(code.end(), expected.begin(), expected.begin() + static_cast<long>(P));
        // A count byte holds the count less one. History is at most 26 pixels, so this stays in
        // the short form.
        code.push_back(static_cast<u8>(history - 2));  // literal of history - 1 pixels
        code.insert(code.end(), expected.begin() + static_cast<long>(P), expected.begin() + static_cast<long>(history * P));
        code.push_back(static_cast<u8>(rc8 ? 0x80 | idx << 3 : 0x80 | idx << 2 | 1));
        // Goes forward byte by byte because the reference may overlap its own output: with offset
        // -1 the second pixel copies the first one just produced.
        for (size_t k = 0; k < refLen * P; ++k) {
          const size_t at = history * P + k;
          expected[at] = off < 0 ? expected[at + static_cast<size_t>(off * static_cast<i64>(P))] : 0;
        }
        const size_t rest = total - history - refLen;
        for (size_t i = (history + refLen) * P; i < total * P; ++i) expected[i] = static_cast<u8>(200 + i % 50);
        code.push_back(static_cast<u8>(rest - 1));
        code.insert(code.end(), expected.begin() + static_cast<long>((history + refLen) * P), expected.end());
        // The filler differs from zero, so a reference to unwritten pixels passes only if the
        // decoder yields zeros itself instead of reading what the caller left in the buffer.
        std::vector<u8> out(total * P, 0xEE);
        const bool ok = rc8 ? DecodeRc8Stream(code.data(), code.size(), static_cast<u32>(w), static_cast<u32>(h), out.data())
                            : DecodeRctStream(code.data(), code.size(), static_cast<u32>(w), static_cast<u32>(h), out.data());
        ASSERT_TRUE(ok) << (rc8 ? "RC8" : "RCT") << " code " << idx << " width " << w;
        EXPECT_EQ(out, expected) << (rc8 ? "RC8" : "RCT") << " code " << idx << " width " << w << " offset " << off;
      }
    }
  }
}

TEST_F(OwnImageTest, DifferenceHeaderCarriesTheBaseNameAndAPlainLoadClearsIt) {
  std::vector<u8> px(3 * 4, 9);
  OwnImageOptions diff;
  diff.baseName = "bg01";
  std::vector<u8> d = MakeRct(px, 2, 2, diff);
  // The name follows the 20-byte header as a little-endian u16 length, 4, and then its characters
  // without a terminator.
  EXPECT_EQ(std::vector<u8>(d.begin() + 20, d.begin() + 26), Hex("04 00 62 67 30 31"));
  files_.files["d.rct"] = d;
  files_.files["p.rct"] = MakeRct(px, 2, 2);
  ASSERT_NE(LoadRct("d.rct"), nullptr);
  EXPECT_STREQ(GetDifferenceBaseName(), "bg01");
  // The order matters: the plain file is loaded while the name from the difference file is still
  // set.
  ASSERT_NE(LoadRct("p.rct"), nullptr);
  EXPECT_STREQ(GetDifferenceBaseName(), "");
}

TEST_F(OwnImageTest, WriterRoundTripsEveryKindAndNarrowWidths) {
  std::mt19937 rng(3);
  for (u32 w = 1; w <= 9; ++w) {
    for (u32 h : {1u, 2u, 5u, 7u}) {
      // Kind 0 is plain, 1 scrambled, 2 a difference, 3 both, and 4 literals only. The RC8 file
      // varies only in the use of references.
      for (int kind = 0; kind < 5; ++kind) {
        // Few colours so that references of every distance get used.
        std::vector<u8> px(3 * w * h), idx(w * h), pal(768);
        for (auto& b : px) b = static_cast<u8>(rng() % 3 * 100);
        for (auto& b : idx) b = static_cast<u8>(rng() % 3);
        for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<u8>(i * 7);
        OwnImageOptions opt;
        opt.useReferences = kind != 4;
        if (kind == 1 || kind == 3) {
          opt.scrambled = true;
          opt.key = "secret";
        }
        if (kind >= 2 && kind <= 3) opt.baseName = "base";
        SetImageKey("secret");
        std::vector<u8> f = MakeRct(px, w, h, opt);
        std::string base;
        TPage* p = DecodeRctImage(f.data(), f.size(), &base);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Visible(p), px) << w << "x" << h << " kind " << kind;
        EXPECT_EQ(base, opt.baseName);
        std::vector<u8> g = MakeRc8(idx, pal, w, h, OwnImageOptions{.useReferences = kind != 4});
        TPage* q = DecodeRc8Image(g.data(), g.size());
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(Visible(q), idx) << w << "x" << h;
        // Green is the second byte of a palette triple, so entry 10 has it at 3 * 10 + 1 = 31.
        EXPECT_EQ(q->palette[10].green, static_cast<u8>(31 * 7));
        ReleasePage(p, true);
        ReleasePage(q, true);
      }
    }
  }
  // Long runs: the u16 forms of literals and references.
  std::vector<u8> big(3 * 300 * 300);
  // The first half is 45,000 pixels of one colour, far beyond a short count. In the second half
  // neighbouring bytes always differ, as the value grows by 3 or 4 per step before it wraps.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<u8>(i < big.size() / 2 ? 7 : (i * 31) >> 3);
  std::vector<u8> f = MakeRct(big, 300, 300);
  TPage* p = DecodeRctImage(f.data(), f.size(), nullptr);
  EXPECT_EQ(Visible(p), big);
}

TEST_F(OwnImageTest, WrongKeyGivesAZeroedPageOfTheHeaderSize) {
  // The pixels are nonzero, so a zeroed page cannot be taken for a correct decode.
  std::vector<u8> px(3 * 6 * 4, 200);
  OwnImageOptions opt;
  opt.scrambled = true;
  opt.key = "right";
  files_.files["s.rct"] = MakeRct(px, 6, 4, opt);
  SetImageKey("wrong");
  TPage* p = LoadRct("s.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 6);
  EXPECT_EQ(Visible(p), std::vector<u8>(px.size(), 0));
  // A wrong key still returns a page of the right size and leaves no log line.
  EXPECT_TRUE(files_.logs.empty());
  SetImageKey("");  // an empty key changes nothing
  SetImageKey("right");
  EXPECT_EQ(Visible(LoadRct("s.rct")), px);
  // Another salt gives another table.
  opt.salt = "other";
  std::vector<u8> f = MakeRct(px, 6, 4, opt);
  // The right key is still set, so the salt alone causes the mismatch.
  EXPECT_EQ(Visible(DecodeRctImage(f.data(), f.size(), nullptr)), std::vector<u8>(px.size(), 0));
}

TEST_F(OwnImageTest, ProbeAnswersSizesAndForgetsOtherFiles) {
  files_.files["a.rc8"] = MakeRc8(std::vector<u8>(12, 1), std::vector<u8>(768, 0), 4, 3);
  files_.files["a.rct"] = MakeRct(std::vector<u8>(3 * 10, 1), 5, 2);
  files_.files["junk.rct"] = Hex("00 01 02");
  EXPECT_EQ(OwnImageWidth("a.rc8"), 4);
  EXPECT_EQ(OwnImageHeight("a.rc8"), 3);
  // Both sizes have been asked for by now, so a repeated query must leave this count unchanged.
  const int opens = files_.opens;
  EXPECT_EQ(OwnImageWidth("a.rc8"), 4);
  EXPECT_EQ(files_.opens, opens);  // answered from the memory
  EXPECT_EQ(OwnImageWidth("a.rct"), 5);
  EXPECT_EQ(OwnImageWidth("A.RCT"), 0);  // names compare exactly
  EXPECT_EQ(OwnImageWidth("junk.rct"), 0);
  EXPECT_EQ(LoadRct("junk.rct"), nullptr);
  // The file exists and is valid RCT, so the refusal comes from its content not being RC8.
  EXPECT_EQ(LoadRc8("a.rct"), nullptr);
}

TEST_F(OwnImageTest, DamagedStreamsAreRefused) {
  struct Case {
    const char* what;
    const char* hex;  // code stream of a 3x2 RCT
  } cases[] = {
      {"reference before the start", "10 20 30 84"},     // -2 pixels at position 1
      {"run past the image", "10 20 30 83 10 00"},
      {"literal past the data", "10 20 30 04 01 02"},
      {"u16 cut off", "10 20 30 7f 01"},
      {"no first pixel", "10 20"},
      {"stream ends early", "10 20 30 80"},
  };
  // The image has 6 pixels. 84 is index 1, two pixels back; 83 10 00 asks for 16 + 4 = 20 pixels;
  // 04 announces five pixels with two bytes left; and the last stream stops after two pixels.
  for (const Case& c : cases) {
    std::vector<u8> code = Hex(c.hex);
    std::vector<u8> out(18, 0xEE);
    EXPECT_FALSE(DecodeRctStream(code.data(), code.size(), 3, 2, out.data())) << c.what;
  }
  // Files: truncated data and a short scrambled block give zeroed pages and a log line; huge
  // headers give no page.
  std::vector<u8> good = MakeRct(std::vector<u8>(3 * 16, 77), 4, 4);
  // One byte less than the size field states; the header itself is intact.
  std::vector<u8> cut(good.begin(), good.end() - 1);
  TPage* p = DecodeRctImage(cut.data(), cut.size(), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Visible(p), std::vector<u8>(48, 0));
  std::vector<u8> huge = Hex("4b 51 5a 56 54 43 30 30 ff ff ff 7f ff ff ff 7f 00 00 00 00");
  EXPECT_EQ(DecodeRctImage(huge.data(), huge.size(), nullptr), nullptr);
  // The signature marks scrambled data, but the block is a single byte, shorter than the two-byte
  // marker.
  std::vector<u8> shortScr = Hex("4b 51 5a 56 54 53 30 30 01 00 00 00 01 00 00 00 01 00 00 00 aa");
  p = DecodeRctImage(shortScr.data(), shortScr.size(), nullptr);
  ASSERT_NE(p, nullptr);
  // Every truncation and every single flipped byte of a real file decodes or is refused safely.
  std::mt19937 rng(11);
  std::vector<u8> px(3 * 7 * 5);
  for (auto& b : px) b = static_cast<u8>(rng() % 4);
  std::vector<u8> f = MakeRct(px, 7, 5);
  // Results are not checked here, only released, so the page count at the end also shows that none
  // of these decodes leaves a page behind.
  for (size_t n = 0; n <= f.size(); ++n) ReleasePage(DecodeRctImage(f.data(), n, nullptr), true);
  // Starts after the 20-byte header, so the size and kind stay valid and the damage falls on the
  // code stream.
  for (size_t i = 20; i < f.size(); ++i) {
    // On a code byte, 0x80 swaps literal and reference, 0x7F alters the count or index, and 0xFF
    // does both.
    for (u8 flip : {0x80, 0x7F, 0xFF}) {
      std::vector<u8> g = f;
      g[i] ^= flip;
      ReleasePage(DecodeRctImage(g.data(), g.size(), nullptr), true);
    }
  }
  EXPECT_EQ(CountPages(), 2);  // the two pages above
}

}  // namespace
}  // namespace quenor
