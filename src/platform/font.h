// Fonts in place of the system's font service: faces opened by their engine (CP932) names with
// the Windows cell-height and average-width rules, text metrics, per-character extents, and
// monochrome character drawing into byte rasters; the FreeType backend and the box-glyph stub.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

// What a font is asked for, as a LOGFONT would say it.
struct TFontRequest {
  std::string face;  // CP932 face name
  i32 height = 0;    // > 0: cell height in pixels; < 0: character (em) height; 0: 16-pixel cell
  i32 width = 0;     // average character width in pixels; 0: the face's own proportions
  i32 pitch = 0;     // 0 default, 1 fixed, 2 variable (a hint for choosing among faces)
  i32 charset = 1;   // 1 default, 128 Shift-JIS (every face here draws CP932 text)
};

// The text metrics callers read, in pixels.
struct TTextMetrics {
  i32 height = 0;  // ascent + descent
  i32 ascent = 0;  // top of the cell to the baseline
  i32 descent = 0;
  i32 ave_char_width = 0;
  i32 max_char_width = 0;
};

// A byte raster the faces draw into: ink pixels are set to 0, nothing else is touched, and
// whatever falls outside the raster is dropped.
struct TByteRaster {
  u8* bits = nullptr;
  i32 width = 0;
  i32 height = 0;
  i32 stride = 0;
};

// One opened font at one size. Characters are given as their CP932 bytes (one, or two for a
// double-byte character); bytes CP932 does not define draw as U+30FB.
class FontFace {
 public:
  virtual ~FontFace() = default;
  virtual const TTextMetrics& Metrics() const = 0;
  // The character's advance in pixels (the extent of a one-character string), never negative.
  virtual i32 CharExtent(std::string_view ch) = 0;
  // Draws the character with the top centre of its advance box at (x, y): its pen starts at
  // x - extent / 2 and its baseline lies at y + ascent.
  virtual void DrawChar(const TByteRaster& raster, i32 x, i32 y, std::string_view ch) = 0;
  // True when the face asked for was not found and the default face stands in for it.
  virtual bool FellBack() const = 0;
  // The font file drawn from ("" for faces that have none).
  virtual std::string SourceFile() const = 0;
};

class FontBackend {
 public:
  virtual ~FontBackend() = default;
  // Never null: a face that cannot be found gives the default face, and when no font can be
  // read at all, a face with the requested metrics that draws nothing.
  virtual std::unique_ptr<FontFace> OpenFace(const TFontRequest& request) = 0;
  // Makes the faces of a font file usable by name for this process; false when the file is
  // not a font that can be read.
  virtual bool AddFontFile(const std::string& host_path) = 0;
  // Forgets every font file added (faces already open keep drawing).
  virtual void RemoveFontFiles() = 0;
};

// The backend in use (nullptr installs the FreeType backend again).
void SetFontBackend(FontBackend* backend);
FontBackend& CurrentFontBackend();
// FreeType drawing, fontconfig matching, with the substitution table that sends the Windows
// Japanese faces to the IPA faces.
FontBackend& FreeTypeFontBackend();

// The rasteriser's version ("2.12.1"), for logs and for fixtures that depend on it.
std::string FontRasteriserVersion();

// The family name the substitution table gives a face name (CP932), or "" for names that
// fontconfig is asked about as they stand.
std::string SubstitutedFamily(std::string_view cp932_face);
// The family that stands in for faces that cannot be found.
const char* DefaultFontFamily();

// Box glyphs with set advances, for tests that must not depend on a font file or on the
// FreeType version. The cell is the request's height (16 when not positive) and the unit
// width W is the request's width, else half the height. A single-byte character advances W and
// a double-byte one 2W, unless SetWidthUnits gave it another number of half-units (W * units / 2).
// Character code c (the byte, or lead * 256 + trail) draws a filled box over the columns
// [pen + 1, pen + advance - 1) and the rows [y + 1 + c % 3, y + height - 1); spaces (0x20,
// 0x8140) draw nothing. Ascent is height - height / 5, descent height / 5.
class StubFontBackend : public FontBackend {
 public:
  std::unique_ptr<FontFace> OpenFace(const TFontRequest& request) override;
  bool AddFontFile(const std::string& host_path) override;
  void RemoveFontFiles() override;

  void SetWidthUnits(u32 code, i32 half_units) { width_units[code] = half_units; }
  // Faces whose names are listed here report FellBack.
  std::vector<std::string> missing_faces;

  // What the faces were asked, for tests.
  std::map<u32, i32> width_units;
  std::vector<TFontRequest> requests;
  std::vector<std::string> added_files;
  int removes = 0;
  int draw_calls = 0;
  int extent_calls = 0;
};

}  // namespace quenor
