// What the transform kernels share: one pixel copied between pages of any depth pair but 24->8.
#pragma once
#include <cstring>

#include "graphics/page.h"

namespace quenor {

// Pixel `s` of source row `in` to pixel `d` of destination row `out`: 24->24 and 8->8 as they
// are, 8->24 through the source palette.
inline void CopyOnePixel(const TPage* src, const u8* in, i64 s, const TPage* dst, u8* out, i64 d) {
  if (!src->is8Bit) {
    std::memcpy(out + 3 * d, in + 3 * s, 3);
  } else if (dst->is8Bit) {
    out[d] = in[s];
  } else {
    const TRgbQuad& q = src->palette[in[s]];
    out[3 * d] = q.blue;
    out[3 * d + 1] = q.green;
    out[3 * d + 2] = q.red;
  }
}

}  // namespace quenor
