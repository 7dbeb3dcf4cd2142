// Boxes drawn in the game window as ImGui modals, answered with the Win32 result codes.
#include "platform/sdl/box_imgui.h"

#include <imgui.h>

#include <string>
#include <vector>

#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

using BoxState = TBoxFace;

std::vector<BoxState*> g_stack;  // boxes up, innermost last: only that one is drawn
int g_serial = 0;

bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }
bool PressedScancode(SDL_Scancode sc) { return ImGui::IsKeyPressed(sc, false); }

}  // namespace

void DrawBoxFace(TBoxFace* b) {
  ++b->frames;
  const ImGuiViewport* vp = DimGameAndCentreNextWindow();
  ImGui::SetNextWindowFocus();
  const std::string label = (b->caption.empty() ? std::string(" ") : b->caption) + "###box" + std::to_string(b->serial);
  ImGui::Begin(label.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  const u32 icon = b->style & kBoxIconMask;
  if (icon == kBoxIconError) ImGui::TextColored(ImVec4(0.85f, 0.1f, 0.1f, 1), "×");
  else if (icon == kBoxIconWarning) ImGui::TextColored(ImVec4(0.9f, 0.6f, 0.0f, 1), "！");
  else if (icon == kBoxIconQuestion) ImGui::TextColored(ImVec4(0.1f, 0.3f, 0.9f, 1), "？");
  if (icon) ImGui::SameLine();
  const float wrap = vp->Size.x * 0.8f < 560.0f ? vp->Size.x * 0.8f : 560.0f;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  ImGui::TextUnformatted(b->text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Spacing();

  struct Button {
    const char* label;
    int result;
    SDL_Scancode shortcut;
  };
  std::vector<Button> buttons;
  int escape = 0;  // what Esc answers; 0: Esc does nothing (Yes/No has no way out but the buttons)
  switch (b->style & kBoxButtonMask) {
    case kBoxRetryCancel:
      buttons = {{"再試行(R)", kBoxResultRetry, SDL_SCANCODE_R}, {"キャンセル", kBoxResultCancel, SDL_SCANCODE_UNKNOWN}};
      escape = kBoxResultCancel;
      break;
    case kBoxOkCancel:
      buttons = {{"OK", kBoxResultOk, SDL_SCANCODE_UNKNOWN}, {"キャンセル", kBoxResultCancel, SDL_SCANCODE_UNKNOWN}};
      escape = kBoxResultCancel;
      break;
    case kBoxYesNo:
      buttons = {{"はい(Y)", kBoxResultYes, SDL_SCANCODE_Y}, {"いいえ(N)", kBoxResultNo, SDL_SCANCODE_N}};
      break;
    default:
      buttons = {{"OK", kBoxResultOk, SDL_SCANCODE_UNKNOWN}};
      escape = kBoxResultOk;
      break;
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (i) ImGui::SameLine();
    if (ImGui::Button(buttons[i].label, ImVec2(110, 0))) b->result = buttons[i].result;
    if (i == 0) ImGui::SetItemDefaultFocus();
  }
  // Keys count once the box has been on screen, so a key that opened it does not answer it.
  if (!b->result && b->frames > 2) {
    if (Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter) || Pressed(ImGuiKey_Space)) b->result = buttons[0].result;
    else if (escape && Pressed(ImGuiKey_Escape)) b->result = escape;
    for (const Button& bt : buttons)
      if (!b->result && bt.shortcut != SDL_SCANCODE_UNKNOWN && PressedScancode(bt.shortcut)) b->result = bt.result;
  }
  b->width = ImGui::GetWindowWidth();
  b->height = ImGui::GetWindowHeight();
  ImGui::End();
}

namespace {

void DrawBox(void* user) {
  auto* b = static_cast<BoxState*>(user);
  if (g_stack.empty() || g_stack.back() != b || b->result) return;
  DrawBoxFace(b);
}

class InWindowBoxBackend : public BoxBackend {
 public:
  int Show(std::string_view text, std::string_view caption, u32 style) override {
    const WindowId win = MainSdlWindowId();
    // Before the game window, off the main thread, or asked from inside an ImGui frame (a menu
    // handler): the system's own box.
    if (!IsMainThread() || !win || ImGuiHostInFrame() || !ImGuiHostInit(win))
      return GetSdlBoxBackend()->Show(text, caption, style);
    BoxState b;
    b.text = Cp932ToUtf8(text);
    b.caption = Cp932ToUtf8(caption);
    b.style = style;
    b.serial = ++g_serial;
    g_stack.push_back(&b);
    RunImGuiModal(win, &DrawBox, &b, [](void* u) { return static_cast<BoxState*>(u)->result != 0; });
    g_stack.pop_back();
    // A window that went away under the box answers as a dismissed box would.
    return b.result ? b.result : DefaultBoxAnswer(style);
  }
};

}  // namespace

BoxBackend* GetInWindowBoxBackend() {
  static auto* backend = new InWindowBoxBackend;
  return backend;
}

void InstallInWindowBoxBackend() { SetBoxBackend(GetInWindowBoxBackend()); }

}  // namespace quenor
