// Fuzzes the env parser on a byte buffer standing for the env file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<quenor::TEnvEntry> entries;
  quenor::ParseEnvText(reinterpret_cast<const char*>(data), size, &entries);
  for (const auto& e : entries)
    if (e.key.empty() || e.value.empty()) __builtin_trap();
  return 0;
}
