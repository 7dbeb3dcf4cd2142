// Script error reports, the error mode and the debug log.
#include "vm/script_errors.h"

namespace quenor {
namespace {
i32 g_mode = -1;
}  // namespace

i32 GetScriptErrorMode() { return g_mode; }
void SetScriptErrorMode(i32 result) {
  if (result == -2) g_mode = -2;
  else if (result == 0) g_mode = 0;
  else if (result == 2) g_mode = 1;
}
void ForceScriptErrorMode(i32 mode) { g_mode = mode; }
bool IsQuietErrorMode() { return g_mode == 1; }
void ReportScriptErrorList(std::string_view, const FormatArg*, size_t) {}
void LogScriptErrorList(std::string_view, const FormatArg*, size_t) {}
void WriteDebugLog(std::string_view) {}
void SetDebugLogEcho(bool) {}

}  // namespace quenor
