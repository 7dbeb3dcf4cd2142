// Load and store opcodes through assembled objects: updates and modifiers, conversions, the
// division rules, keep and discard forms, elements, strings and reference counts.
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

u32 F(float f) { return FloatToBits(f); }

class LoadStoreTest : public VmTest {
 protected:
  // Runs the body and returns the captured values.
  std::vector<Captured> Run(const std::string& body) {
    g_captured.clear();
    EXPECT_EQ(RunBody(body), kRunNothingLeft);
    return g_captured;
  }
  void Reset() {
    for (Captured& c : g_captured) ReleaseValue(&c.value);
    g_captured.clear();
    ReleaseQuenor();
    ResetGlobalVariables();
  }
};

TEST_F(LoadStoreTest, LoadUpdatesAndModifiers) {
  struct L { const char* load; i32 pushed; i32 after; };
  const L cases[] = {
      {"load.i @x", 5, 5},
      {"load.i @x pre++", 6, 6},
      {"load.i @x pre--", 4, 4},
      {"load.i @x post++", 5, 6},
      {"load.i @x post--", 5, 4},
      {"load.i @x post++ neg", -5, 6},
      {"load.i @x lnot", 0, 5},
      {"load.i @x not", ~5, 5},
      {"load.i @x upd=6", 5, 5},  // codes 5-7 read plainly
  };
  for (const L& c : cases) {
    SCOPED_TRACE(c.load);
    auto got = Run(std::string(" push.i 5\n st.set.i.d @x\n ") + c.load + "\n" + kCapture);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value.type, kTypeInt);
    EXPECT_EQ(got[0].value.payload.i, c.pushed);
    EXPECT_EQ(GetVariableIntByName("@x"), c.after);
    Reset();
  }
}

TEST_F(LoadStoreTest, FloatLoadsAndMissingVariables) {
  // A missing float variable is created as 0.0; the float logical-not modifier does nothing.
  auto got = Run(" load.f @nf\n" + std::string(kCapture) + " push.f 2.5\n st.set.f.d @g\n load.f @g lnot\n" + kCapture +
                 " load.f @g post++ neg\n" + kCapture);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].value.type, kTypeFloat);
  EXPECT_EQ(got[0].value.payload.f_bits, F(0.0f));
  ASSERT_NE(FindVariableByName("@nf"), nullptr);
  EXPECT_EQ(FindVariableByName("@nf")->type, kTypeFloat);
  EXPECT_EQ(got[1].value.payload.f_bits, F(2.5f));
  EXPECT_EQ(got[2].value.payload.f_bits, F(-2.5f));
  EXPECT_EQ(FindVariableByName("@g")->payload.f_bits, F(3.5f));
  Reset();
  // A float load of an int variable reads its bits; its update writes float bits into it.
  got = Run(" push.i 0x3F800000\n st.set.i.d @n\n load.f @n pre++\n" + std::string(kCapture));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value.payload.f_bits, F(2.0f));
  EXPECT_EQ(FindVariableByName("@n")->type, kTypeInt);
  EXPECT_EQ(FindVariableByName("@n")->payload.f_bits, F(2.0f));
}

TEST_F(LoadStoreTest, TypeMismatchPushesTheDefault) {
  auto got = Run(" push.i 7\n st.set.i.d @x\n load.s @x\n" + std::string(kCapture));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(CountReports("発見した変数のタイプが違うエラー"), 1);
  EXPECT_EQ(got[0].value.type, kTypeString);
  EXPECT_EQ(got[0].value.payload.s->size, 1);
  EXPECT_EQ(GetVariableIntByName("@x"), 7);  // the variable is untouched
}

struct StoreCase {
  const char* setup;  // stores the variable's first value (may be empty)
  const char* value;  // push of V
  const char* store;
  const char* var;
  i16 var_type;
  u32 var_bits;
  i32 height;  // values left by the store
  u32 top_bits;
};

TEST_F(LoadStoreTest, VariableStoreTable) {
  const StoreCase cases[] = {
      {"", "push.f 2.7", "st.set.i", "@x", kTypeInt, 2, 1, 2},
      {"", "push.i 3", "st.set.f", "@x", kTypeFloat, F(3.0f), 1, F(3.0f)},
      {"", "push.i 3", "st.set.i.d", "@x", kTypeInt, 3, 0, 0},
      {"push.i 3\n st.set.i.d @x", "push.i 0", "st.div.i", "@x", kTypeInt, 30000, 1, 30000},
      {"push.i 3\n st.set.i.d @x", "push.i 0", "st.mod.i", "@x", kTypeInt, 3, 1, 0},
      {"push.i -2147483648\n st.set.i.d @x", "push.i -1", "st.div.i", "@x", kTypeInt, 0x80000000u, 1, 0x80000000u},
      {"push.i 1\n st.set.i.d @x", "push.i 5", "st.add.i", "@x", kTypeInt, 6, 1, 6},
      {"push.i 1\n st.set.i.d @x", "push.i 5", "st.add.i.d", "@x", kTypeInt, 6, 0, 0},
      {"push.i 3\n st.set.i.d @x", "push.i 2", "st.shl.i", "@x", kTypeInt, 12, 1, 12},  // 0x1E0 shifts left
      {"push.i -12\n st.set.i.d @x", "push.i 2", "st.shr.i", "@x", kTypeInt, static_cast<u32>(-3), 1, static_cast<u32>(-3)},
      {"push.i 6\n st.set.i.d @x", "push.i 3", "st.xor.i", "@x", kTypeInt, 5, 1, 5},
      {"push.i 6\n st.set.i.d @x", "push.i 3", "st.and.i", "@x", kTypeInt, 2, 1, 2},
      {"push.i 6\n st.set.i.d @x", "push.i 3", "st.or.i", "@x", kTypeInt, 7, 1, 7},
      {"push.i 6\n st.set.i.d @x", "push.i 3", "st.mul.i", "@x", kTypeInt, 18, 1, 18},
      {"push.i 6\n st.set.i.d @x", "push.i 3", "st.sub.i", "@x", kTypeInt, 3, 1, 3},
      {"push.f 2\n st.set.f.d @f", "push.i 0", "st.div.f", "@f", kTypeFloat, F(200000.0f), 1, F(200000.0f)},
      {"push.f 2\n st.set.f.d @f", "push.i 3", "st.mul.f", "@f", kTypeFloat, F(6.0f), 1, F(6.0f)},
      {"push.f 2\n st.set.f.d @f", "push.f 0.5", "st.sub.f.d", "@f", kTypeFloat, F(1.5f), 0, 0},
      {"", "push.i 4", "st.add.i", "@new", kTypeInt, 4, 1, 4},  // a missing variable is created
      {"", "push.i 4", "st.set.i", "#e@CONFIG", kTypeInt, 4, 1, 4},
      {"", "push.i 4", "st.set.i.d", "%t", kTypeInt, 4, 0, 0},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.store) + " " + c.var);
    std::string body = std::string(c.setup[0] ? std::string(" ") + c.setup + "\n" : "") + " " + c.value + "\n " +
                       c.store + " " + c.var + "\n" + " .word 0x8F0\n";
    // Thread variables die with the thread: read them before it ends.
    body += " load.i " + std::string(c.var) + "\n .word 0x8F0\n";
    if (c.var_type == kTypeFloat) body.replace(body.rfind("load.i"), 6, "load.f");
    auto got = Run(body);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].height, c.height);
    if (c.height) {
      EXPECT_EQ(got[0].value.payload.f_bits, c.top_bits);
    }
    EXPECT_EQ(got[1].value.type, c.var_type);
    EXPECT_EQ(got[1].value.payload.f_bits, c.var_bits);
    Reset();
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(LoadStoreTest, StringStoresShareAndAppend) {
  // s = "a"; s += "b" (keep); t = s: strings shared, the old "a" freed.
  auto got = Run(" push.s \"a\"\n st.set.s.d @s\n push.s \"b\"\n st.add.s @s\n" + std::string(kCapture) +
                 " pop\n load.s @s\n st.set.s.d @t\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].height, 1);
  EXPECT_STREQ(got[0].value.payload.s->text, "ab");
  TValue* s = FindVariableByName("@s");
  TValue* t = FindVariableByName("@t");
  ASSERT_TRUE(s && t);
  EXPECT_EQ(s->payload.s, t->payload.s);
  EXPECT_EQ(s->payload.s->refcount, 3);  // @s, @t and the captured copy
  Reset();
  // Discard form pops once: the stack is back at its height.
  got = Run(" push.s \"a\"\n st.set.s.d @s\n push.i 77\n push.s \"b\"\n st.add.s.d @s\n" + std::string(kCapture));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].height, 1);
  EXPECT_EQ(got[0].value.payload.i, 77);
  EXPECT_EQ(GetVariableStringByName("@s"), "ab");
}

TEST_F(LoadStoreTest, WholeArrayAssignSharesTheObject) {
  auto got = Run(" load.sa @a\n st.set.sa.d @b\n load.sa @b\n st.set.sa @c\n" + std::string(kCapture) +
                 " pop\n push.i 5\n st.set.sa.d @d\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].height, 1);
  TValue* a = FindVariableByName("@a");
  TValue* c = FindVariableByName("@c");
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a->payload.a, c->payload.a);
  EXPECT_EQ(a->payload.a->refcount, 4);  // @a, @b, @c and the captured copy
  // An int stored as a string array is refused and replaced by a fresh default array.
  EXPECT_EQ(CountReports("発見した変数のタイプが違うエラー"), 1);
  EXPECT_EQ(FindVariableByName("@d")->type, kTypeStringArray);
}

TEST_F(LoadStoreTest, ElementStoreAndLoadTable) {
  const char* make = " push.i 1\n push.f 2\n st.set.f.d @fa[1] \n";  // unused: arrays come from defaults
  (void)make;
  struct E { const char* body; i32 height; u32 top; u32 elem; i16 etype; };
  const E cases[] = {
      // a[0] = 1; a[0] += 5 (keep) leaves a[0] = 6 and 5 on the stack.
      {" push.i 1\n push.i 0\n st.set.i.d @a[1]\n push.i 5\n push.i 0\n st.add.i @a[1]\n", 1, 5, 6, kTypeInt},
      {" push.i 3\n push.i 0\n st.set.i.d @a[1]\n push.i 0\n push.i 0\n st.mod.i @a[1]\n", 1, 0, 0, kTypeInt},
      {" push.i 3\n push.i 0\n st.set.i.d @a[1]\n push.i 0\n push.i 0\n st.div.i.d @a[1]\n", 0, 0, 30000, kTypeInt},
      {" push.f 2\n push.i 0\n st.set.f.d @fa[1]\n push.f 0\n push.i 0\n st.div.f @fa[1]\n", 1, F(0.0f), F(20000.0f), kTypeFloat},
      // An element assign copies the payload without conversion.
      {" push.f 2\n push.i 0\n st.set.i @a[1]\n", 1, F(2.0f), F(2.0f), kTypeInt},
  };
  for (const E& c : cases) {
    SCOPED_TRACE(c.body);
    std::string arr = c.etype == kTypeInt ? "@a[1]" : "@fa[1]";
    auto got = Run(std::string(c.body) + kCapture + " push.i 0\n load." + (c.etype == kTypeInt ? "i " : "f ") + arr + "\n" + kCapture);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].height, c.height);
    if (c.height) {
      EXPECT_EQ(got[0].value.payload.f_bits, c.top);
    }
    EXPECT_EQ(got[1].value.payload.f_bits, c.elem);
    Reset();
  }
  // The first access of a missing array reports once and works on a 1x1x1 array.
  EXPECT_EQ(CountReports("Array : イニシャライズされていない配列を参照しました"), static_cast<int>(std::size(cases)));
}

TEST_F(LoadStoreTest, ElementUpdatesStringElementsAndIndexWrap) {
  TValue arr{};
  arr.type = kTypeIntArray;
  arr.payload.a = NewArray(kTypeIntArray, 1, 3, 4);
  for (int i = 0; i < 12; ++i) arr.payload.a->elements[i].i = i * 10;
  SetVariableValueByName("@m", arr);
  TValue sarr{};
  sarr.type = kTypeStringArray;
  sarr.payload.a = NewArray(kTypeStringArray, 1, 1, 2);
  SetVariableValueByName("@sa", sarr);
  // m[-1][5] is position 2*4+1 = 9; a post-increment with negate pushes -90 and leaves 91.
  auto got = Run(" push.i -1\n push.i 5\n load.i @m[2] post++ neg\n" + std::string(kCapture) +
                 " push.s \"x\"\n push.i 1\n st.set.s.d @sa[1]\n push.s \"y\"\n push.i -1\n st.add.s @sa[1]\n" + kCapture +
                 " pop\n push.i 3\n load.s @sa[1]\n" + kCapture);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].value.payload.i, -90);
  EXPECT_EQ(FindVariableByName("@m")->payload.a->elements[9].i, 91);
  EXPECT_STREQ(got[1].value.payload.s->text, "xy");
  EXPECT_STREQ(got[2].value.payload.s->text, "xy");  // index 3 wraps to 1
  EXPECT_EQ(FindVariableByName("@sa")->payload.a->elements[1].s->refcount, 3);
  EXPECT_TRUE(g_reports.empty());
}

// Int and float share 4-byte payloads: an instruction of one number type uses a variable or an
// element of the other by its bits, with no error, and the variable keeps its type. A missing
// variable under a compound store is created with V's type.
TEST_F(LoadStoreTest, NumberPayloadsAreUsedByTheirBitsAcrossNumberTypes) {
  struct Row {
    const char* what;
    const char* body;  // leaves one value for the capture
    u32 pushed;        // its bits
    const char* var;
    i16 var_type;
    u32 var_bits;  // the variable's payload, or its element 0 for the arrays
  };
  const Row rows[] = {
      {"float load of an int element", " push.i 0x3FC00000\n push.i 0\n st.set.i.d @ia[1]\n push.i 0\n load.f @ia[1]\n",
       F(1.5f), "@ia", kTypeIntArray, F(1.5f)},
      {"int load of a float element", " push.f 1.5\n push.i 0\n st.set.f.d @fa[1]\n push.i 0\n load.i @fa[1] post++\n",
       F(1.5f), "@fa", kTypeFloatArray, F(1.5f) + 1},
      {"float store into an int element", " push.f 2.5\n push.i 0\n st.set.f @ia[1]\n", F(2.5f), "@ia", kTypeIntArray,
       F(2.5f)},
      {"float add on an int element", " push.i 0x3FC00000\n push.i 0\n st.set.i.d @ia[1]\n push.f 1\n push.i 0\n st.add.f @ia[1]\n",
       F(1.0f), "@ia", kTypeIntArray, F(2.5f)},
      {"float add on an int variable", " push.i 0x3FC00000\n st.set.i.d @x\n push.f 1\n st.add.f @x\n", F(2.5f), "@x",
       kTypeInt, F(2.5f)},
      {"int add on a float variable", " push.f 1\n st.set.f.d @x\n push.i 1\n st.add.i @x\n", F(1.0f) + 1, "@x",
       kTypeFloat, F(1.0f) + 1},
      {"missing variable of a float add takes V's int type", " push.i 4\n st.add.f @new\n", F(4.0f), "@new", kTypeInt,
       F(4.0f)},
      {"missing variable of an int add takes V's float type", " push.f 2.5\n st.add.i @new\n", F(2.5f), "@new",
       kTypeFloat, F(2.5f)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (i16 type : {kTypeIntArray, kTypeFloatArray}) {
      TValue arr{};
      arr.type = type;
      arr.payload.a = NewArray(type, 1, 1, 1);
      SetVariableValueByName(type == kTypeIntArray ? "@ia" : "@fa", arr);
    }
    g_reports.clear();
    auto got = Run(std::string(r.body) + kCapture);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value.payload.f_bits, r.pushed);
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
    const TValue* v = FindVariableByName(r.var);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, r.var_type);
    EXPECT_EQ(IsArrayType(v->type) ? v->payload.a->elements[0].f_bits : v->payload.f_bits, r.var_bits);
    Reset();
  }
  // Strings against numbers stay refused: the string array is left alone and a default pushed.
  TValue sarr{};
  sarr.type = kTypeStringArray;
  sarr.payload.a = NewArray(kTypeStringArray, 1, 1, 1);
  SetVariableValueByName("@sa", sarr);
  g_reports.clear();
  auto got = Run(" push.i 0\n load.i @sa[1]\n" + std::string(kCapture) + " push.i 9\n push.i 0\n st.set.i.d @sa[1]\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value.type, kTypeInt);
  EXPECT_EQ(got[0].value.payload.i, 0);
  EXPECT_EQ(CountReports("発見した変数のタイプが違うエラー"), 2);
  EXPECT_STREQ(FindVariableByName("@sa")->payload.a->elements[0].s->text, "");
}

TEST_F(LoadStoreTest, ElementAccessOfANonArrayIsRefused) {
  SetVariableIntByName("@n", 5);
  auto got = Run(" push.i 0\n load.i @n[1]\n" + std::string(kCapture) + " push.i 9\n push.i 0\n st.set.i.d @n[1]\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value.payload.i, 0);
  EXPECT_EQ(GetVariableIntByName("@n"), 5);
  EXPECT_EQ(CountReports("発見した変数のタイプが違うエラー"), 2);
}

TEST_F(LoadStoreTest, HintsAreRewrittenInTheCode) {
  // Fill the table so @z lands at index 3; the instruction's hint starts past the end.
  for (const char* n : {"@p", "@q", "@r"}) SetVariableIntByName(n, 1);
  TScriptObject* o = Load("H", ".entry main\nmain:\n push.i 4\n st.set.i.d @z hint=900\n load.i @z hint=-1\n pop\n ret\n");
  ASSERT_NE(o, nullptr);
  StartMain(o);
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  std::string dis = qasm::DisassembleCode(o->code, o->code_size);
  // Both instructions now carry index 3.
  size_t first = dis.find("hint=3");
  ASSERT_NE(first, std::string::npos) << dis;
  EXPECT_NE(dis.find("hint=3", first + 1), std::string::npos) << dis;
  EXPECT_EQ(GetVariableIntByName("@z"), 4);
}

}  // namespace
}  // namespace quenor::vmtest
