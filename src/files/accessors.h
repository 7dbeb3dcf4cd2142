// One accessor per shared setting: env constants (cached), registry values, and small shared state.
#pragma once
#include <string>

#include "platform/types.h"

namespace quenor {

// --- Env-backed texts (read on first use) ---
const char* GetRegGlobal();   // "REG_GLOBAL", default "QUENOR_SYSTEM"
const char* GetRegLocal();    // "REG_LOCAL", default "QUENOR_RUNTIME"
const char* GetTitleBar();    // "TITLEBAR", default "ＱＵＥＮＯＲ　スクリプトエンジン"
const char* GetAltGender();   // "ALTGENDER", default "-"; null when the value is "-"

// --- Env-backed integers (cached after the first read) ---
int GetClientWidth();
int GetClientHeight();
int GetSpaceIndent();
int GetIndentOffset();
int GetNamePopup();
int GetVukaMenu();
int GetKinsokuType();
int GetDefaultEffectSpeed();
int GetDefaultMojiSpeed();
int GetDefaultAutoSpeed();
int GetDefaultMusicVol();
int GetDefaultVoiceVol();
int GetDefaultSoundVol();
int GetDefaultTalkMale();
int GetDefaultTalkFemale();
int GetDefaultPlayMusic();
int GetDefaultPlaySound();
int GetGenderFree();
int GetVoiceSkipDef();
int GetNoUpdateOnWait0();
int GetDefaultVoiceContinue();
int GetDefaultVoicePanning();
int GetCtrlKeyDef();
int GetLoadSaveDisable();  // first read of exactly 1 greys menu items 40009-40012
int GetFontCacheSmart();
int GetIgnoreScreenMode();
int GetHamideOut();
int GetDetectWideMonitor();
int GetCapsMode();
int GetDefaultIsWide();    // "DEFAULTISWIDE"; default 1 when CLIENT_WIDTH*100/CLIENT_HEIGHT < 136
int GetFitToScreen();      // "FITTOSCREEN", default 0
int GetMovieMethod();      // "MOVIEMETHOD", default 1

// --- Registry values held from start-up ---
// Reads FullScFreq, FullScBits, NANIDO (0..4), GameSpeed (0..3), LogNoVoice, LogNoPic,
// ReprotNoVoice, ReprotNoPic, AutoOpenErrorLine and FastVoicePlay with their defaults.
void LoadHeldSettings();
int GetFullScFreq();
void SetFullScFreq(int v);
int GetFullScBits();
void SetFullScBits(int v);
int GetNanido();
int GetGameSpeed();
// The menu's difficulty (0..4) and game-speed (0..3) choices; written at exit.
void SetNanido(int v);
void SetGameSpeed(int v);
int GetLogNoVoice();
int GetLogNoPic();
int GetReprotNoVoice();
int GetReprotNoPic();
int GetAutoOpenErrorLine();
int GetFastVoicePlay();  // 0 while the script error mode is 1
// The about box's development options change the held values (it writes the store itself).
void SetLogNoVoice(int v);
void SetLogNoPic(int v);
void SetReprotNoVoice(int v);
void SetReprotNoPic(int v);
void SetAutoOpenErrorLine(int v);
void SetFastVoicePlay(int v);

// --- Registry values read on every call ---
int GetRegWidth3();
int GetRegHeight3();
int GetRegSyukusyou();
int GetFullScWide5();
int LoadMoviePlayMethod();

// --- Setters and other state ---
void SetJoyUse(int n);
int GetJoyUse();
void SetFullScreenFit(int n);
int SetNextStartScript(const char* name);  // returns the stored length + 1
std::string GetNextStartScript();
void ClearNextStartScript();
void ClearDroppedFileName();
const char* GetDroppedFileName();
void SetDroppedFileName(const char* path);  // the window's drop handling
int GetPrimaryScreenWidth();
int GetPrimaryScreenHeight();
int GetMonitorAspectClass();
void ShowProgressCaption(const char* text);
void ShowScriptLineCaption();
// The current source position stored by ShowScriptLineCaption.
std::string GetCurrentSourceName();
int GetCurrentSourceLine();

// --- Hooks into later subsystems (each registers its own; unset hooks do nothing) ---
void SetMenuItemEnableHook(void (*fn)(int item, bool enabled));
void SetMenuItemCheckHook(void (*fn)(int item, bool checked));
void SetJoystickSelectHook(void (*fn)(int sticks));
void SetFullScreenFitHook(void (*fn)(int fit));
void SetMoviePlayMethodHook(void (*fn)(int method));
void SetForcedSkipHook(bool (*fn)());
void SetScriptErrorModeHook(int (*fn)());
void SetCaptionHook(void (*fn)(const char* text));
// Measures the primary screen in pixels; false when it cannot be measured.
void SetPrimaryScreenSizeHook(bool (*fn)(int* w, int* h));
// The script position for the caption: object file name and line of the chosen frame.
void SetScriptPositionHook(bool (*fn)(std::string* object_name, int* line));

// For tests: forgets every cached value, held setting and hook.
void ResetAccessorsForTests();

}  // namespace quenor
