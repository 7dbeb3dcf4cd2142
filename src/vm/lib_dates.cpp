// Date, time and locale for scripts, and the fast-mode flag.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/script_clock.h"

namespace quenor {
namespace {

using namespace lib;

// Gives scripts the local date and time as text and a locale id, and lets them set the fast-mode
// flag. Both text calls go through LibraryLocalTime, which returns this value while it is set and
// reads the system clock otherwise. RegisterDateSyscalls ties the handlers to their script names.
std::optional<std::tm> g_fixed_time;

std::string TwoDigits(int v) {
  char buf[16];
  // tm_year counts from 1900, so 2024 arrives as 124 and prints as "24".
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

i32 SysDateString(i32, bool) {
  const std::tm t = LibraryLocalTime();
  return PushText(TwoDigits(t.tm_year) + "/" + TwoDigits(t.tm_mon + 1) + "/" + TwoDigits(t.tm_mday));
}

i32 SysTimeString(i32, bool) {
  // One snapshot supplies all three fields, so they cannot straddle a minute change.
  const std::tm t = LibraryLocalTime();
  return PushText(TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec));
}

i32 SysSetFastModeAr(i32 argc, bool) {
  const i32 flag = ArgInt(argc, 1, 0);
  SetFastModeFlgAR(flag);
  return PushInt(flag);
}

i32 SysSystemLcid(i32, bool) { return PushInt(LocaleIdFromEnvironment()); }

}  // namespace

std::tm LibraryLocalTime() {
  if (g_fixed_time) return *g_fixed_time;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

void SetLibraryLocalTimeForTests(const std::tm* t) {
  // Stored by copy, so the caller's struct need not outlive the call.
  if (t) g_fixed_time = *t;
  else g_fixed_time.reset();
}

i32 LocaleIdFromEnvironment() {
  const char* locale = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset and the next one is tried.
    if (v && *v) {
      locale = v;
      break;
    }
  }
  if (!locale) return 1033;
  auto starts = [&](const char* p) { return std::strncmp(locale, p, std::strlen(p)) == 0; };
  if (starts("ja")) return 1041;
  if (starts("ko")) return 1042;
  // Must precede the plain "zh" test, whose prefix also matches these two.
  if (starts("zh_TW") || starts("zh_HK")) return 1028;
  if (starts("zh")) return 2052;
  return 1033;
}

void RegisterDateSyscalls() {
  const TLibEntry entries[] = {
      {"date_string", SysDateString},
      {"time_string", SysTimeString},
      {"set_fast_mode_ar", SysSetFastModeAr},
      {"system_lcid", SysSystemLcid},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
