// Fuzzes the cursor-file reader on a byte buffer standing for movie\cursor.cur.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quenor::TResourceImage img;
  std::string error;
  if (quenor::ParseCursorFile(data, size, &img, &error)) {
    if (img.width != quenor::kCursorSize || img.rgba.size() != 32u * 32u * 4u) __builtin_trap();
    if (img.hot_x < 0 || img.hot_x >= 32 || img.hot_y < 0 || img.hot_y >= 32) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
