// The run loop with the saves: a script saves at its save point and asks for the load, the
// loop resets, reads the save and raises the start event as a resume; a save that cannot be
// read after all starts the run afresh.
#include "save_test_util.h"
#include "vm/events.h"

namespace quenor::savetest {
namespace {

struct Ended {
  int code;
};

class SaveRunLoop : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    TRuntimeServices s;
    s.end_process = [](int code) { throw Ended{code}; };
    SetRuntimeServices(s);
    TDispatcherServices ds;
    ds.program_exit = &ReleaseOnProgramExit;
    SetDispatcherServices(ds);
    const u32 on_start = qasm::FunctionKey("on_start");
    // main counts its runs in an eternal variable; the first run saves, marks the load and
    // loads; the resumed run (at the save point) and any second run end the program.
    start_ = WriteObject("START", ".entry main\n.lines 20\n.func init init\n.func on_start on_start\n"
                         "init:\n line 1\n push.i " + std::to_string(on_start) + "\n push.i " +
                         std::to_string(kEventRunStart) + "\n sys.d event_hook 2\n push.i 0\n ret\n"
                         "on_start:\n args i s i\n line 2\n load.i _-2\n push.s \"start\"\n sys.d debug_log 2\n"
                         " push.i 0\n ret\n"
                         "main:\n line 3\n load.i #runs\n push.i 1\n add.i\n st.set.i.d #runs\n"
                         " sys.d save_enable 0\n sys.d save_point_enable 0\n push.s \"here\"\n sys.d save_point 1\n"
                         " load.i #loaded\n jt done\n load.i #runs\n push.i 2\n eq.i\n jt done\n"
                         " push.i 1\n st.set.i.d #loaded\n push.i 1\n sys.d save_write 1\n"
                         " push.i 1\n sys.d save_load 1\n ret\n"
                         "done:\n load.i #runs\n push.s \"done\"\n sys.d debug_log 2\n sys.d program_exit 0\n ret\n");
    ASSERT_NE(start_, nullptr);
    // Start-up's last steps: "$init@GLOBAL" with the event list locked.
    CurrentFrame()->ip = LookupScriptFunction(qasm::FunctionKey("init"), start_->code);
    LockEventList(1);
    RunScriptVm();
    KeepEventAll();
    LockEventList(0);
  }
  void TearDown() override {
    ResetDispatcherServices();
    ReleaseEventAll();
    SaveTest::TearDown();
  }
  int RunToTheEnd() {
    try {
      RunLoop();
    } catch (const Ended& e) {
      return e.code;
    }
    return -1;
  }
  std::vector<std::string> LogLines() {
    std::vector<std::string> out;
    std::ifstream f(dir_ + "/debugout.log", std::ios::binary);
    for (std::string line; std::getline(f, line);) {
      if (line.size() > 12) line = line.substr(12);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
      if (line.find(".qns(") == std::string::npos && (line.find("start") != std::string::npos || line.find("done") != std::string::npos))
        out.push_back(line);
    }
    return out;
  }
  TScriptObject* start_ = nullptr;
};

TEST_F(SaveRunLoop, ALoadRequestedByTheScriptResumesAtItsSavePoint) {
  EXPECT_EQ(RunToTheEnd(), 0);
  // The fresh start, then the resume: the script resumed after its save point in run 1.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"start 0", "start 1", "done 1"}));
}

TEST_F(SaveRunLoop, ASaveThatCannotBeReadAfterAllStartsTheRunAfresh) {
  TRuntimeServices s;
  s.read_save_file = [] {
    ReadSaveFile();
    return false;
  };
  SetRuntimeServices(s);
  EXPECT_EQ(RunToTheEnd(), 0);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"start 0", "start 0", "done 2"}));
}

}  // namespace
}  // namespace quenor::savetest
