// Start-up: every step from the error mode and the env file to the window, the settings, the
// screen page and "$init@GLOBAL", in their fixed order, then the run loop; and the rules the
// steps compute (fastread lines, window placement, screen class, shrink level, folders).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

// What the command line gives start-up.
struct TStartupOptions {
  std::string env_file;     // the env file name; empty: string resource 1, else "quenor.env"
  std::string start_dir;    // host folder: the engine's current folder when the program starts
  std::string program_dir;  // host folder standing in for the executable's folder
  std::string command_line; // the switches start-up reads: "/DEBUG:N" names a debugger process
};

// The process entry of the engine. Returns only when the start script cannot be run (after the
// release chain): 0 when "$init@GLOBAL" is missing, 1 when "start" has no entry function;
// otherwise the process ends inside the release chains or the exits of the failure cases.
int WinMain(const TStartupOptions& options);

// Installs the engine's own bridges between the subsystems (host, services, hooks) without any
// window; start-up and the headless tests call it.
void InstallEngineServices();

// --- module state that later steps and other subsystems read ---
const std::string& GetEnvFileName();
// The save root: an engine path (CP932) and the host folder it names.
const std::string& GetSaveRoot();
const std::string& GetSaveRootHost();
// save root + "\" + name, for files written for the user; the name itself without a save root.
std::string PrefixSaveRoot(std::string_view name);
const std::string& GetCacheFolder();
const std::string& GetEditorCommand();
void SetEditorCommand(const std::string& cp932);
i32 GetDiscardCacheFlag();
i32 GetScreenClass();

// Step 2.1: opens the update and fastdata sets (12 down to 1, then the plain name) and lets
// the last one found as a folder (verbose) or a version-3 archive (quiet) decide the error
// mode; undecided, it becomes quiet.
void OpenUpdateSetsAndDecideErrorMode();

// --- the rules of the steps ---
// The env file name of step 2.2: `resource` (string 1), or "quenor.env" when it is empty or
// begins with a blank.
std::string ChooseEnvFileName(std::string_view resource);
// The folder of an executable path (engine form): cut at the last backslash, keeping it after
// a drive colon ("C:\game.exe" -> "C:\"); "" without a backslash.
std::string ExecutableFolder(std::string_view exe_path);
// The lines with text of a fastread file as the reader takes them: pieces of at most 511
// bytes, each cut at its first ";" and first "//", bytes at or below 0x20 trimmed at both
// ends, empty ones skipped; at most `max_lines`.
std::vector<std::string> FastreadLines(std::string_view file_text, size_t max_lines);
// The menu resource the env keys choose.
const char* ChooseMenuResource();

// Window placement of step 22. Positions are screen pixels; `extra_height` is what the
// menu bar (and, in the verbose mode, the status strip) add to the game height.
struct TDesktopRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct TWindowPlacement {
  bool default_position = false;  // left is CW_USEDEFAULT
  int left = 0, top = 0;
  int width = 0, height = 0;
  bool windowed_reset = false;    // the remembered WinStat became 0
};
TWindowPlacement ComputeWindowPlacement(int win_pos_x, int win_pos_y, int client_w, int client_h,
                                        const TDesktopRect& desktop, int extra_height);
// Step 30: 0 for an aspect of at most 1.35, 1 up to 1.74, 2 above (r = w * 100 / h).
i32 ComputeScreenClass(int screen_w, int screen_h);
// Step 31: 0 below 1280 game pixels wide; else the stored level, raised to 2 on a screen
// narrower than 1024 and to 1 on one narrower than 1280.
i32 ComputeShrinkLevel(int client_w, int stored_level, int screen_w);
// Steps 32: a non-zero stored width is kept within 640..2560, a height within 480..2560.
i32 ClampStoredWidth(i32 w);
i32 ClampStoredHeight(i32 h);

// Creates every missing folder along an engine path: 0 on success, 1 when a level can be
// neither found nor made. CreatePathFolders drops one trailing backslash first (not after a
// drive colon) and answers 1 for an empty path.
int CreateFolderChain(std::string_view path);
int CreatePathFolders(std::string_view path);

// Refreshes the cache folder's copy of "<set>.arc" (nothing without a cache folder).
void RefreshCachedArchive(const char* set_name);

// The instance-lock name of a window title.
std::string InstanceLockName(std::string_view title);

// Tests: forget the module state.
void ResetStartupStateForTests();
// Tests: the module state as start-up's first steps would leave it.
void SetSaveRootForTests(const std::string& engine_path, const std::string& host_path);

}  // namespace quenor
