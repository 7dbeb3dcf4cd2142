// Feeds font-cache files to the reader: large inputs as they stand, small ones as a recipe for a
// header (face bytes, sizes, used, a few slots of index, advance and offset) and glyph data, so
// that the fuzzer reaches the fields of a 327,960-byte header. Every glyph of an accepted file is
// copied out into a buffer of exactly its size, so a reach past the data shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/text/font_cache.h"

namespace {

using namespace quenor;

void PutI32(std::vector<u8>& b, size_t at, i32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(static_cast<u32>(v) >> (8 * i));
}

std::vector<u8> FromRecipe(const u8* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<u8> image(kFcdHeaderBytes, 0);
  const std::vector<u8> face = in.ConsumeBytes<u8>(in.ConsumeIntegralInRange<size_t>(0, kFcdFaceBytes));
  std::memcpy(image.data(), face.data(), face.size());
  PutI32(image, 260, in.ConsumeIntegral<i32>());
  PutI32(image, 264, in.ConsumeIntegralInRange<i32>(-8, 1024));
  const i32 used = in.ConsumeIntegralInRange<i32>(-8, 4096);
  PutI32(image, 327952, used);
  const int slots = in.ConsumeIntegralInRange<int>(0, 16);
  for (int i = 0; i < slots; ++i) {
    const u16 index = in.ConsumeIntegral<u16>();
    image[268 + index] = in.ConsumeIntegral<u8>();
    PutI32(image, 65804 + 4 * size_t{index}, in.ConsumeIntegralInRange<i32>(-8, 8192));
  }
  const std::vector<u8> glyphs = in.ConsumeRemainingBytes<u8>();
  image.insert(image.end(), glyphs.begin(), glyphs.end());
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::vector<u8> image = size >= kFcdHeaderBytes ? std::vector<u8>(data, data + size) : FromRecipe(data, size);
  auto cache = std::make_unique<TFontCacheFile>();
  if (ParseFontCacheFile(image.data(), image.size(), cache.get())) {
    if (!std::memchr(cache->face, 0, kFcdFaceBytes)) std::abort();
    const i32 rows = FontCacheRows(*cache);
    for (u32 i = 0; i < kFcdGlyphSlots; ++i) {
      if (!FontCacheHolds(*cache, i)) continue;
      std::vector<u8> out(static_cast<size_t>(rows) * cache->advance[i]);
      if (CopyGlyph(*cache, i, out.data(), cache->advance[i]) != rows) std::abort();
    }
    SerializeFontCache(*cache);
    CloseFontCache(*cache);
  }
  return 0;
}
