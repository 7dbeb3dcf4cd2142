// Operator opcodes through assembled objects: int, float, string and array rules.
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

struct OpCase {
  const char* a;   // push instruction for A (or "" for unary)
  const char* b;   // push instruction for B
  const char* op;
  i16 type;        // expected result type
  i64 payload;     // int value, or float bits when type is float
};

u32 F(float f) { return FloatToBits(f); }

class OperatorTest : public VmTest {};

TEST_F(OperatorTest, BinaryAndUnaryTable) {
  const OpCase cases[] = {
      {"push.i 6", "push.i 7", "mul.i", kTypeInt, 42},
      {"push.i 0x10000", "push.i 0x10000", "mul.i", kTypeInt, 0},  // 32-bit wrap
      {"push.i 7", "push.i 0", "div.i", kTypeInt, 70000},
      {"push.i -7", "push.i 2", "div.i", kTypeInt, -3},
      {"push.i -2147483648", "push.i -1", "div.i", kTypeInt, INT32_MIN},
      {"push.i 7", "push.i 0", "mod.i", kTypeInt, 0},
      {"push.i -7", "push.i 2", "mod.i", kTypeInt, -1},
      {"push.i -2147483648", "push.i -1", "mod.i", kTypeInt, 0},
      {"push.i 2147483647", "push.i 1", "add.i", kTypeInt, INT32_MIN},
      {"push.i 5", "push.i 9", "sub.i", kTypeInt, -4},
      {"push.i -16", "push.i 2", "shr.i", kTypeInt, -4},
      {"push.i -16", "push.i 34", "shr.i", kTypeInt, -4},  // count & 31
      {"push.i 1", "push.i -1", "shl.i", kTypeInt, INT32_MIN},
      {"push.i 2", "push.i 2", "le.i", kTypeInt, 1},
      {"push.i 1", "push.i 2", "lt.i", kTypeInt, 1},
      {"push.i 2", "push.i 1", "ge.i", kTypeInt, -1},
      {"push.i 1", "push.i 2", "ge.i", kTypeInt, 0},
      {"push.i 2", "push.i 1", "gt.i", kTypeInt, 1},
      {"push.i 3", "push.i 3", "eq.i", kTypeInt, 1},
      {"push.i 3", "push.i 3", "ne.i", kTypeInt, 0},
      {"push.i 6", "push.i 3", "xor.i", kTypeInt, 5},
      {"push.i 6", "push.i 0", "land.i", kTypeInt, 0},
      {"push.i 6", "push.i -3", "land.i", kTypeInt, 1},
      {"push.i 0", "push.i 9", "lor.i", kTypeInt, 1},
      {"push.i 6", "push.i 3", "and.i", kTypeInt, 2},
      {"push.i 6", "push.i 3", "or.i", kTypeInt, 7},
      {"push.f 1.5", "push.f 2", "mul.f", kTypeFloat, F(3.0f)},
      {"push.f 7", "push.f 0", "div.f", kTypeFloat, F(700000.0f)},
      {"push.f 1", "push.f 4", "div.f", kTypeFloat, F(0.25f)},
      {"push.i 3", "push.f 0.5", "add.f", kTypeFloat, F(3.5f)},  // int operand converted
      {"push.f 1", "push.i 3", "sub.f", kTypeFloat, F(-2.0f)},
      {"push.f 1", "push.f 1", "le.f", kTypeInt, 1},
      {"push.f 1", "push.f 2", "lt.f", kTypeInt, -1},
      {"push.f 2", "push.f 1", "ge.f", kTypeInt, -1},
      {"push.f 2", "push.f 1", "gt.f", kTypeInt, 1},
      {"push.f 2", "push.i 2", "eq.f", kTypeInt, 1},
      {"push.f 2", "push.f 2", "ne.f", kTypeInt, 0},
      {"push.s \"abc\"", "push.s \"ABC\"", "eq.s", kTypeInt, 1},
      {"push.s \"abc\"", "push.s \"abd\"", "ne.s", kTypeInt, 1},
      {"push.s \"a\"", "push.s \"B\"", "lt.s", kTypeInt, 1},      // folded: "a" < "b"
      {"push.s \"[\"", "push.s \"a\"", "lt.s", kTypeInt, 1},      // folded to lower: '[' < 'a'
      {"push.s \"z\"", "push.s \"あ\"", "lt.s", kTypeInt, 1},     // double-byte above single-byte
      {"push.s \"ｱ\"", "push.s \"あ\"", "lt.s", kTypeInt, 1},     // half-width kana is single-byte
      {"push.s \"ｱ\"", "push.s \"z\"", "gt.s", kTypeInt, 1},
      {"push.s \"ab\"", "push.s \"ab\"", "ge.s", kTypeInt, 1},
      {"push.s \"ab\"", "push.s \"abc\"", "le.s", kTypeInt, 1},
      {"push.s \"Ａ\"", "push.s \"ａ\"", "eq.s", kTypeInt, 0},      // double-byte letters compare whole
      {"push.s \"Ａ\"", "push.s \"ａ\"", "lt.s", kTypeInt, 1},      // 0x8260 below 0x8281
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b + " " + c.op);
    g_captured.clear();
    ASSERT_EQ(RunBody(std::string(" ") + c.a + "\n " + c.b + "\n " + c.op + "\n" + kCapture), kRunNothingLeft);
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].value.type, c.type);
    EXPECT_EQ(g_captured[0].value.payload.f_bits, static_cast<u32>(c.payload));
    EXPECT_EQ(g_captured[0].height, 1);  // exactly one value left by a binary operator
    ReleaseValue(&g_captured[0].value);
    g_captured.clear();
    ReleaseQuenor();
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(OperatorTest, UnaryOperatorsKeepTheType) {
  struct U { const char* push; const char* op; i16 type; u32 bits; };
  const U cases[] = {
      {"push.i 0", "lnot", kTypeInt, 1},
      {"push.i 5", "lnot", kTypeInt, 0},
      {"push.f 0", "lnot", kTypeFloat, 1},  // payload 1, type kept
      {"push.f 2", "lnot.f", kTypeFloat, F(2.0f)},  // does nothing
      {"push.i 5", "not", kTypeInt, static_cast<u32>(~5)},
      {"push.i -2147483648", "neg.i", kTypeInt, 0x80000000u},
      {"push.i 5", "neg.i", kTypeInt, static_cast<u32>(-5)},
      {"push.f 1.5", "neg.f", kTypeFloat, F(-1.5f)},
      {"push.i 9", "nop.a8", kTypeInt, 9},
      {"push.f 2.7", "f2i", kTypeInt, 2},
      {"push.f -2.7", "f2i", kTypeInt, static_cast<u32>(-2)},
      {"push.f 3e10", "f2i", kTypeInt, 0x80000000u},  // out of range
      {"push.i 3", "i2f", kTypeFloat, F(3.0f)},
  };
  for (const U& c : cases) {
    SCOPED_TRACE(std::string(c.push) + " " + c.op);
    g_captured.clear();
    ASSERT_EQ(RunBody(std::string(" ") + c.push + "\n " + c.op + "\n" + kCapture), kRunNothingLeft);
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].value.type, c.type);
    EXPECT_EQ(g_captured[0].value.payload.f_bits, c.bits);
    ReleaseValue(&g_captured[0].value);
    g_captured.clear();
    ReleaseQuenor();
  }
}

TEST_F(OperatorTest, ConcatenationAndArrayIdentity) {
  ASSERT_EQ(RunBody(" push.s \"\"\n push.s \"x\"\n add.s\n" + std::string(kCapture)), kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].value.type, kTypeString);
  EXPECT_EQ(g_captured[0].value.payload.s->size, 2);
  EXPECT_STREQ(g_captured[0].value.payload.s->text, "x");
  ReleaseValue(&g_captured[0].value);
  g_captured.clear();
  ReleaseQuenor();
  // The same array is equal to itself, a different one is not.
  ASSERT_EQ(RunBody(" load.ia @a\n load.ia @a\n eq.ia\n" + std::string(kCapture) +
                    " load.ia @a\n load.ia @b\n eq.ia\n" + kCapture + " load.ia @a\n load.ia @b\n ne.ia\n" + kCapture),
            kRunNothingLeft);
  ASSERT_EQ(g_captured.size(), 3u);
  EXPECT_EQ(g_captured[0].value.payload.i, 1);
  EXPECT_EQ(g_captured[1].value.payload.i, 0);
  EXPECT_EQ(g_captured[2].value.payload.i, 1);
}

// Cells the opcode map leaves out, inside and beside the operator and store ranges: each is
// reported with its code and execution goes on with the next word, which here is a push the
// capture sees (a cell run as a store would consume it as operands).
TEST_F(OperatorTest, UndefinedOpcodesAreReportedAndSkipped) {
  const u16 codes[] = {0x102, 0x111, 0x18A, 0x1AA, 0x1B6, 0x1C9, 0x208, 0x20F, 0x261,
                       0x268, 0x273, 0x2A9, 0x2C8, 0x2CF, 0x321, 0x328, 0x848, 0x8FF};
  for (u16 code : codes) {
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%04X", code);
    SCOPED_TRACE(hex);
    g_reports.clear();
    g_captured.clear();
    ASSERT_EQ(RunBody(" push.i 4\n op " + std::to_string(code) + "\n push.i 9\n" + std::string(kCapture) + " pop\n"),
              kRunNothingLeft);
    EXPECT_EQ(CountReports(std::string("コード[") + hex + "]は定義されていません"), 1);
    EXPECT_EQ(g_reports.size(), 1u);
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].value.payload.i, 9);
    EXPECT_EQ(g_captured[0].height, 2);
    ReleaseValue(&g_captured[0].value);
    g_captured.clear();
    ReleaseQuenor();
  }
}

}  // namespace
}  // namespace quenor::vmtest
