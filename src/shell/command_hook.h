// The main window's command hook: menu commands, function keys, the close box, dropped
// scripts, the compiler's answers and the external quit message; the menu's checks and greys.
#pragma once
#include <string>

#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// TMenuCommand: the WM_COMMAND ids of the menus.
enum TMenuCommand : u32 {
  kCmdExit = 40001,
  kCmdFullScreen = 40002,
  kCmdWindow = 40003,
  kCmdAbout = 40004,
  kCmdSpeedDialog = 40005,
  kCmdVolumeDialog = 40006,
  kCmdCapture = 40007,
  kCmdSkipAll = 40008,
  kCmdSave = 40009,
  kCmdLoad = 40010,
  kCmdSaveAs = 40011,
  kCmdLoadFrom = 40012,
  kCmdReadSkip = 40013,
  kCmdAutoPlay = 40014,
  kCmdBacklog = 40015,
  kCmdBackToTitle = 40017,
  kCmdDifficulty0 = 40018,  // to 40022
  kCmdSpeed0 = 40023,       // to 40026
  kCmdHelpFile = 40028,
  kCmdTopmost = 40029,
  kCmdConfig = 40030,
  kCmdScreenOption = 40034,
  kCmdFontDialog = 40035,
  kCmdOpenLog = 40037,
  kCmdVoiceDialog = 40038,
  kCmdJoystick = 40039,
  kCmdMovieOff = 40040,
  kCmdUserSupport = 40041,
  kCmdHelpRequest = 40042,
  kCmdQuickSave = 40045,
  kCmdQuickLoad = 40046,
  kCmdPrevChoice = 40047,
  kCmdNextChoice = 40048,
  kCmdWideMode = 40049,
  kCmdExtraDialog = 40050,
  kCmdMovieMci = 40052,
  kCmdMovieGraph = 40053,
};

constexpr u64 kStartupTimerId = 0x10002;

// The hook (registered first, right after the window class): nonzero claims the message.
int MainCommandHook(WindowId window, u32 msg, u64 wParam, i64 lParam);

// The checks and greys from the current state, then the bar is drawn again.
void SyncMenuState();

// The always-on-top flag: `flag` 0 or 1 stores and applies it, -1 only asks. Returns the
// previous flag.
i32 SetTopmost(i32 flag);
i32 GetTopmost();

// Function keys under env ZEBMENU: F1->F12, F2->F4, F3->F9, F4->F2, F5->F3, F12->F10 (others
// unchanged). F9 itself is not remapped: it posts request 97.
u32 RemapZebKey(u32 vk);

// The menu-edit rules of start-up (env keys and registry values that remove, grey and check
// items), run once after the window exists.
void ApplyStartupMenuEdits();

// The menu bar is hidden (env BRANTELMENU): Alt or F10 shows it, closing the menu hides it.
void SetMenuBarHiddenMode(bool on);
bool IsMenuBarHiddenMode();

// Services of other subsystems the hook uses; unset entries do nothing (queries answer 0).
struct TCommandHookServices {
  i32 (*can_save_now)() = nullptr;
  void (*press_skip_button)() = nullptr;
  void (*save_screen_capture)() = nullptr;
  void (*open_file)(const char* name) = nullptr;  // the desktop's viewer (help file)
  void (*open_editor_at_line)(const std::string& object_name, i32 line) = nullptr;
  std::string (*page_source_text)() = nullptr;
  void (*compile_dropped_script)(const char* name) = nullptr;
  i32 (*is_drop_accepted)() = nullptr;  // the script's drop mode (2: restart after a compile)
  void (*run_dialog)(u32 command) = nullptr;  // about, setting, screen-option, support dialogs
  void (*set_movie_play_method)(i32 method) = nullptr;
  void (*apply_topmost)(i32 on) = nullptr;
  void (*stop_movie)() = nullptr;
};
void SetCommandHookServices(const TCommandHookServices& services);
void ResetCommandHookForTests();

// The compile-finished flag (set by the compiler's two answers).
i32 GetCompileFinished();
void SetCompileFinished(i32 flag);

}  // namespace quenor
