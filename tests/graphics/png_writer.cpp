// Test-only PNG writer.
#include "png_writer.h"

#include <png.h>

namespace quenor::test {
namespace {
// libpng hands over the file in pieces, so each call adds its n bytes at the end of the vector
// that MakePng registered as the io pointer.
void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void Flush(png_structp) {}
}  // namespace

std::vector<u8> MakePng(const PngDesc& s) {
  std::vector<u8> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, s.w, s.h, s.depth, s.colourType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (size_t i = 0; i + 2 < s.palette.size(); i += 3) pal.push_back(png_color{s.palette[i], s.palette[i + 1], s.palette[i + 2]});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  png_color_16 key{};
  key.red = s.keyR;
  key.green = s.keyG;
  key.blue = s.keyB;
  key.gray = s.keyGrey;
  // The alpha list wins over the key colour when both are set. It may be shorter than the palette;
  // PNG takes the entries past its end as opaque.
  if (!s.transAlpha.empty()) {
    png_set_tRNS(png, info, s.transAlpha.data(), static_cast<int>(s.transAlpha.size()), nullptr);
  } else if (s.transKey) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // The row size comes from the data, not from depth and colour type: 32 bytes over 2 rows give
  // 16, a row of 2 RGBA pixels at 16 bits. So rows must hold h full rows.
  const size_t rowBytes = s.rows.size() / s.h;
  std::vector<png_bytep> rows(s.h);
  for (int y = 0; y < s.h; ++y) rows[y] = const_cast<u8*>(s.rows.data()) + y * rowBytes;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace quenor::test
