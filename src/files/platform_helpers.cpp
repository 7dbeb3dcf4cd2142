// Platform helpers: special folders, wallpaper, IME, centring, memory, wait dialog, system tests.
#include "files/platform_helpers.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "files/archive.h"
#include "files/main_window.h"
#include "platform/sysinfo.h"
#include "platform/window.h"

namespace quenor {
namespace {

// What the platform cannot do is reported once per kind, then quietly skipped.
void LogOnce(std::atomic<bool>& flag, const char* what) {
  // exchange hands back the flag's previous value, so when several threads arrive together exactly
  // one of them sees false and prints.
  if (!flag.exchange(true)) std::fprintf(stderr, "platform: %s is not possible here; skipped\n", what);
}
std::atomic<bool> g_logged_wallpaper{false};
std::atomic<bool> g_logged_windows{false};

// Id of the open dialog, 0 when there is none. Opening, closing and the dialog's own WM_DESTROY
// all update it.
WindowId g_modeless = 0;

}  // namespace

int GetSpecialFolderPath(WindowId, int folder_id, char* path) {
  if (!path) return 0;
  // Emptied before anything can fail, so each later return of 0 leaves a terminated empty string
  // in the buffer.
  path[0] = '\0';
  std::string dir;
  switch (folder_id) {
    case kCsidlPersonal: dir = XdgUserDir("DOCUMENTS"); break;
    case kCsidlDesktop:
    case kCsidlDesktopDirectory: dir = XdgUserDir("DESKTOP"); break;
    case kCsidlMyMusic: dir = XdgUserDir("MUSIC"); break;
    case kCsidlMyVideo: dir = XdgUserDir("VIDEOS"); break;
    case kCsidlMyPictures: dir = XdgUserDir("PICTURES"); break;
    case kCsidlAppData: dir = XdgConfigHome(); break;
    case kCsidlLocalAppData: dir = XdgDataHome(); break;
    case kCsidlProfile: dir = HomeFolder(); break;
    default: return 0;
  }
  if (dir.empty()) return 0;
  // A folder whose name has characters outside CP932 cannot be named to the engine: a
  // replaced character would name another folder.
  const std::optional<std::string> cp = Utf8ToCp932Exact(dir);
  if (!cp || cp->size() >= 260) return 0;  // or it would not fit the caller's buffer
  // The extra byte is the NUL: the longest accepted path, 259 bytes, fills the 260-byte buffer
  // exactly.
  std::memcpy(path, cp->c_str(), cp->size() + 1);
  return 1;
}

int SetDesktopWallpaper(const char*, int) {
  LogOnce(g_logged_wallpaper, "setting the desktop wallpaper");
  return 4;
}

int FilterImeStatusNotify(WindowId, u32 msg, u64 wParam, i64) {
  // Claims without calling SetHookResult, so unless another hook sets a result MainWindowProc
  // answers 0 and the default procedure is not run.
  return msg == WM_IME_NOTIFY && (wParam == IMN_CLOSESTATUSWINDOW || wParam == IMN_OPENSTATUSWINDOW);
}

void DisableIme() {
  SetTextInputEnabled(false);
  // AddMessageHook refuses a hook that is already in the table, so repeated calls leave one entry
  // and a single EnableIme takes it out.
  AddMessageHook(&FilterImeStatusNotify);
}

void EnableIme() {
  RemoveMessageHook(&FilterImeStatusNotify);
  SetTextInputEnabled(true);
}

void CenterWindowOn(WindowId window, WindowId reference) {
  WindowRect w;
  if (!GetAppWindowRect(window, &w)) return;
  const WindowRect screen = GetScreenRect();
  WindowRect ref = screen;
  if (reference) GetAppWindowRect(reference, &ref);
  // With a reference at x 100 that is 800 wide and a window 320 wide, x is 100 + 480 / 2 = 340.
  int x = ref.x + (ref.w - w.w) / 2;
  int y = ref.y + (ref.h - w.h) / 2;
  // The right and bottom edges first, so that a window larger than the screen ends at 0, 0.
  if (x + w.w > screen.x + screen.w) x = screen.x + screen.w - w.w;
  if (y + w.h > screen.y + screen.h) y = screen.y + screen.h - w.h;
  // On a screen 1024 wide starting at 0, a window 1200 wide is centred at -88, moved to -176 by
  // the right-edge test, and set to 0 here.
  if (x < screen.x) x = screen.x;
  if (y < screen.y) y = screen.y;
  MoveAppWindow(window, x, y);
}

void CenterWindowOnScreen(WindowId window) {
  WindowRect w;
  if (!GetAppWindowRect(window, &w)) return;
  const WindowRect screen = GetScreenRect();
  MoveAppWindow(window, screen.x + (screen.w - w.w) / 2, screen.y + (screen.h - w.h) / 2);
}

int CheckFileExists(const char* name) { return name && FileExists(name) ? 1 : 0; }

u32 GetAvailablePhysicalMemory() {
  u64 bytes = 0;
  if (!ReadMemAvailable(&bytes)) return 0x40000000u;  // unknown: the figure used for "plenty"
  return ClampFreeMemory(bytes);
}

i64 ModelessDialogProc(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  switch (msg) {
    case WM_CREATE:
      CenterWindowOnScreen(window);
      return 0;
    case WM_PAINT:
      FillAppWindow(window, 0xF0, 0xF0, 0xF0);
      return 0;
    case WM_COMMAND:
      CloseModelessDialog();
      return 0;
    case WM_DESTROY:
      // The id is compared first, so that the end of an older dialog cannot clear the id of a
      // newer one.
      if (g_modeless == window) g_modeless = 0;
      return 0;
    default:
      return DefWindowProc(window, msg, wParam, lParam);
  }
}

int OpenModelessDialog(WindowId, const char* template_name) {
  // The old dialog goes before the name is checked, so a call with a null or empty name still
  // closes it and then returns -1.
  if (g_modeless) {
    DestroyAppWindow(g_modeless);
    g_modeless = 0;
    ProcessPendingMessages();
  }
  if (!template_name || !template_name[0]) return -1;
  WindowDesc d;
  d.title = template_name;
  d.width = 320;
  d.height = 96;
  d.proc = &ModelessDialogProc;
  const WindowId id = CreateAppWindow(d);
  if (!id) return -1;
  // Stored before the pump below, so that a WM_COMMAND dispatched there finds the dialog and can
  // close it.
  g_modeless = id;
  ShowAppWindow(id, true);
  InvalidateAppWindow(id);
  ProcessPendingMessages();
  return 0;
}

int CloseModelessDialog() {
  if (!g_modeless) return 1;
  const WindowId id = g_modeless;
  // Cleared before the window is destroyed, so a nested call made during the destruction or the
  // pump returns 1 instead of destroying it twice.
  g_modeless = 0;
  DestroyAppWindow(id);
  ProcessPendingMessages();
  return 0;
}

WindowId GetModelessDialog() { return g_modeless; }

int IsWindowsNt() { return 1; }
int IsNt6OrLater() { return 1; }
int HasMmx() { return 1; }

int GetProcessorCount() {
  static const int n = AffinityProcessorCount();  // thread-safe first computation
  return n;
}

// Shares its flag with RestoreTopLevelWindows, so the two together log one line, whichever runs
// first.
void SaveTopLevelWindows() { LogOnce(g_logged_windows, "moving other programs' windows"); }
void RestoreTopLevelWindows() { LogOnce(g_logged_windows, "moving other programs' windows"); }

}  // namespace quenor
