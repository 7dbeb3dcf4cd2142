// Fuzzes the escaping of settings-store lines: unescaping any text, and escape/unescape round trips.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  (void)quenor::UnescapeSettingsText(raw);
  for (bool is_name : {false, true}) {
    std::string esc = quenor::EscapeSettingsText(raw, is_name);
    // One line per value: an escaped text never holds a line end, a name never the separators.
    for (char c : esc) {
      if (c == '\n' || c == '\r') __builtin_trap();
      if (is_name && (c == '=' || c == ':' || c == '#')) __builtin_trap();
    }
    if (quenor::UnescapeSettingsText(esc) != raw) __builtin_trap();
  }
  return 0;
}
