// Pieces the image readers share: page copies and the reset of their memories.
#include <cstring>

#include "graphics/image_readers.h"

namespace quenor {

void ResetPngReaderState();
void ResetJpegReaderState();
void ResetBmpReaderState();

TPage* CopyPage(const TPage* page, bool keep) {
  if (!page) return nullptr;
  TPage* copy = page->is8Bit ? CreatePage8Raw(page->width, page->height, keep)
                             : CreatePage24Raw(page->width, page->height, keep);
  if (!copy) return nullptr;
  std::memcpy(copy->bits, page->bits, page->ByteCount());
  if (page->is8Bit) std::memcpy(copy->palette, page->palette, 256 * sizeof(TRgbQuad));
  return copy;
}

void ResetImageReaderState() {
  ResetPngReaderState();
  ResetJpegReaderState();
  ResetBmpReaderState();
}

}  // namespace quenor
