// The main window's menus: the menu resources, the window's menu with its removed, grey and
// checked items, the hidden menu bar, and the hand-over of the menu to the platform's bar.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

// One entry of a menu: a command (id), a drop-down (popup with children) or a separator.
struct TMenuItem {
  u32 id = 0;          // command id; 0 for popups and separators
  std::string text;    // CP932, "&" marks and a "\t" key hint as written
  bool popup = false;
  bool separator = false;
  bool grey = false;
  bool checked = false;
  std::vector<TMenuItem> children;
};

struct TMenu {
  std::string name;
  std::vector<TMenuItem> items;
};

// Reads the menu resource text. False (with the line in `error`) for a malformed line, an
// unbalanced END, a duplicate menu name or a text CP932 cannot spell.
bool ParseMenuResources(std::string_view text, std::vector<TMenu>* out, std::string* error);
// A menu of the built-in resources ("QUENOR_MAIN" ...), null when there is none.
const TMenu* FindMenuResource(std::string_view name);

// --- the window's menu (one menu, shown in the bar or remembered while the bar is hidden) ---
// Loads a copy of the resource as the window's menu and shows it in the bar. False when the
// resource does not exist (the window then has no menu).
bool LoadWindowMenu(std::string_view resource_name);
// The window's menu (null before LoadWindowMenu).
TMenu* GetWindowMenu();
// Shows or hides the menu bar; the menu itself is kept and edited either way.
void SetMenuBarShown(bool shown);
bool IsMenuBarShown();
// The item with a command id anywhere in the menu, null when removed or never there.
TMenuItem* FindMenuItem(u32 id);
// DeleteMenu by command: false when no such item.
bool DeleteMenuItem(u32 id);
// Grey or enable, check or uncheck (nothing for a missing item).
void EnableMenuItem(u32 id, bool enabled);
void CheckMenuItem(u32 id, bool checked);
bool IsMenuItemGrey(u32 id);     // false for a missing item
bool IsMenuItemChecked(u32 id);  // false for a missing item

// Commands whose features this build has; the others are drawn grey whatever their state.
bool IsMenuCommandBuilt(u32 id);

// Hands the menu as it stands to the platform's menu bar (DrawMenuBar).
void DrawMenuBar();

// The text as the bar shows it: "&" marks dropped ("&&" stays one "&"), split at the tab into
// label and key hint; the access key is the character after the first single "&" (lower case).
struct TMenuLabel {
  std::string label;  // CP932
  std::string hint;   // CP932
  char access_key = 0;
};
TMenuLabel SplitMenuText(std::string_view text);

// Tests: no window menu.
void ResetWindowMenuForTests();

}  // namespace quenor
