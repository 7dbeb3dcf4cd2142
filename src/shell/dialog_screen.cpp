// The full-screen settings: the preset and display-mode lists of the screen-option box and of
// the configuration dialog's screen page, both procedures, and what their OK applies.
#include <algorithm>
#include <cstdio>

#include "files/accessors.h"
#include "platform/sjis.h"
#include "shell/command_hook.h"
#include "shell/dialog_pages.h"
#include "shell/user_settings.h"
#include "vm/lib_calls.h"
#include "vm/script_errors.h"

namespace quenor {
namespace dialogs {
namespace {

// Offers the full-screen choices as one list, presets first and display modes after, and applies
// the chosen one. OnInit takes a snapshot of the screen and settings, builds the list from it and
// fills the list box in the same order, so a box index is also an index into the entries. On OK
// the stretch is applied first, then the entry if it differs from the snapshot, then the shrink
// level. Two dialogs share these steps but use their own list builder and control ids.
constexpr i32 kModeList = 1009;
constexpr i32 kWindowRadio = 1054, kFullRadio = 1055;
constexpr i32 kTopmostBox = 1005;
constexpr i32 kFitBoxOption = 1006;  // the screen-option box's stretch box
// Id 1006 is the stretch box in one template and the save-position box in the other, so each
// procedure must keep to its own names.
constexpr i32 kSavePosBox = 1006, kFitBoxPage = 1008;
// Indexed by shrink level; the ids are not consecutive, so a level cannot simply be added to the
// first.
constexpr i32 kShrinkRadios[3] = {1056, 1057, 1092};
constexpr int kMinBits = 15;

// Rate and bits stay 0, which sets a preset apart from the listed modes, whose depth is at least
// kMinBits.
TScreenEntry Preset(const char* utf8, i32 wide, i32 w = 0, i32 h = 0) {
  TScreenEntry e;
  e.label = SJ(utf8);
  e.wide = wide;
  e.width = w;
  e.height = h;
  return e;
}

// The wide presets: the two shapes, and for 800- and 1024-wide games on a screen large enough
// the optimised enlargements (the second one on 16:10 screens only). They are offered on wide
// screens alone: on a 4:3 screen there is nothing to fix.
void AddWidePresets(const TScreenFacts& f, bool game_height_too, std::vector<TScreenEntry>* out) {
  if (!f.detect_wide || f.aspect_class == 0) return;
  out->push_back(Preset("標準(16:10優先)/高速", 1));
  out->push_back(Preset("標準(16:9優先)/高速", 2));
  // Stays 0 when no enlargement fits. An 800x600 game on a 1920x1080 screen gets 1024x768; a
  // 1024x768 game on 1366x768 gets none, as the screen lacks 1024 rows. With game_height_too false
  // the game's height is not looked at.
  i32 w = 0, h = 0;
  if (f.client_w == 800 && (!game_height_too || f.client_h == 600) && f.screen_w >= 1024 && f.screen_h >= 768) {
    w = 1024;
    h = 768;
  } else if (f.client_w == 1024 && (!game_height_too || f.client_h == 768) && f.screen_w >= 1280 && f.screen_h >= 1024) {
    w = 1280;
    h = 1024;
  }
  if (w == 0) return;
  out->push_back(Preset("ワイド対策 - 最適化拡大/やや高速", 3, w, h));
  if (f.aspect_class == 1) out->push_back(Preset("ワイド対策 - 最適化拡大２/中速", 4, w, h));
}

TScreenEntry ModeEntry(const TVideoMode& m) {
  TScreenEntry e;
  char label[64];
  if (m.rate) std::snprintf(label, sizeof label, "%dx%d %dBit %dHz", m.width, m.height, m.bits, m.rate);
  else std::snprintf(label, sizeof label, "%dx%d %dBit", m.width, m.height, m.bits);
  e.label = label;
  e.rate = m.rate;
  e.bits = m.bits;
  e.width = m.width;
  e.height = m.height;
  // Wide means a ratio above 1.35 in whole hundredths: 1024x768 gives 133 and stays 0, 1280x800
  // gives 160 and becomes 1. The height test prevents a division by zero and the i64 an overflow
  // of the product.
  e.wide = m.height > 0 && static_cast<i64>(m.width) * 100 / m.height > 135 ? 1 : 0;
  return e;
}

bool Listed(const std::vector<TScreenEntry>& entries, const TScreenEntry& e) {
  return std::any_of(entries.begin(), entries.end(), [&](const TScreenEntry& x) { return x.SameMode(e); });
}

// The entry in force: its display mode when the list has it, else the preset of its wide value,
// so that OK on an untouched list changes no display setting.
int Selection(const TScreenList& l, const TScreenEntry& current) {
  // Starts after the presets and compares the wide value too. A current entry with rate and bits 0
  // matches no mode and falls through to its preset.
  for (size_t i = l.presets; i < l.entries.size(); ++i)
    if (l.entries[i].Same(current)) return static_cast<int>(i);
  return PresetOf(l, current.wide);
}

}  // namespace

int PresetOf(const TScreenList& l, i32 wide) {
  // The first match wins. Index 0 is the standard preset that both builders push first, so asking
  // for 3 in a list of 0, 1 and 2 selects that.
  for (size_t i = 0; i < l.presets && i < l.entries.size(); ++i)
    if (l.entries[i].wide == wide) return static_cast<int>(i);
  return 0;
}

TScreenList BuildScreenOptionList(const TScreenFacts& f) {
  TScreenList l;
  l.entries.push_back(Preset(f.detect_wide ? "標準(4:3優先)/高速" : "標準", 0));
  AddWidePresets(f, true, &l.entries);
  l.presets = l.entries.size();
  // The floor for listed modes is the smaller of game and screen; a screen size of 0 is unknown
  // and the game's size is used.
  i32 min_w = std::min(f.client_w, f.screen_w > 0 ? f.screen_w : f.client_w);
  // In wide mode a 1280x960 game needs only 720 rows.
  const i32 game_h = f.wide_mode ? f.client_h * 3 / 4 : f.client_h;
  i32 min_h = std::min(f.screen_h > 0 ? f.screen_h : game_h, game_h);
  // A shrunken game fits smaller modes: with level 1 a 1280x720 game accepts 1024x512 and up, with
  // level 2 800x450 and up. min keeps this from raising a floor that is already lower.
  if (f.client_w >= 1280 && f.shrink_level == 1) {
    min_w = std::min(min_w, 1024);
    min_h = std::min(min_h, 512);
  } else if (f.client_w >= 1280 && f.shrink_level == 2) {
    min_w = std::min(min_w, 800);
    min_h = std::min(min_h, 450);
  }
  for (const TVideoMode& m : f.modes) {
    if (!f.detect_wide && (m.width != f.client_w || m.height != f.client_h)) continue;
    const TScreenEntry e = ModeEntry(m);
    if (Listed(l.entries, e)) continue;
    if (m.width < min_w || m.height < min_h || m.bits < kMinBits) continue;
    l.entries.push_back(e);
  }
  l.selected = Selection(l, f.current);
  return l;
}

TScreenList BuildScreenPageList(const TScreenFacts& f) {
  TScreenList l;
  l.entries.push_back(Preset(f.detect_wide ? "標準(4:3優先)" : "標準", 0));
  AddWidePresets(f, false, &l.entries);
  l.presets = l.entries.size();
  for (const TVideoMode& m : f.modes) {
    if (!f.detect_wide && (m.width != f.client_w || m.height != f.client_h)) continue;
    const TScreenEntry e = ModeEntry(m);
    if (Listed(l.entries, e)) continue;
    // The floor is the full game size, without the screen or shrink allowances of the other list:
    // a 1280x720 game at level 1 is offered 1024x768 there but not here.
    if (m.width < f.client_w || m.height < f.client_h || m.bits < kMinBits) continue;
    l.entries.push_back(e);
  }
  l.selected = Selection(l, f.current);
  return l;
}

TScreenFacts CurrentScreenFacts() {
  TScreenFacts f;
  f.client_w = GetClientWidth();
  f.client_h = GetClientHeight();
  // Must stay ahead of the two size queries, which are to return what this call measured.
  f.aspect_class = GetMonitorAspectClass();  // measures the screen
  f.screen_w = GetPrimaryScreenWidth();
  f.screen_h = GetPrimaryScreenHeight();
  f.detect_wide = GetDetectWideMonitor() != 0;
  f.wide_mode = ReadStoreInt("WideMode", 0) != 0;
  f.shrink_level = GetRegSyukusyou();
  f.modes = CurrentDisplayBackend().ListModes();
  f.current.rate = GetFullScFreq();
  f.current.bits = GetFullScBits();
  f.current.wide = GetFullScWide5();
  f.current.width = GetRegWidth3();
  f.current.height = GetRegHeight3();
  return f;
}

void ApplyScreenEntry(const TScreenEntry& e) {
  const TDialogServices& s = Services();
  SetFullScFreq(e.rate);
  SetFullScBits(e.bits);
  WriteStoreInt("FullScWide5", e.wide);
  WriteStoreInt("RegWidth3", e.width);
  WriteStoreInt("RegHeight3", e.height);
  // Window mode comes before the display layer gets its new shape and format. The configuration
  // page sets the mode from its radio buttons afterwards.
  s.switch_screen_mode(0);
  if (s.set_full_screen_shape) {
    // The size is read back after the writes above, so they must come first. Without wide
    // detection the entry's shape is ignored for class 0 and the game's own size.
    if (GetDetectWideMonitor()) s.set_full_screen_shape(e.wide, GetRegWidth3(), GetRegHeight3());
    else s.set_full_screen_shape(0, GetClientWidth(), GetClientHeight());
  }
  if (s.set_game_size) s.set_game_size(GetClientWidth(), GetClientHeight(), GetScriptErrorMode() != 1 ? 1 : 0);
  if (s.set_full_screen_format) s.set_full_screen_format(e.rate, e.bits);
  if (s.update_menu_reveal_height) s.update_menu_reveal_height();
}

namespace {

void FillModeList(TDialog& d, const TScreenList& l) {
  d.ClearItems(kModeList);
  for (const TScreenEntry& e : l.entries) d.AddItem(kModeList, e.label);
  d.SetSelection(kModeList, l.selected);
}

// Null when nothing is selected or the index is out of range, and OK then leaves stretch and mode
// alone. The pointer is into the list and lasts only while that is unchanged.
const TScreenEntry* Chosen(const TDialog& d, const TScreenList& l) {
  const i32 i = d.GetSelection(kModeList);
  return i >= 0 && i < static_cast<i32>(l.entries.size()) ? &l.entries[static_cast<size_t>(i)] : nullptr;
}

// The stretch of the optimised enlargements, else the box's value (where the box is).
void ApplyFit(const TScreenEntry& e, const TDialog& d, i32 box) {
  // Preset 3 takes its stretch from the screen's shape: class 1 gives 2, class 2 gives 3. For
  // other entries the box decides, and where OnInit destroyed it the setting is left as it is.
  if (e.wide == 3) {
    SetFullScreenFit(GetMonitorAspectClass() + 1);
  } else if (e.wide == 4) {
    SetFullScreenFit(4);
  } else if (GetFitToScreen() && d.Item(box)) {
    const i32 v = d.IsChecked(box) ? 1 : 0;
    // Compares numbers, not on and off: a stored 3 with the box checked gives 1 and counts as a
    // change, so the game goes to window mode first.
    if (v != ReadStoreInt("FullScreenFit", 0)) Services().switch_screen_mode(0);
    SetFullScreenFit(v);
  }
}

void ApplyShrinkLevel(i32 level) {
  const TLibraryServices& lib = GetLibraryServices();
  // The level is set before the screen mode is reapplied, so that the new one is used.
  if (lib.set_shrink_level) lib.set_shrink_level(level);
  if (lib.reapply_screen_mode) lib.reapply_screen_mode();
}

class ScreenOptionProc : public TDialogProc {
 public:
  void OnInit(TDialog& d) override {
    d.SetCheck(kTopmostBox, GetTopmost() != 0);
    d.SetCheck(kFitBoxOption, ReadStoreInt("FullScreenFit", 0) != 0);
    if (!GetFitToScreen()) d.Destroy(kFitBoxOption);
    facts_ = CurrentScreenFacts();
    list_ = BuildScreenOptionList(facts_);
    FillModeList(d, list_);
  }

  bool OnCommand(TDialog& d, i32 id, i32) override {
    if (id != kDialogOk) return false;
    SetTopmost(d.IsChecked(kTopmostBox) ? 1 : 0);
    if (const TScreenEntry* e = Chosen(d, list_)) {
      ApplyFit(*e, d, kFitBoxOption);
      // Compared with the snapshot from OnInit, so an unchanged choice does not force window mode
      // here.
      if (!e->Same(facts_.current)) ApplyScreenEntry(*e);
    }
    // Games under 1280 wide get level 0 whatever is stored.
    ApplyShrinkLevel(GetClientWidth() < 1280 ? 0 : GetRegSyukusyou());
    d.End(kDialogOk);
    return true;
  }

 private:
  TScreenFacts facts_;
  TScreenList list_;
};

}  // namespace

void ScreenPageProc::OnInit(TDialog& d) {
  const bool full = Services().is_full_screen() != 0;
  d.CheckRadio(full ? kFullRadio : kWindowRadio);
  d.SetCheck(kTopmostBox, GetTopmost() != 0);
  d.SetCheck(kSavePosBox, GetSaveScreenpos() != 0);
  d.SetCheck(kFitBoxPage, ReadStoreInt("FullScreenFit", 0) != 0);
  if (!GetFitToScreen()) d.Destroy(kFitBoxPage);
  facts_ = CurrentScreenFacts();
  list_ = BuildScreenPageList(facts_);
  FillModeList(d, list_);
  // The window sizes the screen cannot hold are greyed (the shrink level is raised for them).
  const i32 sw = GetPrimaryScreenWidth();
  // A 1152-wide screen greys the first size only, a 1000-wide one the first two; the third stays
  // available. A width of 0 is unknown and greys nothing.
  if (sw > 0 && sw < 1280) d.Enable(kShrinkRadios[0], false);
  if (sw > 0 && sw < 1024) d.Enable(kShrinkRadios[1], false);
  const i32 level = GetRegSyukusyou();
  // The range test guards the array index; with another stored value no radio is checked here.
  if (level >= 0 && level <= 2) d.CheckRadio(kShrinkRadios[level]);
}

void ScreenPageProc::Store(TDialog& d) {
  SetTopmost(d.IsChecked(kTopmostBox) ? 1 : 0);
  WriteStoreInt("SaveScreenpos", d.IsChecked(kSavePosBox) ? 1 : 0);
  if (const TScreenEntry* e = Chosen(d, list_)) {
    ApplyFit(*e, d, kFitBoxPage);
    if (!e->Same(facts_.current)) ApplyScreenEntry(*e);
  }
  // Has to follow ApplyScreenEntry, which leaves window mode behind; it runs even when the entry
  // is unchanged.
  Services().switch_screen_mode(d.IsChecked(kWindowRadio) ? 0 : 1);
  for (i32 level = 0; level < 3; ++level)
    if (d.IsChecked(kShrinkRadios[level])) WriteStoreInt("RegSyukusyou", level);
  // Reads the level after the loop has written it; with no radio checked the stored one applies
  // again.
  ApplyShrinkLevel(GetRegSyukusyou());
}

// Changes controls only, so nothing is stored until OK. The list goes to the preset of the current
// wide value even when a display mode is in force; the stretch box and shrink radios keep their
// state.
void ScreenPageProc::Reset(TDialog& d) {
  d.SetSelection(kModeList, PresetOf(list_, GetFullScWide5()));
  d.CheckRadio(Services().is_full_screen() ? kFullRadio : kWindowRadio);
  d.SetCheck(kTopmostBox, false);
  d.SetCheck(kSavePosBox, true);
}

}  // namespace dialogs

i32 OpenScreenOptionDialog() {
  dialogs::ScreenOptionProc proc;
  return dialogs::RunSettingDialog("SCREENOPTION", proc);
}

}  // namespace quenor
