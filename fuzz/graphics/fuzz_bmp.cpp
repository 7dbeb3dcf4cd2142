// Fuzz target: BMP files.
#include "graphics/image_readers.h"

// Decodes the bytes as a BMP and hands both page pointers, null unless set, to ReleasePage.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  quenor::TPage *colour = nullptr, *eight = nullptr;
  quenor::DecodeBmpBuffer(data, size, &colour, &eight, false);
  quenor::ReleasePage(colour, true);
  quenor::ReleasePage(eight, true);
  return 0;
}
