// The message font: the font dialog and the configuration dialog's font page (the face list,
// the text effects, the sample painted with the engine's own text renderer).
#include <algorithm>
#include <cstring>

#include "files/platform_helpers.h"
#include "graphics/page.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "platform/font.h"
#include "platform/sjis.h"
#include "shell/dialog_pages.h"
#include "shell/user_settings.h"

namespace quenor {
namespace dialogs {
namespace {

constexpr i32 kFaceList = 1009;
constexpr i32 kAntiBox = 1004, kShadowBox = 1005, kOutlineBox = 1006, kBoldBox = 1008;
constexpr u8 kButtonFace = 240;  // the dialog's face colour, grey 240
constexpr i32 kTextX = 4, kNameY = 2, kSampleY = 32;  // the two lines, 30 pixels apart

bool SameFace(const std::string& a, const std::string& b) { return SjisCompareNoCase(a, b) == 0; }

std::vector<std::string> ScriptFonts() {
  std::vector<std::string> out;
  for (int i = 0; i < GetScriptFontCount(); ++i) out.emplace_back(GetScriptFontName(i));
  return out;
}

void FillFaceList(TDialog& d, const std::string& face) {
  const std::vector<TFontFamily> families = ListJapaneseFontFamilies();
  const std::vector<std::string> list =
      BuildFontList(ScriptFonts(), GetExemptFontName(), GetMessageFontProportional() != 0, families);
  d.ClearItems(kFaceList);
  for (const std::string& f : list) d.AddItem(kFaceList, f);
  d.SetSelection(kFaceList, list.empty() ? -1 : FontListSelection(list, face, families));
}

// Draws one line with the preview font onto `page` at (x, y).
void DrawLine(TPage* page, const TPreviewFont& font, i32 proportional, i32 x, i32 y, const std::string& text) {
  TFontRecord r = FontRecordTemplate();
  SetFontRecordFace(r, font.face.c_str());
  r.proportional = proportional;
  r.size = font.height;
  r.width = font.width;
  r.color = 0;  // black
  r.shadow = kNoShadow;
  r.page = page;
  r.cursor_x = x;
  r.cursor_y = y;
  r.next = nullptr;
  TRect drawn{};
  RenderText(&r, page, text, &drawn, false);
}

}  // namespace

TPreviewFont PreviewFontFor(const std::string& face, i32 proportional) {
  TPreviewFont f;
  f.face = face.substr(0, SjisCutLength(face, kFontNameBytes - 1));
  f.width = proportional ? 10 : 12;
  return f;
}

std::vector<std::string> BuildFontList(const std::vector<std::string>& script_fonts, const std::string& exempt,
                                       bool proportional, const std::vector<TFontFamily>& families) {
  std::vector<std::string> out = script_fonts;
  const std::string meiryo = SJ("メイリオ");
  for (const TFontFamily& f : families) {
    if (f.vertical || f.name.empty() || f.name[0] == '@') continue;
    if (IsNt6OrLater() && f.name == meiryo) continue;
    // A proportional message font may use any face; a fixed one only fixed-pitch faces.
    if (!proportional && !f.fixed && !(!exempt.empty() && SameFace(f.name, exempt))) continue;
    if (std::any_of(script_fonts.begin(), script_fonts.end(), [&](const std::string& s) { return SameFace(s, f.name); }))
      continue;
    if (std::any_of(out.begin(), out.end(), [&](const std::string& s) { return SameFace(s, f.name); })) continue;
    out.push_back(f.name);
  }
  return out;
}

int FontListSelection(const std::vector<std::string>& list, const std::string& face,
                      const std::vector<TFontFamily>& families) {
  for (size_t i = 0; i < list.size(); ++i)
    if (SameFace(list[i], face)) return static_cast<int>(i);
  // The face may be another name of a listed family, or one the engine draws with a family
  // of its own (the Windows Japanese faces).
  const std::string drawn_with = Utf8ToCp932(SubstitutedFamily(face));
  for (const TFontFamily& f : families) {
    const bool match = std::any_of(f.aliases.begin(), f.aliases.end(), [&](const std::string& a) {
      return SameFace(a, face) || (!drawn_with.empty() && SameFace(a, drawn_with));
    }) || (!drawn_with.empty() && SameFace(f.name, drawn_with));
    if (!match) continue;
    for (size_t i = 0; i < list.size(); ++i)
      if (SameFace(list[i], f.name)) return static_cast<int>(i);
  }
  return 0;
}

void FontProc::OnInit(TDialog& d) {
  preview_face_ = GetMessageFontName();
  FillFaceList(d, preview_face_);
  // No message font chosen yet: the sample shows the face the list stands on.
  if (preview_face_.empty()) preview_face_ = d.GetSelectedText(kFaceList);
  if (!page_) return;
  d.SetCheck(kAntiBox, GetFontAnti() != 0);
  d.SetCheck(kShadowBox, GetFontShadow() != 0);
  d.SetCheck(kOutlineBox, GetFuchidori() != 0);
  d.SetCheck(kBoldBox, GetFontBold() != 0);
}

bool FontProc::OnCommand(TDialog& d, i32 id, i32 code) {
  if (id == kFaceList && code == kNotifySelChange) {
    preview_face_ = d.GetSelectedText(kFaceList);
    d.Invalidate();
    return true;
  }
  switch (id) {
    case kDialogOk: {
      const std::string chosen = d.GetSelectedText(kFaceList);
      if (!chosen.empty()) SetMessageFont(chosen.c_str(), GetMessageFontProportional());
      if (page_) {
        WriteStoreInt("FontAnti", d.IsChecked(kAntiBox) ? 1 : 0);
        WriteStoreInt("FontShadow", d.IsChecked(kShadowBox) ? 1 : 0);
        WriteStoreInt("Fuchidori", d.IsChecked(kOutlineBox) ? 1 : 0);
        WriteStoreInt("FontBold", d.IsChecked(kBoldBox) ? 1 : 0);
      }
      d.End(kDialogOk);
      return true;
    }
    case kDialogCancel:
      d.End(kDialogCancel);
      return true;
    case kDialogReset:
      if (!page_) return false;
      d.SetCheck(kAntiBox, true);
      d.SetCheck(kShadowBox, true);
      d.SetCheck(kOutlineBox, true);
      d.SetCheck(kBoldBox, false);
      return true;
    default:
      return false;
  }
}

void FontProc::OnPaint(TDialog&, i32 id, TDialogCanvas& canvas) {
  if (id != kPreviewCanvas || canvas.width <= 0 || canvas.height <= 0) return;
  std::fill(canvas.bgr.begin(), canvas.bgr.end(), kButtonFace);
  TPage* page = CreatePage24(canvas.width, canvas.height, true);
  if (!page) return;
  for (i32 y = 0; y < page->height; ++y) std::memset(page->Row(y), kButtonFace, static_cast<size_t>(page->width) * 3);
  const i32 proportional = GetMessageFontProportional();
  const TPreviewFont font = PreviewFontFor(preview_face_, proportional);
  // Without a face there is nothing to show (and no face to ask the font layer for).
  if (font.face.empty()) {
    ReleasePage(page, true);
    return;
  }
  DrawLine(page, font, proportional, kTextX, kNameY, font.face);
  // The game's own faces are not drawn from the system's fonts: no sample for them.
  const char* sample = IsScriptFont(font.face.c_str()) ? "- No Sample -" : SJ("文字サンプルです。１２３４");
  DrawLine(page, font, proportional, kTextX, kSampleY, sample);
  for (i32 y = 0; y < canvas.height; ++y)
    std::memcpy(canvas.bgr.data() + static_cast<size_t>(y) * canvas.width * 3, page->Row(y), static_cast<size_t>(canvas.width) * 3);
  ReleasePage(page, true);
}

}  // namespace dialogs

i32 OpenFontDialog() {
  dialogs::FontProc proc(false);
  return dialogs::RunSettingDialog("SELFONT", proc);
}

}  // namespace quenor
