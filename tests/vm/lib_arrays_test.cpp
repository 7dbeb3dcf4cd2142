// Script-level checks of the array calls: dimensions outermost first, the refusal of a dimension
// below 1 or a size too large for every type, defaults, and copies that share nothing.
#include "lib_test_util.h"

namespace quenor::libtest {
namespace {

class LibArraysTest : public LibTest {};

TEST_F(LibArraysTest, NewArraysTakeTheLastArgumentInnermost) {
  struct Case {
    const char* name;
    std::vector<LibArg> args;
    i16 type;
    i32 dims[3];
    const char* report;  // "" when none
  };
  const Case cases[] = {
      {"new_int_array", {I(3)}, kTypeIntArray, {1, 1, 3}, ""},
      {"new_int_array", {I(2), I(3)}, kTypeIntArray, {1, 2, 3}, ""},
      {"new_float_array", {I(2), I(3), I(4)}, kTypeFloatArray, {2, 3, 4}, ""},
      {"new_string_array", {I(5)}, kTypeStringArray, {1, 1, 5}, ""},
      {"new_int_array", {I(0)}, kTypeIntArray, {1, 1, 1}, "配列数は1以上を指定してください。"},
      {"new_float_array", {I(4), I(-1)}, kTypeFloatArray, {1, 1, 1}, "配列数は1以上を指定してください。"},
      {"new_string_array", {I(-3)}, kTypeStringArray, {1, 1, 1}, "配列数は1以上を指定してください。"},
      // 65536^2 x 4 bytes wraps to 0 in 32 bits: refused, not allocated small.
      {"new_int_array", {I(65536), I(65536)}, kTypeIntArray, {1, 1, 1}, "配列が大きすぎます。(1 x 65536 x 65536)"},
      {"default_int_array", {}, kTypeIntArray, {1, 1, 1}, ""},
      {"default_float_array", {}, kTypeFloatArray, {1, 1, 1}, ""},
      {"default_string_array", {}, kTypeStringArray, {1, 1, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_reports.clear();
    const TValue& v = Call(c.name, c.args);
    ASSERT_EQ(v.type, c.type);
    ASSERT_NE(v.payload.a, nullptr);
    EXPECT_EQ(v.payload.a->dim0, c.dims[0]);
    EXPECT_EQ(v.payload.a->dim1, c.dims[1]);
    EXPECT_EQ(v.payload.a->dim2, c.dims[2]);
    const TArrayElement& e = v.payload.a->elements[ArrayElementCount(v.payload.a) - 1];
    if (c.type == kTypeStringArray) {
      ASSERT_NE(e.s, nullptr);  // every element its own empty string
      EXPECT_STREQ(e.s->text, "");
    } else {
      EXPECT_EQ(e.raw, 0u);
    }
    if (*c.report) EXPECT_EQ(CountReports(c.report), 1) << (g_reports.empty() ? "" : g_reports[0]);
    else EXPECT_TRUE(g_reports.empty());
  }
}

TEST_F(LibArraysTest, CopiesHaveTheirOwnElements) {
  // A 2 x 3 string array with "x" at [1][2], copied; then the original's element changes.
  const std::string body =
      " push.i 3\n push.i 2\n sys new_string_array 2\n st.set.sa.d @arr\n"
      " push.s \"x\"\n push.i 1\n push.i 2\n st.set.s.d @arr[2]\n"
      " load.sa @arr\n sys copy_string_array 1\n" + std::string(kCapture) + " pop\n"
      " push.s \"y\"\n push.i 1\n push.i 2\n st.set.s.d @arr[2]\n"
      " push.i 7\n push.i 4\n sys new_float_array 2\n sys copy_int_array 1\n" + kCapture + " pop\n"
      " push.i 9\n push.i 2\n st.set.i.d @ints[1]\n load.ia @ints\n sys copy_int_array 1\n" + kCapture + " pop\n";
  // @ints is made first as a 1 x 1 x 3 int array.
  ASSERT_TRUE(Run(" push.i 3\n sys new_int_array 1\n st.set.ia.d @ints\n" + body));
  ASSERT_EQ(g_captured.size(), 3u);
  const TArrayObj* copy = g_captured[0].value.payload.a;
  ASSERT_EQ(g_captured[0].value.type, kTypeStringArray);
  ASSERT_EQ(copy->dim1, 2);
  ASSERT_EQ(copy->dim2, 3);
  EXPECT_STREQ(copy->elements[5].s->text, "x");  // the copy kept the old text
  EXPECT_STREQ(copy->elements[0].s->text, "");
  EXPECT_EQ(copy->refcount, 1);
  // A float array given to copy_int_array: the int default.
  ASSERT_EQ(g_captured[1].value.type, kTypeIntArray);
  EXPECT_EQ(ArrayElementCount(g_captured[1].value.payload.a), 1);
  ASSERT_EQ(g_captured[2].value.type, kTypeIntArray);
  EXPECT_EQ(g_captured[2].value.payload.a->elements[2].i, 9);
  EXPECT_EQ(g_captured[2].value.payload.a->dim2, 3);
  TValue* orig = FindVariableByName("@arr");
  ASSERT_NE(orig, nullptr);
  EXPECT_STREQ(orig->payload.a->elements[5].s->text, "y");
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

}  // namespace
}  // namespace quenor::libtest
