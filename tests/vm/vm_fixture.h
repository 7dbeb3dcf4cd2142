// Set-up for the VM core tests: assembled objects loaded from memory, a recording host, a report
// spy, a temporary save root, a capture opcode, and the live-object audit at the end.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/box.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "qasm/qasm.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/host.h"
#include "vm/interp.h"
#include "vm/object.h"
#include "vm/read_marks.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/variables.h"
#include "temp_dir.h"

namespace quenor::vmtest {

// Opcode the tests register to look at the stack: records a copy of the top value and the
// current frame's height above its base.
constexpr u16 kCaptureOp = 0x8F0;

struct Captured {
  TValue value;
  i32 height;
  i32 line_read;
  i32 frame_index;
};

class RecordingHost : public VmHost {
 public:
  bool IsFrameDue(bool) override { return frame_due; }
  void ComposeFrame() override { ++composed; }
  u32 ConsumePress(int code) override {
    auto it = presses.find(code);
    if (it == presses.end()) return 0;
    u32 t = it->second;
    presses.erase(it);
    return t;
  }
  void Sleep(u32 ms) override {
    ++sleeps;
    AdvanceTestClock(ms);
  }
  int RunPendingRequest() override { return pending_request; }
  int ShowRetryBox(const char* text) override {
    retry_boxes.emplace_back(text);
    return retry_answer;
  }
  bool frame_due = true;
  int composed = 0;
  int sleeps = 0;
  int pending_request = 0;
  int retry_answer = -1;
  std::map<int, u32> presses;
  std::vector<std::string> retry_boxes;
};

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestClock(true);
    SetTestClock(100000);
    ResetScriptClockForTests();
    ClearSyscallRegistrations();
    RegisterDispatcherSyscalls();
    RegisterVmCoreSyscalls();
    ResetScriptErrorHooks();
    ForceScriptErrorMode(0);
    SetBoxBackend(&boxes_);
    root_ = MakeTestDir(std::string("quenor-vm-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "savedata");
    g_root = root_.string();
    TVmSettingsHooks hooks{};
    hooks.get_save_root = [] { return g_root; };
    hooks.read_setting_int = [](const char*, i32 def) { return def; };
    hooks.write_setting_int = [](const char*, i32) {};
    SetVmSettingsHooks(hooks);
    g_reports.clear();
    TScriptErrorHooks err{};
    err.show_retry_error_box = [](std::string_view text) {
      g_reports.emplace_back(Cp932ToUtf8(text));
      return true;
    };
    SetScriptErrorHooks(err);
    SetVmHost(&host_);
    g_captured.clear();
    RegisterOpcodeHandler(kCaptureOp, [](u16) {
      Captured c;
      CopyValue(&c.value, *StackTop());
      c.height = CurrentFrame()->top - CurrentFrame()->base;
      c.line_read = IsLineRead();
      c.frame_index = CurrentThread()->frame_index;
      g_captured.push_back(c);
    });
    baseline_ = GetLiveObjectCount();
  }

  void TearDown() override {
    for (Captured& c : g_captured) ReleaseValue(&c.value);
    g_captured.clear();
    FreeAllThreads();
    LockEventList(0);
    ReleaseEventAll();
    ReleaseQuenor();
    FreeAllReadMarks();
    ResetGlobalVariables();
    ResetEternalVariables();
    SetReadObjectsText("");
    EXPECT_EQ(GetLiveObjectCount(), baseline_) << "strings or arrays leaked or released twice";
    RegisterOpcodeHandler(kCaptureOp, nullptr);
    SetVmHost(nullptr);
    SetBoxBackend(nullptr);
    ResetVmSettingsHooks();
    ResetScriptErrorHooks();
    ResetScriptClockForTests();
    ClearSyscallRegistrations();
    UseTestClock(false);
    std::filesystem::remove_all(root_);
  }

  TScriptObject* Load(const char* name, const std::string& source) {
    qasm::AsmResult r = qasm::Assemble(source);
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok) return nullptr;
    std::string error;
    TScriptObject* o = LoadObjectFromMemory(name, r.bytes.data(), r.bytes.size(), 0, &error);
    EXPECT_NE(o, nullptr) << error;
    return o;
  }

  // Creates the main thread at the object's entry and selects it.
  TScriptThread* StartMain(TScriptObject* o) {
    TScriptThread* t = NewScriptThread(0);
    t->frames[0].ip = o->code + o->entry_offset;
    SelectThread(t);
    return t;
  }

  // Ticks until the loop returns or `max_ticks` pass; -1 when it never returned.
  i32 RunTicks(int max_ticks = 200) {
    for (int i = 0; i < max_ticks; ++i) {
      i32 r = RunScriptTick();
      if (r >= 0) return r;
    }
    return -1;
  }

  // Assembles "main:" + body as the entry, runs it to the end and returns the loop's result.
  i32 RunBody(const std::string& body, const std::string& extra = "") {
    TScriptObject* o = Load("T", ".entry main\n.lines 100\nmain:\n" + body + "\n ret\n" + extra);
    if (!o) return -2;
    StartMain(o);
    return RunTicks();
  }

  static int CountReports(const std::string& needle) {
    int n = 0;
    for (const std::string& r : g_reports) n += r.find(needle) != std::string::npos;
    return n;
  }

  static inline std::string g_root;
  static inline std::vector<std::string> g_reports;
  static inline std::vector<Captured> g_captured;
  ScriptedBoxBackend boxes_;
  RecordingHost host_;
  std::filesystem::path root_;
  i64 baseline_ = 0;
};

// Source text for the capture opcode.
inline const char* kCapture = " .word 0x8F0\n";

}  // namespace quenor::vmtest
