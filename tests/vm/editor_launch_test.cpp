// The editor launch: the command's arguments with the file and line put in (never read by a
// shell), a fake editor that records what it was given, and where the command may come from.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "files/main_window.h"
#include "files/settings.h"
#include "vm/compile_on_demand.h"
#include "vm/editor_launch.h"
#include "vm/lib_calls.h"
#include "dev_game_fixture.h"

namespace quenor::vmtest {
namespace {

namespace fs = std::filesystem;

TEST(EditorArguments, FileAndLineGoIntoTheirOwnArguments) {
  const std::string file = "/home/a b/it's \"my\" game/start.txt";
  struct Row {
    const char* command;
    std::string file;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"gedit +%line% \"%fn%\"", file, {"gedit", "+12", file}},
      {"gedit +%line% %fn%", file, {"gedit", "+12", file}},  // unquoted, still one argument
      {"ed \"%fn%:%line%\"", file, {"ed", file + ":12"}},
      {"ed -n%line%", file, {"ed", "-n12"}},  // no file place-holder
      {"ed %fn% %line% %line%", file, {"ed", file, "12", "%line%"}},  // the first of each only
      // A file whose name holds a place-holder keeps it.
      {"ed %fn% -l %line%", "/g/%line%.txt", {"ed", "/g/%line%.txt", "-l", "12"}},
      {"ed %fn%line%", "/f", {"ed", "/fline%"}},
      // Backslashes stand; shell syntax is only text; blanks in quotes stay.
      {"\"C:\\Program Files\\ed.exe\" $(touch x) ; %fn%", "/f", {"C:\\Program Files\\ed.exe", "$(touch", "x)", ";", "/f"}},
      {"  ed   \"\"  %fn%  ", "/f", {"ed", "", "/f"}},
      {"", "/f", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(BuildEditorArguments(row.command, row.file, 12), row.args);
  }
  // The command is CP932; the arguments are UTF-8.
  EXPECT_EQ(BuildEditorArguments(Utf8ToCp932("エディタ --行=%line%"), "/f", 3),
            (std::vector<std::string>{"エディタ", "--行=3"}));
}

int g_left_full_screen = 0;

class EditorTest : public DevGameTest {
 protected:
  void SetUp() override {
    DevGameTest::SetUp();
    Assemble(game_ / "scenario" / "start.qno", ".entry main\n.lines 20\nmain:\n line 7\n sys.d 0x12345678 0\n ret\n");
    WriteText(game_ / "start.txt", "source\n");
    OpenArchiveSet("scenario", 0);
    // The fake editor (its own path has a blank) writes each argument in brackets.
    editor_ = root_ / "fake editor";
    record_ = root_ / "editor.args";
    std::ofstream(editor_) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << record_.string()
                           << ".part'\nmv '" << record_.string() << ".part' '" << record_.string() << "'\n";
    chmod(editor_.c_str(), 0755);
    g_left_full_screen = 0;
    SetLeaveFullScreenHook([] { ++g_left_full_screen; });
  }
  void TearDown() override {
    SetLeaveFullScreenHook(nullptr);
    DevGameTest::TearDown();
  }
  void UseEditor(const std::string& command) {
    WriteSettingString(GetRegGlobal(), GetRegLocal(), kEditorSetting, Utf8ToCp932(command).c_str());
  }
  // The arguments the editor recorded, once it has run (bounded wait); "" when it never ran.
  std::string Recorded(int wait_ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ReadText(record_);
  }
  std::string EditorCommand() { return "\"" + editor_.string() + "\" --line=%line% \"%fn%\""; }

  fs::path editor_, record_;
};

TEST_F(EditorTest, TheEditorGetsTheSourceAndTheLineAsSeparateArguments) {
  UseEditor(EditorCommand());
  OpenEditorAtLine("START.QNO", 7);
  EXPECT_EQ(Recorded(), "[--line=7][" + (game_ / "start.txt").string() + "]");
  EXPECT_EQ(g_left_full_screen, 1);
  // Without a source yet, the ".qns" the author would write.
  fs::remove(record_);
  fs::remove(game_ / "start.txt");
  OpenEditorAtLine("START.QNO", 8);
  EXPECT_EQ(Recorded(), "[--line=8][" + (game_ / "start.qns").string() + "]");
}

TEST_F(EditorTest, AnErrorReportOpensTheEditorAtTheFailingLine) {
  UseEditor(EditorCommand());
  InstallDevelopmentFeatures();
  TScriptObject* o = FetchObject("start");
  ASSERT_NE(o, nullptr);
  StartMain(o);
  EXPECT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(CountReports("12345678"), 1);
  EXPECT_EQ(Recorded(), "[--line=7][" + (game_ / "start.txt").string() + "]");
}

TEST_F(EditorTest, NothingRunsWithoutACommandInTheQuietModeOrForAnObjectNotOnDisk) {
  struct Row {
    const char* command;
    int mode;
    const char* object;
  };
  const std::string ours = EditorCommand();
  const Row rows[] = {
      {"", 0, "START.QNO"},
      {"none", 0, "START.QNO"},
      {ours.c_str(), 1, "START.QNO"},
      {ours.c_str(), 0, "ELSEWHERE.QNO"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    UseEditor(row.command);
    ForceScriptErrorMode(row.mode);
    OpenEditorAtLine(row.object, 3);
    ForceScriptErrorMode(0);
    EXPECT_EQ(Recorded(300), "");
    EXPECT_EQ(g_left_full_screen, 0);
  }
}

TEST_F(EditorTest, ScriptsCannotChooseTheProgramsTheEngineRuns) {
  ClearSyscallRegistrations();
  RegisterDispatcherSyscalls();
  RegisterRegistrySyscalls();
  UseEditor("mine");
  EXPECT_EQ(RunBody(" push.s \"gedit\"\n push.s \"Editor\"\n sys.d reg_write_str 2\n"
                    " push.s \"/tmp/x\"\n push.s \"compiler\"\n sys.d reg_write_str 2\n"
                    " push.i 1\n push.s \"EDITOR\"\n sys.d reg_write_int 2\n"
                    " push.s \"kept\"\n push.s \"Other\"\n sys.d reg_write_str 2\n"),
            kRunNothingLeft);
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), kEditorSetting, ""), "mine");
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), kCompilerSetting, "-"), "-");
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "Other", ""), "kept") << "other values are written";
}

}  // namespace
}  // namespace quenor::vmtest
