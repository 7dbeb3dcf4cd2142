// Compile on demand with fake compilers (shell scripts that assemble the source with qasm): a
// newer source rebuilds its object before the call; failing, hanging and missing compilers
// leave the old object in use; objects in archives and sources outside the game are left alone.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "arcpack/arcpack.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "platform/window.h"
#include "vm/compile_on_demand.h"
#include "dev_game_fixture.h"

namespace quenor::vmtest {
namespace {

namespace fs = std::filesystem;

const char* kQasm = QUENOR_BINARY_DIR "/tools/qasm/qasm";

std::string Object(int v) {
  return ".entry main\nmain:\n push.i " + std::to_string(v) + "\n st.set.i.d @v\n ret\n";
}

class CompileTest : public DevGameTest {
 protected:
  void SetUp() override {
    DevGameTest::SetUp();
    ASSERT_TRUE(fs::exists(kQasm)) << "qasm is built with test_vm";
    ResetCompileOnDemandForTests();
    log_ = root_ / "compiler.log";
    InstallDevelopmentFeatures();
  }
  void TearDown() override {
    SetLoadObjectHook(nullptr);
    ResetCompileOnDemandForTests();
    DevGameTest::TearDown();
  }

  // A compiler script: records its folder and arguments, then runs `body`.
  std::string Compiler(const std::string& name, const std::string& body) {
    const fs::path p = root_ / name;
    WriteText(p, "#!/bin/sh\nprintf '[%s]' \"$PWD\" \"$@\" >> '" + log_.string() + "'\necho >> '" + log_.string() +
                     "'\n" + body + "\n");
    chmod(p.c_str(), 0755);
    return p.string();
  }
  // The working compiler: assembles the source into scenario/name.qno (lower case, as the
  // objects of the game are named).
  std::string GoodCompiler() {
    return Compiler("good compiler", "src=\"${5#/s}\"; stem=$(basename \"$src\" | tr A-Z a-z); stem=\"${stem%.*}\"\n\"" +
                                         std::string(kQasm) + "\" \"$src\" -o \"scenario/$stem.qno\"");
  }
  void UseCompiler(const std::string& path, int timeout_s = 20) {
    WriteSettingString(GetRegGlobal(), GetRegLocal(), kCompilerSetting, Utf8ToCp932(path).c_str());
    WriteSettingInt(GetRegGlobal(), GetRegLocal(), kCompileTimeoutSetting, timeout_s);
  }
  // An object and its source, the source written later than the object.
  void ObjectWithNewerSource(int object_v, int source_v, const fs::path& object, const fs::path& source) {
    Assemble(object, Object(object_v));
    WriteText(source, Object(source_v));
    fs::last_write_time(object, fs::last_write_time(source) - std::chrono::seconds(10));
  }
  // Calls the object "start" from a script (as object_call does) and answers @v.
  i32 CallStart() {
    SetVariableIntByName("@v", 0);
    const i32 r = RunBody(" push.s \"start\"\n sys.d object_call 1\n");
    EXPECT_EQ(r, kRunNothingLeft);
    return GetVariableIntByName("@v");
  }
  int Compiles() {
    const std::string log = ReadText(log_);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  fs::path log_;
};

TEST_F(CompileTest, ANewerSourceIsRebuiltBeforeTheCallAndAnUnchangedOneIsNot) {
  UseCompiler(GoodCompiler());
  ObjectWithNewerSource(1, 2, game_ / "scenario" / "start.qno", game_ / "START.txt");
  OpenArchiveSet("scenario", 0);
  EXPECT_EQ(CallStart(), 2) << "the new code ran";
  // The compiler ran once, in the source's folder, with its five arguments as they stand.
  const std::string source = (game_ / "START.txt").string();
  EXPECT_EQ(ReadText(log_), "[" + game_.string() + "][/f][/t][/d][/txt][/s" + source + "]\n");
  EXPECT_EQ(CallStart(), 2);
  EXPECT_EQ(Compiles(), 1) << "an unchanged source is not built again";
  // A ".qns" source serves when there is no ".txt" one.
  fs::remove(game_ / "START.txt");
  WriteText(game_ / "start.qns", Object(3));
  fs::last_write_time(game_ / "start.qns", fs::last_write_time(game_ / "scenario" / "start.qno") + std::chrono::seconds(5));
  EXPECT_EQ(CallStart(), 3);
  EXPECT_EQ(Compiles(), 2);
}

TEST_F(CompileTest, ACompilerThatFailsHangsOrIsMissingLeavesTheOldObjectInUse) {
  struct Row {
    const char* name;
    std::string compiler;  // "" none configured
    int timeout_s;
    int compiles;  // runs of the script
  };
  const Row rows[] = {
      {"fails", Compiler("failing", "exit 1"), 20, 1},
      {"crashes", Compiler("crashing", "kill -SEGV $$"), 20, 1},
      {"succeeds without writing", Compiler("idle", "exit 0"), 20, 1},
      {"hangs", Compiler("hanging", "echo $$ > '" + (root_ / "hang.pid").string() + "'; exec sleep 60"), 1, 1},
      {"is missing", (root_ / "no compiler here").string(), 20, 0},
      {"is not configured", "", 20, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(log_);
    ResetCompileOnDemandForTests();
    ObjectWithNewerSource(1, 2, game_ / "scenario" / "start.qno", game_ / "start.txt");
    const std::string before = ReadText(game_ / "scenario" / "start.qno");
    UseCompiler(row.compiler, row.timeout_s);
    OpenArchiveSet("scenario", 0);
    EXPECT_EQ(CallStart(), 1) << "the old object ran";
    EXPECT_EQ(ReadText(game_ / "scenario" / "start.qno"), before) << "and is still there";
    EXPECT_EQ(Compiles(), row.compiles);
    // A source that did not build is not tried again on every call, only once it changes.
    EXPECT_EQ(CallStart(), 1);
    EXPECT_EQ(Compiles(), row.compiles);
    if (fs::exists(root_ / "hang.pid")) {
      const int pid = std::atoi(ReadText(root_ / "hang.pid").c_str());
      EXPECT_FALSE(Running(pid)) << "the hanging compiler was stopped";
      fs::remove(root_ / "hang.pid");
    }
  }
  // The log says why.
  EXPECT_NE(ReadText(root_ / "debugout.log").find("the compiler ran past its limit and was stopped; the old object stays in use"),
            std::string::npos);
}

TEST_F(CompileTest, ObjectsInArchivesAndSourcesOutsideTheGameAreLeftAlone) {
  UseCompiler(GoodCompiler());
  // An object inside an archive, with a same-named source beside it.
  qasm::AsmResult r = qasm::Assemble(Object(1));
  ASSERT_TRUE(r.ok);
  std::string arc;
  ASSERT_TRUE(arcpack::BuildArchive(2, {{"start.qno", std::string(r.bytes.begin(), r.bytes.end())}}, &arc));
  fs::remove_all(game_ / "scenario");
  WriteText(game_ / "scenario.arc", arc);
  WriteText(game_ / "start.txt", Object(2));
  OpenArchiveSet("scenario", 0);
  EXPECT_EQ(CallStart(), 1);
  EXPECT_EQ(ReadText(game_ / "scenario.arc"), arc) << "the archive is never touched";
  EXPECT_EQ(Compiles(), 0);
  // An object at the top of the game folder would take its source from the folder above.
  ResetArchiveSetsForTests();
  ASSERT_TRUE(SetArchiveBaseDir(game_.string().c_str()));
  ObjectWithNewerSource(1, 2, game_ / "start.qno", root_ / "start.txt");
  EXPECT_EQ(CallStart(), 1);
  EXPECT_EQ(Compiles(), 0);
}

TEST_F(CompileTest, AMissingObjectIsBuiltFromItsSourceOrReportedUntilItIsThere) {
  UseCompiler(GoodCompiler());
  OpenArchiveSet("scenario", 0);
  // Neither object nor source: the report, whose Retry looks again; the source appears meanwhile.
  static fs::path source;
  source = game_ / "start.txt";
  static std::string text;
  text = Object(5);
  TScriptErrorHooks hooks{};
  hooks.show_retry_error_box = [](std::string_view t) {
    g_reports.emplace_back(Cp932ToUtf8(t));
    if (g_reports.size() == 1) WriteText(source, text);
    return g_reports.size() < 3;  // a third report would repeat for ever: Cancel ends the run
  };
  SetScriptErrorHooks(hooks);
  EXPECT_EQ(CallStart(), 5);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("LoadObject : ファイル[start.qno]が存在しません。"), std::string::npos) << g_reports[0];
  EXPECT_TRUE(fs::exists(game_ / "scenario" / "start.qno"));
  EXPECT_EQ(Compiles(), 1);
}

TEST_F(CompileTest, TheQuietModeBuildsNothing) {
  UseCompiler(GoodCompiler());
  ObjectWithNewerSource(1, 2, game_ / "scenario" / "start.qno", game_ / "start.txt");
  OpenArchiveSet("scenario", 0);
  ForceScriptErrorMode(1);
  LoadObject("start");
  CompileDroppedScript((game_ / "start.txt").string().c_str());
  EXPECT_EQ(Compiles(), 0);
  ForceScriptErrorMode(0);
}

u32 g_compiled = 0;
int CompileAnswerHook(WindowId, u32 msg, u64, i64) {
  if (msg == kMsgCompileSucceeded || msg == kMsgCompileFailed) g_compiled = msg;
  return 0;
}

TEST_F(CompileTest, ADroppedScriptIsBuiltWithoutWaitingAndItsEndReachesTheWindow) {
  SetWindowBackend(nullptr);
  ResetWindowLayer();
  ClearMessageHooks();
  WindowDesc desc;
  desc.main = true;
  SetMainWindow(CreateAppWindow(desc));
  AddMessageHook(&CompileAnswerHook);
  struct Row {
    std::string compiler;
    u32 answer;
  };
  const Row rows[] = {{GoodCompiler(), kMsgCompileSucceeded}, {Compiler("failing", "exit 2"), kMsgCompileFailed}};
  for (const Row& row : rows) {
    UseCompiler(row.compiler);
    WriteText(game_ / "drop.txt", Object(9));
    g_compiled = 0;
    CompileDroppedScript((game_ / "drop.txt").string().c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_compiled == 0 && std::chrono::steady_clock::now() < until) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g_compiled, row.answer);
  }
  EXPECT_TRUE(fs::exists(game_ / "scenario" / "drop.qno"));
  SetMainWindow(0);
  ResetWindowLayer();
  ClearMessageHooks();
}

}  // namespace
}  // namespace quenor::vmtest
