// The FreeType backend: Windows sizing rules (cell height through the OS/2 Windows ascent and
// descent, width through the average character width), hinted monochrome glyphs with the
// version-35 TrueType interpreter, and a fallback to the default face for missing characters.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/font_match.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr u32 kDefaultUnicode = 0x30FB;  // what CP932 bytes without a character draw as

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    // The version-35 interpreter hints as the classic Windows rasteriser does, and does not
    // change with the FreeType release.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(l, "truetype", "interpreter-version", &version);
    return l;
  }();
  return lib;
}

// Faces stay open for the process: each size of each font is an FT_Size of one shared face.
FT_Face SharedFace(const std::string& path, i32 index) {
  static auto* faces = new std::map<std::pair<std::string, i32>, FT_Face>();
  auto key = std::make_pair(path, index);
  auto it = faces->find(key);
  if (it != faces->end()) return it->second;
  FT_Face face = nullptr;
  if (!Library() || FT_New_Face(Library(), path.c_str(), index, &face) != 0) face = nullptr;
  if (face && !FT_IS_SCALABLE(face) && face->num_fixed_sizes == 0) {
    FT_Done_Face(face);
    face = nullptr;
  }
  (*faces)[key] = face;
  return face;
}

// a * b / c rounded to the nearest, for non-negative values.
i64 MulDiv(i64 a, i64 b, i64 c) { return c > 0 ? (a * b + c / 2) / c : 0; }

// The character's code point: CP932 through iconv, each code converted once.
u32 Cp932CodePoint(std::string_view ch) {
  static std::vector<u32>* table = new std::vector<u32>(65536, 0xFFFFFFFFu);
  if (ch.empty()) return 0;
  const u32 code = ch.size() >= 2 ? (u32(u8(ch[0])) << 8) | u8(ch[1]) : u8(ch[0]);
  u32& slot = (*table)[code & 0xFFFF];
  if (slot != 0xFFFFFFFFu) return slot;
  u32 cp = kDefaultUnicode;
  if (code < 0x80) {
    cp = code;
  } else if (std::optional<std::string> u = Cp932ToUtf8Exact(ch.substr(0, ch.size() >= 2 ? 2 : 1))) {
    const std::string& s = *u;
    const u8 b0 = u8(s[0]);
    if (s.size() == 2 && (b0 & 0xE0) == 0xC0) cp = ((b0 & 0x1F) << 6) | (u8(s[1]) & 0x3F);
    if (s.size() == 3 && (b0 & 0xF0) == 0xE0) cp = ((b0 & 0x0F) << 12) | ((u8(s[1]) & 0x3F) << 6) | (u8(s[2]) & 0x3F);
    if (s.size() == 4 && (b0 & 0xF8) == 0xF0) {
      cp = ((b0 & 0x07) << 18) | ((u8(s[1]) & 0x3F) << 12) | ((u8(s[2]) & 0x3F) << 6) | (u8(s[3]) & 0x3F);
    }
  }
  slot = cp;
  return cp;
}

// A face with the requested metrics that draws nothing (no font file could be read).
class BlankFace : public FontFace {
 public:
  explicit BlankFace(const TFontRequest& r) {
    const i32 h = r.height > 0 ? r.height : r.height < 0 ? -r.height : 16;
    m_.height = h;
    m_.descent = h / 5;
    m_.ascent = h - m_.descent;
    m_.ave_char_width = r.width > 0 ? r.width : h / 2;
    m_.max_char_width = 2 * m_.ave_char_width;
  }
  const TTextMetrics& Metrics() const override { return m_; }
  i32 CharExtent(std::string_view ch) override { return ch.size() >= 2 ? m_.max_char_width : m_.ave_char_width; }
  void DrawChar(const TByteRaster&, i32, i32, std::string_view) override {}
  bool FellBack() const override { return true; }
  std::string SourceFile() const override { return std::string(); }

 private:
  TTextMetrics m_;
};

class FreeTypeFace : public FontFace {
 public:
  FreeTypeFace(FT_Face face, const font_match::TFaceFile& file, const TFontRequest& request)
      : face_(face), file_(file), request_(request), extents_(65536, -1) {
    FT_New_Size(face_, &size_);
    Size();
  }
  ~FreeTypeFace() override {
    if (size_) FT_Done_Size(size_);
  }
  bool ok() const { return size_ != nullptr; }

  const TTextMetrics& Metrics() const override { return m_; }
  bool FellBack() const override { return file_.fell_back; }
  std::string SourceFile() const override { return file_.path; }

  i32 CharExtent(std::string_view ch) override {
    if (ch.empty()) return 0;
    const u32 code = (ch.size() >= 2 ? (u32(u8(ch[0])) << 8) | u8(ch[1]) : u8(ch[0])) & 0xFFFF;
    i32& e = extents_[code];
    if (e >= 0) return e;
    FreeTypeFace* f = nullptr;
    const FT_UInt gi = GlyphOf(ch, &f);
    e = 0;
    if (f && f->Load(gi, false)) e = std::max<i32>(0, static_cast<i32>((f->face_->glyph->advance.x + 32) >> 6));
    return e;
  }

  void DrawChar(const TByteRaster& r, i32 x, i32 y, std::string_view ch) override {
    if (!r.bits || ch.empty()) return;
    FreeTypeFace* f = nullptr;
    const FT_UInt gi = GlyphOf(ch, &f);
    const i32 pen = x - CharExtent(ch) / 2;
    if (!f || !f->Load(gi, true)) return;
    const FT_GlyphSlot slot = f->face_->glyph;
    const FT_Bitmap& b = slot->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO || !b.buffer) return;
    const i32 left = pen + slot->bitmap_left;
    const i32 top = y + m_.ascent - slot->bitmap_top;
    for (u32 row = 0; row < b.rows; ++row) {
      const i32 ry = top + static_cast<i32>(row);
      if (ry < 0 || ry >= r.height) continue;
      const u8* src = b.buffer + static_cast<i64>(row) * b.pitch;
      u8* dst = r.bits + static_cast<i64>(ry) * r.stride;
      for (u32 col = 0; col < b.width; ++col) {
        if (!(src[col >> 3] & (0x80 >> (col & 7)))) continue;
        const i32 rx = left + static_cast<i32>(col);
        if (rx >= 0 && rx < r.width) dst[rx] = 0;
      }
    }
  }

 private:
  // Windows sizing: a positive height is the cell (ascent + descent through the OS/2 Windows
  // metrics), lowered until the rounded ascent and descent fit it; a width scales the face
  // so that its average character width becomes that width.
  void Size() {
    const i64 upem = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
    i64 asc_units = face_->ascender, desc_units = -face_->descender, ave_units = 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        asc_units = os2->usWinAscent;
        desc_units = os2->usWinDescent;
      }
      ave_units = os2->xAvgCharWidth;
    }
    if (asc_units + desc_units <= 0) asc_units = upem, desc_units = 0;
    if (ave_units <= 0) ave_units = upem / 2;
    const i32 h = request_.height;
    i64 ppem = 16;
    if (h > 0) {
      ppem = std::max<i64>(1, MulDiv(upem, h, asc_units + desc_units));
      while (ppem > 1 && MulDiv(asc_units, ppem, upem) + MulDiv(desc_units, ppem, upem) > h) --ppem;
    } else if (h < 0) {
      ppem = -static_cast<i64>(h);
    } else {
      ppem = std::max<i64>(1, MulDiv(upem, 16, asc_units + desc_units));
    }
    const i64 natural_ave = std::max<i64>(1, MulDiv(ave_units, ppem, upem));
    x_size_ = request_.width > 0 ? MulDiv(ppem * 64, request_.width, natural_ave) : ppem * 64;
    y_size_ = ppem * 64;
    m_.ascent = static_cast<i32>(MulDiv(asc_units, ppem, upem));
    m_.descent = static_cast<i32>(MulDiv(desc_units, ppem, upem));
    m_.height = m_.ascent + m_.descent;
    m_.ave_char_width = request_.width > 0 ? request_.width : static_cast<i32>(natural_ave);
    m_.max_char_width = static_cast<i32>(MulDiv(face_->max_advance_width, x_size_, upem * 64));
    if (size_) {
      FT_Activate_Size(size_);
      if (FT_IS_SCALABLE(face_)) {
        if (FT_Set_Char_Size(face_, x_size_, y_size_, 72, 72) != 0) FT_Set_Char_Size(face_, 0, y_size_, 72, 72);
      } else {
        FT_Select_Size(face_, 0);
      }
    }
  }

  // The glyph of a character and the face that has it: this one, else the default face.
  FT_UInt GlyphOf(std::string_view ch, FreeTypeFace** owner) {
    const u32 cp = Cp932CodePoint(ch);
    FT_UInt gi = FT_Get_Char_Index(face_, cp);
    *owner = this;
    if (gi != 0 || file_.fell_back) return gi;
    if (!fallback_tried_) {
      fallback_tried_ = true;
      const font_match::TFaceFile def = font_match::LocateDefaultFace();
      if (!def.path.empty() && (def.path != file_.path || def.index != file_.index)) {
        if (FT_Face ff = SharedFace(def.path, def.index)) {
          fallback_ = std::make_unique<FreeTypeFace>(ff, def, request_);
          if (!fallback_->ok()) fallback_.reset();
        }
      }
    }
    if (fallback_) {
      const FT_UInt fgi = FT_Get_Char_Index(fallback_->face_, cp);
      if (fgi != 0) {
        *owner = fallback_.get();
        return fgi;
      }
    }
    return 0;
  }

  // Loads (and with `render`, rasterises) a glyph at this size, hinted for monochrome output.
  bool Load(FT_UInt gi, bool render) {
    FT_Activate_Size(size_);
    FT_Int32 flags = FT_LOAD_TARGET_MONO;
    if (x_size_ != y_size_) flags |= FT_LOAD_NO_BITMAP;
    if (render) flags |= FT_LOAD_RENDER | FT_LOAD_MONOCHROME;
    return FT_Load_Glyph(face_, gi, flags) == 0;
  }

  FT_Face face_;
  FT_Size size_ = nullptr;
  font_match::TFaceFile file_;
  TFontRequest request_;
  TTextMetrics m_;
  i64 x_size_ = 0, y_size_ = 0;  // 26.6 pixels per em
  std::vector<i32> extents_;     // per character code, -1 not measured yet
  std::unique_ptr<FreeTypeFace> fallback_;
  bool fallback_tried_ = false;
};

class FreeTypeBackend : public FontBackend {
 public:
  std::unique_ptr<FontFace> OpenFace(const TFontRequest& request) override {
    font_match::TFaceFile file = font_match::LocateFace(request.face, request.pitch);
    FT_Face face = file.path.empty() ? nullptr : SharedFace(file.path, file.index);
    if (!face && !file.fell_back) {
      file = font_match::LocateDefaultFace();
      file.fell_back = true;
      face = file.path.empty() ? nullptr : SharedFace(file.path, file.index);
    }
    if (face) {
      auto f = std::make_unique<FreeTypeFace>(face, file, request);
      if (f->ok()) return f;
    }
    return std::make_unique<BlankFace>(request);
  }
  bool AddFontFile(const std::string& host_path) override {
    FT_Face probe = nullptr;
    if (!Library() || FT_New_Face(Library(), host_path.c_str(), 0, &probe) != 0) return false;
    FT_Done_Face(probe);
    return font_match::AddAppFontFile(host_path);
  }
  void RemoveFontFiles() override { font_match::ClearAppFontFiles(); }
};

}  // namespace

std::string FontRasteriserVersion() {
  FT_Int major = 0, minor = 0, patch = 0;
  if (Library()) FT_Library_Version(Library(), &major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

FontBackend& FreeTypeFontBackend() {
  static FreeTypeBackend* backend = new FreeTypeBackend();
  return *backend;
}

}  // namespace quenor
