// The ImGui layer of the game window: context, fonts, event routing and the overlay frame.
#include "platform/sdl/imgui_host.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <vector>

#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {

struct Drawer {
  int token;
  ImGuiDrawer fn;
  void* user;
};

WindowId g_window = 0;
bool g_ready = false;
std::vector<Drawer> g_drawers;
int g_next_token = 1;
int g_modal_depth = 0;
bool g_in_frame = false;

bool IsInputEvent(u32 type) {
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPFILE:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
    case SDL_DROPTEXT:
      return true;
    default:
      return false;
  }
}

bool FilterEvent(const SDL_Event& e) {
  if (g_ready) ImGui_ImplSDL2_ProcessEvent(&e);
  if (g_modal_depth == 0) return false;
  // A modal box owns the input, and the owner window cannot be closed under it.
  if (IsInputEvent(e.type) || e.type == SDL_QUIT) return true;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
  return false;
}

void PaintOverlay(WindowId id, SDL_Renderer*) {
  if (!g_ready || id != g_window || g_drawers.empty()) return;
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  g_in_frame = true;
  const std::vector<Drawer> drawers = g_drawers;
  for (const Drawer& d : drawers) d.fn(d.user);
  g_in_frame = false;
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace

std::string FindJapaneseFontFile() {
  if (!FcInit()) return {};
  std::string file;
  for (const char* name : {"IPAGothic:lang=ja", "IPAPGothic:lang=ja", ":lang=ja"}) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pat) continue;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) continue;
    FcChar8* path = nullptr;
    FcLangSet* langs = nullptr;
    const bool japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
    if (japanese && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
    if (!file.empty()) break;
  }
  return file;
}

bool ImGuiHostInit(WindowId id) {
  if (g_ready) return g_window == id;
  SDL_Window* w = GetSdlWindow(id);
  SDL_Renderer* r = GetSdlRenderer(id);
  if (!w || !r) return false;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the layer is saved
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  const std::string font = FindJapaneseFontFile();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  if (font.empty() || !io.Fonts->AddFontFromFileTTF(font.c_str(), 16.0f, nullptr, io.Fonts->GetGlyphRangesJapanese())) {
    std::fprintf(stderr, "imgui: no Japanese font found; boxes use the built-in font\n");
    io.Fonts->AddFontDefault();
  }
  if (!ImGui_ImplSDL2_InitForSDLRenderer(w) || !ImGui_ImplSDLRenderer_Init(r)) {
    ImGui::DestroyContext();
    return false;
  }
  g_window = id;
  g_ready = true;
  SetSdlOverlayPainter(&PaintOverlay);
  SetSdlEventFilter(&FilterEvent);
  return true;
}

bool ImGuiHostReady() { return g_ready && GetSdlWindow(g_window) != nullptr; }
WindowId ImGuiHostWindow() { return g_window; }

void ImGuiHostShutdown() {
  if (!g_ready) return;
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g_ready = false;
  g_window = 0;
  g_drawers.clear();
  g_modal_depth = 0;
  SetSdlOverlayPainter(nullptr);
  if (GetSdlEventFilter() == &FilterEvent) SetSdlEventFilter(nullptr);
}

int AddImGuiDrawer(ImGuiDrawer fn, void* user) {
  const int t = g_next_token++;
  g_drawers.push_back({t, fn, user});
  return t;
}

void RemoveImGuiDrawer(int token) {
  std::erase_if(g_drawers, [token](const Drawer& d) { return d.token == token; });
}

bool ImGuiHostInFrame() { return g_in_frame; }

void PushImGuiModal() { ++g_modal_depth; }
void PopImGuiModal() {
  if (g_modal_depth > 0) --g_modal_depth;
}
bool ImGuiModalUp() { return g_modal_depth > 0; }

bool RunImGuiModal(WindowId win, ImGuiDrawer fn, void* user, bool (*done)(void* user)) {
  PushImGuiModal();
  const int token = AddImGuiDrawer(fn, user);
  while (!done(user) && GetSdlWindow(win)) {
    RunModalPump();
    CurrentWindowBackend().PumpPlatformEvents();
    if (done(user)) break;
    PresentSdlWindow(win);
    if (!done(user)) WaitWindowEvents(16);
  }
  RemoveImGuiDrawer(token);
  PopImGuiModal();
  const bool finished = done(user);
  if (GetSdlWindow(win)) PresentSdlWindow(win);
  return finished;
}

}  // namespace quenor
