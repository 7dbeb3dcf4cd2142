// Script-level checks of the string calls: parts, lengths and searches counted in characters
// with double-byte characters at every position, comparison as whole characters, case folding
// that leaves trail bytes alone, wildcards, CRC, conversions and comma fields.
#include <variant>

#include "lib_test_util.h"

namespace quenor::libtest {
namespace {

class LibStringsTest : public LibTest {};

struct Case {
  const char* name;
  std::vector<LibArg> args;
  std::variant<i32, std::string> expected;  // an int, or UTF-8 text
};

void RunTable(LibTest* t, const char* what, const std::vector<Case>& cases,
              const std::function<i32(const Case&)>& int_call,
              const std::function<std::string(const Case&)>& text_call) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(what) + " row " + std::to_string(i) + " " + c.name);
    if (const i32* n = std::get_if<i32>(&c.expected)) EXPECT_EQ(int_call(c), *n);
    else EXPECT_EQ(text_call(c), std::get<std::string>(c.expected));
  }
  (void)t;
}

#define TABLE(what, ...)                                                                    \
  RunTable(this, what, __VA_ARGS__, [&](const Case& c) { return CallInt(c.name, c.args); }, \
           [&](const Case& c) { return CallText(c.name, c.args); })

// "あ表aソｱ": five characters in eight bytes; 表 and ソ end in 0x5C, ｱ is a half-width kana.
const char* kMixed = "あ表aソｱ";

TEST_F(LibStringsTest, PartsCountCharacters) {
  TABLE("parts", {
      {"string_mid", {S(kMixed), I(0), I(1)}, "あ"},
      {"string_mid", {S(kMixed), I(1), I(1)}, "表"},
      {"string_mid", {S(kMixed), I(2), I(2)}, "aソ"},
      {"string_mid", {S(kMixed), I(3), I(5)}, "ソｱ"},
      {"string_mid", {S(kMixed), I(4), I(1)}, "ｱ"},
      {"string_mid", {S(kMixed), I(5), I(1)}, ""},
      {"string_mid", {S(kMixed), I(2), I(10)}, "aソｱ"},
      {"string_mid", {S(kMixed), I(-1), I(2)}, "あ表"},
      {"string_mid", {S(kMixed), I(1), I(0)}, ""},
      {"string_mid", {S(kMixed), I(1), I(-1)}, ""},
      {"string_mid", {S(kMixed), F(1.9f), I(1)}, "表"},
      {"string_left", {S(kMixed), I(0)}, ""},
      {"string_left", {S(kMixed), I(1)}, "あ"},
      {"string_left", {S(kMixed), I(2)}, "あ表"},
      {"string_left", {S(kMixed), I(4)}, "あ表aソ"},
      {"string_left", {S(kMixed), I(9)}, kMixed},
      {"string_right", {S(kMixed), I(1)}, "ｱ"},
      {"string_right", {S(kMixed), I(2)}, "ソｱ"},
      {"string_right", {S(kMixed), I(4)}, "表aソｱ"},
      {"string_right", {S(kMixed), I(5)}, kMixed},
      {"string_right", {S(kMixed), I(0)}, ""},
      {"string_length", {S(kMixed)}, 5},
      {"string_length", {S("")}, 0},
      {"string_length", {I(12345)}, 0},  // not a text: the empty text
  });
}

TEST_F(LibStringsTest, ComparisonIsOfWholeCharactersSecondAgainstFirst) {
  TABLE("compare", {
      {"string_compare", {S("abc"), S("abd")}, 1},
      {"string_compare", {S("abd"), S("abc")}, -1},
      {"string_compare", {S("abc"), S("abc")}, 0},
      {"string_compare", {S("ab"), S("abc")}, 1},
      // ｱ (0xB1) sorts below あ (0x82A0) as a character, though its byte is higher.
      {"string_compare", {S("ｱ"), S("あ")}, 1},
      {"string_compare", {S("あ"), S("ｱ")}, -1},
      {"string_compare", {S("ABC"), S("abc")}, 1},
      {"string_icompare", {S("ABC"), S("abc")}, 0},
      {"string_icompare", {S("Ａ"), S("ａ")}, 0},
      {"string_icompare", {S("b"), S("A")}, -1},
      // ア is 0x83 0x41 and ヂ 0x83 0x61: a folded trail byte would make them equal.
      {"string_icompare", {S("ア"), S("ヂ")}, 1},
  });
}

TEST_F(LibStringsTest, CaseFindAndMatch) {
  TABLE("case", {
      {"string_lower", {S("ABCＡアｱ表Z")}, "abcａアｱ表z"},
      {"string_upper", {S("abcａヂソz")}, "ABCＡヂソZ"},
      {"string_find", {S("あいうABC"), S("abc")}, 3},
      {"string_find", {S("表示"), S("示")}, 1},
      {"string_find", {S("ソ"), S("\\")}, -1},  // 0x5C inside ソ is not a character of its own
      {"string_find", {S("aアa"), S("A")}, 0},
      {"string_find", {S("ｱアA"), S("a")}, 2},
      {"string_find", {S("abc"), S("")}, 0},
      {"string_find", {S("abc"), S("x")}, -1},
      {"string_match", {S("abcdef"), S("ab*")}, -1},
      {"string_match", {S("ab*"), S("abcdef")}, -1},
      {"string_match", {S("abx"), S("a?x")}, -1},
      {"string_match", {S("aあx"), S("a?x")}, 0},  // a double-byte character needs "??"
      {"string_match", {S("aあx"), S("a??x")}, -1},
      {"string_match", {S("ABC"), S("abc")}, -1},
      {"string_match", {S("ab"), S("abc")}, 0},
      {"string_match", {S(""), S("")}, -1},
      {"string_match", {S("a?c"), S("abc")}, -1},
      {"string_match", {S("abd"), S("abc")}, 0},
  });
}

TEST_F(LibStringsTest, ConversionsCrcAndFields) {
  TABLE("conversions", {
      {"string_crc32", {S("ABC")}, static_cast<i32>(0x352441C2u)},  // CRC-32 of "abc"
      {"string_crc32", {S("あいう")}, static_cast<i32>(0xD73FE160u)},
      {"int_to_string", {I(-42)}, "-42"},
      {"int_to_string", {I(-2147483647 - 1)}, "-2147483648"},
      {"string_to_int", {S("  -12x")}, -12},
      {"string_to_int", {S("abc")}, 0},
      {"string_to_int", {S("99999999999")}, 2147483647},
      {"field_count", {S("a,b,c")}, 3},
      {"field_count", {S("")}, 1},
      {"field_count", {S("a,\"x,y\"")}, 3},
      {"field_get", {S(" 1 , \"hello world\" ,3"), I(1)}, "hello world"},
      {"field_get", {S(" 1 , \"hello world\" ,3"), I(2)}, "3"},
      {"field_get", {S(" 1 , \"hello world\" ,3"), I(3)}, ""},
      {"field_get", {S("a,b"), I(-1)}, ""},
      {"field_get", {S("a,,b"), I(1)}, ""},
      {"field_get", {S("\""), I(0)}, "\""},
      {"field_get", {S("\t\"表\"\r\n"), I(0)}, "表"},
  });
}

TEST_F(LibStringsTest, ResultsAreCutOnACharacterBoundary) {
  // 1023 double-byte characters and a letter: 2047 bytes; one more character would not fit.
  std::string text;
  for (int i = 0; i < 1023; ++i) text += "表";
  const std::string upper = CallBytes("string_upper", {S(text + "aあ")});
  EXPECT_EQ(upper.size(), 2047u);
  EXPECT_EQ(upper.substr(2044), "\x95\x5C" "A");
  const std::string lower = CallBytes("string_lower", {S("A" + text + "あ")});
  EXPECT_EQ(lower.size(), 2047u);  // "a" and 1023 characters; あ did not fit
  EXPECT_EQ(lower.back(), '\x5C');
}

}  // namespace
}  // namespace quenor::libtest
