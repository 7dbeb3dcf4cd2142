// The engine's own dialogs: the setting dialogs (voices, sound, speed, font, extra), the
// tabbed configuration dialog, the about, support and screen-option boxes; the menu and the
// system calls that open them, and the services of other layers they use.
#pragma once
#include <string>

#include "platform/types.h"

namespace quenor {

// Each opens its dialog modally over the game window and, after OK, stores what the player
// chose in memory and in the settings store. Cancel stores nothing; the sound dialogs then
// give the playing music its stored master volume back (the slider plays it live).
// The result is the dialog's end code: 1 OK, 2 Cancel.
i32 OpenVoiceSetupDialog();
i32 OpenVolumeDialog();
i32 OpenSpeedDialog();
i32 OpenFontDialog();
i32 OpenExtraSetupDialog();
i32 OpenConfigDialog();
i32 OpenAboutDialog();
i32 OpenSupportDialog();
i32 OpenScreenOptionDialog();

// The menu's dialog commands (about 40004, speed 40005, sound 40006, screen options 40034,
// font 40035, voices 40038, support 40041, extra 40050).
void RunDialogCommand(u32 command);

// The per-character voice names and headings the scripts give the voice dialog (CP932, each
// cut to 127 bytes on a character boundary); "" outside 0..29 / 0..14.
const char* GetVoiceSetupName(int index);
const char* GetVoiceSetupGroup(int index);

// Services of other layers. Unset entries do nothing (queries answer 0); the defaults of the
// others are the engine's own functions.
struct TDialogServices {
  // The display layer: the full-screen wide class and size, refresh and depth, the game size
  // (with the status bar or not) and the height that reveals the full-screen menu.
  void (*set_full_screen_shape)(i32 wide, i32 width, i32 height) = nullptr;
  void (*set_full_screen_format)(i32 rate, i32 bits) = nullptr;
  void (*set_game_size)(i32 width, i32 height, i32 status_bar) = nullptr;
  void (*update_menu_reveal_height)() = nullptr;
  i32 (*is_full_screen)() = nullptr;          // default: the runtime's display service
  void (*switch_screen_mode)(i32 on) = nullptr;  // default: SwitchScreenMode
  // The debugger link's watch list and the editor command in memory (the store is written
  // by the about box itself).
  void (*set_watch_list)(const std::string& cp932) = nullptr;
  void (*set_editor_command)(const std::string& cp932) = nullptr;
  // The desktop opener for the links (default: OpenWithDesktop); the text is UTF-8.
  bool (*open_link)(const std::string& utf8) = nullptr;
  // Whether Ctrl is held as the about box opens (default: the input layer's key state).
  bool (*ctrl_held)() = nullptr;
};
// Non-null entries replace the current ones.
void SetDialogServices(const TDialogServices& services);
void ResetDialogServicesForTests();

// True for the web addresses the links may open: http:// or https:// followed by a host, with
// no blanks or control characters.
bool IsOpenableLink(const std::string& utf8);

// Puts the menu command hook and the library's dialog calls onto these dialogs, and the screen
// dialogs onto the display layer.
void InstallSettingDialogs();
// Registers the voice-setup calls, font_select_dialog and config_dialog.
void RegisterSettingDialogSyscalls();

// For tests: the voice tables emptied.
void ResetSettingDialogsForTests();

}  // namespace quenor
