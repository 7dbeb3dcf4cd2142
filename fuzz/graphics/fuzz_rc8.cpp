// Fuzz target: RC8 files.
#include "graphics/own_images.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  quenor::ReleasePage(quenor::DecodeRc8Image(data, size), true);
  return 0;
}
