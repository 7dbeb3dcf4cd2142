// Character-safe Shift-JIS helpers: find, cut, copy, case folding, comparison, conversion edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sjis.h"

namespace quenor {
namespace {

using namespace std::string_view_literals;
constexpr size_t npos = std::string_view::npos;

// The double-byte characters whose trail byte is also an ASCII character.
const char kHyo[] = "\x95\x5C";  // 表: trail is '\'
const char kSo[] = "\x83\x5C";   // ソ: trail is '\'
const char kA[] = "\x83\x41";    // ア: trail is 'A'
const char kPo[] = "\x83\x7C";   // ポ: trail is '|'

TEST(Sjis, LiteralsAreTheCp932Bytes) {
  EXPECT_STREQ(SJ("表"), kHyo);
  EXPECT_STREQ(SJ("ソ"), kSo);
  EXPECT_STREQ(SJ("ア"), kA);
  EXPECT_STREQ(SJ("ポ"), kPo);
  EXPECT_EQ(SJ("表示"), SJ("表示"));  // converted once, same storage
}

TEST(Sjis, CharBytesAndCount) {
  struct Case {
    std::string_view s;
    size_t first, count;
  } cases[] = {
      {""sv, 0, 0},
      {"a"sv, 1, 1},
      {"\x95\x5C" "a"sv, 2, 2},
      {"\xB1\x83\x41"sv, 1, 2},  // half-width ｱ is one byte
      {"\x83"sv, 1, 1},          // lone lead byte at the end
      {"\x83\0\x41"sv, 1, 3},    // NUL right after a lead byte is not a trail
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisCharBytes(c.s), c.first) << c.s;
    EXPECT_EQ(SjisCharCount(c.s), c.count) << c.s;
  }
}

TEST(Sjis, FindSkipsTrailBytes) {
  struct Case {
    std::string s;
    char c;
    size_t first, last;
  } cases[] = {
      {kHyo, '\\', npos, npos},
      {std::string(kHyo) + "\\", '\\', 2, 2},
      {std::string("a\\") + kHyo + "\\" + kSo, '\\', 1, 4},
      {kA, 'A', npos, npos},
      {std::string(kA) + "A", 'A', 2, 2},
      {std::string(kPo) + "|" + kPo, '|', 2, 2},
      {std::string("\x83\0\\", 3), '\\', 2, 2},  // the lead byte before NUL takes no trail
      {"abc", 'x', npos, npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisFind(c.s, c.c), c.first) << c.s;
    EXPECT_EQ(SjisFindLast(c.s, c.c), c.last) << c.s;
  }
}

TEST(Sjis, FindStringStartsAndEndsOnCharacters) {
  std::string hyoji = SJ("表示");
  struct Case {
    std::string s, needle;
    size_t at;
  } cases[] = {
      {"abc", "", 0},
      {"abcabc", "ca", 2},
      {kHyo, "\\", npos},
      {std::string(kA) + "A", "A", 2},
      {std::string(kA) + "A", "\x41", 2},
      {std::string(kA), "\x83", npos},  // would end inside ア
      {"x" + hyoji + ".png", hyoji, 1},
      {std::string(kSo) + "\\a", "\\a", 2},
      {"ab", "abc", npos},
  };
  for (const auto& c : cases) EXPECT_EQ(SjisFindString(c.s, c.needle), c.at) << c.s << " / " << c.needle;
}

TEST(Sjis, CutNeverSplitsACharacter) {
  struct Case {
    std::string_view s;
    size_t max, len;
  } cases[] = {
      {"ab\x95\x5C"sv, 3, 2},
      {"ab\x95\x5C"sv, 4, 4},
      {"ab\x95\x5C"sv, 100, 4},
      {"\x83\x5C\x83\x41"sv, 3, 2},
      {"\x83\x7C|"sv, 1, 0},
      {"abc"sv, 0, 0},
      {"a\0bc"sv, 10, 1},        // stops at NUL
      {"a\x83\0bc"sv, 10, 1},    // NUL right after a lead byte: the lead byte goes too
      {"ab\x83"sv, 10, 2},       // a dangling lead byte at the end is dropped
      {"\xB1\xB2\xB3"sv, 2, 2},  // half-width kana are single bytes
  };
  for (const auto& c : cases) EXPECT_EQ(SjisCutLength(c.s, c.max), c.len) << c.s << " max " << c.max;
}

TEST(Sjis, CopyTerminatesOnACharacterBoundary) {
  std::string src = std::string("ab") + kHyo + "c";
  struct Case {
    size_t size;
    std::string want;
  } cases[] = {{1, ""}, {3, "ab"}, {4, "ab"}, {5, std::string("ab") + kHyo}, {64, src}};
  for (const auto& c : cases) {
    char buf[64];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(SjisCopy(buf, c.size, src.c_str()), c.want.size());
    EXPECT_EQ(std::string(buf), c.want) << "size " << c.size;
  }
  char untouched = 'X';
  EXPECT_EQ(SjisCopy(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, 'X');
  char lone[8];
  EXPECT_EQ(SjisCopy(lone, sizeof lone, "a\x83"), 1u);  // NUL right after the lead byte
  EXPECT_STREQ(lone, "a");
}

TEST(Sjis, CaseFoldingTable) {
  struct Case {
    const char* text;  // UTF-8, converted with SJ()
    const char* lower;
    const char* upper;
  } cases[] = {
      {"Start.QNO", "start.qno", "START.QNO"},
      {"ア", "ア", "ア"},  // trail 'A' is never folded
      {"ソポッ", "ソポッ", "ソポッ"},
      {"表示", "表示", "表示"},
      {"ＡＺａｚ", "ａｚａｚ", "ＡＺＡＺ"},
      {"ΑΩαω", "αωαω", "ΑΩΑΩ"},
      {"АЁНОЯаёнопя", "аёнояаёнопя", "АЁНОЯАЁНОПЯ"},  // Н/О: either side of the gap at 0x847F
      {"ｱｲｳ_[\\]", "ｱｲｳ_[\\]", "ｱｲｳ_[\\]"},
      {"Ⅰⅰ①", "Ⅰⅰ①", "Ⅰⅰ①"},  // only Latin, Greek and Cyrillic letters fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisToLower(SJ(c.text)), SJ(c.lower)) << c.text;
    EXPECT_EQ(SjisToUpper(SJ(c.text)), SJ(c.upper)) << c.text;
    std::string buf = SJ(c.text);
    SjisToUpperInPlace(buf.data());
    EXPECT_EQ(buf, SJ(c.upper)) << c.text;
    SjisToLowerInPlace(buf.data());
    EXPECT_EQ(buf, SjisToLower(SJ(c.upper))) << c.text;
  }
}

// Every lead/trail pair: only the letter pairs fold, and folding is undone by the other way.
TEST(Sjis, CaseFoldingTouchesOnlyTheLetterPairs) {
  auto folds_lower = [](int code) {
    return (code >= 0x8260 && code <= 0x8279) || (code >= 0x839F && code <= 0x83B6) ||
           (code >= 0x8440 && code <= 0x8460);
  };
  auto folds_upper = [](int code) {
    return (code >= 0x8281 && code <= 0x829A) || (code >= 0x83BF && code <= 0x83D6) ||
           (code >= 0x8470 && code <= 0x8491 && code != 0x847F);
  };
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsSjisLeadByte(static_cast<u8>(lead))) continue;
    for (int trail = 0x01; trail <= 0xFF; ++trail) {
      int code = lead << 8 | trail;
      std::string s{static_cast<char>(lead), static_cast<char>(trail)};
      std::string lo = SjisToLower(s), up = SjisToUpper(s);
      ASSERT_EQ(lo != s, folds_lower(code)) << std::hex << code;
      ASSERT_EQ(up != s, folds_upper(code)) << std::hex << code;
      ASSERT_EQ(SjisToUpper(lo), folds_upper(code) ? up : s) << std::hex << code;
      ASSERT_EQ(SjisToLower(up), folds_lower(code) ? lo : s) << std::hex << code;
    }
  }
}

TEST(Sjis, CompareAsUnsignedBytes) {
  struct Case {
    std::string a, b;
    int exact, nocase;
  } cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1},
      {"ABC", "abc", -1, 0},
      {"\xFF", "a", 1, 1},
      {"A_", "ab", -1, -1},  // folded to lower: '_' (0x5F) sorts before 'b'
      {SJ("ＡＢＣ"), SJ("ａｂｃ"), -1, 0},
      {SJ("Ωя"), SJ("ωЯ"), -1, 0},
      {SJ("ア"), SJ("ャ"), -1, -1},  // 83 41 and 83 61: trail bytes are not letters
      {SJ("表"), "\\", 1, 1},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisCompare(c.a, c.b), c.exact) << c.a << " / " << c.b;
    EXPECT_EQ(SjisCompare(c.b, c.a), -c.exact) << c.a << " / " << c.b;
    EXPECT_EQ(SjisCompareNoCase(c.a, c.b), c.nocase) << c.a << " / " << c.b;
    EXPECT_EQ(SjisCompareNoCase(c.b, c.a), -c.nocase) << c.a << " / " << c.b;
  }
}

TEST(Sjis, ConversionReplacesWhatDoesNotConvert) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string cp932, utf8;
    bool exact;
  } to_utf8[] = {
      {"", "", true},
      {SJ("表示ソ"), "表示ソ", true},
      {"ab\x83", "ab", false},               // a cut string's dangling lead byte is dropped
      {"\x80" "a", fffd + "a", false},       // no CP932 character
      {"\x81\x20", fffd + " ", false},       // a lead byte with a byte that is no trail
      {"\xF0\x40", "\xEE\x80\x80", true},    // user-defined area: U+E000
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const auto& c : to_utf8) {
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
    EXPECT_EQ(Cp932ToUtf8Exact(c.cp932).has_value(), c.exact);
  }
  struct Back {
    std::string utf8, cp932;
    bool exact;
  } to_cp932[] = {
      {"表示", SJ("表示"), true},
      {"\xE2\x82\xAC" "1", "?1", false},  // € is not in CP932
      {"a\xFF" "b", "a?b", false},        // not UTF-8
      {"a\xE3\x81", "a?", false},         // truncated sequence
      {"\xE3\x80\x9C", "\x81\x60", true},  // WAVE DASH, as other converters write ～
  };
  for (const auto& c : to_cp932) {
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(Utf8ToCp932Exact(c.utf8).has_value(), c.exact) << c.utf8;
  }
}

}  // namespace
}  // namespace quenor
