// PNG, JPEG and BMP readers: header probes, loaders with one-entry memories, and decoders on
// bytes in memory (the loaders read the whole file through the archive first).
#pragma once
#include <cstddef>

#include "graphics/page.h"

namespace quenor {

enum class TPngResult : int {
  kOk = 0,
  kNotOpened = 1,
  kNoReadStruct = 2,
  kNoInfoStruct = 3,
  kBadColourType = 4,
  kBadBitDepth = 5,
  kBadInterlace = 6,
  kLibraryError = 7,
};

// What a PNG holds: the colour part (always, once the header is good) and the 8-bit part
// (tRNS, grey with alpha, RGB with alpha), each with the image size.
struct TPngInfo {
  bool hasColour = false;
  bool hasMask = false;
  i32 width = 0;
  i32 height = 0;
};

// Decodes a PNG in memory. With headerOnly nothing but `info` is filled; otherwise *colour
// gets a 24-bit page and *mask an 8-bit page (or null), both made with `keep`.
TPngResult DecodePngBuffer(const u8* data, size_t size, TPngInfo* info, TPage** colour, TPage** mask,
                           bool headerOnly, bool keep);

// Largest buffer libpng was granted since the last call (tests: hostile chunk lengths must not
// turn into huge allocations).
size_t PngLargestAllocationForTests();

void ProbePngHeader(const char* name);
i32 PngExists(const char* name);
i32 PngWidth(const char* name);
i32 PngHeight(const char* name);
TPage* LoadPng(const char* name);

// JPEG: a 24-bit page, or null when the library reports an error (truncated data gives the
// library's grey fill, not an error).
TPage* DecodeJpegBuffer(const u8* data, size_t size, bool keep);
bool ReadJpegHeader(const u8* data, size_t size, i32* width, i32* height);
void ProbeJpegHeader(const char* name);
i32 JpegWidth(const char* name);
i32 JpegHeight(const char* name);
TPage* LoadJpeg(const char* name);

// BMP: 8-bit (8-bit page with its colour table), 24-bit (colour page) and 32-bit (colour page
// plus a 255 - alpha mask unless every alpha byte is 0); false for anything else.
bool DecodeBmpBuffer(const u8* data, size_t size, TPage** colour, TPage** eight, bool keep);
void DecodeBmp(const char* name);
i32 BmpExists(const char* name);
// The size of the page LoadBmp gives for the name (for a plain name the colour page, else the
// 8-bit page of an 8-bit BMP), 0 when there is none.
i32 BmpWidth(const char* name);
i32 BmpHeight(const char* name);
TPage* LoadBmp(const char* name);

// Forgets the readers' memories and force-releases their pages (tests, orderly release).
void ResetImageReaderState();

// An unkept copy of a page (pixels, and the colour table of an 8-bit page).
TPage* CopyPage(const TPage* page, bool keep);

}  // namespace quenor
