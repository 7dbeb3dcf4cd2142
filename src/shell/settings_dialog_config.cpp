// The tabbed configuration dialog: four pages (system, sound, screen, font) that commit or
// discard together, the last tab remembered in the settings store.
#include <algorithm>
#include <array>

#include "audio/channels.h"
#include "files/accessors.h"
#include "platform/sjis.h"
#include "shell/dialog_pages.h"
#include "shell/dialog_template.h"

namespace quenor {
namespace dialogs {
namespace {

enum Tab { kSystemTab, kSoundTab, kScreenTab, kFontTab, kTabCount };
constexpr const char* kTabLabels[kTabCount] = {"システム", "サウンド", "スクリーン", "フォント"};
// The order in which the pages are made and in which OK and Cancel reach them.
constexpr std::array<Tab, kTabCount> kPageOrder = {kSoundTab, kScreenTab, kSystemTab, kFontTab};
constexpr i32 kTabHeader = 17;  // dialog units of the row of tabs above the pages

const char* ScreenPageTemplate() {
  // Games of 1280 pixels and wider have the window's shrink levels on their screen page.
  return GetClientWidth() >= 1280 ? "SUB_SCREENOPTION_HALFHD" : "SUB_SCREENOPTION";
}

class ConfigProc : public TDialogProc {
 public:
  void OnInit(TDialog& d) override {
    for (const char* label : kTabLabels) d.AddItem(kTabControl, SJ(label));
    const char* names[kTabCount] = {"SUB_SPEEDCONFIG", "SUB_VOLUMECONFIG", ScreenPageTemplate(), "SUB_SELFONT"};
    TDialogProc* procs[kTabCount] = {&system_, &sound_, &screen_, &font_};
    const TDialogControl* tab = d.Item(kTabControl);
    for (Tab t : kPageOrder) {
      const TDialogTemplate* tmpl = FindDialogTemplate(names[t]);
      if (!tmpl || !tab) continue;
      pages_[t] = d.AddPage(*tmpl, procs[t]);
      // The pages fill the tab control's display area, below its row of tabs.
      const i32 x = tab->def.x + std::max(0, (tab->def.w - tmpl->w) / 2);
      pages_[t]->SetPlace(x, tab->def.y + kTabHeader, tmpl->w, tmpl->h);
    }
    i32 last = ReadStoreInt("CONFIG_LASTPAGE", 0);
    if (last < 0 || last >= kTabCount) last = 0;
    d.SetSelection(kTabControl, last);
    ShowFocused(d);
  }

  void OnNotify(TDialog& d, i32 id, i32 code) override {
    if (id == kTabControl && code == kNotifyTabChange) ShowFocused(d);
  }

  bool OnCommand(TDialog& d, i32 id, i32) override {
    if (id == kDialogOk || id == kDialogCancel) {
      for (Tab t : kPageOrder)
        if (pages_[t]) pages_[t]->SendCommand(id);
      WriteStoreInt("CONFIG_LASTPAGE", std::max(0, d.GetSelection(kTabControl)));
      d.End(id);
      return true;
    }
    if (id == kDialogReset) {
      const i32 t = d.GetSelection(kTabControl);
      if (t >= 0 && t < kTabCount && pages_[t]) pages_[t]->SendCommand(kDialogReset);
      return true;
    }
    return false;
  }

 private:
  void ShowFocused(TDialog& d) {
    const i32 focused = d.GetSelection(kTabControl);
    for (i32 t = 0; t < kTabCount; ++t)
      if (pages_[t]) pages_[t]->SetVisible(t == focused);
  }

  SpeedProc system_{true};
  SoundProc sound_{true};
  ScreenPageProc screen_;
  FontProc font_{true};
  TDialog* pages_[kTabCount] = {};
};

}  // namespace
}  // namespace dialogs

i32 OpenConfigDialog() {
  dialogs::ConfigProc proc;
  const i32 r = dialogs::RunSettingDialog("CONFIG_ALL", proc);
  // The pages stored their values on OK; the switches then take effect.
  if (r == kDialogOk) ApplyPlaySwitches();
  else dialogs::RestoreMusicMaster();
  return r;
}

}  // namespace quenor
