// Script errors with their call-stack location, the error mode, and the debug log
// "debugout.log" under the save root.
#pragma once
#include <string>
#include <string_view>

#include "platform/format.h"
#include "platform/types.h"

namespace quenor {

// Error mode: 0 verbose, 1 quiet; -1 before start-up has decided, -2 while it decides (both
// behave as verbose).
i32 GetScriptErrorMode();
// Start-up result: -2 sets -2, 0 sets 0, 2 sets quiet 1; any other value changes nothing.
void SetScriptErrorMode(i32 result);
// Sets the mode itself (a missing script function switches to verbose before its report).
void ForceScriptErrorMode(i32 mode);
bool IsQuietErrorMode();

// The full report: the message is formatted with its arguments first, the location prefix of
// the current thread's innermost four frames is put in front, skip mode ends, the text goes to
// the log and to the Retry/Cancel error box (Cancel runs the abort clean-up and ends the
// process with exit code -1). Nothing at all in the quiet mode.
void ReportScriptErrorList(std::string_view fmt, const FormatArg* args, size_t count);
// The same located text to the log only: no editor, no skip-mode change, no box.
void LogScriptErrorList(std::string_view fmt, const FormatArg* args, size_t count);

template <class... A>
void ReportScriptError(std::string_view fmt, const A&... args) {
  const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
  ReportScriptErrorList(fmt, list, sizeof...(A));
}
template <class... A>
void LogScriptError(std::string_view fmt, const A&... args) {
  const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
  LogScriptErrorList(fmt, list, sizeof...(A));
}

// The location prefix for the current thread ("A.QNO(3).B.QNO(7) : "), empty when the current
// IP lies in no loaded object. Four or more frames end the prefix with a line break.
std::string BuildLocationPrefix();

// Appends one log line "YYMMDD_HHMM text" (local time) to "debugout.log" under the save root;
// nothing in the quiet mode; a log that cannot be opened is skipped.
void WriteDebugLog(std::string_view text);
// With echo on, every log line is also written to stdout (UTF-8), for headless runs.
void SetDebugLogEcho(bool on);
// The log's host path ("" when the save root cannot be resolved).
std::string GetDebugLogPath();

// The top n stack values, first argument first: "%d ", "%f ", "%s ", "[INT_ARRAY] ",
// "[FIXED_ARRAY] ", "[STRING_ARRAY] ".
std::string FormatArgs(i32 n);
// Quiet mode: nothing (returns ""). Else the arguments, then one line per frame from the
// current one down to frame 0 with its object (lower case) and line, then a dashed line;
// ".qno" shown as ".qns"; written as one log line and returned.
std::string LogArgsAndStack(i32 n);

// Menu command: leave full screen, then open the log in the desktop's viewer.
void OpenDebugLog();

// Services used by the report. The shell and the development features install their own
// (non-null entries replace the current ones). The defaults: the VM host's watch list, the
// AutoOpenErrorLine setting, the files layer's boxes (which leave full screen, copy the text
// and, on Cancel, run the abort clean-up and end the process); the rest do nothing.
struct TScriptErrorHooks {
  void (*refresh_watch_list)() = nullptr;
  // Opens the editor at a line of a script object (object name as stored, upper case).
  void (*open_editor_at_line)(std::string_view object_name, i32 line) = nullptr;
  i32 (*get_auto_open_error_line)() = nullptr;
  void (*leave_full_screen)() = nullptr;
  // Shows the Retry/Cancel error box; returns true for Retry. Cancel is handled by the caller.
  bool (*show_retry_error_box)(std::string_view text) = nullptr;
  // The abort clean-up after Cancel, before the process ends with exit code -1.
  void (*abort_cleanup)() = nullptr;
  // Shows an OK box with the error icon (debug_error_box) and puts text on the clipboard.
  void (*show_error_box)(std::string_view text) = nullptr;
  void (*set_clipboard_text)(std::string_view text) = nullptr;
  // Opens a host file in the desktop's viewer.
  void (*open_file)(const std::string& host_path) = nullptr;
};
void SetScriptErrorHooks(const TScriptErrorHooks& hooks);
const TScriptErrorHooks& GetScriptErrorHooks();
void ResetScriptErrorHooks();

}  // namespace quenor
