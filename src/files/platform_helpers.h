// Small platform services shared by the subsystems: special folders, wallpaper, IME, centring,
// free memory, the modeless wait dialog, system tests and other programs' windows.
#pragma once
#include "platform/messages.h"
#include "platform/sjis.h"  // IsSjisLeadByte
#include "platform/types.h"

namespace quenor {

// Standard folder ids.
constexpr int kCsidlDesktop = 0x00;
constexpr int kCsidlPersonal = 0x05;  // the user's documents
constexpr int kCsidlMyMusic = 0x0D;
constexpr int kCsidlMyVideo = 0x0E;
constexpr int kCsidlDesktopDirectory = 0x10;
constexpr int kCsidlAppData = 0x1A;
constexpr int kCsidlLocalAppData = 0x1C;
constexpr int kCsidlMyPictures = 0x27;
constexpr int kCsidlProfile = 0x28;

// Fills `path` (at least 260 bytes) with the folder's path (CP932) and returns 1; 0 for an
// unknown id, a path of 260 bytes or more, one with characters CP932 lacks, or no home folder.
// `owner` is unused.
int GetSpecialFolderPath(WindowId owner, int folder_id, char* path);

// Style 0 centred, 1 tiled, 2 stretched. A Linux desktop gives programs no portable way to set
// its wallpaper: the result is always 4 (the system refused it).
int SetDesktopWallpaper(const char* image_path, int style);

// Input method off for the game (text input stops, the status filter hook is added) and on again.
void DisableIme();
void EnableIme();
// Claims WM_IME_NOTIFY for the status window opening or closing (wParam 1 or 2).
int FilterImeStatusNotify(WindowId window, u32 msg, u64 wParam, i64 lParam);

// Centres `window` on `reference` (the screen when 0), then keeps it on the screen: past the
// right or bottom edge it is moved back, and a negative left or top becomes 0.
void CenterWindowOn(WindowId window, WindowId reference);
// (screen - window) / 2 on both axes, not clamped.
void CenterWindowOnScreen(WindowId window);

// 1 when the file is found where the engine finds files, else 0.
int CheckFileExists(const char* name);

// Free physical memory in bytes; a figure that does not fit 32 bits gives 1 GiB.
u32 GetAvailablePhysicalMemory();

// The one modeless dialog: opening one closes the last. 0, or -1 when it cannot be made.
int OpenModelessDialog(WindowId owner, const char* template_name);
i64 ModelessDialogProc(WindowId window, u32 msg, u64 wParam, i64 lParam);
// 0, or 1 when none was open.
int CloseModelessDialog();
WindowId GetModelessDialog();

// This runtime answers as a Windows NT 6 system on a processor with MMX.
int IsWindowsNt();
int IsNt6OrLater();
int HasMmx();
// Processors this process may use (computed once; safe from any thread).
int GetProcessorCount();

// Other programs' windows cannot be moved from here: both do nothing (logged once).
void SaveTopLevelWindows();
void RestoreTopLevelWindows();

}  // namespace quenor
