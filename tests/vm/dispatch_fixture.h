// Shared set-up for the dispatcher, clock, event, error and read-mark tests: a main thread
// running inside a small script object, a test clock, scripted boxes and a temporary save root.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "platform/box.h"
#include "platform/clock.h"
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
#include "temp_dir.h"

namespace quenor::disptest {

// A plain object image: signature, entry 0, line count, the given functions, `code_size` bytes
// of code (all zero).
inline std::vector<u8> MakeObjectImage(u32 lines, u32 code_size, const std::vector<TFunctionEntry>& functions = {}) {
  std::vector<u8> out(kObjectSignaturePlain, kObjectSignaturePlain + 16);
  auto put = [&](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  };
  put(0);
  put(lines);
  put(static_cast<u32>(functions.size()));
  for (const TFunctionEntry& f : functions) {
    put(f.key);
    put(f.offset);
  }
  put(code_size);
  out.insert(out.end(), code_size, 0);
  return out;
}

inline TScriptObject* LoadTestObject(const char* name, u32 lines, u32 code_size = 256,
                                     const std::vector<TFunctionEntry>& functions = {}) {
  std::vector<u8> image = MakeObjectImage(lines, code_size, functions);
  std::string error;
  TScriptObject* o = LoadObjectFromMemory(name, image.data(), image.size(), 0, &error);
  EXPECT_NE(o, nullptr) << error;
  return o;
}

class DispatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestClock(true);
    SetTestClock(100000);
    ResetScriptClockForTests();
    SetScriptTime(ReadScriptClock());
    ClearSyscallRegistrations();
    RegisterDispatcherSyscalls();
    ResetDispatcherServices();
    ResetScriptErrorHooks();
    ForceScriptErrorMode(0);
    SetBoxBackend(&boxes_);
    root_ = MakeTestDir(std::string("quenor-disp-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "savedata");
    g_root = root_.string();
    TVmSettingsHooks hooks{};
    hooks.get_save_root = [] { return g_root; };
    g_settings.clear();
    hooks.read_setting_int = [](const char* name, i32 def) {
      auto it = g_settings.find(name);
      return it == g_settings.end() ? def : it->second;
    };
    hooks.write_setting_int = [](const char* name, i32 value) { g_settings[name] = value; };
    SetVmSettingsHooks(hooks);
    g_reports.clear();
    TScriptErrorHooks err{};
    err.show_retry_error_box = [](std::string_view text) {
      g_reports.emplace_back(text);
      return true;
    };
    SetScriptErrorHooks(err);
    obj_ = LoadTestObject("TEST", 40);
    main_ = NewScriptThread(0);
    SelectThread(main_);
    CurrentFrame()->ip = obj_->code + 16;
    SetRunState(kRunOn);
    SetHoldFlag(false);
    strings_before_ = GetLiveStringCount();
  }
  void TearDown() override {
    FreeAllThreads();
    ReleaseEventAll();
    LockEventList(0);
    ReleaseEventAll();
    ReleaseQuenor();
    FreeAllReadMarks();
    SetBoxBackend(nullptr);
    ResetVmSettingsHooks();
    ResetScriptErrorHooks();
    ResetDispatcherServices();
    ResetScriptClockForTests();
    ClearSyscallRegistrations();
    UseTestClock(false);
    std::filesystem::remove_all(root_);
  }

  // Runs one call instruction in the current thread as the interpreter would.
  i32 Call(u32 key, i32 argc, bool keep = true) {
    return DispatchSyscall(*CurrentThread(), key, static_cast<u32>(argc), keep);
  }
  // One tick of the clock: the test clock moves and the tick clock is read again.
  void Tick(u32 ms) {
    AdvanceTestClock(ms);
    SetScriptTime(ReadScriptClock());
  }
  i32 Top() { return CurrentFrame()->top; }
  TValue& Slot(i32 i) { return CurrentThread()->stack[i]; }
  std::string LogText() {
    std::FILE* fp = std::fopen((root_ / "debugout.log").c_str(), "rb");
    if (!fp) return std::string();
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
    std::fclose(fp);
    return s;
  }

  static inline std::string g_root;
  static inline std::map<std::string, i32> g_settings;
  // Texts of the Retry/Cancel error boxes shown (each answered Retry).
  static inline std::vector<std::string> g_reports;
  ScriptedBoxBackend boxes_;
  std::filesystem::path root_;
  TScriptObject* obj_ = nullptr;
  TScriptThread* main_ = nullptr;
  i64 strings_before_ = 0;
};

}  // namespace quenor::disptest
