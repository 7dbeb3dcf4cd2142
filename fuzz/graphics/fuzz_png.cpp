// Fuzz target: PNG files through the reader's libpng wrapper (header probe and full decode).
#include "graphics/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  quenor::TPngInfo info;
  quenor::DecodePngBuffer(data, size, &info, nullptr, nullptr, true, false);
  quenor::TPage *colour = nullptr, *mask = nullptr;
  quenor::DecodePngBuffer(data, size, &info, &colour, &mask, false, false);
  quenor::ReleasePage(colour, true);
  quenor::ReleasePage(mask, true);
  return 0;
}
