// Test-only PNG writer through libpng (8 or 16 bits, any colour type, optional Adam7 and tRNS).
#pragma once
#include <vector>

#include "platform/types.h"

namespace quenor::test {

struct PngDesc {
  int w = 1, h = 1;
  int colourType = 2;  // libpng PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlace = false;
  std::vector<u8> rows;      // packed rows as libpng takes them (R,G,B order), top first
  std::vector<u8> palette;   // R,G,B triples
  std::vector<u8> transAlpha;  // palette tRNS
  bool transKey = false;
  u16 keyR = 0, keyG = 0, keyB = 0, keyGrey = 0;
};

std::vector<u8> MakePng(const PngDesc& desc);

}  // namespace quenor::test
