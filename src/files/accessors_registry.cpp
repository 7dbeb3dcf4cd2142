// Registry-backed accessors, setters, shared state (start script, dropped file, screen) and the hooks.
#include <atomic>
#include <cstring>
#include <mutex>

#include "files/accessors.h"
#include "files/accessors_internal.h"
#include "files/archive.h"
#include "files/settings.h"
#include "platform/format.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Keeps the settings stored in the registry, a little shared run-time state, and the function
// pointers through which later subsystems are told of changes. LoadHeldSettings copies one group
// of values into memory, where getters and setters then work without touching the store; other
// getters read the store on each call. Both ways use the key names from GetRegGlobal and
// GetRegLocal, so they depend on the env. Hooks and numbers are atomics, while the script and
// source texts are changed under one mutex. A hook is loaded into a local before it is tested and
// called, so clearing it meanwhile cannot cause a null call.
struct Hooks {
  std::atomic<void (*)(int, bool)> menu_enable{nullptr};
  std::atomic<void (*)(int, bool)> menu_check{nullptr};
  std::atomic<void (*)(int)> joystick{nullptr};
  std::atomic<void (*)(int)> fit{nullptr};
  std::atomic<void (*)(int)> movie{nullptr};
  std::atomic<bool (*)()> forced_skip{nullptr};
  std::atomic<int (*)()> error_mode{nullptr};
  std::atomic<void (*)(const char*)> caption{nullptr};
  std::atomic<bool (*)(int*, int*)> screen{nullptr};
  std::atomic<bool (*)(std::string*, int*)> position{nullptr};
};
Hooks g_hooks;

// Registry values held from start-up.
enum HeldId { kFullScFreq, kFullScBits, kNanido, kGameSpeed, kLogNoVoice, kLogNoPic,
              kReprotNoVoice, kReprotNoPic, kAutoOpenErrorLine, kFastVoicePlay, kHeldCount };

struct HeldRow {
  const char* name;
  int def;
  int lo, hi;  // clamp; lo > hi means none
};

// Indexed by HeldId, so the order must match that enum. The pair 1, 0 turns clamping off; with 0,
// 4 a stored NANIDO of 9 is loaded as 4.
constexpr HeldRow kHeld[kHeldCount] = {
    {"FullScFreq", 0, 1, 0},    {"FullScBits", 0, 1, 0},   {"NANIDO", 1, 0, 4},
    {"GameSpeed", 1, 0, 3},     {"LogNoVoice", 1, 1, 0},   {"LogNoPic", 1, 1, 0},
    {"ReprotNoVoice", 0, 1, 0}, {"ReprotNoPic", 0, 1, 0},  {"AutoOpenErrorLine", 1, 1, 0},
    {"FastVoicePlay", 0, 1, 0},
};

struct State {
  std::atomic<int> held[kHeldCount];
  std::atomic<int> joy_use{0};
  std::atomic<bool> movie_first_done{false};
  std::atomic<int> aspect_class{-1};
  std::atomic<int> screen_w{0}, screen_h{0};
  std::mutex mutex;
  char next_start[260] = {};
  char dropped[260] = {};
  std::string source_name;
  int source_line = 0;
  State() { ResetHeld(); }
  // Gives the getters usable defaults even before LoadHeldSettings has run.
  void ResetHeld() {
    for (int i = 0; i < kHeldCount; ++i) held[i].store(kHeld[i].def);
  }
};
State& S() {
  // Never deleted, so a thread that is still running during process exit can go on using it.
  static State* s = new State;
  return *s;
}

int Clamp(int v, int lo, int hi) { return lo > hi ? v : v < lo ? lo : v > hi ? hi : v; }

int ReadInt(const char* name, int def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
void WriteInt(const char* name, int v) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, v); }

// Captions are held back during forced skipping or while the error mode is 1. An unset hook blocks
// nothing.
bool CaptionBlocked() {
  bool (*skip)() = g_hooks.forced_skip.load();
  int (*mode)() = g_hooks.error_mode.load();
  return (skip && skip()) || (mode && mode() == 1);
}

void SetCaption(const char* text) {
  if (void (*f)(const char*) = g_hooks.caption.load()) f(text);
}

}  // namespace

void RunMenuItemEnableHook(int item, bool enabled) {
  if (auto f = g_hooks.menu_enable.load()) f(item, enabled);
}

void LoadHeldSettings() {
  for (int i = 0; i < kHeldCount; ++i)
    S().held[i].store(Clamp(ReadInt(kHeld[i].name, kHeld[i].def), kHeld[i].lo, kHeld[i].hi));
}

int GetFullScFreq() { return S().held[kFullScFreq].load(); }
void SetFullScFreq(int v) { S().held[kFullScFreq].store(v); }
int GetFullScBits() { return S().held[kFullScBits].load(); }
void SetFullScBits(int v) { S().held[kFullScBits].store(v); }
int GetNanido() { return S().held[kNanido].load(); }
int GetGameSpeed() { return S().held[kGameSpeed].load(); }
// Stores the value as given: the table's range is applied only in LoadHeldSettings, so callers
// must pass a value within it. The store is not written here.
void SetNanido(int v) { S().held[kNanido].store(v); }
void SetGameSpeed(int v) { S().held[kGameSpeed].store(v); }
int GetLogNoVoice() { return S().held[kLogNoVoice].load(); }
int GetLogNoPic() { return S().held[kLogNoPic].load(); }
int GetReprotNoVoice() { return S().held[kReprotNoVoice].load(); }
int GetReprotNoPic() { return S().held[kReprotNoPic].load(); }
int GetAutoOpenErrorLine() { return S().held[kAutoOpenErrorLine].load(); }
int GetFastVoicePlay() {
  int (*mode)() = g_hooks.error_mode.load();
  // Overrides the answer only; the held value stays and shows again once the mode changes.
  if (mode && mode() == 1) return 0;
  return S().held[kFastVoicePlay].load();
}

void SetLogNoVoice(int v) { S().held[kLogNoVoice].store(v); }
void SetLogNoPic(int v) { S().held[kLogNoPic].store(v); }
void SetReprotNoVoice(int v) { S().held[kReprotNoVoice].store(v); }
void SetReprotNoPic(int v) { S().held[kReprotNoPic].store(v); }
void SetAutoOpenErrorLine(int v) { S().held[kAutoOpenErrorLine].store(v); }
void SetFastVoicePlay(int v) { S().held[kFastVoicePlay].store(v); }

int GetRegWidth3() {
  int v = ReadInt("RegWidth3", 0);
  // 0 passes through unclamped, so a missing width stays distinct from a real one; 300 becomes 640
  // and 5000 becomes 2560.
  return v == 0 ? 0 : Clamp(v, 640, 2560);
}

int GetRegHeight3() {
  int v = ReadInt("RegHeight3", 0);
  return v == 0 ? 0 : Clamp(v, 480, 2560);
}

// Measures the screen on first success and caches both its size and its class, so a later change
// of resolution is not noticed.
int GetMonitorAspectClass() {
  int c = S().aspect_class.load();
  if (c >= 0) return c;
  int w = 0, h = 0;
  bool (*measure)(int*, int*) = g_hooks.screen.load();
  // Without a usable measurement (no display, or a height of 0) the screen counts as 4:3 and
  // the class is asked again next time.
  if (!measure || !measure(&w, &h) || w <= 0 || h <= 0) return 0;
  // The size is stored before the class, so a thread that finds a cached class also finds the size
  // that goes with it.
  S().screen_w.store(w);
  S().screen_h.store(h);
  long long r = static_cast<long long>(w) * 100 / h;
  // Ratios in hundredths: 1280x1024 gives 125 and class 0, 1680x1050 gives 160 and class 1,
  // 1920x1080 gives 177 and class 2.
  c = r <= 135 ? 0 : r < 175 ? 1 : 2;
  S().aspect_class.store(c);
  return c;
}

// Does not measure by itself: it stays 0 until GetMonitorAspectClass has succeeded, so call that
// first.
int GetPrimaryScreenWidth() { return S().screen_w.load(); }
int GetPrimaryScreenHeight() { return S().screen_h.load(); }

int GetRegSyukusyou() {
  if (GetClientWidth() < 1280) return 0;
  int v = ReadInt("RegSyukusyou", 0);
  GetMonitorAspectClass();  // the screen is measured before its width is used
  int w = GetPrimaryScreenWidth();
  if (w <= 0) return v;  // an unknown screen forces no level
  // The screen width sets a lowest level and never reduces a higher stored one. With a stored 0, a
  // width of 1100 gives 1, and a width of 1000 gives 1 and then 2 on the next line; a stored 3
  // stays 3.
  if (w < 1280 && v <= 1) v = 1;
  if (w < 1024 && v <= 2) v = 2;
  return v;
}

int GetFullScWide5() {
  int cls = GetMonitorAspectClass();
  if (cls == 0) return 0;
  // The screen's class is the default only when GetDefaultIsWide gives 0; otherwise the default is
  // 0. A stored value replaces either one.
  int def = GetDefaultIsWide() ? 0 : cls;
  return ReadInt("FullScWide5", def);
}

int LoadMoviePlayMethod() {
  int method = GetMovieMethod();
  // The exchange comes first, so the crash flag is looked at only on the first call, even if it
  // was clear then. A crash flag set later in this run waits for the next start.
  if (!S().movie_first_done.exchange(true) && ReadInt("AbnormalMovieTerminateFlg", 0) != 0) {
    // The last movie ended in a crash: step the stored method down.
    int m = ReadInt("MoviePlayMethod", 3);
    // Indexed by the stored method. With a non-zero GetMovieMethod the steps run 3, 1, 2, 0;
    // without it they run 3, 2, 1, 0. Both stop at 0, and a stored value outside 0..3 is kept as
    // it is.
    static constexpr int kWithMethod[4] = {0, 2, 0, 1};
    static constexpr int kWithoutMethod[4] = {0, 0, 1, 2};
    if (m >= 0 && m <= 3) m = method ? kWithMethod[m] : kWithoutMethod[m];
    // The new method is written before the flag is cleared. If the program stopped between the two
    // writes in the reverse order, the step down would be lost.
    WriteInt("MoviePlayMethod", m);
    WriteInt("AbnormalMovieTerminateFlg", 0);
  }
  // Read again so that a step just taken counts. The default here applies when nothing is stored,
  // which is not the 3 assumed after a crash.
  int m = ReadInt("MoviePlayMethod", method ? 2 : 1);
  if (auto f = g_hooks.movie.load()) f(m);
  return m;
}

// The value is in memory and in the store before the hooks run, so a hook that calls GetJoyUse
// sees the new one. GetJoyUse does not read the store: it gives 0 until this has been called.
void SetJoyUse(int n) {
  S().joy_use.store(n);
  WriteInt("JoyUse", n);
  if (auto f = g_hooks.menu_check.load()) f(40039, n != 0);
  if (auto f = g_hooks.joystick.load()) f(n);
}
int GetJoyUse() { return S().joy_use.load(); }

void SetFullScreenFit(int n) {
  // -1 asks for the stored choice; without one, the fit is 1 only if FITTOSCREEN is 2. The result
  // is written back, so the default becomes a stored value.
  if (n == -1) n = ReadInt("FullScreenFit", GetFitToScreen() == 2 ? 1 : 0);
  WriteInt("FullScreenFit", n);
  if (auto f = g_hooks.fit.load()) f(n);
}

// The copy is bounded by the 260-byte buffer. A null name is stored as empty text, like
// ClearNextStartScript.
int SetNextStartScript(const char* name) {
  std::lock_guard<std::mutex> lock(S().mutex);
  size_t n = SjisCopy(S().next_start, sizeof S().next_start, name ? name : "");
  return static_cast<int>(n) + 1;
}
std::string GetNextStartScript() {
  std::lock_guard<std::mutex> lock(S().mutex);
  // The returned string is built before the lock is released, so the caller owns a consistent
  // copy.
  return S().next_start;
}
void ClearNextStartScript() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().next_start[0] = '\0';
}

void ClearDroppedFileName() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().dropped[0] = '\0';
}
const char* GetDroppedFileName() { return S().dropped; }
void SetDroppedFileName(const char* path) {
  std::lock_guard<std::mutex> lock(S().mutex);
  SjisCopy(S().dropped, sizeof S().dropped, path ? path : "");
}

void ShowProgressCaption(const char* text) {
  if (CaptionBlocked()) return;
  SetCaption(text ? text : "");
}

void ShowScriptLineCaption() {
  if (CaptionBlocked()) return;
  bool (*pos)(std::string*, int*) = g_hooks.position.load();
  std::string object;
  int line = 0;
  // Without a position, both the caption and the stored source position stay as they were; the
  // same holds when captions are blocked.
  if (!pos || !pos(&object, &line)) return;
  // File-name part: no folder, no extension.
  std::string name(FileNamePart(object));
  size_t dot = SjisFindLast(name, '.');
  if (dot != std::string::npos) name.resize(dot);
  {
    // The lock ends before the caption hook runs. The mutex is not recursive, so a hook that asked
    // for GetCurrentSourceName under it would deadlock.
    std::lock_guard<std::mutex> lock(S().mutex);
    S().source_name = name;
    S().source_line = line;
  }
  std::string caption = FormatText("%s(%d)", {name, line});
  SetCaption(caption.c_str());
}

std::string GetCurrentSourceName() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().source_name;
}
int GetCurrentSourceLine() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().source_line;
}

// Each hook has one slot: a new function replaces the old one, and null disconnects it.
void SetMenuItemEnableHook(void (*fn)(int, bool)) { g_hooks.menu_enable.store(fn); }
void SetMenuItemCheckHook(void (*fn)(int, bool)) { g_hooks.menu_check.store(fn); }
void SetJoystickSelectHook(void (*fn)(int)) { g_hooks.joystick.store(fn); }
void SetFullScreenFitHook(void (*fn)(int)) { g_hooks.fit.store(fn); }
void SetMoviePlayMethodHook(void (*fn)(int)) { g_hooks.movie.store(fn); }
void SetForcedSkipHook(bool (*fn)()) { g_hooks.forced_skip.store(fn); }
void SetScriptErrorModeHook(int (*fn)()) { g_hooks.error_mode.store(fn); }
void SetCaptionHook(void (*fn)(const char*)) { g_hooks.caption.store(fn); }
void SetPrimaryScreenSizeHook(bool (*fn)(int*, int*)) { g_hooks.screen.store(fn); }
void SetScriptPositionHook(bool (*fn)(std::string*, int*)) { g_hooks.position.store(fn); }

// Clears memory only; values already written to the store remain and are read again by later
// calls.
void ResetAccessorsForTests() {
  ResetEnvAccessorCaches();
  State& s = S();
  s.ResetHeld();
  s.joy_use.store(0);
  // Lets the next LoadMoviePlayMethod check the crash flag again, as after a fresh start.
  s.movie_first_done.store(false);
  s.aspect_class.store(-1);
  s.screen_w.store(0);
  s.screen_h.store(0);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.next_start[0] = s.dropped[0] = '\0';
    s.source_name.clear();
    s.source_line = 0;
  }
  SetMenuItemEnableHook(nullptr);
  SetMenuItemCheckHook(nullptr);
  SetJoystickSelectHook(nullptr);
  SetFullScreenFitHook(nullptr);
  SetMoviePlayMethodHook(nullptr);
  SetForcedSkipHook(nullptr);
  SetScriptErrorModeHook(nullptr);
  SetCaptionHook(nullptr);
  SetPrimaryScreenSizeHook(nullptr);
  SetScriptPositionHook(nullptr);
}

}  // namespace quenor
