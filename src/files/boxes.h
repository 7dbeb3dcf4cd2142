// The five one-line boxes of the engine (error with retry, error, warning, notice, yes/no).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/box.h"
#include "platform/format.h"

namespace quenor {

// Result codes of the boxes (the Win32 values the callers compare against), as the box
// interface answers them.
constexpr int kIdOk = kBoxResultOk;
constexpr int kIdCancel = kBoxResultCancel;
constexpr int kIdRetry = kBoxResultRetry;
constexpr int kIdYes = kBoxResultYes;
constexpr int kIdNo = kBoxResultNo;

// Longest box text in bytes; a longer formatted text is cut there (never inside a character).
constexpr size_t kBoxTextMax = 1023;

// Every box formats `fmt` (a format of the engine's own, CP932) with at most four arguments,
// runs its hook, raises the main window, puts error and warning texts on the clipboard and
// shows the box captioned with the live main-window title. Asked for on another thread, the
// box is shown by the main thread in just the same way.
//
// Retry/Cancel with an error icon, topmost. Retry returns kIdRetry; Cancel runs the abort
// hook and ends the process with -1 (asked from another thread, the main thread does that).
int ShowRetryErrorBox(std::string_view fmt, std::initializer_list<FormatArg> args = {});
// OK with an error icon, topmost; returns kIdOk.
int ShowErrorBox(std::string_view fmt, std::initializer_list<FormatArg> args = {});
// OK with a warning icon, topmost; returns kIdOk.
int ShowWarningBox(std::string_view fmt, std::initializer_list<FormatArg> args = {});
// OK without icon, topmost; returns kIdOk.
int ShowNoticeBox(std::string_view fmt, std::initializer_list<FormatArg> args = {});
// Yes/No with a question icon, not topmost; 1 for Yes, 0 for No.
int AskYesNo(std::string_view fmt, std::initializer_list<FormatArg> args = {});

// The formatted box text as the boxes build it (at most kBoxTextMax bytes, first four
// arguments only).
std::string FormatBoxText(std::string_view fmt, std::initializer_list<FormatArg> args);

// Window services the boxes use. The main window module registers them; any may be null
// (before the window exists the caption is empty and nothing is raised or copied).
struct BoxWindowServices {
  std::string (*get_title)() = nullptr;          // live main-window caption (CP932)
  void (*raise_window)() = nullptr;              // bring the main window to the front
  void (*leave_full_screen)() = nullptr;         // leave-full-screen hook (error boxes)
  void (*pre_dialog)() = nullptr;                // pre-dialog hook (the other boxes)
  void (*append_clipboard)(const char* text) = nullptr;  // append or replace the clipboard text
};
void SetBoxWindowServices(const BoxWindowServices& services);

// The abort clean-up run on Cancel of a Retry/Cancel box before the process exits with -1
// (the shell installs its orderly release). Always run on the main thread.
using AbortCleanupFn = void (*)();
void SetBoxAbortHook(AbortCleanupFn hook);
AbortCleanupFn GetBoxAbortHook();

// Ends the process the way Cancel does: abort hook, then exit -1; from a worker thread the
// request goes to the main thread and the worker never runs the clean-up.
[[noreturn]] void AbortProgram();

}  // namespace quenor
