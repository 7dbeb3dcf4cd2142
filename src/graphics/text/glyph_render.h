// Text output: measuring a text with the shared font and the font cache, and drawing it onto a
// page through the line mask (glyphs from the cache or rasterised, 4 x 4 reduction at factor 4,
// FontBold, shadows and outlines, the colour fill). Every text the engine draws goes through
// RenderText.
//
// How the message text uses it: select the console record's font with SelectTextFont (font
// records), take each character's width from the open cache (FontCacheHolds / advance of
// OpenFontCache) when the record's cache-match flag is set, else from TextCharExtent, then
// draw each laid-out line with RenderText (console, console page, line, &rect, true), whose
// return value is the advance and whose rect is the drawn area including shadows.
#pragma once
#include <string_view>
#include <vector>

#include "graphics/page.h"
#include "platform/types.h"

namespace quenor {

class FontFace;
struct TFontRecord;

struct TTextSize {
  i32 width = 0;
  i32 height = 0;
};

// The width and height of `text` (up to its first NUL) in the record's style at the current
// raster factor: per character the cache advance when the cache matches and holds it, else
// the character's extent cx, at factor 4 reduced to (cx + 3) / 4, less 1 for a single-byte
// character (never below 0). With keep_widths the per-character widths are left in
// TextWidths(). The height is the record's size.
TTextSize MeasureText(TFontRecord& record, std::string_view text, bool keep_widths);
// The widths of the last text measured or drawn with keep_widths, one per character.
const std::vector<i32>& TextWidths();
// The extent cx of one character (1 or 2 bytes) in the shared font as selected last; 0 when
// no font could be selected.
i32 TextCharExtent(std::string_view ch);

// Draws `text` with its top left at the record's cursor on `page` and returns its advance
// width. `rect_out` gets the drawn rectangle {x, y, width, height} including the shadow. A
// null record draws in the template's style at (0, 0). Nothing is drawn (and 0 returned) for
// an empty text or a size below 1; a null page measures only. Characters beyond the line
// mask's width (CLIENT_WIDTH) are cut.
i32 RenderText(TFontRecord* record, TPage* page, std::string_view text, TRect* rect_out, bool keep_widths);

// The line mask: CLIENT_WIDTH x size, 8-bit, kept; made on first use and remade when the size
// changes. Release frees it (the message reset); Forget drops the pointer to a page being
// released elsewhere.
TPage* TextLinePage();
void ReleaseTextLinePage();
void ForgetTextLinePage(const TPage* page);

// The pieces, for the font-cache builder and for tests.
// One output pixel from a 4 x 4 block: (2 x the four centre pixels + the twelve border pixels)
// / 20, truncated.
u8 ReduceBlock4x4(const u8* block, i32 stride);
// One character of `face` at factor 4: drawn at (4w + 1, 1) in a raster four times the size (also at
// (4w - 1, 1), (4w + 1, -1) and (4w - 1, -1) with `overstrike`), then reduced from column 2w
// into `cols` columns (at most w) of `rows` rows of `out`.
void RenderGlyphAt4(FontFace* face, std::string_view ch, i32 w, i32 rows, bool overstrike, u8* out, i32 out_stride, i32 cols);
// One character at factor 1: drawn at (w, 0) (and (w + 1, 0) with `overstrike`); `cols`
// columns of `rows` rows copied from column w / 2.
void RenderGlyphAt1(FontFace* face, std::string_view ch, i32 w, i32 rows, bool overstrike, u8* out, i32 out_stride, i32 cols);
// FontBold: rows 0..rows-2 and columns 0..cols-2, in place, each pixel becomes the smallest of
// itself, its right neighbour, the pixel below and the one below right.
void EmboldenMask(u8* bits, i32 stride, i32 rows, i32 cols);

}  // namespace quenor
