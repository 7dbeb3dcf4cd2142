// The ImGui layer of the game window: context, fonts, event routing and the overlay frame.
#include "platform/sdl/imgui_host.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>
#include <set>
#include <vector>

#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {

// Keeps one ImGui context on top of one game window and lets other code draw in it through
// registered callbacks. ImGuiHostInit must succeed first; it hooks PaintOverlay into the window's
// painting and FilterEvent into its events. Each painting of that window then runs one whole ImGui
// frame, calling the drawers in turn, and a modal is a drawer plus a loop that pumps and presents
// until it is answered. All of this shares plain globals without a lock.
struct Drawer {
  int token;
  ImGuiDrawer fn;
  void* user;
};

WindowId g_window = 0;
bool g_ready = false;
std::vector<Drawer> g_drawers;
// Counting starts at 1 and goes on across a shutdown, so 0 names no drawer and an old token does
// not remove a newer one.
int g_next_token = 1;
// A count rather than a flag, so that a modal opened from another one does not free the input when
// it ends.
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
  // ImGui sees each event before the modal test, since the events withheld from the game are the
  // ones the box needs.
  if (g_ready) ImGui_ImplSDL2_ProcessEvent(&e);
  if (g_modal_depth == 0) return false;
  // A modal box owns the input, and the owner window cannot be closed under it.
  if (IsInputEvent(e.type) || e.type == SDL_QUIT) return true;
  // SDL reports a closing window as a window event as well as through SDL_QUIT, so both are held
  // back.
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
  return false;
}

// The font: the Japanese ranges, and the characters added since for the texts shown.
std::string g_font_file;
std::set<ImWchar> g_extra_glyphs;
std::set<ImWchar> g_missing_glyphs;  // asked for, not in the font file: not asked again
// The atlas keeps a pointer to the ranges until it is built, so they must outlive LoadFont.
ImVector<ImWchar> g_ranges;

void LoadFont() {
  ImGuiIO& io = ImGui::GetIO();
  // Frees the fonts loaded before; any ImFont pointer taken earlier is invalid from here on.
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesJapanese());
  for (ImWchar c : g_extra_glyphs) builder.AddChar(c);
  g_ranges.clear();
  builder.BuildRanges(&g_ranges);
  if (g_font_file.empty() || !io.Fonts->AddFontFromFileTTF(g_font_file.c_str(), 16.0f, nullptr, g_ranges.Data)) {
    std::fprintf(stderr, "imgui: no Japanese font found; boxes use the built-in font\n");
    io.Fonts->AddFontDefault();
  }
}

void PaintOverlay(WindowId id, SDL_Renderer*) {
  // With no drawers no frame is begun at all.
  if (!g_ready || id != g_window || g_drawers.empty()) return;
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  g_in_frame = true;
  // Runs over a copy, so a drawer may add or remove drawers. One added now first runs in the next
  // frame; one removed now may still run in this one.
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
    // Fontconfig needs both substitutions done on a pattern before it is matched.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) continue;
    FcChar8* path = nullptr;
    FcLangSet* langs = nullptr;
    // A match is only the closest face installed and may lack Japanese, so its languages are
    // checked. A difference in territory alone is accepted.
    const bool japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
    if (japanese && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    // The path belongs to the match, so it has been copied into the string before this.
    FcPatternDestroy(match);
    if (!file.empty()) break;
  }
  return file;
}

bool ImGuiHostInit(WindowId id) {
  // One window at a time: a call for another window fails until ImGuiHostShutdown has run.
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
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  g_font_file = FindJapaneseFontFile();
  g_extra_glyphs.clear();
  g_missing_glyphs.clear();
  LoadFont();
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
  // If another filter has been put in front, it stays and may still call FilterEvent, which now
  // passes everything on because the layer is not ready and the modal count is 0.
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

void EnsureImGuiGlyphs(std::string_view utf8) {
  // The atlas must not change while a frame is being built, and without a font file a rebuild
  // could add nothing.
  if (!g_ready || g_in_frame || g_font_file.empty()) return;
  ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
  if (!font) return;
  bool added = false;
  for (const char *p = utf8.data(), *end = p + utf8.size(); p < end;) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    // ImWchar is 16 bits wide by default, where U+1F600 would be cut to 0xF600, a different
    // character.
    if (c < 0x20 || c > 0xFFFF) continue;
    const auto w = static_cast<ImWchar>(c);
    if (font->FindGlyphNoFallback(w) || g_missing_glyphs.count(w) || g_extra_glyphs.count(w)) continue;
    g_extra_glyphs.insert(w);
    added = true;
  }
  if (!added) return;
  LoadFont();
  // Built here rather than at the next frame, because the check below looks up glyphs in the new
  // font.
  ImGui::GetIO().Fonts->Build();
  // The renderer makes the font texture again at its next frame.
  ImGui_ImplSDLRenderer_DestroyFontsTexture();
  // LoadFont destroyed the old font object, so the pointer must be fetched again.
  font = ImGui::GetIO().Fonts->Fonts[0];
  for (auto it = g_extra_glyphs.begin(); it != g_extra_glyphs.end();) {
    if (font->FindGlyphNoFallback(*it)) {
      ++it;
    } else {
      g_missing_glyphs.insert(*it);
      it = g_extra_glyphs.erase(it);
    }
  }
}

void PushImGuiModal() { ++g_modal_depth; }
void PopImGuiModal() {
  // A shutdown inside a modal has already set the count to 0. At -1 FilterEvent would see a modal
  // up and go on withholding input.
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
    // The box is usually answered during the present, so the wait is skipped and the caller gets
    // the result at once.
    if (!done(user)) WaitWindowEvents(16);
  }
  // The drawer goes before the last present below, so that present wipes the box from the window.
  RemoveImGuiDrawer(token);
  PopImGuiModal();
  const bool finished = done(user);
  if (GetSdlWindow(win)) PresentSdlWindow(win);
  return finished;
}

const ImGuiViewport* DimGameAndCentreNextWindow() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The background list lies beneath every ImGui window, so the game is darkened but the box is
  // not.
  ImGui::GetBackgroundDrawList()->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                                                IM_COL32(0, 0, 0, 110));
  // The pivot of 0.5 puts the box's own middle on the point: 400, 300 in an 800 by 600 viewport.
  // It applies to the next Begin, so the caller must open its box next.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  return vp;
}

}  // namespace quenor
