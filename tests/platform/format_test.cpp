// The typed formatter: conversions, flags, widths, precision, checked arguments, bounding.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

struct Case {
  const char* fmt;
  std::vector<FormatArg> args;
  std::string want;
};

void Check(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(FormatTextList(c.fmt, c.args.data(), c.args.size()), c.want) << "format \"" << c.fmt << "\"";
}

TEST(FormatText, IntegerConversions) {
  Check({
      {"%d|%i", {42, -7}, "42|-7"},
      {"%5d|%-5d|%05d", {42, 42, -42}, "   42|42   |-0042"},
      {"%+d|% d|%+d", {5, 5, -5}, "+5| 5|-5"},
      {"%.3d|%8.3d|%-8.3d|", {7, 7, -7}, "007|     007|-007    |"},
      {"%u|%u", {-1, 3000000000u}, "4294967295|3000000000"},
      {"%x|%X|%#x|%08X", {255, 255, 255, 0xBEEF}, "ff|FF|0xff|0000BEEF"},
      {"%x", {-1}, "ffffffff"},
      {"%d|%d", {INT_MIN, INT_MAX}, "-2147483648|2147483647"},
      {"%d", {static_cast<long long>(1) << 40}, "1099511627776"},
      {"%ld|%lld|%hd|%lu", {1, 2, 3, 4u}, "1|2|3|4"},  // length modifiers are read and ignored
      {"%c%c%c", {'a', 0x41, 0x3142}, "aAB"},             // %c takes the low byte
      {"%3c|%-3c|", {'x', 'y'}, "  x|y  |"},
  });
}

TEST(FormatText, FloatingConversions) {
  Check({
      {"%f|%.2f|%8.3f|%-8.1f|", {3.14159, 3.14159, -2.5, 2.25}, "3.141590|3.14|  -2.500|2.2     |"},
      {"%e|%.1E", {12345.678, 0.00012}, "1.234568e+04|1.2E-04"},
      {"%g|%g|%G", {0.0001, 1e20, 1e-10}, "0.0001|1e+20|1E-10"},
      {"%+.1f|% .0f|%#.0f|%010.3f", {1.0, 2.0, 3.0, -1.5}, "+1.0| 2|3.|-00001.500"},
  });
}

TEST(FormatText, StringsAndPercent) {
  std::string hyoji = SJ("表示");
  Check({
      {"[%s]", {"abc"}, "[abc]"},
      {"[%6s][%-6s]", {"abc", "abc"}, "[   abc][abc   ]"},
      {"[%.2s][%.0s]", {"abc", "abc"}, "[ab][]"},
      {"[%05s]", {"ab"}, "[000ab]"},
      {"[%.3s]", {hyoji}, "[" + std::string(SJ("表")) + "]"},  // precision never splits 表示
      {"[%s]", {std::string_view("a\0b", 3)}, "[a]"},            // a string ends at its NUL
      {"[%s]", {static_cast<const char*>(nullptr)}, "[(null)]"},
      {"100%%", {}, "100%"},
      {"%s%%%d", {"x", 1}, "x%1"},
  });
}

TEST(FormatText, StarWidthAndPrecision) {
  Check({
      {"[%*d]", {5, 42}, "[   42]"},
      {"[%*d]", {-5, 42}, "[42   ]"},  // a negative width left-justifies
      {"[%.*f]", {2, 3.14159}, "[3.14]"},
      {"[%.*s]", {-1, "abc"}, "[abc]"},  // a negative precision counts as none
      {"[%*.*s]", {6, 2, "abcdef"}, "[    ab]"},
      {"[%*d]", {"5", 42}, "[(?)]"},  // a width must be a number
      {"[%*d]", {5}, "[(?)]"},        // the value is missing
  });
}

// A conversion without its argument, or with an argument of the wrong kind, prints the marker
// and never reads past what was passed.
TEST(FormatText, MissingAndWrongArguments) {
  Check({
      {"%d %d %d", {1}, "1 (?) (?)"},
      {"%s and %s", {"one"}, "one and (?)"},
      {"%d", {}, "(?)"},
      {"%.*s", {3}, "(?)"},
      {"%s", {42}, "(?)"},
      {"%c", {"a"}, "(?)"},
      {"%d|%f", {"7", "1.5"}, "(?)|(?)"},
      {"%d %s", {"text", 5}, "(?) (?)"},  // arguments are not shuffled to fit
      {"%d", {1, 2, 3}, "1"},             // unused arguments are ignored
      // Numbers convert where the conversion asks: double for %d (truncating, out of range
      // gives INT_MIN), int for %f.
      {"%d|%d|%d|%.1f", {2.9, -2.9, 1e300, 7}, "2|-2|-2147483648|7.0"},
      // Conversions this formatter does not serve print the marker and read nothing.
      {"%n|%p|%q|%d", {5}, "(?)|(?)|(?)|5"},
      {"abc%", {}, "abc(?)"},
      {"%-", {1}, "(?)"},
  });
}

TEST(FormatText, BoundedWithoutSplittingACharacter) {
  EXPECT_EQ(FormatText("abcdefgh", {}, 5), "abcde");
  EXPECT_EQ(FormatText("%s", {"abcdefgh"}, 0), "");
  EXPECT_EQ(FormatText("%d", {123456}, 3), "123");
  EXPECT_EQ(FormatText("%08d", {1}, 4), "0000");
  // 5 bytes of room: "ab" + ア would end at 4, イ would need 6.
  EXPECT_EQ(FormatText(SJ("%sアイ"), {"ab"}, 5), std::string("ab") + SJ("ア"));
  EXPECT_EQ(FormatText("%s", {SJ("表示")}, 3), SJ("表"));
  EXPECT_EQ(FormatText("%-100000d|", {1}, 10), "1         ");
  EXPECT_EQ(FormatText("%.100000f", {1.0}, 6), "1.0000");
  // The default bound is 2047 bytes (a 2048-byte buffer with its NUL).
  std::string big(5000, 'x');
  EXPECT_EQ(FormatText("%s", {big}).size(), 2047u);
  EXPECT_EQ(FormatText("%s", {big}, 5000), big);
}

TEST(FormatText, ShiftJisFormatTextPassesThrough) {
  // Trail bytes of the format are never taken for '%': ポ is 83 7C, ソ is 83 5C.
  std::string fmt = std::string(SJ("ファイル[%s]が破損しています。")) + SJ("ポソ%d");
  EXPECT_EQ(FormatText(fmt, {SJ("表.png"), 3}),
            std::string(SJ("ファイル[表.png]が破損しています。")) + SJ("ポソ") + "3");
}

}  // namespace
}  // namespace quenor
