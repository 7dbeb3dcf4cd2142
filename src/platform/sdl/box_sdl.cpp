// The SDL_ShowMessageBox box backend: CP932 text converted to UTF-8 at the boundary, the main
// window as owner when the main thread shows it; a box in a window of our own when the system's
// box cannot be shown.
#include <SDL.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <vector>

#include "platform/sdl/box_sdl.h"

#include "platform/box.h"
#include "platform/sdl/box_imgui.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"

namespace quenor {

SDL_Window* SdlBoxOwner(u32 style) {
  if ((style & kBoxNoOwner) || !IsMainThread()) return nullptr;
  const WindowId main = MainSdlWindowId();
  return main ? GetSdlWindow(main) : nullptr;
}

std::string BoxCaption(std::string_view caption) { return caption.empty() ? std::string("quenor") : std::string(caption); }

namespace {

OwnBoxFrameHook g_frame_hook = nullptr;

// A video driver whose windows somebody can see.
bool DisplayShowsWindows() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d && SDL_strcmp(d, "dummy") != 0 && SDL_strcmp(d, "offscreen") != 0;
}

u32 EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

// The font of the box: a Japanese face with every character of its texts.
void LoadBoxFont(const TBoxFace& b) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesJapanese());
  builder.AddText(b.text.c_str());
  builder.AddText(b.caption.c_str());
  builder.AddText("再試行(R)キャンセルはい(Y)いいえ(N)×！？");
  static ImVector<ImWchar> ranges;  // the atlas keeps a pointer until it is built
  ranges.clear();
  builder.BuildRanges(&ranges);
  const std::string file = FindJapaneseFontFile();
  if (file.empty() || !io.Fonts->AddFontFromFileTTF(file.c_str(), 16.0f, nullptr, ranges.Data)) io.Fonts->AddFontDefault();
}

}  // namespace

void SetOwnBoxFrameHookForTests(OwnBoxFrameHook hook) { g_frame_hook = hook; }

int ShowBoxInOwnWindow(std::string_view text, std::string_view caption, u32 style) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
  TBoxFace b;
  b.text = Cp932ToUtf8(text);
  b.caption = Cp932ToUtf8(BoxCaption(caption));
  b.style = style;
  b.serial = 1;
  const Uint32 flags = SDL_WINDOW_SHOWN | ((style & kBoxTopmost) ? SDL_WINDOW_ALWAYS_ON_TOP : 0);
  SDL_Window* w = SDL_CreateWindow(b.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 160, flags);
  if (!w) return -1;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
  if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    SDL_DestroyWindow(w);
    return -1;
  }
  ImGuiContext* const before = ImGui::GetCurrentContext();
  ImGuiContext* const ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  LoadBoxFont(b);
  ImGui_ImplSDL2_InitForSDLRenderer(w);
  ImGui_ImplSDLRenderer_Init(r);
  SDL_RaiseWindow(w);

  const u32 id = SDL_GetWindowID(w);
  std::vector<SDL_Event> others;
  bool closed = false;
  int shown_w = 0, shown_h = 0;
  while (!b.result && !closed) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT && e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed = true;
      } else if (e.type == SDL_QUIT) {
        closed = true;  // the program is asked to end: the box answers as dismissed
        others.push_back(e);
      } else if (EventWindowId(e) == id) {
        ImGui_ImplSDL2_ProcessEvent(&e);
      } else {
        others.push_back(e);
      }
    }
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawBoxFace(&b);
    ImGui::Render();
    SDL_SetRenderDrawColor(r, 236, 236, 236, 255);
    SDL_RenderClear(r);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    if (g_frame_hook) g_frame_hook(w, r, b.frames);
    SDL_RenderPresent(r);
    // The window fits the box once it has been laid out.
    const int want_w = static_cast<int>(b.width) + 48, want_h = static_cast<int>(b.height) + 48;
    if (b.frames >= 2 && (want_w != shown_w || want_h != shown_h)) {
      shown_w = want_w;
      shown_h = want_h;
      SDL_SetWindowSize(w, want_w, want_h);
      SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    if (!b.result && !closed) SDL_WaitEventTimeout(nullptr, 16);
  }
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(ctx);
  ImGui::SetCurrentContext(before);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  for (SDL_Event& e : others) SDL_PushEvent(&e);
  return b.result ? b.result : DefaultBoxAnswer(style);
}

namespace {

class SdlBoxBackend : public BoxBackend {
 public:
  int Show(std::string_view text, std::string_view caption, u32 style) override {
    std::string t = Cp932ToUtf8(text), c = Cp932ToUtf8(BoxCaption(caption));
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (style & kBoxIconMask) {
      case kBoxIconError: flags = SDL_MESSAGEBOX_ERROR; break;
      case kBoxIconWarning: flags = SDL_MESSAGEBOX_WARNING; break;
      default: break;
    }
    // Return gives the first button, Escape the "escape" one: OK takes Esc, OK/Cancel and Retry/Cancel map
    // Esc to Cancel, and a Yes/No box closed by the window manager answers No.
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (style & kBoxButtonMask) {
      case kBoxRetryCancel:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultRetry, "Retry"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultCancel, "Cancel"};
        count = 2;
        break;
      case kBoxOkCancel:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultOk, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultCancel, "Cancel"};
        count = 2;
        break;
      case kBoxYesNo:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxResultYes, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxResultNo, "No"};
        count = 2;
        break;
      default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      kBoxResultOk, "OK"};
        count = 1;
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = SdlBoxOwner(style);
    data.title = c.c_str();
    data.message = t.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0) {
      SDL_Log("%s: %s", c.c_str(), t.c_str());
      // The desktop has no helper for the system's box: the player sees it in a window of ours.
      if (IsMainThread() && DisplayShowsWindows()) {
        const int own = ShowBoxInOwnWindow(text, caption, style);
        if (own > 0) return own;
      }
      return DefaultBoxAnswer(style);
    }
    return hit < 0 ? DefaultBoxAnswer(style) : hit;
  }
  // SDL's message box opens its own connection to the display and may run on any thread.
  bool ShowsOnAnyThread() const override { return true; }
};

}  // namespace

BoxBackend* GetSdlBoxBackend() {
  static SdlBoxBackend* backend = new SdlBoxBackend;
  return backend;
}

void SelectBoxBackendForDisplay() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  bool dummy = driver && SDL_strcmp(driver, "dummy") == 0;
  bool display = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
  SetBoxBackend(!dummy && display ? GetSdlBoxBackend() : nullptr);
}

}  // namespace quenor
