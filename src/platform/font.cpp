// The font backend in use, and the stub backend whose box glyphs tests can predict exactly.
#include "platform/font.h"

#include <algorithm>

namespace quenor {
namespace {

// Picks the font backend, FreeType's unless another is installed, and implements a stub that needs
// no font files. The stub's faces derive their metrics and advances from the request by integer
// arithmetic and draw each character as a filled box. They count their calls in the backend that
// opened them and read its width overrides.
FontBackend* g_backend = nullptr;

// A two-byte character becomes lead byte times 256 plus trail byte: 0x82 0xA0 gives 0x82A0.
u32 CodeOf(std::string_view ch) {
  if (ch.empty()) return 0;
  return ch.size() >= 2 ? (u32(u8(ch[0])) << 8) | u8(ch[1]) : u8(ch[0]);
}

class StubFace : public FontFace {
 public:
  StubFace(StubFontBackend* owner, const TFontRequest& r, bool fell_back) : owner_(owner), fell_back_(fell_back) {
    // Either sign of height gives the same cell, and 0 gives 16. Height -20 with width 0 makes
    // cell 20, unit 10, descent 4 and ascent 16.
    cell_ = r.height > 0 ? r.height : r.height < 0 ? -r.height : 16;
    unit_ = r.width > 0 ? r.width : cell_ / 2;
    m_.height = cell_;
    m_.descent = cell_ / 5;
    m_.ascent = cell_ - m_.descent;
    m_.ave_char_width = unit_;
    m_.max_char_width = 2 * unit_;
  }
  const TTextMetrics& Metrics() const override { return m_; }
  i32 CharExtent(std::string_view ch) override {
    ++owner_->extent_calls;
    return Advance(ch);
  }
  void DrawChar(const TByteRaster& r, i32 x, i32 y, std::string_view ch) override {
    ++owner_->draw_calls;
    const u32 c = CodeOf(ch);
    // Both blanks, the ASCII space and the CP932 full-width one, leave the raster untouched,
    // though the call was counted.
    if (!r.bits || c == 0x20 || c == 0x8140) return;
    const i32 adv = Advance(ch);
    // `x` is the middle of the advance: x 20 with advance 8 puts the pen at 16 and fills columns
    // 17 to 22.
    const i32 pen = x - adv / 2;
    const i32 x0 = std::max(0, pen + 1), x1 = std::min(r.width, pen + adv - 1);
    // The code shifts the top edge by 0 to 2 rows, so neighbouring codes draw different boxes; 'A'
    // (65) starts at y + 3.
    const i32 y0 = std::max(0, y + 1 + static_cast<i32>(c % 3)), y1 = std::min(r.height, y + cell_ - 1);
    for (i32 yy = y0; yy < y1; ++yy) {
      for (i32 xx = x0; xx < x1; ++xx) r.bits[static_cast<i64>(yy) * r.stride + xx] = 0;
    }
  }
  bool FellBack() const override { return fell_back_; }
  std::string SourceFile() const override { return std::string(); }

 private:
  i32 Advance(std::string_view ch) const {
    auto it = owner_->width_units.find(CodeOf(ch));
    // Overrides count in half units: 3 with unit 8 gives 12 pixels.
    if (it != owner_->width_units.end()) return std::max(0, unit_ * it->second / 2);
    return ch.size() >= 2 ? 2 * unit_ : unit_;
  }
  // Not owned, and used by each measuring or drawing call, so the backend must outlive its faces.
  StubFontBackend* owner_;
  bool fell_back_;
  i32 cell_ = 16, unit_ = 8;
  TTextMetrics m_;
};

}  // namespace

void SetFontBackend(FontBackend* backend) { g_backend = backend; }

FontBackend& CurrentFontBackend() { return g_backend ? *g_backend : FreeTypeFontBackend(); }

std::unique_ptr<FontFace> StubFontBackend::OpenFace(const TFontRequest& request) {
  requests.push_back(request);
  // A face listed as missing still opens, but reports that it fell back.
  const bool missing = std::find(missing_faces.begin(), missing_faces.end(), request.face) != missing_faces.end();
  return std::make_unique<StubFace>(this, request, missing);
}

bool StubFontBackend::AddFontFile(const std::string& host_path) {
  added_files.push_back(host_path);
  return true;
}

void StubFontBackend::RemoveFontFiles() { ++removes; }

}  // namespace quenor
