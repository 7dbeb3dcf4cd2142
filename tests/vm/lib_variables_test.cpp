// Script-level checks of variables by name (the scope suffix, the sigils, types kept apart, the
// reports of the getters), the no-op call and archive sets opened by a script.
#include <filesystem>
#include <fstream>

#include "files/archive.h"
#include "files/crc.h"
#include "lib_test_util.h"

namespace quenor::libtest {
namespace {

class LibVariablesTest : public LibTest {
 protected:
  static const TValue* Global(std::string_view cp932_full_name) { return FindGlobalVariable(ComputeCrc32(cp932_full_name)); }
};

TEST_F(LibVariablesTest, NamesGetTheScopeSuffixUnlessAnAtFollowsTheFirstCharacter) {
  ASSERT_TRUE(Run(CallSource("set_variable", {S("@score"), I(5)}) + CallSource("set_variable", {S("#etern"), I(6)}) +
                  CallSource("set_variable", {S("@x@SCENE"), I(7)}) + CallSource("set_variable", {S("@院"), I(8)})));
  EXPECT_TRUE(g_reports.empty());
  struct Case {
    const char* full;  // UTF-8
    i32 value;
  };
  for (const Case& c : {Case{"@score@GLOBAL", 5}, Case{"#etern@GLOBAL", 6}, Case{"@x@SCENE", 7}, Case{"@院@GLOBAL", 8}}) {
    SCOPED_TRACE(c.full);
    const TValue* v = Global(SJ(c.full));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->payload.i, c.value);
  }
  // The eternal table holds the "#" name; 院 ends in 0x40, which is no "@".
  EXPECT_EQ(FindInTable(*GetEternalTable(), ComputeCrc32("#etern@GLOBAL")), 0);
  EXPECT_EQ(CallInt("get_variable", {S("@score")}), 5);
  EXPECT_EQ(CallInt("get_variable", {S("#etern")}), 6);
  EXPECT_EQ(CallInt("get_variable", {S("@x@SCENE")}), 7);
  EXPECT_EQ(CallInt("get_variable", {S("@院")}), 8);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(LibVariablesTest, SigilsChooseTheScopeAndBadOnesAreRefused) {
  const std::string body = CallSource("set_variable", {S("%th"), I(3)}) + CallSource("get_variable", {S("%th")}) +
                           CallSource("set_variable", {S("_loc"), I(4)}) + CallSource("set_variable", {S("plain"), I(5)});
  ASSERT_TRUE(Run(body));
  ASSERT_EQ(g_captured.size(), 4u);
  EXPECT_EQ(g_captured[1].value.payload.i, 3);  // the thread's own variable
  EXPECT_EQ(Global("%th@GLOBAL"), nullptr);
  EXPECT_EQ(CountReports("set_variable : [ _loc ]ローカル変数は設定できません"), 1);
  EXPECT_EQ(CountReports("set_variable : [ plain ]変数名が間違っています"), 1);
  EXPECT_EQ(Global("plain@GLOBAL"), nullptr);
  EXPECT_EQ(GetGlobalTable()->count, 0);
}

TEST_F(LibVariablesTest, ValuesKeepTheirTypes) {
  ASSERT_TRUE(Run(CallSource("set_variable", {S("@t"), S("表示")}) + CallSource("set_variable", {S("@f"), F(2.5f)}) +
                  CallSource("set_variable", {S("@n"), I(9)}) + CallSource("set_variable", {S("@n"), F(1.5f)}) +
                  CallSource("set_variable", {S("@s2i"), S("text")}) + CallSource("set_variable", {S("@s2i"), I(11)})));
  const TValue* t = Global("@t@GLOBAL");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->type, kTypeString);
  EXPECT_EQ(Cp932ToUtf8(t->payload.s->text), "表示");
  // A float stores nothing: a missing variable is made with 0.0, an existing one is kept.
  const TValue* f = Global("@f@GLOBAL");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, kTypeFloat);
  EXPECT_EQ(f->payload.f, 0.0f);
  EXPECT_EQ(Global("@n@GLOBAL")->payload.i, 9);
  // An int into a string variable replaces the string, type and all.
  const TValue* s2i = Global("@s2i@GLOBAL");
  ASSERT_EQ(s2i->type, kTypeInt);
  EXPECT_EQ(s2i->payload.i, 11);
  struct Case {
    const char* name;
    std::vector<LibArg> args;
    std::variant<i32, std::string> expected;
  };
  const Case cases[] = {
      {"get_variable$", {S("@t")}, "表示"},
      {"try_get_variable$", {S("@t")}, "表示"},
      {"get_variable", {S("@t")}, 0},   // a string's payload is never read as an int
      {"get_variable$", {S("@s2i")}, ""},
      {"get_variable", {S("@s2i")}, 11},
      {"try_get_variable", {S("@none")}, 0},
      {"try_get_variable$", {S("@none")}, ""},
      {"nop", {I(1), S("a"), F(2.0f)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (const i32* n = std::get_if<i32>(&c.expected)) EXPECT_EQ(CallInt(c.name, c.args), *n);
    else EXPECT_EQ(CallText(c.name, c.args), std::get<std::string>(c.expected));
  }
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(CallInt("get_variable", {S("@none")}), 0);
  EXPECT_EQ(CallText("get_variable$", {S("none")}), "");
  EXPECT_EQ(CountReports("get_variable : 変数[ @none@GLOBAL ]は存在しません"), 1);
  EXPECT_EQ(CountReports("get_variable$ : 変数[ none@GLOBAL ]は存在しません"), 1);
}

TEST_F(LibVariablesTest, ArchiveCallsUseTheFileNamePartWithoutExtension) {
  namespace fs = std::filesystem;
  const fs::path base = root_ / "game";
  fs::create_directories(base / "extra");
  std::ofstream(base / "extra" / "hello.txt") << "hi";
  ResetArchiveSetsForTests();
  SetArchiveBaseDir(base.c_str());
  EXPECT_FALSE(FileExists("hello.txt"));
  EXPECT_EQ(CallInt("archive_open", {S("C:\\game\\data\\extra.arc")}), 0);
  EXPECT_TRUE(FileExists("hello.txt"));
  EXPECT_EQ(CallInt("archive_close", {S("sub/extra.arc")}), 0);
  EXPECT_FALSE(FileExists("hello.txt"));
  EXPECT_EQ(CallInt("archive_open", {S("nothing.arc")}), 0);  // 0 also when there is no such set
  ResetArchiveSetsForTests();
}

}  // namespace
}  // namespace quenor::libtest
