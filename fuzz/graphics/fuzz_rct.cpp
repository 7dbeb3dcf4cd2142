// Fuzz target: RCT files of every kind (a key is set so scrambled data gets decoded too).
#include "graphics/own_images.h"

// Headers claiming more than 4 Mpixel only cost time (a zeroed page of that size): skipped.
static bool TooLarge(const unsigned char* data, size_t size) {
  if (size < 16) return false;
  auto u32at = [&](size_t o) { return data[o] | data[o + 1] << 8 | data[o + 2] << 16 | static_cast<unsigned>(data[o + 3]) << 24; };
  return static_cast<unsigned long long>(u32at(8)) * u32at(12) > (1u << 22);
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (TooLarge(data, size)) return 0;
  static bool keyed = (quenor::SetImageKey("fuzz"), true);
  (void)keyed;
  std::string base;
  quenor::ReleasePage(quenor::DecodeRctImage(data, size, &base), true);
  return 0;
}
