// Shared set-up of the dialog tests: the shell fixture with the scripted dialog backend, the
// music master volumes the dialogs apply, and a few shorthands for scripts.
#pragma once
#include <functional>
#include <vector>

#include "platform/dialog.h"
#include "shell/dialog_settings.h"
#include "shell_test_util.h"

namespace quenor::shelltest {

inline std::vector<i32> g_music_masters;  // every master volume handed to the playing music

class DialogTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetSettingDialogsForTests();
    SetDialogBackend(&dialogs_);
    g_music_masters.clear();
    InstallHooks();
  }
  void TearDown() override {
    SetDialogBackend(nullptr);
    ResetSettingDialogsForTests();
    ShellTest::TearDown();
  }
  // The env file, then the settings loaded from the store as start-up loads them.
  void Start(const std::string& env = "") {
    UseEnv(env);
    ResetUserSettingsForTests();
    InstallHooks();
    LoadUserSettings();
  }
  // An empty settings store (each case of a table starts from one).
  void FreshStore() {
    ++stores_;
    SetSettingsRootsForTests(dir_ + "/config" + std::to_string(stores_), dir_ + "/machine" + std::to_string(stores_));
  }
  static void InstallHooks() {
    TUserSettingsHooks h;
    h.apply_music_master = [](i32 v) { g_music_masters.push_back(v); };
    SetUserSettingsHooks(h);
  }
  // Runs `open` with `script` as the player; the dialog's TDialog is looked at inside it.
  i32 Play(i32 (*open)(), std::function<void(TDialog&)> script) {
    dialogs_.Push(std::move(script));
    return open();
  }
  ScriptedDialogBackend dialogs_;
  int stores_ = 0;
};

}  // namespace quenor::shelltest
