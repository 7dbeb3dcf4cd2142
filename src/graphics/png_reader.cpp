// The PNG reader on libpng: header probe, decoder into a colour page and a mask page, and the
// one-entry memories of both.
#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/image_env.h"
#include "graphics/image_names.h"
#include "graphics/image_readers.h"
#include "platform/sjis.h"

namespace quenor {
namespace {
struct TMemSource {
  const u8* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<TMemSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// libpng sizes an ancillary chunk's buffer from the length the file declares, before it reads a
// byte of it, so a file of a few dozen bytes could make it ask for gigabytes. Its own buffers are
// never large (rows of at most 32767 pixels, inflate state, honest chunks): every allocation it
// makes goes through this cap. The pages are allocated by the engine, outside it.
constexpr size_t kPngAllocationCap = 16u << 20;
std::atomic<size_t> g_largest_png_allocation{0};

png_voidp CappedPngMalloc(png_structp, png_alloc_size_t size) {
  if (size > kPngAllocationCap) return nullptr;  // png_malloc turns this into a library error
  size_t seen = g_largest_png_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_png_allocation.compare_exchange_weak(seen, size)) {
  }
  return std::malloc(size);
}
void PngFree(png_structp, png_voidp p) { std::free(p); }
// Library errors return through the jump buffer without printing anything.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything the decoder holds while libpng may jump out of it; freed in one place.
struct TPngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  u8* image = nullptr;
  png_bytep* rows = nullptr;
  TPage* colour = nullptr;  // pages being filled; released unless handed over
  TPage* mask = nullptr;
  ~TPngState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(image);
    std::free(rows);
    ReleasePage(colour, true);
    ReleasePage(mask, true);
  }
};

// What the pixel conversion needs besides the rows: colour type, palette and transparency.
struct TPngConversion {
  int type = 0;
  png_colorp plte = nullptr;
  int plteCount = 0;
  png_bytep transAlpha = nullptr;
  int transCount = 0;
  png_color_16p transKey = nullptr;
};

// One decoded row (B,G,R order) into colour row d and, when there is one, mask row a.
void ConvertRow(const TPngConversion& cv, const u8* s, u8* d, u8* a, png_uint_32 w) {
  for (png_uint_32 x = 0; x < w; ++x) {
    u8* px = d + 3 * x;
    switch (cv.type) {
      case PNG_COLOR_TYPE_PALETTE: {
        const u8 i = s[x];
        if (i < cv.plteCount) {
          px[0] = cv.plte[i].blue;
          px[1] = cv.plte[i].green;
          px[2] = cv.plte[i].red;
        }
        if (a) a[x] = i < cv.transCount ? static_cast<u8>(255 - cv.transAlpha[i]) : 0;
        break;
      }
      case PNG_COLOR_TYPE_RGB:
        std::memcpy(px, s + 3 * x, 3);
        if (a) {
          a[x] = px[0] == cv.transKey->blue && px[1] == cv.transKey->green && px[2] == cv.transKey->red ? 255 : 0;
        }
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        std::memcpy(px, s + 4 * x, 3);
        a[x] = static_cast<u8>(255 - s[4 * x + 3]);
        break;
      case PNG_COLOR_TYPE_GRAY:
        px[0] = px[1] = px[2] = s[x];
        if (a) a[x] = s[x] == cv.transKey->gray ? 255 : 0;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        px[0] = px[1] = px[2] = s[2 * x];
        a[x] = static_cast<u8>(255 - s[2 * x + 1]);
        break;
    }
  }
}

TPngResult Decode(TPngState& st, TMemSource& src, TPngInfo* out, TPage** colour, TPage** mask, bool headerOnly,
                  bool keep) {
  st.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning, nullptr,
                                    CappedPngMalloc, PngFree);
  if (!st.png) return TPngResult::kNoReadStruct;
  st.info = png_create_info_struct(st.png);
  if (!st.info) return TPngResult::kNoInfoStruct;
  if (setjmp(png_jmpbuf(st.png))) return TPngResult::kLibraryError;
  png_set_user_limits(st.png, kMaxPageSide, kMaxPageSide);
  png_set_chunk_malloc_max(st.png, 8u << 20);
  png_set_read_fn(st.png, &src, ReadFromMemory);
  png_read_info(st.png, st.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(st.png, st.info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  if (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_GRAY_ALPHA && type != PNG_COLOR_TYPE_RGB &&
      type != PNG_COLOR_TYPE_RGB_ALPHA && type != PNG_COLOR_TYPE_PALETTE) {
    return TPngResult::kBadColourType;
  }
  if (depth != 8) return TPngResult::kBadBitDepth;
  if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7) return TPngResult::kBadInterlace;
  const bool hasTrns = png_get_valid(st.png, st.info, PNG_INFO_tRNS) != 0;
  if (!PageSizeAllowed(w, h, false)) png_error(st.png, "image larger than a page");
  out->width = static_cast<i32>(w);
  out->height = static_cast<i32>(h);
  out->hasColour = true;
  out->hasMask = hasTrns || type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA;
  if (headerOnly) return TPngResult::kOk;

  png_set_bgr(st.png);
  TPngConversion cv;
  cv.type = type;
  if (type == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(st.png, st.info, &cv.plte, &cv.plteCount);
  if (hasTrns) png_get_tRNS(st.png, st.info, &cv.transAlpha, &cv.transCount, &cv.transKey);
  const int passes = png_set_interlace_handling(st.png);  // the library places Adam7 pixels itself
  png_read_update_info(st.png, st.info);
  const size_t rowBytes = png_get_rowbytes(st.png, st.info);
  st.colour = CreatePage24(static_cast<i32>(w), static_cast<i32>(h), keep);
  st.mask = out->hasMask ? CreatePage8(static_cast<i32>(w), static_cast<i32>(h), keep) : nullptr;
  if (!st.colour || (out->hasMask && !st.mask)) return TPngResult::kLibraryError;
  auto maskRow = [&](png_uint_32 y) { return st.mask ? st.mask->Row(static_cast<i32>(y)) : nullptr; };
  if (passes == 1) {
    // Rows in order through one row buffer, converted as they come.
    st.image = static_cast<u8*>(std::malloc(rowBytes));
    if (!st.image) png_error(st.png, "out of memory");
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(st.png, st.image, nullptr);
      ConvertRow(cv, st.image, st.colour->Row(static_cast<i32>(y)), maskRow(y), w);
    }
  } else {
    // Adam7: the library fills the whole image over its passes.
    st.image = static_cast<u8*>(std::malloc(rowBytes * h));
    st.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!st.image || !st.rows) png_error(st.png, "out of memory");
    for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = st.image + y * rowBytes;
    png_read_image(st.png, st.rows);
    for (png_uint_32 y = 0; y < h; ++y) ConvertRow(cv, st.rows[y], st.colour->Row(static_cast<i32>(y)), maskRow(y), w);
  }
  *colour = st.colour;
  st.colour = nullptr;
  if (mask) {
    *mask = st.mask;
    st.mask = nullptr;
  }
  return TPngResult::kOk;
}

// Probe memory: upper-cased name and the parts found.
std::string g_probe_name;
TPngInfo g_probe;
// Decoder memory: name and kept pages.
std::string g_decoded_name;
TPage* g_colour = nullptr;
TPage* g_mask = nullptr;

TPngResult RunDecode(const char* name, TPngInfo* info, TPage** colour, TPage** mask, bool headerOnly) {
  std::vector<u8> file;
  if (!ReadImageFile(name, file)) return TPngResult::kNotOpened;
  return DecodePngBuffer(file.data(), file.size(), info, colour, mask, headerOnly, true);
}

void Probe(const char* name) {
  std::string key = SjisToUpper(name);
  if (key == g_probe_name) return;
  g_probe_name = key;
  g_probe = TPngInfo{};
  TPngInfo info;
  TPngResult r = RunDecode(name, &info, nullptr, nullptr, true);
  if (r == TPngResult::kOk) g_probe = info;
  else ShowPngErrorBox();
}

// A remembered page freed by someone else (the release of every page at exit, a test) makes
// the memory forget the file, so it is decoded again when asked for.
void ForgetReleasedPage(TPage* page) {
  if (page != g_colour && page != g_mask) return;
  if (page == g_colour) g_colour = nullptr;
  if (page == g_mask) g_mask = nullptr;
  g_decoded_name.clear();
}

void Decode(const char* name) {
  static const bool hooked = (AddPageReleaseHook(ForgetReleasedPage), true);
  (void)hooked;
  if (SameImageName(name, g_decoded_name) && !g_decoded_name.empty()) return;
  g_decoded_name = name;
  ReleasePage(g_colour, true);
  ReleasePage(g_mask, true);
  g_colour = g_mask = nullptr;
  TPngInfo info;
  TPngResult r = RunDecode(name, &info, &g_colour, &g_mask, false);
  if (r != TPngResult::kOk) ShowPngErrorBox();
}

// The file a name is read from: the unmasked image for a mask name whose own file is missing.
bool UsesUnmasked(const char* name) { return IsMaskName(name) && !ImageFileExists(name); }
}  // namespace

TPngResult DecodePngBuffer(const u8* data, size_t size, TPngInfo* info, TPage** colour, TPage** mask,
                           bool headerOnly, bool keep) {
  TPngInfo local;
  if (!info) info = &local;
  *info = TPngInfo{};
  if (colour) *colour = nullptr;
  if (mask) *mask = nullptr;
  if (!data) return TPngResult::kNotOpened;
  if (!headerOnly && !colour) return TPngResult::kNotOpened;
  TMemSource src{data, size, 0};
  TPngState st;
  TPngResult r = Decode(st, src, info, colour, mask, headerOnly, keep);
  if (r != TPngResult::kOk) *info = TPngInfo{};
  return r;
}

void ProbePngHeader(const char* name) { Probe(name); }

i32 PngExists(const char* name) {
  if (UsesUnmasked(name)) {
    std::string plain = UnmaskedName(name);
    if (!ImageFileExists(plain.c_str())) return 0;
    Probe(plain.c_str());
    return g_probe.hasMask ? 1 : 0;
  }
  return ImageFileExists(name) ? 1 : 0;
}

i32 PngWidth(const char* name) {
  const bool mask = UsesUnmasked(name);
  Probe(mask ? UnmaskedName(name).c_str() : name);
  return (mask ? g_probe.hasMask : g_probe.hasColour) ? g_probe.width : 0;
}

i32 PngHeight(const char* name) {
  const bool mask = UsesUnmasked(name);
  Probe(mask ? UnmaskedName(name).c_str() : name);
  return (mask ? g_probe.hasMask : g_probe.hasColour) ? g_probe.height : 0;
}

TPage* LoadPng(const char* name) {
  const bool mask = UsesUnmasked(name);
  Decode(mask ? UnmaskedName(name).c_str() : name);
  return CopyPage(mask ? g_mask : g_colour, false);
}

void ResetPngReaderState() {
  g_probe_name.clear();
  g_probe = TPngInfo{};
  g_decoded_name.clear();
  ReleasePage(g_colour, true);
  ReleasePage(g_mask, true);
  g_colour = g_mask = nullptr;
}

size_t PngLargestAllocationForTests() { return g_largest_png_allocation.exchange(0); }

}  // namespace quenor
