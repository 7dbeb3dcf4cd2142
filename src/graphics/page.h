// Pages: the drawing surfaces of the engine (24-bit B,G,R or 8-bit palette pixels), the list of
// live pages, their keep rules, script handles, and the two clipping helpers.
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace quenor {

// Colour word of every script-visible colour: r | g << 8 | b << 16 (bits 24-31 ignored).
using TColor = u32;
constexpr u8 ColorR(TColor c) { return static_cast<u8>(c); }
constexpr u8 ColorG(TColor c) { return static_cast<u8>(c >> 8); }
constexpr u8 ColorB(TColor c) { return static_cast<u8>(c >> 16); }

// x, y, w, h of every pixel operation; an emptied rectangle is {0, 0, 0, 0}.
struct TRect {
  i32 x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TRgbQuad {
  u8 blue = 0, green = 0, red = 0, reserved = 0;
};

// The 40-byte bitmap header every page carries (height negated: rows are top-down).
struct TBitmapInfoHeader {
  u32 size = 40;
  i32 width = 0;
  i32 height = 0;
  u16 planes = 1;
  u16 bitCount = 24;
  u32 compression = 0;
  u32 sizeImage = 0;
  i32 xPelsPerMeter = 0;
  i32 yPelsPerMeter = 0;
  u32 clrUsed = 0;
  u32 clrImportant = 0;
};

struct TPage {
  i32 width = 0;
  i32 height = 0;  // always positive
  i32 stride = 0;  // bytes per row, a multiple of 4
  i32 keep = 0;
  i32 is8Bit = 0;
  i32 ownsAlpha = 0;
  i32 drawMode = 0;  // 1 additive, 3 multiply, 4 lighten, else normal
  TPage* alphaPage = nullptr;
  TBitmapInfoHeader header;
  TRgbQuad* palette = nullptr;  // 256 entries for 8-bit pages, null for 24-bit pages
  u8* bits = nullptr;           // rows top-down, row y at bits + y * stride, 32-byte aligned
  void* block = nullptr;        // the allocation that holds `bits`
  u32 handle = 0;               // script handle, 0 until handed to a script (ScriptHandleOfPage)
  i32 borrowCount = 0;          // lends of a cached page not yet given back (LoadImageShared)
  TPage* prev = nullptr;        // toward the head (newer)
  TPage* next = nullptr;        // away from the head (older)

  u8* Row(i32 y) const { return bits + static_cast<size_t>(y) * static_cast<size_t>(stride); }
  size_t ByteCount() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
};

// Largest page the engine makes: each side at most kMaxPageSide and the pixel memory at most
// kMaxPageBytes. Requests beyond it (from scripts or image headers) make no page.
constexpr i32 kMaxPageSide = 32767;
constexpr size_t kMaxPageBytes = size_t{512} << 20;

// Row stride for a width: 8-bit ((w + 3) / 4) * 4, 24-bit ((3w + 3) / 4) * 4.
constexpr i64 PageStride(i64 width, bool is8Bit) { return is8Bit ? (width + 3) / 4 * 4 : (3 * width + 3) / 4 * 4; }
// True when a page of that size may be made (sides positive, within the cap).
bool PageSizeAllowed(i64 width, i64 height, bool is8Bit);

// The common constructor: a zero-filled page linked at the head of the list, without a script
// handle. `height` may be negative (its absolute value is used). Returns null, after a log
// line, when the size is outside the cap or memory is short.
TPage* CreatePage(i32 width, i32 height, bool is8Bit, bool keep);
TPage* CreatePage24(i32 width, i32 height, bool keep);
TPage* CreatePage8(i32 width, i32 height, bool keep);  // grey-ramp colour table
// The "raw" forms exist for callers that fill every byte; the memory is zeroed all the same.
TPage* CreatePage24Raw(i32 width, i32 height, bool keep);
TPage* CreatePage8Raw(i32 width, i32 height, bool keep);

// 0 for null or after freeing; 1 (nothing freed) for a kept page unless forced; an unforced
// release of a lent cached page gives one lend back, and frees the page only when the cache
// has dropped it and no other lend is out. Every live page whose alphaPage points at the
// released page loses that pointer.
i32 ReleasePage(TPage* page, bool force);
// Releases every page without the keep flag, except lent pages not yet given back (they go
// when their borrower gives them back).
void ReleaseUnkeptPageAll();
void KeepPageAll();
void ReleasePageAll();
// Registers ReleasePageAll as an exit handler (start-up calls it once; repeated calls are
// ignored).
void RegisterPageCleanup();

// Called with every page about to be released (the presenter drops its front page, sprites
// their source and destination, the image cache and the readers their remembered pages). A
// hook may release other pages, never the one it is told about. At most kMaxPageReleaseHooks hooks.
using TPageReleaseHook = void (*)(TPage* page);
constexpr int kMaxPageReleaseHooks = 16;
void AddPageReleaseHook(TPageReleaseHook hook);

i32 CountPages();
TPage* FirstPage();  // the list head (newest), then follow ->next
// The page's script handle, given out on the first call (ids shared with sprites). Only pages
// handed to scripts get one, so the ids a script sees do not depend on the pages the engine
// makes for itself (cache copies, reader memories, placeholders). 0 for null.
u32 ScriptHandleOfPage(TPage* page);
// 1 when no live page has that script handle (0 included), 0 for a live page.
i32 IsPageMissing(u32 handle);
// The live page of a script handle, or null.
TPage* PageFromHandle(u32 handle);
// True when `page` is in the list.
bool IsPageLive(const TPage* page);

// Clipping helpers; 0 when something is left, 1 when emptied. Computed in 64 bits.
i32 ClipRectToPage(const TPage* page, TRect& rect);
i32 ClipCopyRects(const TPage* src, TRect& srcRect, const TPage* dst, TRect& dstRect);

}  // namespace quenor
