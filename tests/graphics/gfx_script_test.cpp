// The page, pixel, transform, view and motion calls from assembled script objects through the
// headless runner: each family's main path with its argument defaults logged value by value,
// then one bad call whose report ends the run (the runner answers the box with Cancel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qasm/qasm.h"
#include "rctpack.h"
#include "vm/temp_dir.h"
#include "vm/value.h"

namespace quenor {
namespace {

namespace fs = std::filesystem;

// One argument as the source pushes it.
struct Arg {
  // One whole assembler line, with its leading space and closing newline, so Source can join
  // arguments without adding separators.
  std::string source;
};
Arg I(i32 v) { return {" push.i " + std::to_string(v) + "\n"}; }
// The float travels as its bit pattern, so nothing is lost in a decimal text: 0.5f becomes
// push.fbits 0x3F000000.
Arg F(float f) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " push.fbits 0x%08X\n", FloatToBits(f));
  return {buf};
}
// UTF-8 text; a backslash goes as \x5C (the assembler reads escapes).
Arg S(const std::string& utf8) {
  // Works byte by byte: multi-byte UTF-8 passes through unchanged, since none of its bytes can
  // equal a backslash. Only the backslash is replaced, so data\pic.png becomes data\x5Cpic.png.
  std::string t;
  for (char c : utf8) t += c == '\\' ? std::string("\\x5C") : std::string(1, c);
  return {" push.s \"" + t + "\"\n"};
}
// The name goes without the @. An earlier step of the same script must have stored the variable; V
// loads an int, A an array stored under a "[]name".
Arg V(const std::string& var) { return {" load.i @" + var + "\n"}; }
Arg A(const std::string& var) { return {" load.ia @" + var + "\n"}; }

// A call whose result is logged, or stored in a variable ("name" or "[]name" for an array).
struct Step {
  std::string call;
  // In script order; Source reverses them when pushing.
  std::vector<Arg> args;
  std::string store;
};

// Turns the steps into one script with a single entry, main. A step page_len_x with V("p") and no
// store becomes: load.i @p, sys page_len_x 1, sys debug_log 1, pop.
std::string Source(const std::vector<Step>& steps) {
  std::string s = ".entry main\n.lines 10\nmain:\n line 1\n";
  for (const Step& st : steps) {
    // Last argument first, which leaves the first one on top of the stack. The count after the
    // call name must match the number pushed.
    for (size_t i = st.args.size(); i-- > 0;) s += st.args[i].source;
    s += " sys " + st.call + " " + std::to_string(st.args.size()) + "\n";
    // debug_log takes the call's result as its argument and leaves a result of its own, which the
    // pop drops. A stored result needs no pop. For "[]t" the two marker characters are cut off and
    // the array form of the store writes to @t.
    if (st.store.empty()) s += " sys debug_log 1\n pop\n";
    else if (st.store.rfind("[]", 0) == 0) s += " st.set.ia.d @" + st.store.substr(2) + "\n";
    else s += " st.set.i.d @" + st.store + "\n";
  }
  return s + " ret\n";
}

struct Outcome {
  // Stays -1 when the command did not exit normally, so it cannot be mistaken for an exit code.
  int status = -1;
  std::vector<std::string> values;  // the logged values in order
  std::string report;               // the text of the report that ended the run, if any
};

// Gives each test a directory of its own that serves the runner as game directory, home and
// configuration root. Run may be called repeatedly: it overwrites start.qno and stdout.txt, while
// pic.rct stays for all the scripts.
class GfxRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTestDir("quenor-gfxqrun");
    fs::create_directories(dir_ / "config");
    // A 7 x 4 image of blue 1, green 2, red 3.
    std::vector<u8> px;
    // 7 x 4 = 28 equal pixels of three bytes. A script reads one back as 1 * 65536 + 2 * 256 + 3 =
    // 66051, blue in the high byte.
    for (int i = 0; i < 28; ++i) px.insert(px.end(), {1, 2, 3});
    const std::vector<u8> rct = rctpack::MakeRct(px, 7, 4);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // runner starts. Run writes start.qno the same way.
    std::ofstream(dir_ / "pic.rct", std::ios::binary).write(reinterpret_cast<const char*>(rct.data()), static_cast<std::streamsize>(rct.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Run(const std::vector<Step>& steps) {
    Outcome o;
    qasm::AsmResult r = qasm::Assemble(Source(steps));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
    // function returning Outcome.
    EXPECT_TRUE(r.ok) << r.error;
    std::ofstream(dir_ / "start.qno", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    const fs::path out = dir_ / "stdout.txt";
    // The cd makes "." the test directory. HOME and XDG_CONFIG_HOME keep the user's own settings
    // out of the run, and the empty standard input means nothing can wait for a key. Only standard
    // output is kept, as that is where the log goes.
    const std::string cmd = "cd \"" + dir_.string() + "\" && XDG_CONFIG_HOME=\"" + (dir_ / "config").string() +
                            "\" HOME=\"" + dir_.string() + "\" \"" QUENOR_BINARY_DIR "/tools/qrun/qrun\" . --log-stdout >\"" +
                            out.string() + "\" 2>/dev/null </dev/null";
    const int rc = std::system(cmd.c_str());
    // An exit code keeps just its low eight bits, so an exit with -1 arrives here as 255.
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(out, std::ios::binary);
    std::string line;
    // A value line ends in a space, which the pattern requires and leaves out of the value. The
    // report pattern must be tried first, since a report ending in a space would fit the value
    // pattern too. Lines fitting neither are skipped.
    static const std::regex value("^[0-9]{6}_[0-9]{4} (.*) $"), report("^[0-9]{6}_[0-9]{4} START\\.QNO\\([0-9]+\\) : (.*)$");
    std::smatch m;
    while (std::getline(in, line)) {
      // The runner echoes the log as UTF-8.
      if (std::regex_match(line, m, report)) o.report = m[1];
      else if (std::regex_match(line, m, value)) o.values.push_back(m[1]);
    }
    return o;
  }
  fs::path dir_;
};

TEST_F(GfxRunnerTest, EachFamilyRunsThroughTheRunner) {
  struct Row {
    const char* family;
    std::vector<Step> steps;
    // One entry per completed step without a store; the bad last call logs none. In "pixels",
    // make_rgb of 10, 20, 30 gives 30 * 65536 + 20 * 256 + 10 = 1971210, and grp_reverse turns
    // that into 16777215 - 1971210 = 14806005.
    std::vector<std::string> values;
    const char* report;  // empty: the run ends normally
  } rows[] = {
      {"pages",
       {{"page_create", {I(5), I(3)}, "p"},
        {"page_len_x", {V("p")}},
        {"page_len_y", {V("p")}},
        {"page_create", {I(2), I(2), I(0)}, "q"},
        {"grp_point_get", {V("q"), I(1), I(1)}},
        {"page_create_file", {S("pic")}, "f"},
        {"page_len_x", {V("f")}},
        {"pic_len_y", {S("data\\pic.png")}},
        {"page_create_withalfa", {I(2), I(2)}, "w"},
        {"get_alfapage", {V("p")}},
        {"page_release", {V("q")}},
        {"page_exists", {V("q")}},
        {"page_exists", {V("p")}},
        {"page_release", {V("q")}}},
       {"5", "3", "0", "7", "4", "0", "0", "0", "1"},
       "page_release : ページが存在しません"},
      {"pixels",
       {{"page_create", {I(4), I(4)}, "p"},
        {"make_rgb", {I(10), I(20), I(30)}},
        {"grp_boxfill", {V("p"), I(0), I(0), I(4), I(4), I(0x1E140A)}},
        {"grp_point_get", {V("p"), I(3), I(3)}},
        {"grp_reverse", {V("p"), I(0), I(0), I(1), I(1)}},
        {"grp_point_get", {V("p"), I(0), I(0)}},
        {"page_create", {I(4), I(4)}, "r"},
        {"grp_copy", {V("p"), I(2), I(2), I(2), I(2), V("r")}},  // lands at (2, 2)
        {"grp_point_get", {V("r"), I(3), I(3)}},
        {"grp_point_get", {V("r"), I(1), I(1)}},
        {"grp_extcopy", {V("p"), I(0), I(0), I(1), I(1), V("r")}},  // level 0: the source
        {"grp_point_get", {V("r"), I(0), I(0)}},
        {"grp_point_get", {V("r"), I(4), I(0)}},
        {"make_rgba", {I(1), I(2), I(3), I(4)}},
        {"grp_mulcopy", {V("p"), I(0), I(0), I(1), I(1), V("r")}}},
       {"1971210", "0", "1971210", "0", "14806005", "0", "1971210", "0", "0", "14806005", "-1", "67305985"},
       "grp_mulcopy : 転送元、転送先共にに8ビットしか指定できません"},
      {"transforms",
       {{"page_create", {I(10), I(10)}, "s"},
        {"grp_boxfill", {V("s"), I(0), I(0), I(10), I(10), I(255)}},
        {"page_create", {I(21), I(21)}, "d"},
        {"grp_modify_copy", {V("s"), I(0), I(0), I(10), I(10), V("d"), I(0), I(0), I(21), I(21), F(0), F(1), F(1)}},
        {"grp_point_get", {V("d"), I(6), I(6)}},
        {"grp_point_get", {V("d"), I(5), I(5)}},
        {"page_create", {I(8), I(1)}, "e"},
        {"grp_modcopy", {V("s"), I(0), I(0), I(2), I(1), V("e"), I(0), I(0), I(8), I(1)}},
        {"grp_point_get", {V("e"), I(7), I(0)}},
        {"page_create", {I(2), I(2), I(0)}, "a"},
        {"page_create", {I(2), I(2), I(0)}, "b"},
        {"grp_boxfill", {V("b"), I(0), I(0), I(2), I(2), I(9)}},
        {"new_int_array", {I(256)}, "[]t"},
        {"make_alfa_table", {V("a"), V("b"), A("t")}},
        {"grp_point_get", {V("b"), I(0), I(0)}},
        {"make_mosaic", {V("s"), I(0), I(0), I(10), I(10), V("d"), I(0), I(0), I(3)}},
        {"grp_point_get", {V("d"), I(0), I(0)}},
        {"pic_unpack", {V("d"), S("pic"), I(1), I(2)}},
        {"grp_point_get", {V("d"), I(1), I(2)}},
        {"pic_unpack", {V("d"), S("pic")}},  // at (0, 0)
        {"grp_point_get", {V("d"), I(0), I(0)}},
        {"make_alfa_table", {V("s"), V("b"), A("t")}}},
       {"0", "0", "255", "0", "0", "255", "0", "0", "0", "0", "255", "0", "66051", "0", "66051"},
       "make_alfa_table : 転送元αのページが８ビットでは有りません"},
      {"views",
       {{"set_screen_offset", {I(3), I(4)}},
        {"set_screen_zoom", {F(0.5f)}},
        {"screen_view_set", {I(320), I(240)}},
        {"screen_resize", {I(640), I(480)}},
        {"fullscreen_width_for", {I(800), I(600)}},
        {"fullscreen_height_for", {I(800), I(600)}}},
       {"0", "0", "0", "0", "800", "600"},
       ""},
      {"motion",
       {{"page_create", {I(2), I(2)}, "p"},
        {"grp_boxfill", {V("p"), I(0), I(0), I(2), I(2), I(255)}},
        {"page_create", {I(10), I(10)}, "d"},
        {"sprite_create", {V("p"), I(0), I(0), I(2), I(2), V("d")}, "s"},
        {"sprite_move", {V("s"), I(5), I(6)}},
        {"sprite_get_pos_x", {V("s")}},
        {"sprite_get_pos_y", {V("s")}},
        {"is_sprite_move", {V("s")}},
        {"sprite_paste", {V("s"), V("d")}},  // applies the move first
        {"is_sprite_move", {V("s")}},
        {"grp_point_get", {V("d"), I(6), I(7)}},
        {"grp_point_get", {V("d"), I(4), I(6)}},
        {"ps_sprite_xmodify_get%", {V("s")}},
        {"sprite_xmodify_set", {V("s"), F(2.0f)}},
        {"ps_sprite_xmodify_get%", {V("s")}},
        {"sprite_animate_define", {V("s"), I(0), I(100), I(1)}},
        {"sprite_rotate", {I(0), F(1.0f)}}},
       {"0", "0", "5", "6", "1", "0", "0", "255", "0", "1.000000", "0", "2.000000", "0"},
       "sprite_rotate : スプライトが存在しません"},
  };
  // Each row is a separate script and process, so variables and pages do not carry over and names
  // such as "p" can be reused.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.family);
    const Outcome o = Run(row.steps);
    // Compares count and order as well as text, so a run that stops early shows up here as missing
    // values.
    EXPECT_EQ(o.values, row.values);
    EXPECT_EQ(o.report, row.report);
    // A row with a report must end with 255, one without must end with 0.
    EXPECT_EQ(o.status, *row.report ? 255 : 0);
  }
}

}  // namespace
}  // namespace quenor
