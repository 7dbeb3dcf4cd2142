// The menu bar above the game area and the status strip below it, drawn with ImGui; the menu
// loop that a click on the bar, Alt, F10 or an access key starts.
#include "platform/sdl/menu_bar_imgui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/window.h"

namespace quenor {
namespace {

struct BarState {
  WindowId window = 0;
  int game_w = 0, game_h = 0;
  bool has_bar = false;
  std::vector<PlatformMenuEntry> entries;
  bool has_status = false;
  std::string status;
  // Full screen: the bar is drawn over the image only while the strip shows, the status strip
  // not at all.
  bool full_screen = false;
  bool strip_shown = false;
  int drawer = 0;
  SdlEventFilter next_filter = nullptr;
  // The menu loop.
  bool in_loop = false;
  int open_title = -1;     // a title to open on the loop's first frame
  bool opened_any = false;  // some menu has been open in this loop
  bool any_open = false;    // some menu is open in this frame
  u32 chosen = 0;
  bool close = false;
  int frames = 0;
  std::vector<float> title_x;  // right edge of each title, as last drawn
  // The keyboard in the loop: the title whose drop-down is open, the highlighted item of the
  // drop-down and of each submenu opened from it (-1: none).
  int cur_title = -1;
  std::vector<int> sel;
  // The key that ended the loop: its repeats and its release are kept from the game.
  SDL_Scancode swallow = SDL_SCANCODE_UNKNOWN;
};
BarState g;

float FontHeight() {
  ImGuiIO& io = ImGui::GetIO();
  const float size = io.Fonts->Fonts.Size > 0 ? io.Fonts->Fonts[0]->FontSize : 13.0f;
  return size + ImGui::GetStyle().FramePadding.y * 2.0f;
}

int BarHeight() { return g.has_bar && ImGuiHostReady() ? static_cast<int>(FontHeight() + 0.5f) : 0; }
int StatusHeight() { return g.has_status && ImGuiHostReady() ? static_cast<int>(FontHeight() + 4.5f) : 0; }
bool BarVisible() { return g.has_bar && (!g.full_screen || g.strip_shown); }
// The room the strips take in the window as it is laid out now.
int BarRoom() { return BarVisible() ? BarHeight() : 0; }
int StatusRoom() { return g.full_screen ? 0 : StatusHeight(); }

// The bar changed: the window is drawn again at once (the game layer as it stands).
void Repaint() {
  if (!ImGuiHostInFrame() && GetSdlWindow(g.window)) PresentSdlWindow(g.window);
}

// The client area is what the strips leave of the window as it is.
void FitClientArea() {
  SDL_Window* w = GetSdlWindow(g.window);
  if (!w) return;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w, &cw, &ch);
  const int top = BarRoom();
  SetSdlClientArea(g.window, SDL_Rect{0, top, cw, std::max(1, ch - top - StatusRoom())});
}

// The window is the game area with the strips that are shown: the game area keeps its size
// (in full screen the window keeps the screen's).
void Layout() {
  SDL_Window* w = GetSdlWindow(g.window);
  if (!w) return;
  if (g.full_screen) {
    FitClientArea();
    Repaint();
    return;
  }
  const SDL_Rect now = GetSdlClientArea(g.window);
  if (now.w > 0 && now.h > 0) {
    g.game_w = now.w;
    g.game_h = now.h;
  }
  const int bar = BarHeight();
  const int total = bar + g.game_h + StatusHeight();
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w, &cw, &ch);
  if (cw != g.game_w || ch != total) SDL_SetWindowSize(w, g.game_w, total);
  SetSdlClientArea(g.window, SDL_Rect{0, bar, g.game_w, g.game_h});
  Repaint();
}

bool Usable(const PlatformMenuEntry& e) { return !e.separator && !e.grey; }

// The next usable item after `from` going by `step` (round the ends); from -1 the first (or last).
int NextUsable(const std::vector<PlatformMenuEntry>& items, int from, int step) {
  const int n = static_cast<int>(items.size());
  int i = from < 0 ? (step > 0 ? -1 : n) : from;
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (Usable(items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

// The items of the open drop-down (level 0) or of the submenu open at `level`.
const std::vector<PlatformMenuEntry>* LevelItems(size_t level) {
  if (g.cur_title < 0 || g.cur_title >= static_cast<int>(g.entries.size())) return nullptr;
  const std::vector<PlatformMenuEntry>* items = &g.entries[static_cast<size_t>(g.cur_title)].children;
  for (size_t k = 0; k < level; ++k) {
    const int i = g.sel[k];
    if (i < 0 || i >= static_cast<int>(items->size()) || !(*items)[static_cast<size_t>(i)].popup) return nullptr;
    items = &(*items)[static_cast<size_t>(i)].children;
  }
  return items;
}

// Opens the drop-down of title `t` (the keyboard on its first usable item when `first`).
void OpenTitle(int t, bool first) {
  g.cur_title = t;
  g.open_title = t;
  const PlatformMenuEntry& e = g.entries[static_cast<size_t>(t)];
  g.sel.assign(1, first && e.popup ? NextUsable(e.children, -1, 1) : -1);
}

// The neighbouring title with a drop-down, round the ends.
void SwitchTitle(int step) {
  const int n = static_cast<int>(g.entries.size());
  int i = g.cur_title;
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    const PlatformMenuEntry& e = g.entries[static_cast<size_t>(i)];
    if (e.popup && Usable(e)) {
      if (i != g.cur_title) {
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        OpenTitle(i, true);
      }
      return;
    }
  }
}

void Choose(u32 id, SDL_Scancode key) {
  g.chosen = id;
  g.close = true;
  g.swallow = key;
}

bool KeyPressed(ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), true); }

// The menu keys as the system's menus take them: Up and Down move along the usable items,
// Right opens a submenu or goes to the next menu, Left closes a submenu or goes to the one
// before, Enter or an item's access key chooses it, Esc closes a submenu or the whole menu.
void HandleMenuKeys() {
  if (g.sel.empty()) return;
  const size_t level = g.sel.size() - 1;
  const std::vector<PlatformMenuEntry>* items = LevelItems(level);
  if (!items) return;
  const int cur = g.sel[level];
  const PlatformMenuEntry* on = cur >= 0 && cur < static_cast<int>(items->size()) ? &(*items)[static_cast<size_t>(cur)] : nullptr;
  if (on && !Usable(*on)) on = nullptr;
  auto enter = [](const PlatformMenuEntry& e, SDL_Scancode key) {
    if (e.popup) g.sel.push_back(NextUsable(e.children, -1, 1));
    else Choose(e.id, key);
  };
  bool used = true;
  if (KeyPressed(ImGuiKey_DownArrow)) {
    g.sel[level] = NextUsable(*items, cur, 1);
  } else if (KeyPressed(ImGuiKey_UpArrow)) {
    g.sel[level] = NextUsable(*items, cur, -1);
  } else if (KeyPressed(ImGuiKey_RightArrow)) {
    if (on && on->popup) enter(*on, SDL_SCANCODE_UNKNOWN);
    else SwitchTitle(1);
  } else if (KeyPressed(ImGuiKey_LeftArrow)) {
    if (level > 0) g.sel.pop_back();
    else SwitchTitle(-1);
  } else if (ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, false) || ImGui::IsKeyPressed(SDL_SCANCODE_KP_ENTER, false)) {
    if (on) enter(*on, ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, false) ? SDL_SCANCODE_RETURN : SDL_SCANCODE_KP_ENTER);
  } else if (ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, false)) {
    if (level > 0) {
      g.sel.pop_back();
    } else {
      g.close = true;
      g.swallow = SDL_SCANCODE_ESCAPE;
    }
  } else {
    used = false;
    for (int k = 0; k < 26 && !used; ++k) {
      const auto sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + k);
      if (!ImGui::IsKeyPressed(sc, false)) continue;
      used = true;
      for (size_t i = 0; i < items->size(); ++i) {
        const PlatformMenuEntry& e = (*items)[i];
        if (Usable(e) && e.access_key == static_cast<char>('a' + k)) {
          g.sel[level] = static_cast<int>(i);
          enter(e, sc);
          break;
        }
      }
    }
  }
  // A keyboard in charge: the pointer where it stands no longer picks items or menus.
  if (used) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
  // Submenus the keys closed are closed in ImGui too.
  if (ImGui::GetCurrentContext()->OpenPopupStack.Size > static_cast<int>(g.sel.size()))
    ImGui::ClosePopupToLevel(static_cast<int>(g.sel.size()), false);
}

// The keyboard's item: drawn under the item, as the pointer's is.
void DrawHighlight() {
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x - st.ItemSpacing.x * 0.5f, p.y - st.ItemSpacing.y * 0.5f),
                                            ImVec2(right + st.ItemSpacing.x * 0.5f,
                                                   p.y + ImGui::GetTextLineHeight() + st.ItemSpacing.y * 0.5f),
                                            ImGui::GetColorU32(ImGuiCol_HeaderHovered));
}

void DrawEntries(const std::vector<PlatformMenuEntry>& entries, size_t level) {
  for (size_t idx = 0; idx < entries.size(); ++idx) {
    const PlatformMenuEntry& e = entries[idx];
    const int i = static_cast<int>(idx);
    const bool keyed = g.in_loop && level < g.sel.size() && g.sel[level] == i;
    if (keyed && !e.separator) DrawHighlight();
    if (e.separator) {
      ImGui::Separator();
    } else if (e.popup) {
      if (g.in_loop && keyed && level + 1 < g.sel.size() && !ImGui::IsPopupOpen(e.label.c_str()))
        ImGui::OpenPopup(e.label.c_str());
      if (ImGui::BeginMenu(e.label.c_str(), !e.grey)) {
        // A submenu the pointer opened becomes the keyboard's too.
        if (g.in_loop && level + 1 >= g.sel.size() && level < g.sel.size()) {
          g.sel[level] = i;
          g.sel.push_back(-1);
        }
        DrawEntries(e.children, level + 1);
        ImGui::EndMenu();
      }
    } else {
      if (ImGui::MenuItem(e.label.c_str(), e.hint.empty() ? nullptr : e.hint.c_str(), e.checked, !e.grey))
        Choose(e.id, SDL_SCANCODE_UNKNOWN);
      // The pointer moving onto an item takes the keyboard's place there.
      if (g.in_loop && level < g.sel.size() && Usable(e) && ImGui::IsItemHovered() &&
          (ImGui::GetIO().MouseDelta.x != 0 || ImGui::GetIO().MouseDelta.y != 0)) {
        g.sel[level] = i;
        g.sel.resize(level + 1);
      }
    }
  }
}

int TitleIndexForKey(i64 key) {
  if (key <= 0) return g.entries.empty() ? -1 : 0;
  for (size_t i = 0; i < g.entries.size(); ++i)
    if (g.entries[i].access_key == static_cast<char>(key) && !g.entries[i].grey) return static_cast<int>(i);
  return -1;
}

void DrawBar(void*) {
  if (BarVisible() && ImGui::BeginMainMenuBar()) {
    g.title_x.assign(g.entries.size(), 0.0f);
    g.any_open = false;
    if (g.in_loop && g.open_title < 0) HandleMenuKeys();
    // Outside the menu loop the bar is a picture: the loop is where it takes input.
    if (!g.in_loop) {
      ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
      ImGui::BeginDisabled(true);
    }
    for (size_t i = 0; i < g.entries.size(); ++i) {
      const PlatformMenuEntry& e = g.entries[i];
      if (e.separator) continue;
      if (g.in_loop && g.open_title == static_cast<int>(i) && e.popup) ImGui::OpenPopup(e.label.c_str());
      if (!g.in_loop && e.grey) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      if (e.popup) {
        if (ImGui::BeginMenu(e.label.c_str(), !e.grey)) {
          g.any_open = true;
          // The pointer opened another menu: the keyboard goes there too.
          if (g.in_loop && g.cur_title != static_cast<int>(i)) {
            g.cur_title = static_cast<int>(i);
            g.sel.assign(1, -1);
          }
          DrawEntries(e.children, 0);
          ImGui::EndMenu();
        }
      } else if (ImGui::MenuItem(e.label.c_str(), nullptr, e.checked, !e.grey)) {
        Choose(e.id, SDL_SCANCODE_UNKNOWN);
      }
      if (!g.in_loop && e.grey) ImGui::PopStyleColor();
      g.title_x[i] = ImGui::GetItemRectMax().x;
    }
    if (g.in_loop) {
      if (g.open_title >= 0 && !g.entries[g.open_title].popup && !g.entries[g.open_title].grey) {
        g.chosen = g.entries[g.open_title].id;  // a command on the bar itself
        g.close = true;
      }
      g.open_title = -1;
    } else {
      ImGui::EndDisabled();
      ImGui::PopStyleVar();
    }
    ImGui::EndMainMenuBar();
  }
  if (g.has_status && !g.full_screen) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + vp->Size.y - static_cast<float>(StatusHeight())));
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x, static_cast<float>(StatusHeight())));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 2));
    ImGui::Begin("##status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::TextUnformatted(g.status.c_str());
    ImGui::End();
    ImGui::PopStyleVar();
  }
}

// A click on the bar starts the menu loop; the click itself goes no further than ImGui.
bool Filter(const SDL_Event& e) {
  const bool taken = g.next_filter ? g.next_filter(e) : false;
  if (g.in_loop && (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN))
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
  if (!g.in_loop && g.swallow != SDL_SCANCODE_UNKNOWN && (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) &&
      e.key.keysym.scancode == g.swallow) {
    if (e.type == SDL_KEYUP) g.swallow = SDL_SCANCODE_UNKNOWN;
    return true;
  }
  if (taken || g.in_loop || !BarVisible() || ImGuiModalUp()) return taken;
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
      WindowIdFromSdl(e.button.windowID) == g.window && e.button.y < BarHeight()) {
    int title = -1;
    for (size_t i = 0; i < g.title_x.size(); ++i)
      if (e.button.x < g.title_x[i]) {
        title = static_cast<int>(i);
        break;
      }
    g.open_title = title;
    PostWindowMessage(g.window, WM_SYSCOMMAND, SC_MOUSEMENU, -1);
    return true;
  }
  if ((e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION) && WindowIdFromSdl(e.button.windowID) == g.window &&
      (e.type == SDL_MOUSEBUTTONUP ? e.button.y : e.motion.y) < BarHeight())
    return e.type == SDL_MOUSEBUTTONUP;
  return false;
}

class ImGuiMenuBackend : public MenuBackend {
 public:
  void AttachWindow(WindowId window, int game_width, int game_height) override {
    g.window = window;
    g.game_w = game_width;
    g.game_h = game_height;
    if (!ImGuiHostInit(window)) return;
    // Once per ImGui layer (a new one after the layer was shut down) and per event chain.
    RemoveImGuiDrawer(g.drawer);
    g.drawer = AddImGuiDrawer(&DrawBar, nullptr);
    if (GetSdlEventFilter() != &Filter) {
      g.next_filter = GetSdlEventFilter();
      SetSdlEventFilter(&Filter);
    }
    Layout();
  }
  void SetMenuBar(WindowId window, const std::vector<PlatformMenuEntry>* entries) override {
    if (window != g.window) return;
    const bool had = g.has_bar;
    g.has_bar = entries != nullptr;
    g.entries = entries ? *entries : std::vector<PlatformMenuEntry>{};
    if (had != g.has_bar) Layout();
    else Repaint();
  }
  void RunMenuLoop(WindowId window, i64 key) override {
    if (window != g.window || !g.has_bar || g.in_loop || !ImGuiHostReady() || ImGuiHostInFrame()) return;
    SendWindowMessage(window, WM_INITMENU, 0, 0);
    if (key >= 0) g.open_title = TitleIndexForKey(key);
    if (g.open_title < 0) {
      SendWindowMessage(window, WM_MENUSELECT, 0xFFFF0000u, 0);
      return;
    }
    g.in_loop = true;
    g.chosen = 0;
    g.close = false;
    g.frames = 0;
    g.opened_any = false;
    g.swallow = SDL_SCANCODE_UNKNOWN;
    OpenTitle(g.open_title, false);
    ImGuiIO& io = ImGui::GetIO();
    const int saved_flags = io.ConfigFlags;
    // The loop's own key handling moves in the menus; ImGui's navigation stays off.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    PushImGuiModal();
    while (!g.close && GetSdlWindow(window)) {
      RunModalPump();
      CurrentWindowBackend().PumpPlatformEvents();
      PresentSdlWindow(window);
      ++g.frames;
      if (g.any_open) g.opened_any = true;
      // The menu closes when none of it is open any more (a click elsewhere, Esc).
      if (g.frames > 2 && !g.any_open && (g.opened_any || g.frames > 10)) g.close = true;
      if (!g.close) WaitWindowEvents(16);
    }
    PopImGuiModal();
    io.ConfigFlags = saved_flags;
    g.in_loop = false;
    g.open_title = -1;
    g.cur_title = -1;
    g.sel.clear();
    // Nothing of the menu stays open (nor drawn) once the loop is over.
    if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
    if (GetSdlWindow(window)) PresentSdlWindow(window);
    SendWindowMessage(window, WM_MENUSELECT, 0xFFFF0000u, 0);
    if (g.chosen) PostWindowMessage(window, WM_COMMAND, g.chosen, 0);
  }
  void SetStatusText(WindowId window, const std::string* utf8) override {
    if (window != g.window) return;
    const bool had = g.has_status;
    g.has_status = utf8 != nullptr;
    g.status = utf8 ? *utf8 : std::string();
    if (had != g.has_status) Layout();
    else Repaint();
  }
  int MenuBarHeight() override { return BarHeight(); }
  int StatusBarHeight() override { return StatusHeight(); }
};

}  // namespace

void SetImGuiMenuBarLayout(WindowId window, bool full_screen, bool strip_shown) {
  if (window != g.window) return;
  g.full_screen = full_screen;
  g.strip_shown = full_screen && strip_shown;
  FitClientArea();
  Repaint();
}

MenuBackend* GetImGuiMenuBackend() {
  static auto* backend = new ImGuiMenuBackend;
  return backend;
}

}  // namespace quenor
