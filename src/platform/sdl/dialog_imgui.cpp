// Dialogs drawn as ImGui modals in the game window: the controls of a TDialog at their places,
// the player's input turned into the dialog's actions between frames, canvases as textures.
#include "platform/sdl/dialog_imgui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/box.h"
#include "platform/clock.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

using Kind = TDialogControlKind;

// Runs a TDialog as a modal in the game window. RunImGuiModal is handed two callbacks: DrawDialog
// draws the controls for one frame and queues what the player did as actions, and BetweenFrames
// runs those actions outside the ImGui frame, followed by posted commands, timers, canvas paints
// and new glyphs. Both share one Session, which lives on the stack of Run and holds the texture,
// tab and edit state that must outlast a frame. Pages are dialogs themselves, drawn by the same
// recursive code, so that state is keyed by dialog and control id. Without a usable window the
// dialog is cancelled.
struct CanvasTexture {
  SDL_Texture* texture = nullptr;
  u32 version = 0;
  i32 width = 0, height = 0;
};

// The tab starts at -1, which no tab index equals, so a new bar is steered to the dialog's
// selection on its first frame.
struct TabState {
  i32 shown = -1;  // the tab the bar shows
};

struct EditState {
  std::string model;       // the control's text when the buffer was filled (CP932)
  std::vector<char> buffer;  // UTF-8, NUL-terminated
};

struct Session {
  TDialog* dialog = nullptr;
  SDL_Renderer* renderer = nullptr;
  int frames = 0;
  // Starts at the highest value so that the first BetweenFrames gathers the glyphs before anything
  // is drawn.
  u32 text_version = ~0u;
  std::vector<std::function<void()>> actions;  // gathered in a frame, run between frames
  std::map<std::pair<const TDialog*, i32>, CanvasTexture> canvases;
  std::map<std::pair<const TDialog*, i32>, TabState> tabs;
  std::map<std::pair<const TDialog*, i32>, EditState> edits;
  std::unordered_map<std::string, std::string> utf8;  // CP932 text -> UTF-8
  std::map<i32, SDL_Rect> rects;                      // control id -> last drawn rectangle
  std::map<std::pair<i32, i32>, SDL_Rect> item_rects;  // (combo id, item) -> rectangle
};

Session* g_session = nullptr;  // the dialog up now (the queries of the tests read it)

// Cached for the life of the session, as the texts are needed again frame after frame. The
// returned reference stays good while other texts are added, because an unordered_map does not
// move its elements on a rehash.
const std::string& Utf8(Session* s, const std::string& cp932) {
  auto it = s->utf8.find(cp932);
  if (it == s->utf8.end()) it = s->utf8.emplace(cp932, Cp932ToUtf8(cp932)).first;
  return it->second;
}

// A label with the control's own id, so that equal texts stay apart.
std::string Label(Session* s, const TDialogControl& c, const void* owner) {
  // ImGui shows the part before the ## and takes the whole string as the widget's id. Callers that
  // want no visible text pass the label from the ## on.
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, "##%p.%d", owner, c.def.id);
  return Utf8(s, c.text) + suffix;
}

ImVec2 UnitsToPixels(float x, float y) { return ImVec2(x * kDialogUnitX, y * kDialogUnitY); }

void Remember(Session* s, i32 id, ImVec2 min, ImVec2 max) {
  if (id < 0) return;
  s->rects[id] = SDL_Rect{static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x - min.x),
                          static_cast<int>(max.y - min.y)};
}

bool Cp932Char(ImWchar c) {
  char utf8[5] = {};
  ImTextCharToUtf8(utf8, c);
  return Utf8ToCp932Exact(utf8).has_value();
}

int EditFilter(ImGuiInputTextCallbackData* data) {
  // Control characters and characters the game's code page cannot hold are not typed.
  if (data->EventChar < 0x20) return 1;
  return Cp932Char(data->EventChar) ? 0 : 1;
}

SDL_Texture* CanvasTextureOf(Session* s, const TDialog* d, const TDialogControl& c) {
  CanvasTexture& t = s->canvases[{d, c.def.id}];
  const TDialogCanvas& cv = c.canvas;
  if (cv.width <= 0 || cv.height <= 0) return nullptr;
  if (!t.texture || t.width != cv.width || t.height != cv.height) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    t.texture = SDL_CreateTexture(s->renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STATIC, cv.width, cv.height);
    t.width = cv.width;
    t.height = cv.height;
    // One less than the current version counts as out of date, so the upload below follows at
    // once: for version 7 it holds 6.
    t.version = cv.version - 1;
  }
  // A 10 by 4 canvas needs 120 bytes. With fewer in the buffer the upload is skipped and the old
  // version kept, so the next frame tries again.
  if (t.texture && t.version != cv.version && cv.bgr.size() >= static_cast<size_t>(cv.width) * cv.height * 3) {
    SDL_UpdateTexture(t.texture, nullptr, cv.bgr.data(), cv.width * 3);
    t.version = cv.version;
  }
  return t.texture;
}

void DrawStatic(Session* s, const TDialogControl& c, ImVec2 at, ImVec2 size) {
  const std::string& text = Utf8(s, c.text);
  if (!c.def.centred) {
    ImGui::SetCursorPos(at);
    ImGui::PushTextWrapPos(at.x + size.x);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    return;
  }
  // Each line centred across the control.
  float y = at.y;
  // The <= lets a trailing newline give one last empty line: for "A\n" the passes start at 0 and
  // 2, and the next start, 3, ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const float w = ImGui::CalcTextSize(line.c_str()).x;
    ImGui::SetCursorPos(ImVec2(at.x + std::max(0.0f, (size.x - w) / 2), y));
    ImGui::TextUnformatted(line.c_str());
    y += ImGui::GetTextLineHeight();
    start = end + 1;
  }
}

void DrawGroup(Session* s, const TDialogControl& c, ImVec2 at, ImVec2 size) {
  // Draw list calls take screen positions, hence the window origin. The top edge sits half a text
  // line down so that it meets the caption at mid-height; the background patch then breaks the
  // line before the text goes on top.
  const ImVec2 origin = ImGui::GetWindowPos();
  const float half = ImGui::GetTextLineHeight() / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRect(ImVec2(origin.x + at.x, origin.y + at.y + half), ImVec2(origin.x + at.x + size.x, origin.y + at.y + size.y),
              ImGui::GetColorU32(ImGuiCol_Border));
  const std::string& text = Utf8(s, c.text);
  if (text.empty()) return;
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  const ImVec2 t0(origin.x + at.x + 6, origin.y + at.y);
  dl->AddRectFilled(ImVec2(t0.x - 2, t0.y), ImVec2(t0.x + ts.x + 2, t0.y + ts.y), ImGui::GetColorU32(ImGuiCol_WindowBg));
  dl->AddText(t0, ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
}

void DrawLink(Session* s, TDialog* d, const TDialogControl& c, ImVec2 at, ImVec2 size) {
  const std::string& text = Utf8(s, c.text);
  if (text.empty()) return;
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  // Centred across the control, from its top, in pure blue and underlined.
  const ImVec2 pos(at.x + (size.x - ts.x) / 2, at.y);
  ImGui::SetCursorPos(pos);
  ImGui::TextColored(ImVec4(0, 0, 1, 1), "%s", text.c_str());
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Drawn through the draw list, the underline is not an item, so the hover and click tests below
  // still refer to the text.
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y), IM_COL32(0, 0, 255, 255));
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
    const i32 id = c.def.id;
    // The action takes the id and not the control, because it runs after the frame, when earlier
    // actions may have changed the controls.
    s->actions.push_back([d, id] { PlayerClick(*d, id); });
  }
}

void DrawEdit(Session* s, TDialog* d, const TDialogControl& c, ImVec2 size) {
  EditState& e = s->edits[{d, c.def.id}];
  const size_t limit = c.def.limit > 0 ? static_cast<size_t>(c.def.limit) : 259;
  // The field is filled again when the procedure changed its text (typing keeps the two equal).
  if (e.buffer.empty() || e.model != c.text) {
    e.model = c.text;
    const std::string utf8 = Utf8(s, c.text);
    // One CP932 byte can become three UTF-8 bytes (half-width katakana), so the default limit of
    // 259 bytes gives 778 with the NUL, which the copy below leaves in place.
    e.buffer.assign(limit * 3 + 1, '\0');
    utf8.copy(e.buffer.data(), e.buffer.size() - 1);
  }
  ImGui::SetNextItemWidth(size.x);
  const std::string label = Label(s, c, d);
  // The visible part is left out of the label since it changes with typing; with it the field
  // would get a new id at each change and lose its focus.
  if (ImGui::InputText(label.c_str() + label.find("##"), e.buffer.data(), e.buffer.size(),
                       ImGuiInputTextFlags_CallbackCharFilter, &EditFilter)) {
    std::string cp932 = Utf8ToCp932(e.buffer.data());
    // The model is set to the text the action will hand over, so in the next frame it equals the
    // control's text and the buffer is left alone, unless the procedure put something else there.
    e.model = cp932.substr(0, SjisCutLength(cp932, limit));
    const i32 id = c.def.id;
    s->actions.push_back([d, id, text = e.model] { PlayerType(*d, id, text); });
  }
}

void DrawCombo(Session* s, TDialog* d, const TDialogControl& c, ImVec2 size) {
  const std::string label = Label(s, c, d);
  const std::string preview =
      c.selection >= 0 && c.selection < static_cast<i32>(c.items.size()) ? Utf8(s, c.items[c.selection]) : std::string();
  ImGui::SetNextItemWidth(size.x);
  if (ImGui::BeginCombo(label.c_str() + label.find("##"), preview.c_str())) {
    for (size_t i = 0; i < c.items.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const bool chosen = ImGui::Selectable(Utf8(s, c.items[i]).c_str(), static_cast<i32>(i) == c.selection);
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      s->item_rects[{c.def.id, static_cast<i32>(i)}] =
          SDL_Rect{static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x - min.x), static_cast<int>(max.y - min.y)};
      if (chosen) {
        const i32 id = c.def.id, index = static_cast<i32>(i);
        s->actions.push_back([d, id, index] { PlayerChoose(*d, id, index); });
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void DrawTab(Session* s, TDialog* d, const TDialogControl& c, ImVec2 size) {
  TabState& t = s->tabs[{d, c.def.id}];
  const std::string label = Label(s, c, d);
  ImGui::PushItemWidth(size.x);
  if (ImGui::BeginTabBar(label.c_str() + label.find("##"), ImGuiTabBarFlags_None)) {
    // Steering lasts until the bar reports the dialog's tab as open. With shown 0 and selection 2,
    // tab 2 gets SetSelected frame after frame, and once it is the open one, shown becomes 2 and
    // steering ends.
    const bool steering = t.shown != c.selection;  // the dialog chose a tab itself
    // A tab bar drops a click that arrives in the same frame as the pointer when the pointer
    // came from another item (a quick hand going from tab to tab), so the tab under a click
    // is found here and chosen through the dialog; the bar then follows the dialog.
    const bool click = c.enabled && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsWindowHovered();
    i32 open = -1, clicked = -1;
    for (size_t i = 0; i < c.items.size(); ++i) {
      const auto index = static_cast<i32>(i);
      const ImGuiTabItemFlags flags = steering && index == c.selection ? ImGuiTabItemFlags_SetSelected : 0;
      const std::string tab = Utf8(s, c.items[i]) + "##tab" + std::to_string(i);
      if (ImGui::BeginTabItem(tab.c_str(), nullptr, flags)) {
        open = index;
        // Closed at once: a tab holds no content here, the pages being drawn by DrawControls.
        ImGui::EndTabItem();
      }
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      if (click && ImGui::IsMouseHoveringRect(min, max)) clicked = index;
      s->item_rects[{c.def.id, index}] =
          SDL_Rect{static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x - min.x), static_cast<int>(max.y - min.y)};
    }
    ImGui::EndTabBar();
    if (clicked >= 0 && clicked != c.selection) {
      const i32 id = c.def.id;
      s->actions.push_back([d, id, clicked] { PlayerChoose(*d, id, clicked); });
    } else if (steering) {
      // While steering, the open tab may still be the old one, so it is not passed on as the
      // player's choice.
      if (open == c.selection) t.shown = open;
    } else if (open >= 0 && open != c.selection) {
      // The bar moved by itself. Noting it here means no steering follows when the dialog accepts;
      // if the dialog keeps its old selection, the two differ and the bar is steered back.
      t.shown = open;
      const i32 id = c.def.id;
      s->actions.push_back([d, id, open] { PlayerChoose(*d, id, open); });
    }
  }
  ImGui::PopItemWidth();
}

// Draws the controls of `d` with its client area's top left at `origin` (window-local pixels).
void DrawControls(Session* s, TDialog* d, ImVec2 origin) {
  ImGui::PushID(d);
  const ImVec2 window = ImGui::GetWindowPos();
  for (TDialogControl& c : d->Controls()) {
    if (!c.alive || !c.visible) continue;
    const ImVec2 at(origin.x + c.def.x * kDialogUnitX, origin.y + c.def.y * kDialogUnitY);
    const ImVec2 size = UnitsToPixels(static_cast<float>(c.def.w), static_cast<float>(c.def.h));
    const i32 id = c.def.id;
    ImGui::BeginDisabled(!c.enabled);
    switch (c.def.kind) {
      case Kind::kButton:
      case Kind::kDefButton: {
        ImGui::SetCursorPos(at);
        if (ImGui::Button(Label(s, c, d).c_str(), size)) s->actions.push_back([d, id] { PlayerClick(*d, id); });
        break;
      }
      case Kind::kCheck: {
        // Centred on the control's height. The offset may be negative: a 16 pixel row with a 20
        // pixel frame starts 2 pixels higher.
        ImGui::SetCursorPos(ImVec2(at.x, at.y + (size.y - ImGui::GetFrameHeight()) / 2));
        bool on = c.checked != 0;
        if (ImGui::Checkbox(Label(s, c, d).c_str(), &on)) s->actions.push_back([d, id] { PlayerClick(*d, id); });
        break;
      }
      case Kind::kRadio: {
        ImGui::SetCursorPos(ImVec2(at.x, at.y + (size.y - ImGui::GetFrameHeight()) / 2));
        if (ImGui::RadioButton(Label(s, c, d).c_str(), c.checked != 0))
          s->actions.push_back([d, id] { PlayerClick(*d, id); });
        break;
      }
      case Kind::kStatic:
        DrawStatic(s, c, at, size);
        break;
      case Kind::kGroup:
        DrawGroup(s, c, at, size);
        break;
      case Kind::kEdit:
        ImGui::SetCursorPos(at);
        DrawEdit(s, d, c, size);
        break;
      case Kind::kSlider: {
        ImGui::SetCursorPos(ImVec2(at.x, at.y + (size.y - ImGui::GetFrameHeight()) / 2));
        ImGui::SetNextItemWidth(size.x);
        // The slider changes this copy, and the value is sent on just when it differs. The empty
        // format hides the number and NoInput stops typing one in.
        int v = c.pos;
        const std::string label = Label(s, c, d);
        if (ImGui::SliderInt(label.c_str() + label.find("##"), &v, c.lo, c.hi, "", ImGuiSliderFlags_NoInput) && v != c.pos)
          s->actions.push_back([d, id, v] { PlayerSlide(*d, id, v); });
        break;
      }
      case Kind::kCombo:
        ImGui::SetCursorPos(at);
        DrawCombo(s, d, c, size);
        break;
      case Kind::kTab:
        ImGui::SetCursorPos(at);
        DrawTab(s, d, c, size);
        break;
      case Kind::kLink:
        DrawLink(s, d, c, at, size);
        break;
      case Kind::kCanvas:
        if (SDL_Texture* t = CanvasTextureOf(s, d, c)) {
          ImGui::SetCursorPos(at);
          ImGui::Image(reinterpret_cast<ImTextureID>(t), ImVec2(static_cast<float>(c.canvas.width), static_cast<float>(c.canvas.height)));
        }
        break;
    }
    ImGui::EndDisabled();
    // Kept in screen pixels. Groups and tabs are left out, so DialogControlRect finds no rectangle
    // for them.
    if (c.def.kind != Kind::kGroup && c.def.kind != Kind::kTab)
      Remember(s, id, ImVec2(window.x + at.x, window.y + at.y), ImVec2(window.x + at.x + size.x, window.y + at.y + size.y));
  }
  // Pages come after the parent's controls and so are drawn over them; their offset adds to the
  // parent's origin.
  for (auto& page : d->Pages()) {
    if (!page->Alive() || !page->Visible()) continue;
    DrawControls(s, page.get(), ImVec2(origin.x + page->X() * kDialogUnitX, origin.y + page->Y() * kDialogUnitY));
  }
  ImGui::PopID();
}

bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

void DrawDialog(void* user) {
  auto* s = static_cast<Session*>(user);
  TDialog* d = s->dialog;
  if (d->Ended()) return;
  ++s->frames;
  s->rects.clear();
  DimGameAndCentreNextWindow();
  // Frames a little lower than the layer's default, so that rows of boxes fit their templates.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 2));
  const ImGuiStyle& style = ImGui::GetStyle();
  // The style is a reference to the live one, so the padding of 2 pushed above is counted: a 16
  // pixel font gives a title of 20.
  const float title = ImGui::GetFontSize() + style.FramePadding.y * 2;
  const ImVec2 client = UnitsToPixels(static_cast<float>(d->Template().w), static_cast<float>(d->Template().h));
  ImGui::SetNextWindowSize(ImVec2(client.x + style.WindowPadding.x * 2, title + client.y + style.WindowPadding.y * 2),
                           ImGuiCond_Always);
  // Taking the focus back while a combo list is open would close the list.
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ImGui::SetNextWindowFocus();
  char id[32];
  std::snprintf(id, sizeof id, "###dialog%p", static_cast<void*>(d));
  const std::string caption = (d->Template().caption.empty() ? std::string(" ") : Utf8(s, d->Template().caption)) + id;
  ImGui::Begin(caption.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  DrawControls(s, d, ImVec2(style.WindowPadding.x, title + style.WindowPadding.y));
  const bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  const bool over = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup);
  ImGui::End();
  ImGui::PopStyleVar();
  // Keys count once the dialog has been on screen, so that a key that opened it does not answer it.
  if (s->frames > 2) {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && (over || popup))
      s->actions.push_back([d] { PlayerRightClick(*d); });
    if (!popup && Pressed(ImGuiKey_Escape)) s->actions.push_back([d] { PlayerEscape(*d); });
    if (!popup && (Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter)))
      s->actions.push_back([d] { PlayerEnter(*d); });
  }
}

// Between frames: the player's actions, posted commands, timers, paints and new glyphs.
bool BetweenFrames(void* user) {
  auto* s = static_cast<Session*>(user);
  TDialog* d = s->dialog;
  std::vector<std::function<void()>> actions;
  // Taken out first, so the loop walks a list that no action can alter.
  actions.swap(s->actions);
  for (auto& a : actions) {
    // An action can end the dialog; what was queued after it is dropped.
    if (d->Ended()) break;
    a();
    d->RunPosted();
  }
  if (!d->Ended()) {
    d->RunPosted();
    d->RunTimers(TimeGetTime());
    d->PaintIfNeeded();
  }
  // Glyphs are added here, as the font atlas must not change in the middle of a frame.
  if (d->TextVersion() != s->text_version) {
    s->text_version = d->TextVersion();
    std::string texts;
    d->CollectTexts(&texts);
    EnsureImGuiGlyphs(Cp932ToUtf8(texts));
  }
  return d->Ended();
}

// Hidden fields and pages count too, since they may be shown later while the dialog runs.
bool HasEditField(const TDialog& d) {
  for (const TDialogControl& c : d.Controls())
    if (c.def.kind == Kind::kEdit && c.alive) return true;
  for (const auto& p : d.Pages())
    if (HasEditField(*p)) return true;
  return false;
}

class InWindowDialogBackend : public DialogBackend {
 public:
  i32 Run(TDialog& d) override {
    const WindowId win = MainSdlWindowId();
    if (d.Ended()) return d.Result();
    // A second ImGui frame cannot be opened inside a running one, and the window belongs to the
    // main thread, so in these cases the dialog is cancelled without being shown.
    if (!IsMainThread() || !win || ImGuiHostInFrame() || !ImGuiHostInit(win)) return Headless(d);
    Session s;
    s.dialog = &d;
    s.renderer = GetSdlRenderer(win);
    // Kept so that a dialog opened from an action of another one gives the queries back to the
    // outer dialog when it ends.
    Session* outer = g_session;
    g_session = &s;
    // Run once before the first frame, so that posted commands, canvases and glyphs are ready for
    // it.
    BetweenFrames(&s);
    // Edit fields take typed (and composed) text only while text input is on.
    const bool text_input = IsTextInputEnabled();
    if (HasEditField(d)) SetTextInputEnabled(true);
    const bool finished = RunImGuiModal(win, &DrawDialog, &s, &BetweenFrames);
    SetTextInputEnabled(text_input);
    g_session = outer;
    // The session holds plain pointers that free nothing by themselves, so the textures are
    // released here, before either way out.
    for (auto& [key, t] : s.canvases)
      if (t.texture) SDL_DestroyTexture(t.texture);
    // A window that went away under the dialog cancels it.
    if (!finished) return Headless(d);
    return d.Result();
  }

 private:
  // Cancel is sent as a command first so that the procedure can react; if the dialog is still up
  // after that, it is ended directly with the same result.
  static i32 Headless(TDialog& d) {
    if (!d.Ended()) d.SendCommand(kDialogCancel);
    if (!d.Ended()) d.End(kDialogCancel);
    return d.Result();
  }
};

}  // namespace

DialogBackend* GetInWindowDialogBackend() {
  static auto* backend = new InWindowDialogBackend;
  return backend;
}

void InstallInWindowDialogBackend() { SetDialogBackend(GetInWindowDialogBackend()); }

// False, with the output untouched, when no dialog is up or the control was not drawn in the last
// frame.
bool DialogControlRect(i32 id, SDL_Rect* out) {
  if (!g_session) return false;
  auto it = g_session->rects.find(id);
  if (it == g_session->rects.end()) return false;
  *out = it->second;
  return true;
}

// Answers for a combo's items and a tab bar's tabs. A combo's items have rectangles once its list
// has been open, and the last ones stay after it closes.
bool DialogItemRect(i32 id, i32 index, SDL_Rect* out) {
  if (!g_session) return false;
  auto it = g_session->item_rects.find({id, index});
  if (it == g_session->item_rects.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace quenor
