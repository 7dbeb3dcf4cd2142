// The load/save slot dialog drawn in the game window as an ImGui modal from the procedure's view.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "platform/box.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/save_dialogs_imgui.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

// The dialog's face in pixels: the list's five columns and its ten rows, the preview and the
// fields under it.
constexpr float kDialogWidth = 640;
constexpr float kRowHeight = 21;
constexpr float kPreviewBox = 160;

struct SlotDialogState {
  SlotDialogProc* proc = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* preview = nullptr;
  u32 preview_version = ~0u;
  int frames = 0;
  i32 forced_tab = -1;  // a page chosen by the dialog itself, until the tab bar shows it
  std::string texts;    // the view's texts the font was last given
};

// Between frames: gives the font the characters the view's texts need (save titles may hold
// characters beyond the font's usual ranges); true when the dialog is over.
bool SlotDialogDone(void* user) {
  auto* s = static_cast<SlotDialogState*>(user);
  const SlotDialogView& v = s->proc->View();
  std::string texts = v.caption + v.prompt + v.chapter + v.comment + v.date;
  for (const std::string& t : v.tabs) texts += t;
  for (const SlotDialogRow& r : v.rows) texts += r.label + r.chapter + r.comment + r.date + r.mark;
  if (texts != s->texts) {
    s->texts = std::move(texts);
    EnsureImGuiGlyphs(Cp932ToUtf8(s->texts));
  }
  return v.done;
}

bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }
bool PressedOnce(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

std::string U8(const std::string& cp932) { return Cp932ToUtf8(cp932); }

void UpdatePreview(SlotDialogState* s, const SlotDialogView& v) {
  if (v.preview_version == s->preview_version) return;
  s->preview_version = v.preview_version;
  if (s->preview) SDL_DestroyTexture(s->preview);
  s->preview = nullptr;
  if (v.preview_w <= 0 || v.preview_h <= 0 ||
      v.preview_bgr.size() != static_cast<size_t>(v.preview_w) * static_cast<size_t>(v.preview_h) * 3)
    return;
  // B, G, R bytes in memory order.
  s->preview = SDL_CreateTexture(s->renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STATIC, v.preview_w, v.preview_h);
  if (s->preview) SDL_UpdateTexture(s->preview, nullptr, v.preview_bgr.data(), v.preview_w * 3);
}

void DrawTabs(SlotDialogState* s, SlotDialogProc& p, const SlotDialogView& v) {
  if (!ImGui::BeginTabBar("##pages", ImGuiTabBarFlags_FittingPolicyScroll)) return;
  i32 shown = -1;
  for (size_t i = 0; i < v.tabs.size(); ++i) {
    const ImGuiTabItemFlags flags = s->forced_tab == static_cast<i32>(i) ? ImGuiTabItemFlags_SetSelected : 0;
    const std::string label = U8(v.tabs[i]) + "##tab" + std::to_string(i);
    if (ImGui::BeginTabItem(label.c_str(), nullptr, flags)) {
      shown = static_cast<i32>(i);
      ImGui::EndTabItem();
    }
  }
  ImGui::EndTabBar();
  if (s->forced_tab >= 0) {
    if (shown == s->forced_tab) s->forced_tab = -1;
  } else if (shown >= 0 && shown != v.tab) {
    p.SelectTab(shown);  // a click on a tab
  }
}

// The list; the row double-clicked, or -1.
i32 DrawRows(SlotDialogProc& p, const SlotDialogView& v) {
  i32 activated = -1;
  const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
  const float height = kRowHeight * static_cast<float>(v.rows.size() + 1) + 4;
  if (!ImGui::BeginTable("##slots", static_cast<int>(v.columns.size()), flags, ImVec2(0, height))) return -1;
  // The given widths, but never narrower than a date or the mark in this font; the comment
  // takes what is left.
  const float pad = 2 * ImGui::GetStyle().CellPadding.x + 2;
  const float least[] = {0, 0, 0, ImGui::CalcTextSize("00/00/00 00:00:00").x + pad, ImGui::CalcTextSize("NEW").x + pad};
  for (size_t c = 0; c < v.columns.size(); ++c) {
    const float given = c < v.column_widths.size() ? static_cast<float>(v.column_widths[c]) : 60.0f;
    if (c == 2)
      ImGui::TableSetupColumn(U8(v.columns[c]).c_str(), ImGuiTableColumnFlags_WidthStretch);
    else
      ImGui::TableSetupColumn(U8(v.columns[c]).c_str(), ImGuiTableColumnFlags_WidthFixed, std::max(given, c < 5 ? least[c] : 0));
  }
  ImGui::TableHeadersRow();
  for (size_t r = 0; r < v.rows.size(); ++r) {
    const SlotDialogRow& row = v.rows[r];
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
    ImGui::TableSetColumnIndex(0);
    const std::string label = U8(row.label) + "##row" + std::to_string(r);
    const bool selected = v.selected_row == static_cast<i32>(r);
    if (ImGui::Selectable(label.c_str(), selected,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
      p.SelectRow(static_cast<i32>(r));
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) activated = static_cast<i32>(r);
    }
    const std::string* cells[] = {&row.chapter, &row.comment, &row.date, &row.mark};
    for (int c = 0; c < 4; ++c) {
      ImGui::TableSetColumnIndex(c + 1);
      ImGui::TextUnformatted(U8(*cells[c]).c_str());
    }
  }
  ImGui::EndTable();
  return activated;
}

void DrawSlotDialog(void* user) {
  auto* s = static_cast<SlotDialogState*>(user);
  SlotDialogProc& p = *s->proc;
  if (p.View().done) return;
  ++s->frames;
  const ImGuiViewport* vp = DimGameAndCentreNextWindow();
  ImGui::SetNextWindowSize(ImVec2(std::min(kDialogWidth, vp->Size.x), 0), ImGuiCond_Always);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(vp->Size.x, vp->Size.y));
  ImGui::SetNextWindowFocus();
  if (s->frames == 1) s->forced_tab = p.View().tab;
  const std::string caption = U8(p.View().caption) + "###loadsave";
  ImGui::Begin(caption.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::TextUnformatted(U8(p.View().prompt).c_str());
  DrawTabs(s, p, p.View());
  const i32 activated = DrawRows(p, p.View());

  // The preview (1:1, clipped to its box) and the three fields beside it.
  const SlotDialogView& v = p.View();
  UpdatePreview(s, v);
  ImGui::BeginChild("##preview", ImVec2(kPreviewBox + 8, kPreviewBox * 0.75f + 8), true, ImGuiWindowFlags_NoScrollbar);
  if (s->preview)
    ImGui::Image(reinterpret_cast<ImTextureID>(s->preview), ImVec2(static_cast<float>(v.preview_w), static_cast<float>(v.preview_h)));
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginGroup();
  const std::string* fields[] = {&v.chapter, &v.comment, &v.date};
  for (size_t i = 0; i < 3; ++i) {
    ImGui::TextUnformatted(U8(v.columns.size() > i + 1 ? v.columns[i + 1] : std::string()).c_str());
    ImGui::SameLine(80);
    ImGui::TextUnformatted(U8(*fields[i]).c_str());
  }
  ImGui::EndGroup();

  const float button = 96;
  ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * button - ImGui::GetStyle().ItemSpacing.x);
  ImGui::BeginDisabled(!v.ok_enabled);
  const bool ok = ImGui::Button(U8(v.ok_text).c_str(), ImVec2(button, 0));
  ImGui::EndDisabled();
  ImGui::SameLine();
  bool cancel = ImGui::Button((U8(v.cancel_text) + "##cancel").c_str(), ImVec2(button, 0));
  ImGui::End();

  // Keys and the right button count once the dialog has been on screen, so what opened it does
  // not answer it.
  const bool keys = s->frames > 2;
  const i32 rows = static_cast<i32>(v.rows.size());
  if (keys && rows > 0) {
    if (Pressed(ImGuiKey_DownArrow)) p.SelectRow(std::min(v.selected_row + 1, rows - 1));
    if (Pressed(ImGuiKey_UpArrow)) p.SelectRow(v.selected_row < 0 ? 0 : std::max(v.selected_row - 1, 0));
  }
  const i32 tabs = static_cast<i32>(v.tabs.size());
  if (keys && tabs > 0 && s->forced_tab < 0) {
    i32 to = v.tab;
    if (Pressed(ImGuiKey_RightArrow)) to = (v.tab + 1) % tabs;
    if (Pressed(ImGuiKey_LeftArrow)) to = (v.tab + tabs - 1) % tabs;
    if (to != v.tab) {
      p.SelectTab(to);
      s->forced_tab = to;
    }
  }
  if (keys && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) cancel = true;
  if (keys && PressedOnce(ImGuiKey_Escape)) cancel = true;
  p.Tick();
  if (cancel) {
    p.Cancel();
    return;
  }
  if (activated >= 0) {
    p.ActivateRow(activated);
  } else if (keys && (PressedOnce(ImGuiKey_Enter) || PressedOnce(ImGuiKey_KeyPadEnter))) {
    if (p.View().selected_row >= 0) p.ActivateRow(p.View().selected_row);
  } else if (ok) {
    p.Ok();
  }
}

class InWindowSlotDialogBackend : public SlotDialogBackend {
 public:
  void Run(SlotDialogProc& proc) override {
    const WindowId win = MainSdlWindowId();
    if (!IsMainThread() || !win || ImGuiHostInFrame() || !ImGuiHostInit(win)) {
      proc.Cancel();
      return;
    }
    SlotDialogState s;
    s.proc = &proc;
    s.renderer = GetSdlRenderer(win);
    proc.Tick();
    SlotDialogDone(&s);
    RunImGuiModal(win, &DrawSlotDialog, &s, &SlotDialogDone);
    if (s.preview) SDL_DestroyTexture(s.preview);
    // A window that went away under the dialog cancels it.
    if (!proc.View().done) proc.Cancel();
  }
};

}  // namespace

SlotDialogBackend* GetInWindowSlotDialogBackend() {
  static auto* backend = new InWindowSlotDialogBackend;
  return backend;
}

void InstallInWindowSaveDialogs() {
  SetSlotDialogBackend(GetInWindowSlotDialogBackend());
  SetFileChooserBackend(GetInWindowFileChooserBackend());
}

}  // namespace quenor
