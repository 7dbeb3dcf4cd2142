// Env-backed setting accessors: a table of keys, defaults and not-read markers, cached on first read.
#include "files/accessors.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "files/accessors_internal.h"
#include "files/env.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Serves the game's env settings through small getters that read a value when first asked and then
// answer from memory. An integer getter passes its id to EnvInt, which finds the key, the default
// and the not-read marker in kEnvInts and keeps the result in an atomic slot. Text getters go
// through EnvText, which fills a fixed buffer under a mutex and returns a pointer into it.
// ResetEnvAccessorCaches puts the markers back, so the next call reads the env again.
enum EnvIntId {
  kClientWidth, kClientHeight, kSpaceIndent, kIndentOffset, kNamePopup, kVukaMenu, kKinsokuType,
  kEffectSpeed, kMojiSpeed, kAutoSpeed, kMusicVol, kVoiceVol, kSoundVol, kTalkMale, kTalkFemale,
  kPlayMusic, kPlaySound, kGenderFree, kVoiceSkipDef, kNoUpdateOnWait0, kVoiceContinue,
  kVoicePanning, kCtrlKeyDef, kLoadSaveDisable, kFontCacheSmart, kIgnoreScreenMode, kHamideOut,
  kDetectWideMonitor, kCapsMode, kFitToScreen, kMovieMethod, kEnvIntCount
};

struct EnvIntRow {
  const char* key;
  int def;
  // The slot value that means "not cached yet". A setting that really has this value is still
  // returned correctly, but is read again on each call.
  int not_read;
};

// Indexed by EnvIntId, so the rows must stay in the order of the enum; a row out of place would
// give one getter another's key and default. INDENTOFFSET has -999 as its marker, which lets an
// offset of -1 be cached.
constexpr EnvIntRow kEnvInts[kEnvIntCount] = {
    {"CLIENT_WIDTH", 640, 0},      {"CLIENT_HEIGHT", 480, 0},     {"SPACEINDENT", 1, -1},
    {"INDENTOFFSET", 0, -999},     {"NAMEPOPUP", 1, -1},          {"VUKAMENU", 0, -1},
    {"KINSOKU_TYPE", 0, -1},       {"EFFECTSPEED", 1000, -1},     {"MOJISPEED", 1000, -1},
    {"AUTOSPEED", 1000, -1},       {"MUSICVOL", 650, -1},         {"VOICEVOL", 1000, -1},
    {"SOUNDVOL", 650, -1},         {"ISTALKMALE", 1, -1},         {"ISTALKFEMALE", 1, -1},
    {"ISPLAYMUSIC", 1, -1},        {"ISPLAYSOUND", 1, -1},        {"GENDERFREE", 0, -1},
    {"VOICESKIPDEF", 0, -1},       {"NOUPDATEONWAIT0", 0, -1},    {"ISVOICECONTINUE", 0, -1},
    {"ISVOICEPANNING", 0, -1},     {"CTRLKEYDEF", 0, -1},         {"LOADSAVEDISABLE", 0, -1},
    {"FONTCACHESMART", 0, -1},     {"IGNORESCREENMODE", 0, -1},   {"HAMIDEOUT", 1, -1},
    {"DETECTWIDEMONITOR", 1, -1},  {"CAPSMODE", 0, -1},           {"FITTOSCREEN", 0, -1},
    {"MOVIEMETHOD", 1, -1},
};

struct Caches {
  std::atomic<int> ints[kEnvIntCount];
  std::atomic<int> default_is_wide{-1};
  std::mutex text_mutex;
  char reg_global[2048] = {};
  char reg_local[2048] = {};
  char title_bar[2048] = {};
  char alt_gender[2048] = {};
  // The slots must hold their markers before the first read: a plain 0 would pass for a cached
  // value in the rows whose marker is -1.
  Caches() { ResetInts(); }
  void ResetInts() {
    for (int i = 0; i < kEnvIntCount; ++i) ints[i].store(kEnvInts[i].not_read);
    default_is_wide.store(-1);
  }
};
Caches& C() {
  // Never deleted, so the text pointers handed out stay valid until the process ends.
  static Caches* c = new Caches;
  return *c;
}

// Reads the env value once; `first` tells the caller that this call did the read.
int EnvInt(EnvIntId id, bool* first = nullptr) {
  const EnvIntRow& row = kEnvInts[id];
  int v = C().ints[id].load();
  if (first) *first = false;
  if (v != row.not_read) return v;
  v = GetEnvInt(row.key, row.def);
  C().ints[id].store(v);
  if (first) *first = true;
  return v;
}

// An empty buffer stands for "not read", so an env text that is itself empty is looked up on each
// call. Taking the array by reference keeps its size of 2048 for sizeof.
const char* EnvText(char (&buf)[2048], const char* key, const char* def) {
  std::lock_guard<std::mutex> lock(C().text_mutex);
  if (buf[0] == '\0') GetEnvString(key, buf, sizeof buf, def);
  return buf;
}

}  // namespace

const char* GetRegGlobal() { return EnvText(C().reg_global, "REG_GLOBAL", "QUENOR_SYSTEM"); }
const char* GetRegLocal() { return EnvText(C().reg_local, "REG_LOCAL", "QUENOR_RUNTIME"); }
const char* GetTitleBar() {
  return EnvText(C().title_bar, "TITLEBAR", SJ("ＱＵＥＮＯＲ　スクリプトエンジン"));
}
const char* GetAltGender() {
  const char* v = EnvText(C().alt_gender, "ALTGENDER", "-");
  // "-" is also the default, so a missing key and an explicit "-" both come back as null.
  return std::strcmp(v, "-") == 0 ? nullptr : v;
}

int GetClientWidth() { return EnvInt(kClientWidth); }
int GetClientHeight() { return EnvInt(kClientHeight); }
int GetSpaceIndent() { return EnvInt(kSpaceIndent); }
int GetIndentOffset() { return EnvInt(kIndentOffset); }
int GetNamePopup() { return EnvInt(kNamePopup); }
int GetVukaMenu() { return EnvInt(kVukaMenu); }
int GetKinsokuType() { return EnvInt(kKinsokuType); }
int GetDefaultEffectSpeed() { return EnvInt(kEffectSpeed); }
int GetDefaultMojiSpeed() { return EnvInt(kMojiSpeed); }
int GetDefaultAutoSpeed() { return EnvInt(kAutoSpeed); }
int GetDefaultMusicVol() { return EnvInt(kMusicVol); }
int GetDefaultVoiceVol() { return EnvInt(kVoiceVol); }
int GetDefaultSoundVol() { return EnvInt(kSoundVol); }
int GetDefaultTalkMale() { return EnvInt(kTalkMale); }
int GetDefaultTalkFemale() { return EnvInt(kTalkFemale); }
int GetDefaultPlayMusic() { return EnvInt(kPlayMusic); }
int GetDefaultPlaySound() { return EnvInt(kPlaySound); }
int GetGenderFree() { return EnvInt(kGenderFree); }
int GetVoiceSkipDef() { return EnvInt(kVoiceSkipDef); }
int GetNoUpdateOnWait0() { return EnvInt(kNoUpdateOnWait0); }
int GetDefaultVoiceContinue() { return EnvInt(kVoiceContinue); }
int GetDefaultVoicePanning() { return EnvInt(kVoicePanning); }
int GetCtrlKeyDef() { return EnvInt(kCtrlKeyDef); }
int GetFontCacheSmart() { return EnvInt(kFontCacheSmart); }
int GetIgnoreScreenMode() { return EnvInt(kIgnoreScreenMode); }
int GetHamideOut() { return EnvInt(kHamideOut); }
int GetDetectWideMonitor() { return EnvInt(kDetectWideMonitor); }
int GetCapsMode() { return EnvInt(kCapsMode); }
int GetFitToScreen() { return EnvInt(kFitToScreen); }
int GetMovieMethod() { return EnvInt(kMovieMethod); }

int GetLoadSaveDisable() {
  bool first = false;
  int v = EnvInt(kLoadSaveDisable, &first);
  // Only the call that did the read touches the menu; later calls just return the cached value.
  // The menu hook therefore has to be registered before the first call for the greying to show.
  if (first && v == 1) {
    // Loading and saving are off for this game: grey the load and save menu commands.
    for (int item = 40009; item <= 40012; ++item) RunMenuItemEnableHook(item, false);
  }
  return v;
}

int GetDefaultIsWide() {
  int v = C().default_is_wide.load();
  if (v != -1) return v;
  int w = GetClientWidth(), h = GetClientHeight();
  // The ratio is in whole hundredths: 640x480 gives 133 and a default of 1, 1280x720 gives 177 and
  // 0. A height of 0 or less skips the division and gives 0. The key's own value, if present,
  // overrides this default.
  int def = (h > 0 && static_cast<long long>(w) * 100 / h < 136) ? 1 : 0;
  v = GetEnvInt("DEFAULTISWIDE", def);
  C().default_is_wide.store(v);
  return v;
}

// Text pointers fetched earlier point into these same buffers, so they read as empty until the
// matching getter fills its buffer again.
void ResetEnvAccessorCaches() {
  Caches& c = C();
  c.ResetInts();
  std::lock_guard<std::mutex> lock(c.text_mutex);
  c.reg_global[0] = c.reg_local[0] = c.title_bar[0] = c.alt_gender[0] = '\0';
}

}  // namespace quenor
