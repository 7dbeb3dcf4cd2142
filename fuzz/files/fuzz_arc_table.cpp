// Fuzzes the .arc header and table reader on a byte buffer standing for the whole file.
#include <cstddef>
#include <cstdint>

#include "files/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quenor::ArcTable t;
  if (quenor::ReadArcTable(data, size, size, &t)) {
    for (const auto& e : t.entries32)
      if (static_cast<uint64_t>(e.offset) + e.size > size) __builtin_trap();
    for (const auto& e : t.entries64)
      if (static_cast<uint64_t>(e.offset) + e.size > size) __builtin_trap();
  }
  if (size >= quenor::kArcHeaderSize) (void)quenor::ArcTableBytes(data);
  return 0;
}
