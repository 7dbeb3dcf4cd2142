// Measuring and drawing text: glyphs into the line mask, FontBold, shadows and outlines, the
// colour fill, and the mark for redraw.
#include "graphics/text/glyph_render.h"

#include <algorithm>
#include <cstring>

#include "files/accessors.h"
#include "graphics/compositor.h"
#include "graphics/kernels.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_record.h"
#include "platform/font.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"

namespace quenor {
namespace {

// Measures text and paints it onto pages through one reusable 8-bit line mask, where 255 is blank
// and lower values are ink. RenderText fixes the raster factor, lets Measure select the font and
// collect widths, then assembles the glyphs in the mask from the cache or by rasterising. Shadows
// and then the text colour are filled through that mask. The mask, the scratch raster and the kept
// widths are shared state, so a later call overwrites what an earlier one left.
TPage* g_line_mask = nullptr;

std::vector<i32>& KeptWidths() {
  static auto* v = new std::vector<i32>();
  return *v;
}

// The raster one character is drawn into before it is reduced or copied.
std::vector<u8>& Scratch() {
  static auto* v = new std::vector<u8>();
  return *v;
}

// The returned raster points into the shared buffer, so the next call invalidates it. Glyph code
// must copy its result out first.
TByteRaster ClearScratch(i32 width, i32 height) {
  std::vector<u8>& s = Scratch();
  s.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
  return TByteRaster{s.data(), width, height, width};
}

std::string_view UpToNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Measures into `widths` (one entry per character) at factor k.
TTextSize Measure(TFontRecord& record, std::string_view text, i32 k, std::vector<i32>& widths) {
  widths.clear();
  text = UpToNul(text);
  // Must come before SharedTextFont is read, since selecting may destroy the old face and open
  // another.
  const bool usable = SelectTextFont(record, k) != 0;
  const TFontCacheFile& cache = OpenFontCache();
  FontFace* face = SharedTextFont();
  TTextSize out{0, record.size};
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharBytes(text.substr(i));
    const std::string_view ch = text.substr(i, n);
    const u32 index = FontCacheIndex(ch.data(), n);
    i32 w = 0;
    if (usable && FontCacheHolds(cache, index)) {
      w = cache.advance[index];
    } else if (face) {
      const i32 cx = face->CharExtent(ch);
      // At factor 4 a double-byte extent of 80 gives 83 / 4 = 20, and a single-byte extent of 40
      // gives 10 - 1 = 9. The max keeps a zero-extent single byte at 0 instead of -1.
      w = k == 4 ? std::max(0, (cx + 3) / 4 - (n == 1 ? 1 : 0)) : cx;
    }
    out.width += w;
    widths.push_back(w);
    i += n;
  }
  return out;
}

bool EnsureLineMask(i32 size) {
  const i32 w = GetClientWidth();
  if (g_line_mask && g_line_mask->width == w && g_line_mask->height == size) return true;
  if (g_line_mask) ReleasePage(g_line_mask, true);
  // Cleared before the size test, so a refused size leaves no pointer to the released page.
  // RenderText then only measures.
  g_line_mask = nullptr;
  if (!PageSizeAllowed(w, size, true)) return false;
  g_line_mask = CreatePage8Raw(w, size, true);
  return g_line_mask != nullptr;
}

void FillThroughLineMask(TPage* page, i32 dw, i32 dh, i32 x, i32 y, TColor color) {
  if (!page || !g_line_mask) return;
  TRect mr{0, 0, dw, dh};
  TRect dr{x, y, dw, dh};
  if (ClipCopyRects(g_line_mask, mr, page, dr) == 0) FillRectThroughMask(g_line_mask, mr, page, dr, color);
}

// Shadows and outlines of a shadow word, drawn through the mask at the cursor (nothing is
// drawn without a page); grows `rect` by what they cover.
void DrawShadows(TPage* page, TColor s, i32 d, i32 o, i32 dw, i32 dh, i32 cx, i32 cy, TRect& rect) {
  // Bit 31 is dropped and the low 24 bits are colour. kNoShadow yields 0x7F000000, which matches
  // no case, so nothing is drawn and the rectangle does not grow.
  const u32 style = s & 0x7F000000u;
  auto fill = [&](i32 dx, i32 dy, TColor c) { FillThroughLineMask(page, dw, dh, cx + dx, cy + dy, c); };
  auto outline = [&] {
    const i32 offsets[8][2] = {{o, o}, {-o, o}, {o, -o}, {-o, -o}, {o, 0}, {-o, 0}, {0, -o}, {0, o}};
    for (const auto& p : offsets) fill(p[0], p[1], s);
  };
  // Runs without a page too, so a measuring call reports the same rectangle as a drawing one. At
  // size 18, d is 2 and o is 1, and style 0 adds 3 to the width and 1 to the height.
  auto grow = [&](i32 gw, i32 gh) {
    rect.w += gw;
    rect.h += gh;
  };
  switch (style) {
    case 0x0000000:
      grow(d + 1, o);
      fill(d, o, s);
      break;
    case 0x1000000:
      grow(d + 1, o);
      outline();
      break;
    case 0x2000000:
      grow(2 * d + 1, 2 * o);
      outline();
      fill(2 * o, 2 * o, s);
      fill(2 * o, o, s);
      break;
    case 0x3000000:
      grow(2 * d + 1, 2 * o);
      // The OR raises each colour channel to at least 0x80, so 0x102030 becomes 0x90A0B0. This
      // paler drop shadow goes first and the outline is painted over it.
      fill(2 * o, 2 * o, s | 0x808080);
      fill(2 * o, o, s | 0x808080);
      outline();
      break;
    case 0x4000000:
    case 0x5000000:
    case 0x6000000:
    case 0x7000000: {
      // Grows whatever the user's shadow and outline settings are, so switching them does not
      // change the reported rectangle.
      grow(2 * d + 1, 2 * o);
      // Style 5 shifts the shadow one pixel further right. Styles 6 and 7 keep the plain colour,
      // while 4 and 5 lighten it.
      const i32 sx = style == 0x5000000 ? 2 * o + 1 : 2 * o;
      const TColor sc = style >= 0x6000000 ? (s & 0xFFFFFF) : (s | 0x505050);
      if (GetFontShadow()) {
        fill(sx, 2 * o, sc);
        fill(sx, 2 * o, sc);
      }
      if (GetFuchidori()) outline();
      break;
    }
    default:
      break;
  }
}

}  // namespace

u8 ReduceBlock4x4(const u8* b, i32 stride) {
  u32 all = 0;
  for (i32 r = 0; r < 4; ++r) {
    const u8* p = b + static_cast<i64>(r) * stride;
    all += u32(p[0]) + p[1] + p[2] + p[3];
  }
  const u32 centre = u32(b[stride + 1]) + b[stride + 2] + b[2 * stride + 1] + b[2 * stride + 2];
  // The centre pixels are counted twice, so the weights add up to 16 + 4 = 20. A blank block stays
  // 255; one with just its four centre pixels at 0 gives 3060 / 20 = 153.
  return static_cast<u8>((all + centre) / 20);
}

void RenderGlyphAt4(FontFace* face, std::string_view ch, i32 w, i32 rows, bool overstrike, u8* out, i32 out_stride,
                    i32 cols) {
  if (!face || w <= 0 || rows <= 0) return;
  cols = std::min(cols, w);
  // Wide enough for every column read (2w .. 6w - 1), so wide glyphs are never read past.
  const i32 rw = 6 * w + 4;
  const TByteRaster r = ClearScratch(rw, 4 * rows);
  const i32 c = 4 * w;
  face->DrawChar(r, c + 1, 1, ch);
  // The four stamps lie two raster pixels apart in each direction, which thickens strokes by about
  // half an output pixel after reduction.
  if (overstrike) {
    face->DrawChar(r, c - 1, 1, ch);
    face->DrawChar(r, c + 1, -1, ch);
    face->DrawChar(r, c - 1, -1, ch);
  }
  for (i32 y = 0; y < rows; ++y) {
    // The window read is 4w columns wide and centred on column 4w. For w = 10 the raster has 64
    // columns and columns 20 to 59 are reduced.
    const u8* row = r.bits + static_cast<i64>(4 * y) * rw + 2 * w;
    u8* o = out + static_cast<i64>(y) * out_stride;
    for (i32 j = 0; j < cols; ++j) o[j] = ReduceBlock4x4(row + 4 * j, rw);
  }
}

void RenderGlyphAt1(FontFace* face, std::string_view ch, i32 w, i32 rows, bool overstrike, u8* out, i32 out_stride,
                    i32 cols) {
  if (!face || w <= 0 || rows <= 0) return;
  cols = std::min(cols, w);
  const i32 rw = 2 * w + 2;
  const TByteRaster r = ClearScratch(rw, rows);
  face->DrawChar(r, w, 0, ch);
  // At this factor the second stamp is a whole output pixel to the right, and there is no vertical
  // one.
  if (overstrike) face->DrawChar(r, w + 1, 0, ch);
  for (i32 y = 0; y < rows; ++y) {
    std::memcpy(out + static_cast<i64>(y) * out_stride, r.bits + static_cast<i64>(y) * rw + w / 2, static_cast<size_t>(cols));
  }
}

void EmboldenMask(u8* bits, i32 stride, i32 rows, i32 cols) {
  // Working in place needs this top-down, left-to-right order: the right and lower neighbours are
  // still unchanged when read. In reverse, ink would smear along the whole line. The last row and
  // column lack neighbours and stay as they are.
  for (i32 y = 0; y + 1 < rows; ++y) {
    u8* p = bits + static_cast<i64>(y) * stride;
    const u8* below = p + stride;
    for (i32 x = 0; x + 1 < cols; ++x) {
      p[x] = std::min({p[x], p[x + 1], below[x], below[x + 1]});
    }
  }
}

TTextSize MeasureText(TFontRecord& record, std::string_view text, bool keep_widths) {
  std::vector<i32> widths;
  const TTextSize size = Measure(record, text, GetRasterFactor(), widths);
  if (keep_widths) KeptWidths() = std::move(widths);
  return size;
}

const std::vector<i32>& TextWidths() { return KeptWidths(); }

// Returns the raw extent at the selected factor, without the division by 4 that Measure applies.
i32 TextCharExtent(std::string_view ch) {
  FontFace* face = SharedTextFont();
  return face && !ch.empty() ? face->CharExtent(ch) : 0;
}

i32 RenderText(TFontRecord* record, TPage* page, std::string_view text, TRect* rect_out, bool keep_widths) {
  // A copy is needed because SelectTextFont writes the cache flag into the record, and the
  // template must stay unchanged.
  TFontRecord fallback = FontRecordTemplate();
  TFontRecord& rec = record ? *record : fallback;
  text = UpToNul(text);
  if (rect_out) *rect_out = TRect{rec.cursor_x, rec.cursor_y, 0, 0};
  if (text.empty() || rec.size < 1) return 0;
  // One factor for the whole call: in render mode 2 the skip test may change its answer.
  const i32 k = GetRasterFactor();
  std::vector<i32> widths;
  const TTextSize size = Measure(rec, text, k, widths);
  TRect rect{rec.cursor_x, rec.cursor_y, size.width, size.height};
  // Shadow distances scale with the size but stay at least 1: size 36 gives d = 4 and o = 2, size
  // 8 gives 1 and 1.
  const i32 d = std::max(rec.size / 9, 1), o = std::max(rec.size / 18, 1);
  const bool draw = page && EnsureLineMask(rec.size);
  i32 dw = 0, dh = 0;
  if (draw) {
    std::memset(g_line_mask->bits, 255, g_line_mask->ByteCount());
    const bool usable = rec.cache_match != 0;
    TFontCacheFile& cache = OpenFontCache();
    const bool overstrike = !GetFontCacheSmart() && rec.mincho;
    const i32 mw = g_line_mask->width, stride = g_line_mask->stride;
    // 64 bits, because x keeps advancing past the mask's edge for long texts.
    i64 x = 0;
    size_t ci = 0;
    for (size_t i = 0; i < text.size() && ci < widths.size(); ++ci) {
      const size_t n = SjisCharBytes(text.substr(i));
      const std::string_view ch = text.substr(i, n);
      const u32 index = FontCacheIndex(ch.data(), n);
      const i32 w = widths[ci];
      i += n;
      if (x < mw && w > 0) {
        const bool fits = x + w <= mw;
        u8* at = g_line_mask->bits + x;
        // CopyGlyph takes no column limit, so a glyph crossing the right edge is rasterised with a
        // reduced column count even if it is cached.
        if (usable && FontCacheHolds(cache, index) && fits) {
          CopyGlyph(cache, index, at, stride);
        } else {
          const i32 cols = static_cast<i32>(std::min<i64>(w, mw - x));
          if (k == 4) RenderGlyphAt4(SharedTextFont(), ch, w, rec.size, overstrike, at, stride, cols);
          else RenderGlyphAt1(SharedTextFont(), ch, w, rec.size, overstrike, at, stride, cols);
          // Stores only whole glyphs, as a cut one would spoil later draws. This happens before
          // FontBold is applied, so the cache keeps unbolded shapes.
          if (usable && !FontCacheHolds(cache, index) && fits) StoreGlyph(cache, index, w, at, stride);
        }
      }
      x += w;
    }
    if (GetFontBold() && rec.size >= 2) {
      EmboldenMask(g_line_mask->bits, stride, rec.size, static_cast<i32>(std::min<i64>(x, mw)));
    }
    dw = std::min(size.width, mw);
    dh = std::min(size.height, g_line_mask->height);
  }
  // Shadows go down before the text colour so that the characters end up on top. The call is made
  // without a page as well, to grow the rectangle.
  DrawShadows(draw ? page : nullptr, rec.shadow, d, o, dw, dh, rec.cursor_x, rec.cursor_y, rect);
  if (draw) {
    FillThroughLineMask(page, dw, dh, rec.cursor_x, rec.cursor_y, rec.color);
    MarkPageDirty(page, rect);
  }
  if (keep_widths) KeptWidths() = std::move(widths);
  if (rect_out) *rect_out = rect;
  // The advance excludes the shadow and is not cut at the mask's edge. The record's cursor is left
  // alone, so moving it is up to the caller.
  return size.width;
}

TPage* TextLinePage() { return g_line_mask; }

void ReleaseTextLinePage() {
  if (g_line_mask) ReleasePage(g_line_mask, true);
  g_line_mask = nullptr;
}

void ForgetTextLinePage(const TPage* page) {
  // Only drops the pointer, since the page is being released elsewhere; otherwise EnsureLineMask
  // could reuse or release a dead page.
  if (page == g_line_mask) g_line_mask = nullptr;
}

}  // namespace quenor
