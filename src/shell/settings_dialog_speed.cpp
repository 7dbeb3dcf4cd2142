// The speed settings: the speed dialog (screen effects, text and auto mode as stored) and the
// configuration dialog's system page (the same speeds relative to the game's defaults, the
// skip options and the quick-save confirmations).
#include <algorithm>

#include "files/accessors.h"
#include "files/env.h"
#include "shell/dialog_pages.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"

namespace quenor {
namespace dialogs {
namespace {

using S = TUserSetting;

constexpr i32 kEffectSlider = 1001, kTextSlider = 1002, kAutoSlider = 1003;
constexpr i32 kCtrlReadOnly = 1004, kKeepSkip = 1005, kQuickloadBox = 1006, kQuicksaveBox = 1008;
constexpr i32 kPageDefault = 1000;  // the page's slider position of the game's default speed

struct SpeedRow {
  i32 slider;
  S setting;
  int (*env_default)();
};
constexpr SpeedRow kRows[] = {
    {kEffectSlider, S::kEffectSpeed, GetDefaultEffectSpeed},
    {kTextSlider, S::kMojiSpeed, GetDefaultMojiSpeed},
    {kAutoSlider, S::kAutoSpeed, GetDefaultAutoSpeed},
};

// The env defaults of the two confirmations; with the load one at 2 the page leaves both alone.
i32 QuickloadEnvDefault() { return GetEnvInt("QUICKLOAD_FAILSAFE", 2); }
i32 QuicksaveEnvDefault() { return GetEnvInt("QUICKSAVE_FAILSAFE", 0); }
bool FailsafesShown() { return QuickloadEnvDefault() != 2; }

}  // namespace

i32 SpeedToPagePosition(i32 setting, i32 env_default) {
  if (env_default <= 0) return std::clamp(setting, 0, kSpeedSliderMax);
  const i64 p = static_cast<i64>(setting) * kPageDefault / env_default;
  return static_cast<i32>(std::clamp<i64>(p, 0, kSpeedSliderMax));
}

i32 PagePositionToSpeed(i32 position, i32 env_default) {
  if (env_default <= 0) return position;
  return static_cast<i32>(static_cast<i64>(position) * env_default / kPageDefault);
}

void SpeedProc::OnInit(TDialog& d) {
  for (const SpeedRow& r : kRows) {
    d.SetRange(r.slider, 0, kSpeedSliderMax);
    const i32 v = GetUserSetting(r.setting);
    d.SetPos(r.slider, page_ ? SpeedToPagePosition(v, r.env_default()) : v);
  }
  if (GetCtrlKeyDef()) d.SetCheck(kCtrlReadOnly, GetFastModeFlgAR() != 0);
  else d.Destroy(kCtrlReadOnly);
  if (!page_) return;
  d.SetCheck(kKeepSkip, ReadStoreInt("KEEPFASTSKIP", 0) != 0);
  if (FailsafesShown()) {
    d.SetCheck(kQuickloadBox, GetQuickloadFailsafe() != 0);
    d.SetCheck(kQuicksaveBox, GetQuicksaveFailsafe() != 0);
  } else {
    d.Destroy(kQuickloadBox);
    d.Destroy(kQuicksaveBox);
  }
}

void SpeedProc::Store(TDialog& d) {
  for (const SpeedRow& r : kRows) {
    const i32 p = d.GetPos(r.slider);
    SetUserSetting(r.setting, page_ ? PagePositionToSpeed(p, r.env_default()) : p);
  }
  if (GetCtrlKeyDef()) SetFastModeFlgAR(d.IsChecked(kCtrlReadOnly) ? 1 : 0);
  if (!page_) return;
  WriteStoreInt("KEEPFASTSKIP", d.IsChecked(kKeepSkip) ? 1 : 0);
  if (FailsafesShown()) {
    SetQuickloadFailsafe(d.IsChecked(kQuickloadBox) ? 1 : 0);
    SetQuicksaveFailsafe(d.IsChecked(kQuicksaveBox) ? 1 : 0);
  }
}

void SpeedProc::Reset(TDialog& d) {
  for (const SpeedRow& r : kRows) d.SetPos(r.slider, page_ ? kPageDefault : r.env_default());
  d.SetCheck(kCtrlReadOnly, GetCtrlKeyDef() == 1);
  if (!page_) return;
  d.SetCheck(kKeepSkip, ReadStoreInt("KEEPFASTSKIP", 0) != 0);
  if (FailsafesShown()) {
    d.SetCheck(kQuickloadBox, QuickloadEnvDefault() != 0);
    d.SetCheck(kQuicksaveBox, QuicksaveEnvDefault() != 0);
  }
}

}  // namespace dialogs

i32 OpenSpeedDialog() {
  dialogs::SpeedProc proc(false);
  return dialogs::RunSettingDialog("SPEEDCONFIG", proc);
}

}  // namespace quenor
