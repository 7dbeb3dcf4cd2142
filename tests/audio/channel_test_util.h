// Set-up of the audio call tests: the audio fixture plus the settings store and env of a test
// game, the registered audio calls, a main script thread to run them in, captured script
// errors and the debug log, and a device whose sound moves with the test clock.
#pragma once
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/channels.h"
#include "audio_test_util.h"
#include "files/accessors.h"
#include "files/env.h"
#include "files/settings.h"
#include "platform/settings_store.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"
#include "vm/dispatch_fixture.h"
#include "vm/interp.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"
#include "vm/sys_settings.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"

namespace quenor::audiotest {

// The mix happens only when the test asks, so time and sound move together.
class ManualOutput : public SoundOutput {
 public:
  bool Start(SoundMixer&) override { return true; }
  void Stop() override {}
};

// Master volumes of the test game: music 800, voice 900, sound 500.
inline const char* kTestEnv = "MUSICVOL 800\nVOICEVOL 900\nSOUNDVOL 500\n[EOF]\n";

class AudioCallTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    SetSettingsRootsForTests((dir_ / "config").string(), (dir_ / "machine").string());
    SetEnvTextForTests(kTestEnv);
    ResetAccessorsForTests();
    ResetUserSettingsForTests();
    LoadHeldSettings();
    ResetScriptClockForTests();
    SetScriptTime(ReadScriptClock());
    ForceScriptErrorMode(0);
    g_root = dir_.string();
    TVmSettingsHooks vm{};
    vm.get_save_root = [] { return g_root; };
    vm.read_setting_int = [](const char*, i32 def) { return def; };
    vm.write_setting_int = [](const char*, i32) {};
    SetVmSettingsHooks(vm);
    g_errors.clear();
    TScriptErrorHooks err{};
    err.show_retry_error_box = [](std::string_view text) {
      g_errors.emplace_back(text);
      return true;
    };
    SetScriptErrorHooks(err);
    ClearSyscallRegistrations();
    RegisterDispatcherSyscalls();
    RegisterAudioSyscalls();
    RegisterUserSettingsSyscalls();
    ResetAudioChannelsForTests();
    SetTextCommandRunner(nullptr);
    SetSoundOutput(&output_);
    SetStreamVisitPauseMs(0);
    obj_ = disptest::LoadTestObject("TEST", 40);
    SelectThread(NewScriptThread(0));
    CurrentFrame()->ip = obj_->code + 16;
  }
  void TearDown() override {
    for (TStringObj* s : held_) ReleaseString(s);
    FreeAllThreads();
    ReleaseQuenor();
    ClearSyscallRegistrations();
    ResetDispatcherServices();
    ResetAudioChannelsForTests();
    SetTextCommandRunner(nullptr);
    ResetUserSettingsForTests();
    ResetScriptErrorHooks();
    ResetVmSettingsHooks();
    ResetScriptClockForTests();
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    ResetStreamsForTests();
    ResetDirectSoundForTests();
    SetSoundOutput(nullptr);
    SetSettingsRootsForTests("", "");
    AudioTest::TearDown();
  }

  static TValue I(i32 v) {
    TValue t{};
    SetInt(&t, v);
    return t;
  }
  TValue S(const char* text) {
    TValue t{};
    t.type = kTypeString;
    t.payload.s = NewString(text);
    held_.push_back(t.payload.s);
    return t;
  }

  // Runs a call as the interpreter would (the first argument ends on top); a waiting call is
  // run again tick after tick (the clock moving `tick_ms` each time) until it ends or
  // `max_ticks` have passed. Returns the result (an int, or -999 for a string) and counts the
  // re-runs in ticks_.
  i32 Call(const char* name, std::initializer_list<TValue> args = {}, int max_ticks = 1, u32 tick_ms = 10) {
    u32 key = 0;
    EXPECT_TRUE(SyscallKeyOfName(name, &key)) << name;
    const TValue* a = args.begin();
    for (size_t i = args.size(); i-- > 0;) {
      TValue v = a[i];
      if (v.type == kTypeString) AddRefString(v.payload.s);
      StackPushValue(v);
    }
    const u8* ip = CurrentFrame()->ip;
    ticks_ = 0;
    SetRunState(kRunOn);
    i32 r = DispatchSyscall(*CurrentThread(), key, static_cast<u32>(args.size()), true);
    while (r == 1 && ticks_ < max_ticks) {
      CurrentFrame()->ip = ip;
      ++ticks_;
      Tick(tick_ms);
      SetRunState(kRunOn);
      r = DispatchSyscall(*CurrentThread(), key, static_cast<u32>(args.size()), true);
    }
    CurrentFrame()->ip = ip;
    if (r == 1) {
      waiting_ = true;
      for (size_t i = 0; i < args.size(); ++i) StackPop();
      CurrentFrame()->wake_time = 0;
      return -1000;
    }
    waiting_ = false;
    const TValue top = *StackTop();
    i32 out = top.type == kTypeInt ? top.payload.i : -999;
    if (top.type == kTypeString) text_ = std::string(top.payload.s->text, StringLength(top.payload.s));
    StackPop();
    return out;
  }
  std::string CallText(const char* name, std::initializer_list<TValue> args = {}) {
    text_.clear();
    EXPECT_EQ(Call(name, args), -999) << name << " gives no string";
    return text_;
  }

  // Time, sound and the stream thread move on together; the script clock follows.
  void Tick(u32 ms) {
    AdvanceTestClock(ms);
    const u32 frames = ms * kMixRate / 1000;
    std::vector<i16> out(frames * 2);
    GetSoundMixer().Mix(out.data(), frames);
    heard_.insert(heard_.end(), out.begin(), out.end());
    RunStreamPass();
    SetScriptTime(ReadScriptClock());
  }
  void Run(u32 ms) {
    for (u32 t = 0; t < ms; t += 100) Tick(100);
  }

  // The stream of a channel id (null when none).
  TStream* StreamOf(i32 id) { return FindStreamForTests(static_cast<u32>(id)); }
  i32 VolumeOf(i32 id) {
    TStream* s = StreamOf(id);
    return s ? s->volume : -1;
  }

  // The debug log so far (written as UTF-8).
  std::string Log() {
    const std::vector<u8> b = ReadBytes(dir_ / "debugout.log");
    return std::string(b.begin(), b.end());
  }
  static std::vector<std::string> ErrorsUtf8() {
    std::vector<std::string> v;
    for (const auto& e : g_errors) v.push_back(Cp932ToUtf8(e));
    return v;
  }

  ManualOutput output_;
  TScriptObject* obj_ = nullptr;
  std::vector<TStringObj*> held_;
  std::vector<i16> heard_;  // left and right interleaved
  std::string text_;
  int ticks_ = 0;
  bool waiting_ = false;
  static inline std::string g_root;
  static inline std::vector<std::string> g_errors;
};

}  // namespace quenor::audiotest
