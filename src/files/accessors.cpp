// Temporary bodies.
#include "files/accessors.h"
namespace quenor {
const char* GetRegGlobal() { return nullptr; }
const char* GetRegLocal() { return nullptr; }
const char* GetTitleBar() { return nullptr; }
const char* GetAltGender() { return nullptr; }
int GetClientWidth() { return {}; }
int GetClientHeight() { return {}; }
int GetSpaceIndent() { return {}; }
int GetIndentOffset() { return {}; }
int GetNamePopup() { return {}; }
int GetVukaMenu() { return {}; }
int GetKinsokuType() { return {}; }
int GetDefaultEffectSpeed() { return {}; }
int GetDefaultMojiSpeed() { return {}; }
int GetDefaultAutoSpeed() { return {}; }
int GetDefaultMusicVol() { return {}; }
int GetDefaultVoiceVol() { return {}; }
int GetDefaultSoundVol() { return {}; }
int GetDefaultTalkMale() { return {}; }
int GetDefaultTalkFemale() { return {}; }
int GetDefaultPlayMusic() { return {}; }
int GetDefaultPlaySound() { return {}; }
int GetGenderFree() { return {}; }
int GetVoiceSkipDef() { return {}; }
int GetNoUpdateOnWait0() { return {}; }
int GetDefaultVoiceContinue() { return {}; }
int GetDefaultVoicePanning() { return {}; }
int GetCtrlKeyDef() { return {}; }
int GetLoadSaveDisable() { return {}; }
int GetFontCacheSmart() { return {}; }
int GetIgnoreScreenMode() { return {}; }
int GetHamideOut() { return {}; }
int GetDetectWideMonitor() { return {}; }
int GetCapsMode() { return {}; }
int GetDefaultIsWide() { return {}; }
int GetFitToScreen() { return {}; }
int GetMovieMethod() { return {}; }
void LoadHeldSettings() {}
int GetFullScFreq() { return {}; }
void SetFullScFreq(int v) {}
int GetFullScBits() { return {}; }
void SetFullScBits(int v) {}
int GetNanido() { return {}; }
int GetGameSpeed() { return {}; }
int GetLogNoVoice() { return {}; }
int GetLogNoPic() { return {}; }
int GetReprotNoVoice() { return {}; }
int GetReprotNoPic() { return {}; }
int GetAutoOpenErrorLine() { return {}; }
int GetFastVoicePlay() { return {}; }
int GetRegWidth3() { return {}; }
int GetRegHeight3() { return {}; }
int GetRegSyukusyou() { return {}; }
int GetFullScWide5() { return {}; }
int LoadMoviePlayMethod() { return {}; }
void SetJoyUse(int n) {}
int GetJoyUse() { return {}; }
void SetFullScreenFit(int n) {}
int SetNextStartScript(const char* name) { return {}; }
std::string GetNextStartScript() { return {}; }
void ClearNextStartScript() {}
void ClearDroppedFileName() {}
const char* GetDroppedFileName() { return nullptr; }
void SetDroppedFileName(const char* path) {}
int GetPrimaryScreenWidth() { return {}; }
int GetPrimaryScreenHeight() { return {}; }
int GetMonitorAspectClass() { return {}; }
void ShowProgressCaption(const char* text) {}
void ShowScriptLineCaption() {}
std::string GetCurrentSourceName() { return {}; }
int GetCurrentSourceLine() { return {}; }
void SetMenuItemEnableHook(void (*fn)(int item, bool enabled)) {}
void SetMenuItemCheckHook(void (*fn)(int item, bool checked)) {}
void SetJoystickSelectHook(void (*fn)(int sticks)) {}
void SetFullScreenFitHook(void (*fn)(int fit)) {}
void SetMoviePlayMethodHook(void (*fn)(int method)) {}
void SetForcedSkipHook(bool (*fn)()) {}
void SetScriptErrorModeHook(int (*fn)()) {}
void SetCaptionHook(void (*fn)(const char* text)) {}
void SetPrimaryScreenSizeHook(bool (*fn)(int* w, int* h)) {}
void SetScriptPositionHook(bool (*fn)(std::string* object_name, int* line)) {}
void ResetAccessorsForTests() {}
}
