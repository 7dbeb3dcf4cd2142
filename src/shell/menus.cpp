// The menu resources and the window's menu: parsing, item edits, and the bar handed to the platform.
#include "shell/menus.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "files/main_window.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "shell/resources.h"

namespace quenor {
namespace {

// Parses the menu resource text into trees of items, keeps one editable copy as the window's menu
// and converts it for the platform's bar. FindMenuResource parses once and shares the result;
// LoadWindowMenu copies from it, so edits never reach the resource. The item functions change only
// that copy, and the bar follows at the next DrawMenuBar, which SetMenuBarShown calls by itself.
// Text stays CP932 in the items and becomes UTF-8 in ToPlatform.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The word must end the line or be followed by a space, so "ITEMS" is not taken for "ITEM", and
// neither is "ITEM" followed by a tab.
bool StartsWithWord(std::string_view l, std::string_view word) {
  return l.substr(0, word.size()) == word && (l.size() == word.size() || l[word.size()] == ' ');
}

// The quoted text that is the whole rest of `rest`, converted to CP932.
bool QuotedRest(std::string_view rest, std::string* out) {
  // Anything but blanks after the closing quote fails the line, and so does text without an exact
  // CP932 form. The output is written only on success.
  size_t pos = 0;
  std::string utf8;
  if (!ParseQuotedText(rest, &pos, &utf8) || !Trim(rest.substr(pos)).empty()) return false;
  std::optional<std::string> cp = Utf8ToCp932Exact(utf8);
  if (!cp) return false;
  *out = *cp;
  return true;
}

// shown is true only while there is a menu; LoadWindowMenu and SetMenuBarShown both keep to this.
struct WindowMenu {
  std::unique_ptr<TMenu> menu;
  bool shown = false;
};
WindowMenu g;

// Searches depth first in menu order, so the first of several items with the same id wins. Popups
// and separators are passed over because their id is 0. The pointer returned dies when its list
// changes or the menu is replaced.
TMenuItem* FindIn(std::vector<TMenuItem>& items, u32 id) {
  for (TMenuItem& it : items) {
    if (!it.popup && !it.separator && it.id == id) return &it;
    if (TMenuItem* found = FindIn(it.children, id)) return found;
  }
  return nullptr;
}

// Returns straight after the erase, since the iterator is no longer valid. Only the first match
// goes, and a popup left without children stays.
bool DeleteIn(std::vector<TMenuItem>& items, u32 id) {
  for (auto i = items.begin(); i != items.end(); ++i) {
    if (!i->popup && !i->separator && i->id == id) {
      items.erase(i);
      return true;
    }
    if (DeleteIn(i->children, id)) return true;
  }
  return false;
}

std::vector<PlatformMenuEntry> ToPlatform(const std::vector<TMenuItem>& items) {
  std::vector<PlatformMenuEntry> out;
  for (const TMenuItem& it : items) {
    PlatformMenuEntry e;
    e.id = it.id;
    e.popup = it.popup;
    e.separator = it.separator;
    const TMenuLabel l = SplitMenuText(it.text);
    e.label = Cp932ToUtf8(l.label);
    e.hint = Cp932ToUtf8(l.hint);
    e.access_key = l.access_key;
    e.checked = it.checked;
    // Adds to the stored flag without changing it: 40016 is not in the built list, so such an item
    // is drawn grey even while IsMenuItemGrey answers false.
    e.grey = it.grey || (!it.popup && !it.separator && !IsMenuCommandBuilt(it.id));
    e.children = ToPlatform(it.children);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// On failure the output keeps the menus read so far, so the caller has to discard them.
bool ParseMenuResources(std::string_view text, std::vector<TMenu>* out, std::string* error) {
  out->clear();
  // The raw pointers hold because a list grows only while it is innermost, when no pointer to its
  // items' children is on the stack, and the menu list grows only while the stack is empty.
  std::vector<std::vector<TMenuItem>*> stack;  // the item list being filled, innermost last
  size_t start = 0;
  // The bound includes the end of the text: after a final newline one empty line is read and
  // skipped, then start passes the size and the loop ends. Empty text thus parses as no menus.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = Trim(text.substr(start, end - start));
    start = end + 1;
    if (l.empty() || l.front() == '#') continue;
    auto fail = [&] {
      *error = std::string(l);
      return false;
    };
    if (StartsWithWord(l, "MENU")) {
      const std::string name(Trim(l.substr(4)));
      if (!stack.empty() || name.empty() || name.find(' ') != std::string::npos) return fail();
      for (const TMenu& m : *out)
        if (m.name == name) return fail();
      out->push_back(TMenu{name, {}});
      stack.push_back(&out->back().items);
    } else if (stack.empty()) {
      return fail();
    } else if (StartsWithWord(l, "POPUP")) {
      TMenuItem it;
      it.popup = true;
      if (!QuotedRest(Trim(l.substr(5)), &it.text)) return fail();
      stack.back()->push_back(std::move(it));
      // Taken after the push, from the item's final place in the list; the local item has been
      // moved from.
      stack.push_back(&stack.back()->back().children);
    } else if (StartsWithWord(l, "ITEM")) {
      std::string_view rest = Trim(l.substr(4));
      size_t n = 0;
      while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
      // At most five digits, so the number is 99999 or less and the conversion below cannot
      // overflow or throw.
      if (n == 0 || n > 5) return fail();
      TMenuItem it;
      it.id = static_cast<u32>(std::stoul(std::string(rest.substr(0, n))));
      if (it.id == 0 || !QuotedRest(Trim(rest.substr(n)), &it.text)) return fail();
      stack.back()->push_back(std::move(it));
    } else if (l == "SEPARATOR") {
      TMenuItem it;
      it.separator = true;
      stack.back()->push_back(std::move(it));
    } else if (l == "END") {
      // Closes the innermost popup or the menu itself. The stack cannot be empty here, as that
      // case was refused above.
      stack.pop_back();
    } else {
      return fail();
    }
  }
  if (!stack.empty()) {
    *error = "missing END";
    return false;
  }
  return true;
}

// The list is never freed, so the pointers returned stay valid for the life of the process.
const TMenu* FindMenuResource(std::string_view name) {
  static std::once_flag once;
  static std::vector<TMenu>* menus = nullptr;
  std::call_once(once, [] {
    auto* m = new std::vector<TMenu>;
    std::string error;
    // One bad line empties the whole list, and then every lookup answers null instead of finding
    // half a menu.
    if (!ParseMenuResources(GetResourceFile("menus.txt"), m, &error)) m->clear();
    menus = m;
  });
  for (const TMenu& m : *menus)
    if (m.name == name) return &m;
  return nullptr;
}

bool LoadWindowMenu(std::string_view resource_name) {
  const TMenu* res = FindMenuResource(resource_name);
  if (!res) {
    g.menu.reset();
    g.shown = false;
    return false;
  }
  // The previous menu is destroyed here, and with it every pointer that GetWindowMenu or
  // FindMenuItem gave out.
  g.menu = std::make_unique<TMenu>(*res);
  g.shown = true;
  return true;
}

TMenu* GetWindowMenu() { return g.menu.get(); }

void SetMenuBarShown(bool shown) {
  // Asking for the bar without a menu leaves shown false.
  g.shown = shown && g.menu;
  DrawMenuBar();
}
bool IsMenuBarShown() { return g.shown; }

TMenuItem* FindMenuItem(u32 id) { return g.menu ? FindIn(g.menu->items, id) : nullptr; }
bool DeleteMenuItem(u32 id) { return g.menu && DeleteIn(g.menu->items, id); }
void EnableMenuItem(u32 id, bool enabled) {
  if (TMenuItem* it = FindMenuItem(id)) it->grey = !enabled;
}
void CheckMenuItem(u32 id, bool checked) {
  if (TMenuItem* it = FindMenuItem(id)) it->checked = checked;
}
bool IsMenuItemGrey(u32 id) {
  const TMenuItem* it = FindMenuItem(id);
  return it && it->grey;
}
bool IsMenuItemChecked(u32 id) {
  const TMenuItem* it = FindMenuItem(id);
  return it && it->checked;
}

// A new command has to be added to this table as well, or its item stays grey in the bar.
bool IsMenuCommandBuilt(u32 id) {
  // Every command the main window's command hook carries out (the setting dialogs, the about
  // box and the support page through its dialog service); any other id would do nothing.
  static constexpr u32 kBuilt[] = {40001, 40002, 40003, 40004, 40005, 40006, 40007, 40008, 40009, 40010, 40011,
                                   40012, 40013, 40014, 40015, 40017, 40018, 40019, 40020, 40021, 40022, 40023,
                                   40024, 40025, 40026, 40028, 40029, 40030, 40034, 40035, 40037, 40038, 40039,
                                   40040, 40041, 40042, 40045, 40046, 40047, 40048, 40049, 40050, 40052, 40053};
  return std::find(std::begin(kBuilt), std::end(kBuilt), id) != std::end(kBuilt);
}

void DrawMenuBar() {
  const WindowId w = GetMainWindow();
  if (!w) return;
  if (!g.menu || !g.shown) {
    // Null takes the bar away; the menu is kept, so showing it again brings back its edits.
    CurrentMenuBackend().SetMenuBar(w, nullptr);
    return;
  }
  const std::vector<PlatformMenuEntry> entries = ToPlatform(g.menu->items);
  // The entries live only until this function returns.
  CurrentMenuBackend().SetMenuBar(w, &entries);
}

// For example "E&xit\tAlt+F4" gives the label "Exit", the hint "Alt+F4" and the access key x.
TMenuLabel SplitMenuText(std::string_view text) {
  TMenuLabel out;
  std::string_view label = text;
  const size_t tab = SjisFind(text, '\t');
  if (tab != std::string_view::npos) {
    label = text.substr(0, tab);
    out.hint = std::string(text.substr(tab + 1));
  }
  for (size_t i = 0; i < label.size();) {
    // Steps by whole characters, so both bytes of a double-byte character go into the label
    // together.
    const size_t n = SjisCharBytes(label.substr(i));
    if (n == 1 && label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out.label.push_back('&');
        i += 2;
        continue;
      }
      // Only the first single mark before a one-byte character sets the key; later marks are just
      // dropped. The character itself is added to the label on the next turn, because only the
      // mark is stepped over.
      if (!out.access_key && i + 1 < label.size() && SjisCharBytes(label.substr(i + 1)) == 1) {
        const char c = label[i + 1];
        out.access_key = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
      ++i;
      continue;
    }
    out.label.append(label.substr(i, n));
    i += n;
  }
  return out;
}

void ResetWindowMenuForTests() { g = WindowMenu{}; }

}  // namespace quenor
