// The file chooser of the save and open dialogs drawn in the game window as an ImGui modal.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "platform/box.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/save_dialogs_imgui.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

// Shows a modal box over the game and blocks the caller until the player picks or types a name, or
// cancels. Ask converts the request to UTF-8 into a ChooserState on its own stack, and
// RunImGuiModal hands that state to DrawChooser on every frame. The state is the only link between
// the two: DrawChooser sets done, which ends the loop, and Ask then turns the field back into
// CP932. Where no modal can run, Ask passes the request to HeadlessFileChooserAnswer.
struct ChooserState {
  const FileChooserRequest* request = nullptr;
  std::string caption, filter;       // UTF-8
  std::vector<std::string> files;    // UTF-8
  std::vector<char> field;           // UTF-8, NUL-terminated
  int selected = -1;
  int frames = 0;
  bool done = false;
  bool cancelled = false;
};

// No key repeat is asked for, so a key held down counts once.
bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

void SetField(ChooserState* s, const std::string& utf8) {
  // Clearing first and copying at most size - 1 bytes keeps the last byte NUL, and leaves no tail
  // of a longer name behind a shorter one. The field must hold at least one byte.
  std::fill(s->field.begin(), s->field.end(), '\0');
  utf8.copy(s->field.data(), s->field.size() - 1);
}

// Control characters, characters a file name cannot hold and characters the game's code page
// lacks are not typed.
int FilterChar(ImGuiInputTextCallbackData* data) {
  const unsigned c = data->EventChar;
  // ImGui drops the character when the callback returns 1 and keeps it on 0.
  if (c < 0x20 || c == '\\' || c == '/') return 1;
  char utf8[5];
  return Utf8ToCp932Exact(ImTextCharToUtf8(utf8, c)) ? 0 : 1;
}

void DrawChooser(void* user) {
  auto* s = static_cast<ChooserState*>(user);
  if (s->done) return;
  ++s->frames;
  const ImGuiViewport* vp = DimGameAndCentreNextWindow();
  // Nine tenths of the window, at most 560: a window 600 wide gives 540, one 800 wide gives 560.
  const float width = vp->Size.x * 0.9f < 560.0f ? vp->Size.x * 0.9f : 560.0f;
  ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
  ImGui::SetNextWindowFocus();
  // ImGui takes the window's identity only from "###" onwards, so it is the same box whatever the
  // caption says.
  const std::string label = (s->caption.empty() ? std::string(" ") : s->caption) + "###chooser";
  ImGui::Begin(label.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::TextUnformatted(s->filter.c_str());
  bool answer = false;
  if (ImGui::BeginListBox("##files", ImVec2(-1, 10 * ImGui::GetTextLineHeightWithSpacing()))) {
    for (size_t i = 0; i < s->files.size(); ++i) {
      // The index as ID keeps two rows with equal text apart.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(s->files[i].c_str(), s->selected == static_cast<int>(i), ImGuiSelectableFlags_AllowDoubleClick)) {
        s->selected = static_cast<int>(i);
        SetField(s, s->files[i]);
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) answer = true;
      }
      ImGui::PopID();
    }
    ImGui::EndListBox();
  }
  // Focus is requested only in frames 1 to 3; asking on every frame would keep pulling it back to
  // the name box.
  if (s->frames <= 3) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-1);
  const bool entered = ImGui::InputText("##name", s->field.data(), s->field.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter |
                                            ImGuiInputTextFlags_AutoSelectAll,
                                        &FilterChar, s);
  ImGui::Spacing();
  const float button = 96;
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * button - ImGui::GetStyle().ItemSpacing.x);
  // Read after the list and the name box, so a name filled in during this frame already counts.
  const bool empty = s->field[0] == '\0';
  ImGui::BeginDisabled(empty);
  bool ok = ImGui::Button(s->request->save ? "保存##ok" : "開く##ok", ImVec2(button, 0));
  ImGui::EndDisabled();
  ImGui::SameLine();
  bool cancel = ImGui::Button("キャンセル", ImVec2(button, 0));
  // Keys count once the dialog has been on screen, so a key that opened it does not answer it.
  if (s->frames > 2) {
    ok = ok || entered || answer || Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter);
    cancel = cancel || Pressed(ImGuiKey_Escape);
  }
  // Cancel is tested first and wins when both answers come in one frame. Accepting an empty name
  // does nothing and the box stays open.
  if (cancel) {
    s->done = s->cancelled = true;
  } else if (ok && !empty) {
    s->done = true;
  }
  ImGui::End();
}

class InWindowFileChooser : public FileChooserBackend {
 public:
  std::optional<std::string> Ask(const FileChooserRequest& request) override {
    const WindowId win = MainSdlWindowId();
    // The checks run left to right, so the ImGui layer is made only on the main thread and outside
    // a frame, where the modal can start frames of its own.
    if (!IsMainThread() || !win || ImGuiHostInFrame() || !ImGuiHostInit(win)) return HeadlessFileChooserAnswer(request);
    ChooserState s;
    s.request = &request;
    s.caption = Cp932ToUtf8(request.caption);
    s.filter = Cp932ToUtf8(request.filter_label);
    for (const std::string& name : ListChooserFiles(request)) s.files.push_back(Cp932ToUtf8(name));
    // Room for every CP932 byte as three UTF-8 bytes (half-width kana), and the NUL.
    s.field.assign(request.max_bytes * 3 + 1, '\0');
    // The name is shortened while still in CP932, the encoding in which max_bytes counts, and
    // converted afterwards.
    SetField(&s, Cp932ToUtf8(request.initial_name.substr(0, SjisCutLength(request.initial_name, request.max_bytes))));
    // File names may hold characters beyond the font's usual ranges.
    std::string texts = s.caption + s.filter + s.field.data();
    for (const std::string& name : s.files) texts += name;
    EnsureImGuiGlyphs(texts);
    // The earlier text input setting is put back after the modal, however it ended.
    const bool text_input = IsTextInputEnabled();
    SetTextInputEnabled(true);
    const bool finished = RunImGuiModal(win, &DrawChooser, &s, [](void* u) { return static_cast<ChooserState*>(u)->done; });
    SetTextInputEnabled(text_input);
    // A window that went away before an answer counts as a cancel.
    if (!finished || s.cancelled) return std::nullopt;
    return Utf8ToCp932(s.field.data());
  }
};

}  // namespace

FileChooserBackend* GetInWindowFileChooserBackend() {
  static auto* backend = new InWindowFileChooser;
  return backend;
}

}  // namespace quenor
