// The run loop, the runtime reset, the release chains and what they write, the close box,
// the menu commands and the menu's checks and greys.
#include <fstream>

#include "files/archive.h"
#include "graphics/page.h"
#include "files/main_window.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "qasm/qasm.h"
#include "shell/command_hook.h"
#include "shell/lifecycle.h"
#include "shell/menus.h"
#include "shell/requests.h"
#include "shell/startup.h"
#include "shell/syscall_modules.h"
#include "shell_test_util.h"
#include "vm/events.h"
#include "vm/interp.h"
#include "vm/read_marks.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"

namespace quenor::shelltest {
namespace {

// Carries the exit code from the end_process service to the catch block of a test. The throw
// unwinds through the release chain that asked for the exit, so no later step of that chain runs,
// just as after a real end of the process.
struct Ended {
  int code;
};

// Names in call order. It is global because the service lambdas capture nothing. SetUp empties it,
// and tests clear it again after ResetRuntime, since the reset records names of its own that would
// otherwise mix with the calls under test.
std::vector<std::string> g_calls;

// Every service records its name; ending the process leaves the test by an exception.
TRuntimeServices RecordingServices() {
  TRuntimeServices s;
  s.clear_save_switches = [] { g_calls.push_back("clear_save_switches"); };
  s.reset_input_state = [] { g_calls.push_back("reset_input_state"); };
  s.reset_screen_offset = [] { g_calls.push_back("reset_screen_offset"); };
  s.reset_audio = [] { g_calls.push_back("reset_audio"); };
  s.reset_sprites = [] { g_calls.push_back("reset_sprites"); };
  s.reset_message_state = [] { g_calls.push_back("reset_message_state"); };
  s.read_system_file = [] { g_calls.push_back("read_system_file"); };
  s.reset_save_snapshot = [] { g_calls.push_back("reset_save_snapshot"); };
  s.write_system_file = [] { g_calls.push_back("write_system_file"); };
  s.write_font_cache = [] { g_calls.push_back("write_font_cache"); };
  s.free_thumbnail = [] { g_calls.push_back("free_thumbnail"); };
  s.free_save_snapshot = [] { g_calls.push_back("free_save_snapshot"); };
  s.release_sprite_all = [] { g_calls.push_back("release_sprite_all"); };
  s.remove_font = [] { g_calls.push_back("remove_font"); };
  // Records just whether a page was given: "front_page screen" means a non-null page, not one
  // particular page.
  s.set_front_page = [](TPage* p) { g_calls.push_back(p ? "front_page screen" : "front_page none"); };
  s.set_full_screen = [](i32 on) { g_calls.push_back("full_screen " + std::to_string(on)); };
  s.stop_movie = [] { g_calls.push_back("stop_movie"); };
  // Recorded as "save_settings" because the settings are asked for this frequency while they are
  // being saved, which makes the call a marker for that step. The 75 comes back as FullScFreq in
  // the settings test.
  s.full_screen_frequency = [] {
    g_calls.push_back("save_settings");
    return 75;
  };
  s.end_process = [](int code) { throw Ended{code}; };
  return s;
}

class LifecycleTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_calls.clear();
    captions_.clear();
    ResetRuntimeServicesForTests();
    SetRuntimeServices(RecordingServices());
    ResetRuntimeCountForTests();
    ResetRequestServicesForTests();
    ResetCommandHookForTests();
    ResetWindowMenuForTests();
    ResetWindowLayer();
    ResetArchiveSetsForTests();
    ClearSyscallRegistrations();
    RegisterAllSyscalls();
    ForceScriptErrorMode(0);
    SetSaveRootForTests(dir_, dir_);
    TVmSettingsHooks vm;
    vm.get_save_root = [] { return GetSaveRootHost(); };
    SetVmSettingsHooks(vm);
    TDispatcherServices ds;
    // Ties the script's program_exit call to the real release chain, so a script that exits ends
    // in end_process and thus in an Ended exception that passes out through the VM and the run
    // loop.
    ds.program_exit = &ReleaseOnProgramExit;
    ds.sync_menu_state = &SyncMenuState;
    SetDispatcherServices(ds);
    SetCaptionHook([](const char* t) { captions_.push_back(t); });
    SetScriptErrorModeHook([] { return IsQuietErrorMode() ? 1 : 0; });
    SetForcedSkipHook([] { return IsForcedSkip() != 0; });
    WindowDesc d;
    d.main = true;
    window_ = CreateAppWindow(d);
    SetMainWindow(window_);
    // Clearing first leaves MainCommandHook as the one hook on the list, so a message sent to
    // MainWindowProc is handled by it once.
    ClearMessageHooks();
    AddMessageHook(&MainCommandHook);
    LoadWindowMenu("QUENOR_MAIN");
  }
  // Undoes the process-wide state that SetUp and the tests leave behind, as the fixture object
  // itself holds little of it. The hooks and the main window id go before the window layer, so
  // neither outlives the window, and the base class comes last, the reverse of SetUp.
  void TearDown() override {
    ClearMessageHooks();
    SetMainWindow(0);
    ResetWindowLayer();
    ResetWindowMenuForTests();
    ReleaseEventAll();
    FreeAllReadMarks();
    ResetGlobalVariables();
    ResetEternalVariables();
    ResetRuntimeServicesForTests();
    ResetRequestServicesForTests();
    ResetCommandHookForTests();
    ResetStartupStateForTests();
    ResetArchiveSetsForTests();
    SetVmHost(nullptr);
    ResetDispatcherServices();
    ForceScriptErrorMode(0);
    ShellTest::TearDown();
  }
  // Assembles the source and stores it in the test's directory. The ASSERT leaves just this
  // helper: when assembling fails, no file is written and the calling test carries on with the
  // failure already recorded.
  void WriteObject(const char* name, const std::string& src) {
    qasm::AsmResult r = qasm::Assemble(src);
    ASSERT_TRUE(r.ok) << r.error;
    // The stream is a temporary that closes at the end of the statement, so the object is complete
    // on disk before the script code can fetch it.
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  }
  // The debug log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    std::vector<std::string> out;
    std::ifstream f(dir_ + "/debugout.log", std::ios::binary);
    for (std::string line; std::getline(f, line);) {
      // The stamp takes the first 12 characters; a line no longer than that is kept whole.
      if (line.size() > 12) line = line.substr(12);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
      // Drops blank lines, source positions (".qns(") and rulers ("----"), so that just the texts
      // the scripts logged are compared.
      if (!line.empty() && line.find(".qns(") == std::string::npos && line.find("----") == std::string::npos)
        out.push_back(Cp932ToUtf8(line));
    }
    return out;
  }
  // Returns the calls from the first record of the given name to the end, or an empty list when
  // that name was not recorded.
  std::vector<std::string> Since(const char* first) {
    auto it = std::find(g_calls.begin(), g_calls.end(), first);
    return std::vector<std::string>(it, g_calls.end());
  }
  // Static because the caption hook's lambda captures nothing. It therefore outlives each fixture
  // object, and SetUp has to clear it.
  static inline std::vector<std::string> captions_;
  WindowId window_ = 0;
};

// A host for the run loop: a load is asked whenever the script has set @ask.
class LoopHost : public VmHost {
 public:
  // Returns 1 to ask for a load and 0 for nothing. The flag is cleared before the 1 goes out, so
  // one setting of @ask gives one load, and a missing @ask counts as 0.
  int RunPendingRequest() override {
    if (GetVariableIntByName("@ask", 0) != 1) return 0;
    SetVariableIntByName("@ask", 0);
    return 1;
  }
  void Sleep(u32) override {}
};

TEST_F(LifecycleTest, RunLoopResumesLoadsRestartsOnceWithTheNextScriptAndEndsOnExit) {
  // event_hook takes the handler as a number, so the key is worked out here and pasted into the
  // source below.
  const u32 on_start = qasm::FunctionKey("on_start");
  // #runs is eternal and so counts across loads and restarts. In runs 1 and 2 the test #runs < 3
  // sets @ask to 1, and the host asks for a load. In run 3 @ask becomes 0 and the script goes on
  // past the wait to restart with NEXT. In run 4 neither branch for 3 is taken and program_exit
  // ends the process. on_start logs its argument at _-2, which tells a fresh start (0) from a load
  // (1).
  WriteObject("start.qno",
              ".entry main\n.lines 20\n.func init init\n.func on_start on_start\n"
              "init:\n line 1\n push.i " + std::to_string(on_start) + "\n push.i " + std::to_string(kEventRunStart) +
                  "\n sys.d event_hook 2\n push.i 0\n ret\n"
              "on_start:\n args i s i\n line 2\n load.i _-2\n push.s \"start\"\n sys.d debug_log 2\n push.i 0\n ret\n"
              "main:\n line 3\n load.i #runs\n push.i 1\n add.i\n st.set.i.d #runs\n"
              " load.i #runs\n push.s \"main\"\n sys.d debug_log 2\n"
              " load.i #runs\n push.i 3\n lt.i\n st.set.i.d @ask\n push.i 10\n sys.d wait 1\n"
              " load.i #runs\n push.i 3\n eq.i\n jf not3\n push.s \"NEXT\"\n sys.d restart_with_script 1\n ret\n"
              "not3:\n load.i #runs\n push.i 4\n eq.i\n jf done\n sys.d program_exit 0\n"
              "done:\n ret\n");
  // A script that logs once and returns, so the loop has to find by itself what to run afterwards.
  WriteObject("next.qno", ".entry main\n.lines 5\nmain:\n line 1\n push.s \"next\"\n sys.d debug_log 1\n ret\n");
  SetEngineCurrentDir(dir_);
  SetArchiveBaseDir(".");
  LoopHost host;
  SetVmHost(&host);
  TRuntimeServices s;
  // The save puts the main thread back at the start object's entry.
  s.read_save_file = [] {
    g_calls.push_back("read_save_file");
    TScriptObject* o = FetchObject("start");
    CurrentFrame()->ip = o->code + o->entry_offset;
    return true;
  };
  // Just read_save_file is filled in, yet the checks below still count calls recorded by SetUp's
  // services: an empty entry has to leave the installed service in place.
  SetRuntimeServices(s);
  TPage* screen = CreatePage24(4, 4, true);
  SetScreenPage(screen);
  // Start-up's last steps: the reset, "$init@GLOBAL" with the event list locked.
  ResetRuntime();
  TScriptObject* start = FetchObject("start");
  ASSERT_NE(start, nullptr);
  // The main thread is pointed at init instead of the object's entry, so this run hooks on_start
  // without running main or counting up #runs.
  CurrentFrame()->ip = LookupScriptFunction(qasm::FunctionKey("init"), start->code);
  ASSERT_NE(CurrentFrame()->ip, nullptr);
  LockEventList(1);
  RunScriptVm();
  // Comes after the run, because the hook has to exist before it can be kept.
  KeepEventAll();
  LockEventList(0);
  // Drops what the reset above recorded, including its read of the system file; the count of 0
  // below relies on this.
  g_calls.clear();
  // Starts at -1, so the check for 0 also fails when the loop returns without ending the process.
  int code = -1;
  try {
    RunLoop();
  } catch (const Ended& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  // Run by run: a fresh start, two loads that log "start 1", then the restart with NEXT, which
  // starts with 0 and logs "next" once. After that the loop goes back to the start script, where
  // #runs has reached 4, rather than running NEXT again.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"start 0", "main 1", "start 1", "main 2", "start 1", "main 3",
                                                  "start 0", "next", "start 0", "main 4"}));
  // One load each from runs 1 and 2.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "read_save_file"), 2);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "read_system_file"), 0);  // only the first reset reads it
  // Every run hands the screen page back and stops the movie; the script's exit releases in order.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "front_page screen"), 4);
  // Detached before it is released, so the screen pointer does not keep a freed page.
  SetScreenPage(nullptr);
  ReleasePage(screen, true);
  EXPECT_EQ(Since("write_system_file").front(), "write_system_file");
  // The last five calls of program_exit: sprites and font go first, then the settings are saved,
  // full screen is left and the front page is dropped at the very end.
  const std::vector<std::string> tail = {"release_sprite_all", "remove_font", "save_settings", "full_screen 0",
                                         "front_page none"};
  EXPECT_EQ(std::vector<std::string>(g_calls.end() - 5, g_calls.end()), tail);
}

TEST_F(LifecycleTest, ResetRuntimeClearsTheRunAndReadsTheSystemFileOnce) {
  ResetRuntime();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"clear_save_switches", "reset_input_state", "reset_screen_offset",
                                               "reset_audio", "reset_sprites", "reset_message_state",
                                               "read_system_file", "reset_save_snapshot"}));
  // From here each line dirties something the second reset has to deal with: a global (@), an
  // eternal variable (#), a request, the system mode, a second thread and a skip mode.
  SetVariableIntByName("@g", 5);
  SetVariableIntByName("#e", 7);
  PostRequestIfAccepted(kRequestHelp);
  Call("system_mode_enter");
  NewScriptThread(-1);
  SetSkipMode(4);
  g_calls.clear();
  ResetRuntime();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "read_system_file"), 0);
  // The default of -1 comes back, which shows that the variable is gone and not merely set to 0.
  EXPECT_EQ(GetVariableIntByName("@g", -1), -1);
  EXPECT_EQ(GetVariableIntByName("#e", -1), 7);  // eternal variables stay
  EXPECT_EQ(GetPendingRequest(), 0);
  EXPECT_EQ(GetHandledRequest(), 0);
  EXPECT_FALSE(IsSkipAll());
  // The extra thread is gone and a single one with id 0 is left to run the next script.
  ASSERT_EQ(GetThreadCount(), 1);
  EXPECT_EQ(CurrentThread()->id, 0);
  // The save items are grey until the script enables saving.
  EXPECT_TRUE(IsMenuItemGrey(kCmdSave));
}

TEST_F(LifecycleTest, ExecOutReleasesInOrderWithCaptionsOnlyInTheVerboseMode) {
  ResetRuntime();
  // One integer and one string, so that the release has an item of each type to name in its
  // captions.
  SetVariableIntByName("@a", 1);
  SetVariableStringByName("@b", "x");
  g_calls.clear();
  ExecOut();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"write_system_file", "write_font_cache", "reset_audio", "free_thumbnail",
                                               "free_save_snapshot", "release_sprite_all", "remove_font"}));
  ASSERT_EQ(captions_.size(), 16u);
  EXPECT_EQ(captions_[0], "thumbnail");
  // The two variables are freed item by item, the integer as type 0 and the string as type 2, and
  // the table that held them follows in the next caption. Just the first 19 or 14 characters are
  // compared, since the text behind the prefix is not fixed.
  EXPECT_EQ(captions_[3].substr(0, 19), "global_Item_free : ");
  EXPECT_NE(captions_[3].find("/ type : 0"), std::string::npos);
  EXPECT_NE(captions_[4].find("/ type : 2"), std::string::npos);
  EXPECT_EQ(captions_[5].substr(0, 14), "global_free : ");
  EXPECT_EQ(captions_.back(), "ExecOut - END");
  EXPECT_EQ(GetThreadCount(), 0);
  captions_.clear();
  // Mode 1 is the quiet mode. The runtime is set up again first because the ExecOut above left no
  // thread behind.
  ForceScriptErrorMode(1);
  ResetRuntime();
  ExecOut();
  DoKatazuke();
  EXPECT_TRUE(captions_.empty());
  // Quiet mode must also keep DoKatazuke from touching the window title; back in mode 0 the same
  // call writes it.
  EXPECT_NE(GetAppWindowTitle(window_), "KATAZUKE - END");
  ForceScriptErrorMode(0);
  DoKatazuke();
  EXPECT_EQ(GetAppWindowTitle(window_), "KATAZUKE - END");
}

// The chains share most steps but differ in order: the external quit saves the settings before the
// system file, while the program exit and the start-up path do it the other way round. The close
// box chain is checked without a settings step.
TEST_F(LifecycleTest, ReleaseChainsRunTheirStepsInTheirOrder) {
  const struct {
    const char* name;
    void (*chain)();
    std::vector<std::string> markers;
  } chains[] = {
      {"close confirmed", &ReleaseAfterCloseConfirmed, {"write_system_file", "front_page none"}},
      {"external quit", &ReleaseOnExternalQuit, {"save_settings", "write_system_file", "front_page none"}},
      {"program exit", &ReleaseOnProgramExit, {"write_system_file", "save_settings", "front_page none"}},
      {"start-up", [] { ReleaseFromWinMain(0); }, {"write_system_file", "save_settings", "front_page none"}},
  };
  for (const auto& c : chains) {
    // Each chain takes the runtime down, so the next one needs a fresh one, and the calls of that
    // reset must not count.
    ResetRuntime();
    g_calls.clear();
    int code = -1;
    try {
      c.chain();
    } catch (const Ended& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 0) << c.name;
    std::vector<std::string> seen;
    // Keeps just the three markers, so steps in between may change without breaking this check.
    for (const std::string& s : g_calls)
      if (s == "write_system_file" || s == "save_settings" || s == "front_page none") seen.push_back(s);
    EXPECT_EQ(seen, c.markers) << c.name;
  }
}

TEST_F(LifecycleTest, SettingsWrittenAtExitAndByTheAbortCleanUp) {
  SetNanido(3);
  SetGameSpeed(2);
  SetTopmost(1);
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), "WinStat", "0");
  // Set to 1 beforehand, so that the 0 read below proves that the exit cleared it.
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), "AbnormalTerminateFlg", "1");
  MoveAppWindow(window_, 40, 30);
  SaveSettingsAtExit();
  // Expected values come from different places: NANIDO, GameSpeed and TOPMOST from the setters,
  // the position from the moved window, and FullScFreq from the recording service.
  const struct {
    const char* name;
    int value;
  } values[] = {{"AbnormalTerminateFlg", 0}, {"WinStat", 0}, {"NANIDO", 3}, {"GameSpeed", 2}, {"TOPMOST", 1},
                {"FullScFreq", 75},          {"WinPosX", 40}, {"WinPosY", 30}};
  for (const auto& v : values) EXPECT_EQ(ReadInt(v.name, -1), v.value) << v.name;
  // The abort clean-up clears the crash marker only: the next start is windowed.
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), "AbnormalTerminateFlg", "1");
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), "WinStat", "0");
  // Differs from the 3 still held in memory. Reading 9 afterwards shows that the abort clean-up
  // did not write the settings out.
  WriteInt("NANIDO", 9);
  ResetRuntime();
  AbortCleanup();
  EXPECT_EQ(ReadInt("AbnormalTerminateFlg", -1), 0);
  EXPECT_EQ(ReadInt("WinStat", -1), 0);
  EXPECT_EQ(ReadInt("NANIDO", -1), 9);
  // With DELETEREGISTORYATEXIST the values are gone after the exit.
  UseEnv("DELETEREGISTORYATEXIST 1\n");
  SaveSettingsAtExit();
  // The default of -1 means that the value no longer exists.
  EXPECT_EQ(ReadInt("NANIDO", -1), -1);
  EXPECT_EQ(ReadInt("AbnormalTerminateFlg", -1), -1);
}

TEST_F(LifecycleTest, CloseBoxAsksAndNoKeepsTheRunMarkedUnfinished) {
  ResetRuntime();
  WriteInt("AbnormalTerminateFlg", 1);
  // The answer is queued before the message, because the box opens and is answered inside
  // MainWindowProc.
  boxes_.PushAnswer(kBoxResultNo);
  EXPECT_EQ(MainWindowProc(window_, WM_CLOSE, 0, 0), 0);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("終了してよろしいですか？"));
  EXPECT_TRUE(IsAppWindow(window_));  // claimed: never destroyed here
  EXPECT_EQ(ReadInt("AbnormalTerminateFlg", -1), 1);
  EXPECT_EQ(ReadInt("WinStat", -1), 0);
  // Yes runs the release chain.
  boxes_.PushAnswer(kBoxResultYes);
  int code = -1;
  try {
    // The return value is of no use here: the chain ends in end_process, which throws before the
    // call can return.
    MainWindowProc(window_, WM_CLOSE, 0, 0);
  } catch (const Ended& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadInt("AbnormalTerminateFlg", -1), 0);
  // With GUIEXITDLG the script decides: request 95, no box.
  ResetCommandHookForTests();
  UseEnv("GUIEXITDLG 1\n");
  // The Yes above released the runtime, so it has to be built again before another close can be
  // tried.
  ResetRuntime();
  boxes_.Clear();
  MainWindowProc(window_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(boxes_.Records().empty());
  EXPECT_EQ(GetPendingRequest(), kRequestClose);
  EXPECT_TRUE(IsAppWindow(window_));
}

TEST_F(LifecycleTest, MenuCommandsPostRequestsOrActAtOnce) {
  ResetRuntime();
  // A request of 0 means that nothing may be posted: without their env keys, the settings and
  // full-screen commands do not go through the script.
  const struct {
    u32 id;
    i32 request;
  } posts[] = {{kCmdSave, 3},       {kCmdLoad, 1},      {kCmdSaveAs, 4},    {kCmdLoadFrom, 2},
               {kCmdQuickSave, 6},  {kCmdQuickLoad, 5}, {kCmdPrevChoice, 97}, {kCmdNextChoice, 96},
               {kCmdHelpRequest, 98}, {kCmdConfig, 0},  {kCmdFullScreen, 0}};
  for (const auto& p : posts) {
    // Without the drop, a row expecting 0 would still see the request of the row before it.
    DropPendingRequest();
    EXPECT_EQ(MainCommandHook(window_, WM_COMMAND, p.id, 0), 0) << p.id;
    EXPECT_EQ(GetPendingRequest(), p.request) << p.id;
  }
  UseEnv("NOCONFIG 1\nIGNORESCREENMODE 1\n");
  // Nothing is dropped between these three commands, so each request also has to replace the
  // pending one: 99, then 92, then 93.
  MainCommandHook(window_, WM_COMMAND, kCmdConfig, 0);
  EXPECT_EQ(GetPendingRequest(), 99);
  MainCommandHook(window_, WM_COMMAND, kCmdFullScreen, 0);
  EXPECT_EQ(GetPendingRequest(), 92);  // the script owns the screen modes
  MainCommandHook(window_, WM_COMMAND, kCmdWindow, 0);
  EXPECT_EQ(GetPendingRequest(), 93);
  UseEnv("");
  g_calls.clear();
  MainCommandHook(window_, WM_COMMAND, kCmdFullScreen, 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"full_screen 1"});
  // Difficulty, speed and the movie method, then the menu shows them.
  MainCommandHook(window_, WM_COMMAND, 40021, 0);
  MainCommandHook(window_, WM_COMMAND, 40023, 0);
  MainCommandHook(window_, WM_COMMAND, kCmdMovieMci, 0);
  EXPECT_EQ(GetNanido(), 3);
  EXPECT_EQ(GetGameSpeed(), 0);
  EXPECT_EQ(ReadInt("MoviePlayMethod", -1), 1);
  SyncMenuState();
  // A newly loaded menu does not carry the checks of the one it replaces, so each load is followed
  // by a sync.
  LoadWindowMenu("QUENOR_MAIN_PELKAR");
  SyncMenuState();
  // Within each range exactly one item may be checked, so the loops also prove that the others are
  // not.
  for (u32 id = 40018; id <= 40022; ++id) EXPECT_EQ(IsMenuItemChecked(id), id == 40021) << id;
  for (u32 id = 40023; id <= 40026; ++id) EXPECT_EQ(IsMenuItemChecked(id), id == 40023) << id;
  LoadWindowMenu("QUENOR_MAIN");
  SyncMenuState();
  EXPECT_TRUE(IsMenuItemChecked(kCmdMovieMci));
  EXPECT_FALSE(IsMenuItemChecked(kCmdMovieGraph));
  EXPECT_TRUE(IsMenuItemChecked(kCmdWindow));
  EXPECT_FALSE(IsMenuItemChecked(kCmdFullScreen));
  // Wide mode flips, checks its item and tells the script.
  DropPendingRequest();
  MainCommandHook(window_, WM_COMMAND, kCmdWideMode, 0);
  EXPECT_EQ(ReadInt("WideMode", -1), 1);
  EXPECT_TRUE(IsMenuItemChecked(kCmdWideMode));
  EXPECT_EQ(GetPendingRequest(), 94);
  // Exit posts the close and claims the command.
  EXPECT_EQ(MainCommandHook(window_, WM_COMMAND, kCmdExit, 0), 1);
  TMsg m;
  // The whole queue is drained, since the close need not be the first message in it.
  bool close_posted = false;
  while (TakeQueuedMessage(&m)) close_posted |= m.msg == WM_CLOSE && m.window == window_;
  EXPECT_TRUE(close_posted);
}

TEST_F(LifecycleTest, MenuStateFollowsSavingChoicesAndTopmost) {
  // Static, so that the lambda can read it without a capture and the test can change the answer
  // between calls.
  static i32 can_save = 0;
  TCommandHookServices hs;
  hs.can_save_now = [] { return can_save; };
  SetCommandHookServices(hs);
  ResetRuntime();
  for (u32 id : {kCmdSave, kCmdSaveAs, kCmdPrevChoice}) EXPECT_TRUE(IsMenuItemGrey(id)) << id;
  can_save = 1;
  SetPrevChoiceEnabled(1);
  SetTopmost(1);
  SyncMenuState();
  for (u32 id : {kCmdSave, kCmdSaveAs, kCmdPrevChoice}) EXPECT_FALSE(IsMenuItemGrey(id)) << id;
  // WM_INITMENU brings the menu up to date before it opens.
  can_save = 0;
  // No SyncMenuState here: the grey has to come from the message alone.
  MainCommandHook(window_, WM_INITMENU, 0, 0);
  EXPECT_TRUE(IsMenuItemGrey(kCmdSave));
  // The start-up edits by env keys.
  LoadWindowMenu("QUENOR_MAIN");
  UseEnv("NOSAVEAS 1\nLOADSAVEDISABLE 1\nFNDISABLE 1\n");
  ResetCommandHookForTests();
  ApplyStartupMenuEdits();
  for (u32 gone : {kCmdSaveAs, kCmdLoadFrom, kCmdHelpFile, kCmdAutoPlay, kCmdReadSkip, kCmdSkipAll, kCmdPrevChoice,
                   kCmdFontDialog, kCmdVoiceDialog, kCmdJoystick, kCmdWideMode})
    EXPECT_EQ(FindMenuItem(gone), nullptr) << gone;
  // Greyed but still present: IsMenuItemGrey is false for an item that has been deleted.
  EXPECT_TRUE(IsMenuItemGrey(kCmdLoad));
  EXPECT_NE(FindMenuItem(kCmdOpenLog), nullptr);
  ForceScriptErrorMode(1);
  LoadWindowMenu("QUENOR_MAIN");
  // These keys keep the previous choice, font, wide mode and help items, which the edits above
  // took out.
  UseEnv("RETLASTSEL_ENABLE 1\nFONTSEL 1\nWIDEMODEMENU 1\nHELP_FILE help.chm\n");
  ResetCommandHookForTests();
  ApplyStartupMenuEdits();
  for (u32 kept : {kCmdPrevChoice, kCmdFontDialog, kCmdWideMode, kCmdHelpFile, kCmdSaveAs})
    EXPECT_NE(FindMenuItem(kept), nullptr) << kept;
  EXPECT_EQ(FindMenuItem(kCmdOpenLog), nullptr);  // the quiet mode has no error log
  ForceScriptErrorMode(0);
}

TEST_F(LifecycleTest, HiddenMenuBarShowsOnAltAndHidesWhenTheMenuCloses) {
  ResetRuntime();
  SetMenuBarHiddenMode(true);
  EXPECT_FALSE(IsMenuBarShown());
  EXPECT_FALSE(NullMenu().has_bar);
  // Bit 29 of lParam says that Alt is down, as Windows sends it with a system key.
  MainWindowProc(window_, WM_SYSKEYDOWN, VK_MENU, 1LL << 29);
  EXPECT_TRUE(IsMenuBarShown());
  EXPECT_TRUE(NullMenu().has_bar);
  // Alt released alone opens the menu; closing it hides the bar again.
  NullMenu().loops.clear();
  // The choice the null backend makes once its menu loop runs; it comes back as a WM_COMMAND in
  // the queue.
  NullMenu().choose = kCmdPrevChoice;
  // Bits 30 and 31 mark a key that was down and is now released. The LL suffix matters, because 3
  // << 30 does not fit a 32-bit int.
  MainWindowProc(window_, WM_SYSKEYUP, VK_MENU, (1LL << 29) | (3LL << 30));
  EXPECT_EQ(NullMenu().loops, std::vector<i64>{0});
  EXPECT_FALSE(IsMenuBarShown());
  TMsg m;
  bool command = false;
  while (TakeQueuedMessage(&m)) command |= m.msg == WM_COMMAND && m.wParam == kCmdPrevChoice;
  EXPECT_TRUE(command);
  SetMenuBarHiddenMode(false);
  EXPECT_TRUE(IsMenuBarShown());
}

TEST_F(LifecycleTest, ExternalQuitReleasesAtOnceAndScreenSaverClaims) {
  ResetRuntime();
  SetSkipMode(3);  // auto mode keeps the screen awake
  // Starts from 0, so the 1 below has to come from the handling of the message.
  SetHookResult(0);
  EXPECT_EQ(MainWindowProc(window_, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  SetSkipMode(0);
  EXPECT_EQ(MainWindowProc(window_, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  g_calls.clear();
  int code = -1;
  try {
    MainWindowProc(window_, kMsgExternalQuit, 0, 0);
  } catch (const Ended& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  // This chain saves the settings before anything else and asks no question on the way.
  EXPECT_EQ(g_calls.front(), "save_settings");
}

TEST_F(LifecycleTest, EndAllThreadsAndBackToTitle) {
  ResetRuntime();
  // A second thread, to show that ending reaches threads other than the current one.
  TScriptThread* other = NewScriptThread(-1);
  EndAllThreads();
  EXPECT_EQ(CurrentThread()->state, kThreadEnding);
  EXPECT_EQ(other->state, kThreadEnding);
  EXPECT_EQ(GetRunState(), kRunEndTurn);
  // EndAllThreads left the state at kRunEndTurn, so it is put back before the next part.
  SetRunState(kRunOn);
  boxes_.PushAnswer(kBoxResultNo);
  g_calls.clear();
  AskReturnToTitle();
  EXPECT_TRUE(g_calls.empty());
  boxes_.PushAnswer(kBoxResultYes);
  AskReturnToTitle();
  // Yes stops the movie but records no release step, and no Ended is thrown: going back to the
  // title keeps the process alive.
  EXPECT_EQ(g_calls, std::vector<std::string>{"stop_movie"});
  EXPECT_EQ(boxes_.Records().back().text, SJ("タイトルに戻ります。よろしいですか？"));
}

}  // namespace
}  // namespace quenor::shelltest
