// The script library through the headless runner: for each family, an assembled start object
// calls the library and logs every result; the runner's echoed log holds the values in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib_test_util.h"
#include "qasm/qasm.h"
#include "temp_dir.h"

namespace quenor::libtest {
namespace {

namespace fs = std::filesystem;

struct Step {
  std::string name;
  std::vector<LibArg> args;
};

// Each call's result goes to the debug log on its own.
std::string LoggedSteps(const std::vector<Step>& steps) {
  // Arguments are pushed last to first, so max(3, 9, -2) pushes -2, 9, 3 and then calls with a
  // count of 3. The result stays on the stack as the single argument of debug_log, and the pop
  // drops what debug_log itself answers, keeping the stack level between steps.
  std::string s;
  for (const Step& st : steps) {
    // The index is unsigned, so the test happens before the decrement; an empty argument list runs
    // no iterations.
    for (size_t i = st.args.size(); i-- > 0;) s += st.args[i].source;
    s += " sys " + st.name + " " + std::to_string(st.args.size()) + "\n sys debug_log 1\n pop\n";
  }
  return s;
}

// The logged values: the text after each line's time stamp, without the closing blank.
std::vector<std::string> LoggedValues(const std::string& out) {
  std::vector<std::string> v;
  // The pattern wants six digits, an underscore, four digits, a blank, the value and one closing
  // blank. An empty value therefore still matches, as a stamp followed by two blanks, and yields
  // "". Lines of another shape are skipped.
  static const std::regex stamp("^[0-9]{6}_[0-9]{4} (.*) $");
  std::istringstream in(out);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, stamp)) v.push_back(m[1]);
  return v;
}

// Unlike the in-process fixtures, this one prepares just a directory: the library under test runs
// in a separate process and is seen through its standard output.
class LibRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the directory after the running test keeps the two tests out of each other's files
    // when they run at the same time.
    dir_ = MakeTestDir("quenor-libqrun-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The commands point XDG_CONFIG_HOME here, so registry writes land in the test's directory and
    // go away with it.
    fs::create_directories(dir_ / "config");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LibRunnerTest, EachFamilyRunsThroughTheRunner) {
  // A missing runner stops the test here with a clear cause, not later as a failed shell command.
  // QUENOR_BINARY_DIR is a string literal joined to the path at compile time.
  ASSERT_TRUE(fs::exists(QUENOR_BINARY_DIR "/tools/qrun/qrun"));
  // values can be longer than steps, because a call may log something of its own before its result
  // is logged.
  struct Row {
    const char* family;
    std::vector<Step> steps;
    std::vector<std::string> values;
  };
  // Steps within a row run in one script, so later ones can rely on earlier ones, as the registry
  // reads do on the writes. String positions and lengths count characters, not bytes: string_mid
  // from 1 for 3 over あ表aソｱ gives 表aソ. A successful string_match answers -1, and string_find
  // ignores case, finding abc at 3.
  const std::vector<Row> rows = {
      {"numbers",
       {{"max", {I(3), I(9), I(-2)}}, {"min", {I(3), I(9), I(-2)}}, {"abs", {I(-2147483647 - 1)}},
        {"rand_int", {I(1)}}, {"sin_deg", {F(30.0f)}}},
       {"9", "-2", "-2147483648", "0", "0.500000"}},
      {"strings",
       {{"string_mid", {S("あ表aソｱ"), I(1), I(3)}}, {"string_right", {S("あ表aソｱ"), I(2)}},
        {"string_length", {S("あ表aソｱ")}}, {"string_find", {S("あいうABC"), S("abc")}},
        {"string_match", {S("aあx"), S("a??x")}}, {"field_get", {S("a, \"b c\" ,d"), I(1)}},
        {"string_upper", {S("ａbアz")}}, {"int_to_string", {I(-7)}}, {"string_to_int", {S(" 42x")}}},
       {"表aソ", "ソｱ", "5", "3", "-1", "b c", "ＡBアZ", "-7", "42"}},
      {"arrays",
       {{"new_int_array", {I(2), I(3)}}, {"default_string_array", {}}, {"new_float_array", {I(4)}}},
       {"[INT_ARRAY]", "[STRING_ARRAY]", "[FIXED_ARRAY]"}},
      {"registry",
       {{"reg_write_str", {S("名前"), S("表示")}}, {"reg_read_str", {S("名前")}}, {"reg_write_int", {S("n"), I(12)}},
        {"reg_read_int", {S("n")}}, {"reg_read_int", {S("none"), I(5)}}},
       {"0", "表示", "0", "12", "5"}},
      {"engine",
       {{"is_dev_mode", {}}, {"set_wallpaper", {S("a.bmp"), I(1)}}, {"dropped_file", {}}, {"drop_accept", {I(1)}},
        {"get_frontbuffer", {}}},
       {"1", "4", "", "0", "0"}},
      {"variables",
       {{"set_variable", {S("@v"), I(5)}}, {"get_variable", {S("@v")}}, {"set_variable", {S("#t"), S("文字")}},
        {"get_variable$", {S("#t")}}, {"try_get_variable$", {S("@none")}}, {"nop", {}}},
       {"0", "5", "0", "文字", "", "0"}},
      {"dialogs and dates",
       {{"enter_string_dialog", {S("名前?"), S("既定")}}, {"system_lcid", {}}, {"set_fast_mode_ar", {I(1)}}},
       {"既定", "1041", "1"}},
      {"boxes",  // nobody answers in the runner: OK, Cancel, No
       {{"msgbox_ok", {S("a")}}, {"msgbox_okcancel", {S("b")}}, {"msgbox_question_yesno", {S("c")}},
        {"msgbox_error_retrycancel", {S("d")}}},
       {"0", "0", "0", "d", "0"}},  // the error box logs its argument first
  };
  // Every row reuses the same directory: start.qno and stdout.txt are overwritten, while the
  // config directory carries over from row to row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.family);
    qasm::AsmResult r = qasm::Assemble(".entry main\n.lines 10\nmain:\n line 1\n" + LoggedSteps(row.steps) + " ret\n");
    ASSERT_TRUE(r.ok) << r.error;
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before the runner starts. Binary mode keeps the assembled bytes unchanged.
    std::ofstream(dir_ / "start.qno", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    const fs::path out = dir_ / "stdout.txt";
    // The cd makes "." the test directory. LC_ALL and LC_CTYPE are emptied so that LANG decides,
    // which is what makes system_lcid answer 1041 whatever the host's locale. Standard input is
    // empty and standard error is dropped, so neither the terminal nor diagnostics can affect the
    // values.
    const std::string cmd = "cd \"" + dir_.string() + "\" && XDG_CONFIG_HOME=\"" + (dir_ / "config").string() +
                            "\" LC_ALL= LC_CTYPE= LANG=ja_JP.UTF-8 \"" QUENOR_BINARY_DIR "/tools/qrun/qrun\" . --log-stdout >\"" +
                            out.string() + "\" 2>/dev/null </dev/null";
    // A bad exit status doesn't end the test, so the log is still compared and printed for
    // diagnosis.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LoggedValues(text), row.values) << text;
  }
}

TEST_F(LibRunnerTest, TextFilesAndDatesThroughTheRunner) {
  {
    // The inner block closes the file before the runner reads it. The contents cover blanks around
    // numbers, a trailing ; comment, a whole comment line to be skipped, and a quoted field in
    // code page 932, with CRLF line ends.
    std::ofstream t(dir_ / "table.txt", std::ios::binary);
    t << "1, 2 ,3 ; three numbers\r\n// a comment line\r\n\"" << SJ("名前") << "\",x,\r\n";
  }
  // The handle is kept in @h; a file created while nobody can name it is a handle without a file.
  const std::string body = std::string(" push.s \"table.txt\"\n sys text_file_open 1\n st.set.i.d @h\n") +
                           " load.i @h\n sys text_file_read_int 1\n sys debug_log 1\n pop\n"
                           " load.i @h\n sys text_file_read_int 1\n sys debug_log 1\n pop\n"
                           " load.i @h\n sys text_file_read_int 1\n sys debug_log 1\n pop\n"
                           " load.i @h\n sys text_file_read_string 1\n sys debug_log 1\n pop\n"
                           " load.i @h\n sys text_file_read_line 1\n sys debug_log 1\n pop\n"
                           " load.i @h\n sys text_file_read_line 1\n sys debug_log 1\n pop\n"
                           " load.i @h\n sys text_file_close 1\n sys debug_log 1\n pop\n"
                           " push.s \"out.txt\"\n sys text_file_create 1\n st.set.i.d @w\n"
                           " push.s \"line\"\n load.i @w\n sys text_file_write_line 2\n pop\n"
                           " load.i @w\n sys text_file_close 1\n sys debug_log 1\n pop\n"
                           " sys date_string 0\n sys debug_log 1\n pop\n sys time_string 0\n sys debug_log 1\n pop\n";
  // The body logs ten values: three numbers, one string, two lines, the two close results, then
  // the date and the time. The results of the opening, creating and writing calls are stored or
  // popped without being logged.
  qasm::AsmResult r = qasm::Assemble(".entry main\n.lines 10\nmain:\n line 1\n" + body + " ret\n");
  ASSERT_TRUE(r.ok) << r.error;
  std::ofstream(dir_ / "start.qno", std::ios::binary)
      .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  const fs::path out = dir_ / "stdout.txt";
  const std::string cmd = "cd \"" + dir_.string() + "\" && XDG_CONFIG_HOME=\"" + (dir_ / "config").string() +
                          "\" \"" QUENOR_BINARY_DIR "/tools/qrun/qrun\" . --log-stdout >\"" + out.string() +
                          "\" 2>/dev/null </dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> v = LoggedValues(text);
  // The range up to begin() + 8 and the reads of v[8] and v[9] would run past the end of a shorter
  // list.
  ASSERT_EQ(v.size(), 10u) << text;
  // Three numbers, the quoted name, the rest of its line ("x,"), then the end of the file.
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 8),
            (std::vector<std::string>{"1", "2", "3", "名前", "x,", "", "0", "0"}));
  // The runner uses the real clock, so just the shape of the date and time can be checked.
  EXPECT_TRUE(std::regex_match(v[8], std::regex("[0-9]{2}/[0-9]{2}/[0-9]{2}"))) << v[8];
  EXPECT_TRUE(std::regex_match(v[9], std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"))) << v[9];
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));  // cancelled: nothing written
}

}  // namespace
}  // namespace quenor::libtest
