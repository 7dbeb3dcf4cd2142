// The text-entry dialog drawn in the game window as an ImGui modal: CP932 text with a byte limit.
#include "platform/sdl/entry_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/box.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

struct DialogState {
  const TextEntryRequest* request = nullptr;
  std::string caption, prompt;  // UTF-8
  std::vector<char> field;      // UTF-8, NUL-terminated
  std::string kept;             // the field as it stood after the last frame
  bool refocus = true;
  bool select_all = true;       // as the dialog opens the default text is selected, as a dialog's edit field is
  bool cursor_to_end = false;
  int frames = 0;
  bool done = false;
  bool cancelled = false;
};

// The CP932 bytes of one character (0 when CP932 has no such character).
size_t Cp932Bytes(std::string_view utf8_char) {
  const auto c = Utf8ToCp932Exact(utf8_char);
  return c ? c->size() : 0;
}

size_t Utf8CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

std::string Utf8Of(unsigned c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

int FieldCallback(ImGuiInputTextCallbackData* data) {
  auto* s = static_cast<DialogState*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    // Control characters and characters the game's code page cannot hold are not typed.
    if (data->EventChar < 0x20) return 1;
    return Cp932Bytes(Utf8Of(data->EventChar)) == 0 ? 1 : 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
    if (s->select_all) {
      data->SelectionStart = 0;
      data->CursorPos = data->SelectionEnd = data->BufTextLen;
    } else if (s->cursor_to_end) {
      data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
    }
    s->select_all = s->cursor_to_end = false;
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    // The longest prefix whose CP932 form fits the limit (a paste can overshoot it at once).
    size_t at = 0, bytes = 0;
    while (at < static_cast<size_t>(data->BufTextLen)) {
      const size_t n = Utf8CharLength(static_cast<unsigned char>(data->Buf[at]));
      const size_t b = Cp932Bytes(std::string_view(data->Buf + at, n));
      if (bytes + b > s->request->max_bytes) break;
      bytes += b;
      at += n;
    }
    if (at < static_cast<size_t>(data->BufTextLen)) data->DeleteChars(static_cast<int>(at), data->BufTextLen - static_cast<int>(at));
  }
  return 0;
}

bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

void DrawDialog(void* user) {
  auto* s = static_cast<DialogState*>(user);
  if (s->done) return;
  ++s->frames;
  DimGameAndCentreNextWindow();
  // The dialog's template is 187 x 69 dialog units: about 1.75 pixels each across at this size.
  const float width = 187 * 1.75f;
  ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
  ImGui::SetNextWindowFocus();
  const std::string label = (s->caption.empty() ? std::string(" ") : s->caption) + "###entry";
  ImGui::Begin(label.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * ImGui::GetStyle().WindowPadding.x);
  ImGui::TextUnformatted(s->prompt.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  // The field takes the keyboard as the dialog opens (a new window needs a frame or two to
  // settle) and again after Esc, which the field answers by letting the keyboard go.
  if (s->frames <= 3 || s->refocus) ImGui::SetKeyboardFocusHere();
  s->refocus = false;
  ImGui::SetNextItemWidth(-1);
  const bool entered = ImGui::InputText("##field", s->field.data(), s->field.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter |
                                            ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways,
                                        &FieldCallback, s);
  const bool escape = s->frames > 2 && Pressed(ImGuiKey_Escape);
  if (escape && !s->request->can_cancel) {
    // Esc also takes back what was typed since the field took the keyboard: the dialog has
    // no Cancel, so the text stays as it was.
    s->kept.copy(s->field.data(), s->field.size() - 1);
    s->field[std::min(s->kept.size(), s->field.size() - 1)] = '\0';
    s->refocus = true;
    s->cursor_to_end = true;
  }
  s->kept = s->field.data();
  ImGui::Spacing();
  const float button = 50 * 1.75f;
  const bool two = s->request->can_cancel;
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - button * (two ? 2 : 1) - (two ? ImGui::GetStyle().ItemSpacing.x : 0));
  bool ok = ImGui::Button("OK", ImVec2(button, 0));
  bool cancel = false;
  if (two) {
    ImGui::SameLine();
    cancel = ImGui::Button("キャンセル", ImVec2(button, 0));
  }
  // Keys count once the dialog has been on screen, so a key that opened it does not answer it.
  if (s->frames > 2) {
    ok = ok || entered || Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter);
    cancel = cancel || (two && escape);
  }
  if (ok || cancel) {
    s->done = true;
    s->cancelled = cancel && !ok;
  }
  ImGui::End();
}

class InWindowTextEntryBackend : public TextEntryBackend {
 public:
  std::optional<std::string> Ask(const TextEntryRequest& request) override {
    const WindowId win = MainSdlWindowId();
    if (!IsMainThread() || !win || ImGuiHostInFrame() || !ImGuiHostInit(win)) return HeadlessTextEntryAnswer(request);
    DialogState s;
    s.request = &request;
    s.caption = Cp932ToUtf8(request.caption);
    s.prompt = Cp932ToUtf8(request.prompt);
    // Room for every CP932 byte as three UTF-8 bytes (half-width kana), and the NUL.
    s.field.assign(request.max_bytes * 3 + 1, '\0');
    const std::string initial = Cp932ToUtf8(request.initial.substr(0, SjisCutLength(request.initial, request.max_bytes)));
    initial.copy(s.field.data(), s.field.size() - 1);
    const bool text_input = IsTextInputEnabled();
    SetTextInputEnabled(true);
    const bool finished = RunImGuiModal(win, &DrawDialog, &s, [](void* u) { return static_cast<DialogState*>(u)->done; });
    SetTextInputEnabled(text_input);
    // A window that went away under the dialog answers as the headless one would.
    if (!finished) return HeadlessTextEntryAnswer(request);
    if (s.cancelled) return std::nullopt;
    return Utf8ToCp932(s.field.data());
  }
};

}  // namespace

TextEntryBackend* GetInWindowTextEntryBackend() {
  static auto* backend = new InWindowTextEntryBackend;
  return backend;
}

void InstallInWindowTextEntryBackend() { SetTextEntryBackend(GetInWindowTextEntryBackend()); }

}  // namespace quenor
