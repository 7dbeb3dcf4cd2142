// The sound settings: the sound dialog and the configuration dialog's sound page (volumes,
// the music, voice and sound switches, voice behaviour), the music slider played live.
#include "audio/channels.h"
#include "files/accessors.h"
#include "platform/sjis.h"
#include "shell/dialog_pages.h"
#include "shell/user_settings.h"

namespace quenor {
namespace dialogs {
namespace {

using S = TUserSetting;

constexpr i32 kVoiceSlider = 1002, kMusicSlider = 1001, kSoundSlider = 1003, kMusicDownSlider = 1062;
constexpr i32 kMaleOff = 1004, kFemaleOff = 1005, kMusicOff = 1006, kSoundOff = 1008;
constexpr i32 kStopVoice = 1015, kPanVoice = 1014, kMusicDown = 1016;
constexpr i32 kMusicDownDefault = 500;

// The voice boxes' texts: one box for all voices when the game has no genders or names its
// own first one.
void LabelGenderBoxes(TDialog& d) {
  if (const char* alt = GetAltGender()) {
    d.SetText(kMaleOff, alt);
    d.SetText(kFemaleOff, SJ("音声をＯＦＦ"));
  } else if (GetGenderFree()) {
    d.Destroy(kMaleOff);
    d.SetText(kFemaleOff, SJ("音声をＯＦＦ"));
  }
}

}  // namespace

void SoundProc::OnInit(TDialog& d) {
  for (i32 id : {kVoiceSlider, kMusicSlider, kSoundSlider, kMusicDownSlider}) d.SetRange(id, 0, kVolumeSliderMax);
  d.SetPos(kMusicSlider, GetUserSetting(S::kMusicVolume));
  d.SetPos(kVoiceSlider, GetUserSetting(S::kVoiceVolume));
  d.SetPos(kSoundSlider, GetUserSetting(S::kSoundVolume));
  d.SetCheck(kMaleOff, GetUserSetting(S::kTalkMale) == 0);
  d.SetCheck(kFemaleOff, GetUserSetting(S::kTalkFemale) == 0);
  d.SetCheck(kMusicOff, GetUserSetting(S::kPlayMusic) == 0);
  d.SetCheck(kSoundOff, GetUserSetting(S::kPlaySound) == 0);
  if (page_) {
    d.SetPos(kMusicDownSlider, GetUserSetting(S::kVoiceMusicdownVol));
    d.SetCheck(kStopVoice, GetUserSetting(S::kVoiceContinue) == 0);
    d.SetCheck(kPanVoice, GetUserSetting(S::kVoicePanning) != 0);
    d.SetCheck(kMusicDown, GetUserSetting(S::kVoiceMusicdown) != 0);
  }
  LabelGenderBoxes(d);
}

void SoundProc::OnScroll(TDialog& d, i32 id) {
  // The playing music follows the slider at once.
  if (id == kMusicSlider) ApplyLiveMusicMaster(d.GetPos(kMusicSlider));
}

void SoundProc::Store(TDialog& d) {
  SetUserSetting(S::kMusicVolume, d.GetPos(kMusicSlider));
  SetUserSetting(S::kVoiceVolume, d.GetPos(kVoiceSlider));
  SetUserSetting(S::kSoundVolume, d.GetPos(kSoundSlider));
  SetUserSetting(S::kTalkMale, d.IsChecked(kMaleOff) ? 0 : 1);
  SetUserSetting(S::kTalkFemale, d.IsChecked(kFemaleOff) ? 0 : 1);
  SetUserSetting(S::kPlayMusic, d.IsChecked(kMusicOff) ? 0 : 1);
  SetUserSetting(S::kPlaySound, d.IsChecked(kSoundOff) ? 0 : 1);
  if (page_) {
    SetUserSetting(S::kVoiceContinue, d.IsChecked(kStopVoice) ? 0 : 1);
    SetUserSetting(S::kVoicePanning, d.IsChecked(kPanVoice) ? 1 : 0);
    SetUserSetting(S::kVoiceMusicdown, d.IsChecked(kMusicDown) ? 1 : 0);
    SetUserSetting(S::kVoiceMusicdownVol, d.GetPos(kMusicDownSlider));
  }
}

// The game's factory settings go onto the controls; they are stored only by OK.
void SoundProc::Reset(TDialog& d) {
  d.SetPos(kMusicSlider, GetDefaultMusicVol());
  d.SetPos(kVoiceSlider, GetDefaultVoiceVol());
  d.SetPos(kSoundSlider, GetDefaultSoundVol());
  d.SetCheck(kMaleOff, GetDefaultTalkMale() == 0);
  d.SetCheck(kFemaleOff, GetDefaultTalkFemale() == 0);
  d.SetCheck(kMusicOff, GetDefaultPlayMusic() == 0);
  d.SetCheck(kSoundOff, GetDefaultPlaySound() == 0);
  if (page_) {
    d.SetCheck(kStopVoice, false);  // voices go on playing into the next text
    d.SetCheck(kPanVoice, GetDefaultVoicePanning() != 0);
    d.SetCheck(kMusicDown, false);
    d.SetPos(kMusicDownSlider, kMusicDownDefault);
  }
  ApplyLiveMusicMaster(d.GetPos(kMusicSlider));
}

}  // namespace dialogs

i32 OpenVolumeDialog() {
  dialogs::SoundProc proc(false);
  const i32 r = dialogs::RunSettingDialog("VOLUMECONFIG", proc);
  if (r == kDialogOk) ApplyPlaySwitches();
  else dialogs::RestoreMusicMaster();
  return r;
}

}  // namespace quenor
