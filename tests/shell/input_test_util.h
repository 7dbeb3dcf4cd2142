// Set-up of the input, hotspot and gesture tests: a test clock, a main window on the null
// window layer whose hooks see posted messages, a VM host that pumps and snapshots the input
// as the engine does, every system call, and a record opcode for assembled callbacks.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "files/main_window.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/hostpath.h"
#include "platform/settings_store.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "qasm/qasm.h"
#include "shell/input.h"
#include "shell/shell_test_util.h"
#include "shell/pointer.h"
#include "shell/syscall_modules.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/host.h"
#include "vm/interp.h"
#include "vm/lib_calls.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor::inputtest {

// The engine's tick steps that belong to the input layer, as the shell wires them.
class InputHost : public VmHost {
 public:
  void ProcessPendingMessages() override { ::quenor::ProcessPendingMessages(); }
  void SnapshotInputState() override { ::quenor::SnapshotInputState(); }
  u32 ConsumePress(int code) override { return ::quenor::ConsumePress(code); }
  void Sleep(u32) override {}  // the tests move the clock themselves
};

// Opcode of the assembled callbacks: pops a tag and records it with the arguments of the
// running function (first argument first).
constexpr u16 kRecordOp = 0x8F1;
struct Record {
  i32 tag;
  std::vector<i32> args;
  bool operator==(const Record& o) const { return tag == o.tag && args == o.args; }
};
inline std::ostream& operator<<(std::ostream& os, const Record& r) {
  os << "{" << r.tag << ":";
  for (i32 a : r.args) os << " " << a;
  return os << "}";
}

// Every virtual key and the codes its key-map row records (own code, decide 130, cancel 131,
// up 132, down 133, right 134, left 135, extra 136, erase 147).
inline std::set<int> ExpectedCodes(int vk, bool erase_mode) {
  auto in = [vk](int a, int b) { return vk >= a && vk <= b; };
  std::set<int> own{vk};
  if (vk == 0x09) return {9, 128, 135};
  if (vk == 0x20) return erase_mode ? std::set<int>{0x20, 147} : std::set<int>{0x20, 130};
  if (vk == 0x0D || vk == 'X') return {vk, 130};
  if (vk == 0x1B || vk == 0x23 || vk == 0x2D || vk == 0x2E || vk == 'Z' || vk == 0x60) return {vk, 131};
  if (vk == 0x10 || vk == 0x11 || vk == 0x14) return {vk, 136};
  if (vk == 0x25 || vk == 0x64) return {vk, 135};
  if (vk == 0x26 || vk == 0x68) return {vk, 132};
  if (vk == 0x27 || vk == 0x66) return {vk, 134};
  if (vk == 0x28 || vk == 0x62) return {vk, 133};
  if (vk == 0x05 || vk == 0x0C || vk == 0x17 || vk == 0x21 || vk == 0x22 || vk == 0x24 || vk == 0x2F) return own;
  if (in(0x30, 0x38) || vk == 0x40 || in(0x41, 0x57) || vk == 0x59) return own;
  if (vk == 0x61 || vk == 0x63 || vk == 0x65 || vk == 0x67 || in(0x69, 0x6F)) return own;
  if (vk == 0x90 || vk == 0x91) return own;
  return {};
}

class InputFixture : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = shelltest::MakeTempDir("input");
    std::filesystem::create_directories(std::filesystem::path(dir_) / "savedata");
    SetEngineCurrentDir(dir_);
    SetSettingsRootsForTests(dir_ + "/config", dir_ + "/machine");
    UseEnv("");
    SetMainThreadToCurrent();
    UseTestClock(true);
    SetTestClock(100000);
    ResetScriptClockForTests();
    SetScriptTime(ReadScriptClock());
    ResetDispatcherServices();
    ResetLibraryServices();
    ResetUserSettingsForTests();
    ResetInputForTests();
    ClearSyscallRegistrations();
    RegisterAllSyscalls();
    ResetScriptErrorHooks();
    ForceScriptErrorMode(0);
    g_reports.clear();
    TScriptErrorHooks err{};
    err.show_retry_error_box = [](std::string_view text) {
      g_reports.emplace_back(Cp932ToUtf8(text));
      return false;
    };
    err.abort_cleanup = [] {};
    SetScriptErrorHooks(err);
    SetBoxBackend(&boxes_);
    ClearMessageHooks();
    ResetWindowLayer();
    NullWindow() = NullWindowBackend{};
    WindowDesc d;
    d.title = "input";
    d.width = 640;
    d.height = 480;
    d.main = true;
    d.proc = &MainWindowProc;
    win_ = CreateAppWindow(d);
    SetMainWindow(win_);
    // The game picture fills the window, 1:1.
    front_ = CreatePage24(640, 480, true);
    SetFrontPage(front_);
    ResetInputState();
    SetVmHost(&host_);
    g_records.clear();
    RegisterOpcodeHandler(kRecordOp, [](u16) {
      Record r;
      r.tag = ValueToInt(*StackTop());
      StackPop();
      TScriptThread* t = CurrentThread();
      const TCallFrame* f = CurrentFrame();
      const i32 n = f->base >= 1 ? ValueToInt(t->stack[f->base - 1]) : 0;
      for (i32 i = 1; i <= n && f->base - 1 - i >= 0; ++i) r.args.push_back(ValueToInt(t->stack[f->base - 1 - i]));
      g_records.push_back(r);
    });
  }

  void TearDown() override {
    RegisterOpcodeHandler(kRecordOp, nullptr);
    FreeAllThreads();
    LockEventList(0);
    ReleaseEventAll();
    ReleaseQuenor();
    SetVmHost(nullptr);
    ClearSyscallRegistrations();
    ResetInputForTests();
    ClearMessageHooks();
    SetFrontPage(nullptr);
    ResetPresenterForTests();
    ReleasePage(front_, true);
    SetMainWindow(0);
    ResetWindowLayer();
    ResetScriptErrorHooks();
    ResetDispatcherServices();
    ResetLibraryServices();
    ResetScriptClockForTests();
    ResetUserSettingsForTests();
    SetBoxBackend(nullptr);
    UseTestClock(false);
    SetSettingsRootsForTests("", "");
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void UseEnv(const std::string& text) {
    SetEnvTextForTests(text);
    ResetAccessorsForTests();
  }

  // The clock of the next tick: the script time follows the test clock.
  void At(u32 ms) {
    SetTestClock(ms);
    SetScriptTime(ReadScriptClock());
  }

  // A message as the window would deliver it: through the main window's hooks, at once.
  void Send(u32 msg, u64 wp = 0, i64 lp = 0) { SendWindowMessage(win_, msg, wp, lp); }
  void KeyDown(u32 vk, bool repeat = false) { Send(WM_KEYDOWN, vk, repeat ? (i64{1} << 30) | 1 : 1); }
  void KeyUp(u32 vk) { Send(WM_KEYUP, vk, (i64{3} << 30) | 1); }
  void Key(u32 vk) {
    KeyDown(vk);
    KeyUp(vk);
  }
  void Move(int x, int y) { Send(WM_MOUSEMOVE, 0, MakeLParam(x, y)); }
  void Post(u32 msg, u64 wp = 0, i64 lp = 0) { PostWindowMessage(win_, msg, wp, lp); }

  TScriptObject* Load(const char* name, const std::string& source) {
    qasm::AsmResult r = qasm::Assemble(source);
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok) return nullptr;
    std::string error;
    TScriptObject* o = LoadObjectFromMemory(name, r.bytes.data(), r.bytes.size(), 0, &error);
    EXPECT_NE(o, nullptr) << error;
    return o;
  }
  TScriptThread* StartMain(TScriptObject* o) {
    TScriptThread* t = NewScriptThread(0);
    t->frames[0].ip = o->code + o->entry_offset;
    SelectThread(t);
    return t;
  }
  // One tick of the interpreter loop at the given clock; its result (-1 while running).
  i32 TickAt(u32 ms) {
    At(ms);
    return RunScriptTick();
  }

  static u32 FnKey(const char* function) { return qasm::FunctionKey(function); }
  // "push.i <key of name>" for a callback argument (0 for an empty name).
  static std::string PushKey(const char* function) {
    return " push.i " + std::to_string(static_cast<i32>(*function ? qasm::FunctionKey(function) : 0)) + "\n";
  }
  // A callback that records `tag` with its arguments and returns 0.
  static std::string Callback(const char* function, int tag) {
    return std::string(".func ") + function + " " + function + "_body\n" + function + "_body:\n push.i " +
           std::to_string(tag) + "\n .word 0x8F1\n push.i 0\n ret\n";
  }

  // The codes the readers see as pressed now.
  static std::set<int> PressedCodes() {
    std::set<int> s;
    for (int c = 0; c < 256; ++c)
      if (IsInputPressed(c)) s.insert(c);
    return s;
  }

  // Runs one system call on a main thread parked in a small object; its result, popped.
  i32 Call(const char* name, std::initializer_list<i32> args = {}) {
    if (!CurrentThread()) {
      TScriptObject* o = Load("CALLS", ".entry main\nmain:\n ret\n");
      StartMain(o);
    }
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key)) << name;
    const i32* a = args.begin();
    for (size_t i = args.size(); i-- > 0;) StackPushInt(a[i]);
    DispatchSyscall(*CurrentThread(), key, static_cast<u32>(args.size()), true);
    const i32 r = ValueToInt(*StackTop());
    StackPop();
    return r;
  }

  static inline std::vector<Record> g_records;
  static inline std::vector<std::string> g_reports;
  std::string dir_;
  ScriptedBoxBackend boxes_;
  InputHost host_;
  WindowId win_ = 0;
  TPage* front_ = nullptr;
};

}  // namespace quenor::inputtest
