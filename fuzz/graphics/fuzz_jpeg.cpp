// Fuzz target: JPEG files through the reader's libjpeg wrapper (header and full decode).
#include "graphics/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  quenor::i32 w, h;
  quenor::ReadJpegHeader(data, size, &w, &h);
  quenor::ReleasePage(quenor::DecodeJpegBuffer(data, size, false), true);
  return 0;
}
