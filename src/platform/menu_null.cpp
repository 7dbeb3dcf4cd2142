// The menu-bar backend slot and the null backend that records the bar for tests.
#include "platform/menu.h"

#include "platform/window.h"

namespace quenor {
namespace {
// Null until a backend is installed, and again after SetMenuBackend(nullptr); CurrentMenuBackend
// then falls back to NullMenu().
MenuBackend* g_backend = nullptr;
}  // namespace

void SetMenuBackend(MenuBackend* backend) { g_backend = backend; }
MenuBackend& CurrentMenuBackend() { return g_backend ? *g_backend : NullMenu(); }

NullMenuBackend& NullMenu() {
  static auto* m = new NullMenuBackend;
  return *m;
}

void NullMenuBackend::AttachWindow(WindowId w, int gw, int gh) {
  window = w;
  game_width = gw;
  game_height = gh;
}

void NullMenuBackend::SetMenuBar(WindowId, const std::vector<PlatformMenuEntry>* entries) {
  has_bar = entries != nullptr;
  bar = entries ? *entries : std::vector<PlatformMenuEntry>{};
  ++bar_updates;
}

void NullMenuBackend::RunMenuLoop(WindowId w, i64 key) {
  loops.push_back(key);
  SendWindowMessage(w, WM_INITMENU, 0, 0);
  // Taken after WM_INITMENU, so a handler of that message can still set the choice, and cleared so
  // that it serves one loop: with 5 here, this loop posts command 5 and the next posts none.
  const u32 id = choose;
  choose = 0;
  // High word 0xFFFF with lParam 0 is the Win32 sign that the menu has closed.
  SendWindowMessage(w, WM_MENUSELECT, 0xFFFF0000u, 0);
  if (id) PostWindowMessage(w, WM_COMMAND, id, 0);
}

void NullMenuBackend::SetStatusText(WindowId, const std::string* utf8) {
  has_status = utf8 != nullptr;
  status = utf8 ? *utf8 : std::string();
}

}  // namespace quenor
