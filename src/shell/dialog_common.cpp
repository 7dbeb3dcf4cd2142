// What the engine's dialogs share: their services, running a built-in template, the settings
// store, the links' address check, and the menu commands and library calls that open them.
#include <cctype>

#include "files/accessors.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "platform/opener.h"
#include "shell/command_hook.h"
#include "shell/dialog_pages.h"
#include "shell/dialog_template.h"
#include "shell/display_mode.h"
#include "shell/input.h"
#include "shell/lifecycle.h"
#include "shell/service_slots.h"
#include "shell/user_settings.h"
#include "vm/lib_calls.h"

namespace quenor {
namespace {

// Holds the functions that other layers lend the dialogs and routes menu commands and library
// calls to the dialogs' open functions. Those run a built-in template by name, and its procedure
// asks Services() for whatever lies outside the dialog. InstallSettingDialogs makes the
// connections, so it has to run before the menu or library can reach a dialog through them.
TDialogServices g_services;

constexpr i32 kVkControl = 0x11;

bool DefaultCtrlHeld() { return IsKeyHeld(kVkControl); }
bool DefaultOpenLink(const std::string& utf8) { return OpenWithDesktop(utf8); }
i32 DefaultIsFullScreen() {
  const auto fn = GetRuntimeServices().is_full_screen;
  return fn ? fn() : 0;
}

// Rebuilt from g_services on each call, so a newly set service counts from the next call on. The
// four slots filled here can be called without a test; the other six may be null and callers must
// check them. The reference is to one shared object that the next call rewrites.
const TDialogServices& Effective() {
  static TDialogServices s;
  s = g_services;
  if (!s.ctrl_held) s.ctrl_held = &DefaultCtrlHeld;
  if (!s.open_link) s.open_link = &DefaultOpenLink;
  if (!s.is_full_screen) s.is_full_screen = &DefaultIsFullScreen;
  if (!s.switch_screen_mode) s.switch_screen_mode = &SwitchScreenMode;
  return s;
}

// These drop the dialogs' end code, as the library slots take functions without a result.
void VolumeDialogService() { OpenVolumeDialog(); }
void SpeedDialogService() { OpenSpeedDialog(); }

}  // namespace

namespace dialogs {

const TDialogServices& Services() { return Effective(); }

// The hook runs before the template lookup, so it runs even when the name is unknown. The
// procedure is only borrowed and must live until the modal run returns.
i32 RunSettingDialog(const char* name, TDialogProc& proc, bool pre_dialog_hook) {
  if (pre_dialog_hook) RunPreDialogHook();
  const TDialogTemplate* t = FindDialogTemplate(name);
  if (!t) return kDialogCancel;
  return RunModalDialog(*t, proc);
}

void ApplyLiveMusicMaster(i32 volume) {
  if (const auto fn = GetUserSettingsHooks().apply_music_master) fn(volume);
}

void RestoreMusicMaster() { ApplyLiveMusicMaster(GetMusicVolumeEffective()); }

i32 ReadStoreInt(const char* name, i32 def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
void WriteStoreInt(const char* name, i32 value) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, value); }

bool StoreResetProc::OnCommand(TDialog& d, i32 id, i32) {
  switch (id) {
    case kDialogOk:
      // Store reads the controls, so it comes before End.
      Store(d);
      d.End(kDialogOk);
      return true;
    case kDialogCancel:
      d.End(kDialogCancel);
      return true;
    case kDialogReset:
      Reset(d);
      return true;
    default:
      return false;
  }
}

}  // namespace dialogs

// Each slot needs its own line here: a field added to TDialogServices without one would never be
// installed.
void SetDialogServices(const TDialogServices& s) {
  shell_slots::Take(g_services.set_full_screen_shape, s.set_full_screen_shape);
  shell_slots::Take(g_services.set_full_screen_format, s.set_full_screen_format);
  shell_slots::Take(g_services.set_game_size, s.set_game_size);
  shell_slots::Take(g_services.update_menu_reveal_height, s.update_menu_reveal_height);
  shell_slots::Take(g_services.is_full_screen, s.is_full_screen);
  shell_slots::Take(g_services.switch_screen_mode, s.switch_screen_mode);
  shell_slots::Take(g_services.set_watch_list, s.set_watch_list);
  shell_slots::Take(g_services.set_editor_command, s.set_editor_command);
  shell_slots::Take(g_services.open_link, s.open_link);
  shell_slots::Take(g_services.ctrl_held, s.ctrl_held);
}

// Assigns the whole struct, since null entries passed to SetDialogServices cannot clear a slot.
void ResetDialogServicesForTests() { g_services = TDialogServices{}; }

bool IsOpenableLink(const std::string& utf8) {
  std::string lower;
  // The cast keeps bytes above 0x7F from reaching tolower as negative values, which is undefined.
  // Lowering keeps the length, so an offset found in the copy fits the original text.
  for (char c : utf8) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t host = 0;
  if (lower.rfind("http://", 0) == 0) host = 7;
  else if (lower.rfind("https://", 0) == 0) host = 8;
  else return false;
  if (utf8.size() <= host || utf8[host] == '/') return false;
  for (unsigned char c : utf8)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

void RunDialogCommand(u32 command) {
  switch (command) {
    case kCmdAbout: OpenAboutDialog(); break;
    case kCmdSpeedDialog: OpenSpeedDialog(); break;
    case kCmdVolumeDialog: OpenVolumeDialog(); break;
    case kCmdScreenOption: OpenScreenOptionDialog(); break;
    case kCmdFontDialog: OpenFontDialog(); break;
    case kCmdVoiceDialog: OpenVoiceSetupDialog(); break;
    case kCmdUserSupport: OpenSupportDialog(); break;
    case kCmdExtraDialog: OpenExtraSetupDialog(); break;
    default: break;
  }
}

// What the screen dialogs hand the display layer.
void FullScreenShape(i32 wide, i32 w, i32 h) {
  SetMonitorClass(wide);
  SetFullScreenWidth(w);
  SetFullScreenHeight(h);
}

// Sets only the four display slots; the rest stay null here and so keep their earlier value or
// default.
void InstallSettingDialogs() {
  TDialogServices ds;
  ds.set_full_screen_shape = &FullScreenShape;
  ds.set_full_screen_format = &SetFullScreenFormat;
  ds.set_game_size = &SetGameSize;
  ds.update_menu_reveal_height = &UpdateMenuRevealHeight;
  SetDialogServices(ds);
  TCommandHookServices hs;
  hs.run_dialog = &RunDialogCommand;
  SetCommandHookServices(hs);
  TLibraryServices lib;
  lib.show_volume_dialog = &VolumeDialogService;
  lib.show_speed_dialog = &SpeedDialogService;
  SetLibraryServices(lib);
}

}  // namespace quenor
