// The general script library: one registration per family of system calls, the services of
// later subsystems the calls use, and the operations other subsystems call.
#pragma once
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "graphics/page.h"
#include "platform/types.h"
#include "vm/dispatch.h"

namespace quenor {

// Each family registers its own keys (all plain handlers).
void RegisterBoxSyscalls();        // msgbox_*
void RegisterNumberSyscalls();     // random values, clock reads, max/min/abs, trigonometry
void RegisterArraySyscalls();      // new/default/copy arrays
void RegisterStringSyscalls();     // strings, conversions, comma fields, wildcards
void RegisterRegistrySyscalls();   // reg_read_* / reg_write_*
void RegisterEngineSyscalls();     // front page, shrink level, getters, wallpaper, drops, web pages
void RegisterTextFileSyscalls();   // text_file_*
void RegisterVariableSyscalls();   // variables by name, nop, archive sets
void RegisterDialogSyscalls();     // volume, speed and text-entry dialogs
void RegisterDateSyscalls();       // date, time, locale, fast-mode flag

// A library call registered by its name in the key table.
struct TLibEntry {
  const char* name;
  TSyscallHandler handler;
};
void RegisterLibEntries(const TLibEntry* entries, size_t count);

// Services of later subsystems. Non-null entries replace the current ones; the defaults do
// nothing.
struct TLibraryServices {
  // Display layer: take the shrink level, re-assert the screen mode.
  void (*set_shrink_level)(i32 level) = nullptr;
  void (*reapply_screen_mode)() = nullptr;
  // Input layer: arm the click repeat filter with a mask of input codes.
  void (*arm_click_repeat_filter)(i32 mask) = nullptr;
  // Input layer: forget held keys and presses (after a save dialog).
  void (*reset_input_state)() = nullptr;
  // Setting dialogs (modal).
  void (*show_volume_dialog)() = nullptr;
  void (*show_speed_dialog)() = nullptr;
};
void SetLibraryServices(const TLibraryServices& services);
void ResetLibraryServices();
const TLibraryServices& GetLibraryServices();

// The drop flag of drop_accept, read by the main window's command hook when a file is dropped.
bool IsDropAccepted();

// The system default locale id from the process's locale variables (LC_ALL, LC_CTYPE, LANG):
// Japanese 1041, Korean 1042, Chinese 2052 (Taiwan and Hong Kong 1028), anything else 1033.
i32 LocaleIdFromEnvironment();

// Text files: the save dialog of text_file_create (the host path in the save root, nothing when
// the player cancelled), and the closing of every open file (runtime reset and orderly
// release: files being written are written out as closing them does).
std::optional<std::string> AskTextSavePath(const std::string& default_name);
void CloseAllTextFiles();

// The BMP writer and the capture command (menu and its key). WriteBmpFile writes the visible
// part of the front page (24-bit, rows bottom-up) atomically: 0, or 1 when there is no 24-bit
// front page, nothing of it is visible or the file cannot be written. SaveScreenCapture asks
// for the name (a dated default in the capture folder) and writes it: 0 when a file was
// written, -1 otherwise. BuildBmpFile is the file's bytes for a rectangle of a 24-bit page.
std::string BuildBmpFile(const TPage& page, const TRect& rect);
i32 WriteBmpFile(const std::string& host_path);
i32 SaveScreenCapture();

// The local date and time now (a fixed time while the tests set one; null: the real clock).
std::tm LibraryLocalTime();
void SetLibraryLocalTimeForTests(const std::tm* t);

}  // namespace quenor
