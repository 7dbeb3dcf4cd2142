// The window's menu bar and status strip as the platform draws them: the engine hands over the
// menu as a plain tree and gets the player's choice back as WM_COMMAND, the Win32 way.
#pragma once
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

constexpr u64 SC_MOUSEMENU = 0xF090;  // WM_SYSCOMMAND: the menu bar was clicked

// One entry as drawn: UTF-8 texts without "&" marks.
struct PlatformMenuEntry {
  u32 id = 0;
  std::string label;
  std::string hint;     // key hint shown at the right ("F2")
  char access_key = 0;  // lower-case letter or digit, 0 for none
  bool popup = false;
  bool separator = false;
  bool grey = false;
  bool checked = false;
  std::vector<PlatformMenuEntry> children;
};

// What a platform supplies. All calls belong to the main thread.
class MenuBackend {
 public:
  virtual ~MenuBackend() = default;
  // The window whose bar this is, and the size of its game area (the client area below the bar).
  virtual void AttachWindow(WindowId window, int game_width, int game_height) = 0;
  // The bar's entries; null: no bar (the window loses the strip, the game area keeps its size).
  virtual void SetMenuBar(WindowId window, const std::vector<PlatformMenuEntry>* entries) = 0;
  // The menu loop, entered through WM_SYSCOMMAND (SC_KEYMENU, SC_MOUSEMENU): sends WM_INITMENU
  // first, keeps the window's messages going while the menu is open, sends WM_MENUSELECT with
  // lParam 0 when it closes and then posts WM_COMMAND with the chosen id. `key`: 0 for Alt or
  // F10 (the first menu), an access-key character, or -1 for a click on the bar.
  virtual void RunMenuLoop(WindowId window, i64 key) = 0;
  // The development status strip below the game area (null: none).
  virtual void SetStatusText(WindowId window, const std::string* utf8) = 0;
  // Pixels the bar and the strip take (0 when absent).
  virtual int MenuBarHeight() = 0;
  virtual int StatusBarHeight() = 0;
};

// Installs the backend (null: the built-in null backend). Not owned.
void SetMenuBackend(MenuBackend* backend);
MenuBackend& CurrentMenuBackend();

// The null backend: records what it is given; the menu loop answers with `choose` (0: the
// menu is closed without a choice).
class NullMenuBackend : public MenuBackend {
 public:
  void AttachWindow(WindowId window, int game_width, int game_height) override;
  void SetMenuBar(WindowId window, const std::vector<PlatformMenuEntry>* entries) override;
  void RunMenuLoop(WindowId window, i64 key) override;
  void SetStatusText(WindowId window, const std::string* utf8) override;
  int MenuBarHeight() override { return has_bar ? bar_height : 0; }
  int StatusBarHeight() override { return has_status ? status_height : 0; }

  WindowId window = 0;
  int game_width = 0, game_height = 0;
  bool has_bar = false;
  std::vector<PlatformMenuEntry> bar;
  int bar_updates = 0;
  bool has_status = false;
  std::string status;
  int bar_height = 20;
  int status_height = 20;
  std::vector<i64> loops;  // the key of every menu loop entered
  u32 choose = 0;
};
NullMenuBackend& NullMenu();

}  // namespace quenor
