// Shared set-up of the shell tests: a temporary folder holding the settings store, an env
// text, scripted boxes, and a main script thread inside a small object for running calls.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "files/accessors.h"
#include "files/env.h"
#include "files/settings.h"
#include "platform/box.h"
#include "platform/hostpath.h"
#include "platform/settings_store.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"
#include "vm/dispatch_fixture.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor::shelltest {

inline std::string MakeTempDir(const std::string& tag) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("quenor-shell-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("t");
    SetEngineCurrentDir(dir_);
    SetSettingsRootsForTests(dir_ + "/config", dir_ + "/machine");
    UseEnv("");
    ResetVmSettingsHooks();
    ResetScriptClockForTests();
    ResetUserSettingsForTests();
    boxes_.Clear();
    SetBoxBackend(&boxes_);
    SetMainThreadToCurrent();
  }
  void TearDown() override {
    FreeAllThreads();
    ReleaseQuenor();
    ClearSyscallRegistrations();
    ResetUserSettingsForTests();
    ResetScriptClockForTests();
    SetBoxBackend(nullptr);
    SetSettingsRootsForTests("", "");
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Replaces the env file's entries and forgets every cached env value.
  void UseEnv(const std::string& text) {
    SetEnvTextForTests(text);
    ResetAccessorsForTests();
  }
  // The game's registry values (REG_GLOBAL / REG_LOCAL of the env in use).
  int ReadInt(const char* name, int def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
  void WriteInt(const char* name, int v) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, v); }

  // A main thread inside a small object, so that calls can run as the interpreter runs them.
  void StartThread() {
    obj_ = disptest::LoadTestObject("TEST", 40);
    TScriptThread* t = NewScriptThread(0);
    SelectThread(t);
    CurrentFrame()->ip = obj_->code + 16;
  }
  // Runs the call `name` with the given arguments (pushed last first, so the first is on top)
  // and returns the result left on the stack, popped.
  TValue Call(const char* name, std::initializer_list<TValue> args = {}) {
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key)) << name;
    const TValue* a = args.begin();
    for (size_t i = args.size(); i-- > 0;) {
      TValue v = a[i];
      if (v.type == kTypeString) AddRefString(v.payload.s);
      StackPushValue(v);
    }
    DispatchSyscall(*CurrentThread(), key, static_cast<u32>(args.size()), true);
    TValue r = *StackTop();
    if (r.type == kTypeString) AddRefString(r.payload.s);
    StackPop();
    return r;
  }
  static TValue I(i32 v) {
    TValue t{};
    SetInt(&t, v);
    return t;
  }
  // A string argument; the test keeps the reference until Release.
  TValue S(const char* text) {
    TValue t{};
    t.type = kTypeString;
    t.payload.s = NewString(text);
    held_.push_back(t.payload.s);
    return t;
  }
  static std::string TextOf(TValue v) {
    std::string s = v.type == kTypeString ? std::string(v.payload.s->text, StringLength(v.payload.s)) : "";
    if (v.type == kTypeString) ReleaseString(v.payload.s);
    return s;
  }
  void ReleaseHeld() {
    for (TStringObj* s : held_) ReleaseString(s);
    held_.clear();
  }

  std::string dir_;
  ScriptedBoxBackend boxes_;
  TScriptObject* obj_ = nullptr;
  std::vector<TStringObj*> held_;
};

}  // namespace quenor::shelltest
