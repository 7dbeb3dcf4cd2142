// Fuzz target: RCT files of every kind (a key is set so scrambled data gets decoded too).
#include "graphics/own_images.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static bool keyed = (quenor::SetImageKey("fuzz"), true);
  (void)keyed;
  std::string base;
  quenor::ReleasePage(quenor::DecodeRctImage(data, size, &base), true);
  return 0;
}
