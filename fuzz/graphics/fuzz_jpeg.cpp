// Fuzz target: JPEG files through the reader's libjpeg wrapper (header and full decode).
#include "graphics/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  quenor::i32 w = 0, h = 0;
  // Headers claiming more than 4 Mpixel only cost time (a page of that size): decoded no further.
  if (!quenor::ReadJpegHeader(data, size, &w, &h) || static_cast<long long>(w) * h > (1 << 22)) return 0;
  quenor::ReleasePage(quenor::DecodeJpegBuffer(data, size, false), true);
  return 0;
}
