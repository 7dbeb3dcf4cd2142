// The menu bar above the game area and the status strip below it, drawn with ImGui; the menu
// loop that a click on the bar, Alt, F10 or an access key starts.
#include "platform/sdl/menu_bar_imgui.h"

#include <imgui.h>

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

void DrawEntries(const std::vector<PlatformMenuEntry>& entries) {
  for (const PlatformMenuEntry& e : entries) {
    if (e.separator) {
      ImGui::Separator();
    } else if (e.popup) {
      if (ImGui::BeginMenu(e.label.c_str(), !e.grey)) {
        DrawEntries(e.children);
        ImGui::EndMenu();
      }
    } else {
      const bool clicked = ImGui::MenuItem(e.label.c_str(), e.hint.empty() ? nullptr : e.hint.c_str(), e.checked, !e.grey);
      // Enter chooses the item the keyboard stands on, as Space does.
      const bool entered = !e.grey && ImGui::IsItemFocused() &&
                           (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
      if (clicked || entered) {
        g.chosen = e.id;
        g.close = true;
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
          DrawEntries(e.children);
          ImGui::EndMenu();
        }
      } else if (ImGui::MenuItem(e.label.c_str(), nullptr, e.checked, !e.grey)) {
        g.chosen = e.id;
        g.close = true;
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
    if (!g.drawer) {
      g.drawer = AddImGuiDrawer(&DrawBar, nullptr);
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
    ImGuiIO& io = ImGui::GetIO();
    const int saved_flags = io.ConfigFlags;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    PushImGuiModal();
    while (!g.close && GetSdlWindow(window)) {
      RunModalPump();
      CurrentWindowBackend().PumpPlatformEvents();
      PresentSdlWindow(window);
      ++g.frames;
      if (g.any_open) g.opened_any = true;
      // The menu closes when none of it is open any more (a click elsewhere, Esc).
      if (g.frames > 2 && !g.any_open && (g.opened_any || g.frames > 10)) g.close = true;
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !g.any_open) g.close = true;
      if (!g.close) WaitWindowEvents(16);
    }
    PopImGuiModal();
    io.ConfigFlags = saved_flags;
    g.in_loop = false;
    g.open_title = -1;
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
