// The JPEG reader on libjpeg(-turbo): header probe with its one-entry memory and the decoder,
// which asks the library for B,G,R rows and recovers from its errors.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "graphics/image_env.h"
#include "graphics/image_names.h"
#include "graphics/image_readers.h"

namespace quenor {
namespace {
struct TJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void QuietMessage(j_common_ptr) {}

// The decompression record with its error manager; destroyed in one place.
struct TJpegState {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  bool created = false;
  TPage* page = nullptr;
  ~TJpegState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Sets up the record; false once the library has jumped back (the caller then gives up).
void Setup(TJpegState& st) {
  st.cinfo.err = jpeg_std_error(&st.err.mgr);
  st.err.mgr.error_exit = ErrorExit;
  st.err.mgr.output_message = QuietMessage;
  jpeg_create_decompress(&st.cinfo);
  st.created = true;
}

bool Header(TJpegState& st, const u8* data, size_t size) {
  jpeg_mem_src(&st.cinfo, data, static_cast<unsigned long>(size));
  return jpeg_read_header(&st.cinfo, TRUE) == JPEG_HEADER_OK;
}

std::string g_name = "NonCached";
i32 g_width = 0;
i32 g_height = 0;

void Remember(const char* name, i32 w, i32 h) {
  g_name = name;
  g_width = w;
  g_height = h;
}
}  // namespace

bool ReadJpegHeader(const u8* data, size_t size, i32* width, i32* height) {
  *width = *height = 0;
  if (!data || size == 0) return false;
  TJpegState st;
  if (setjmp(st.err.jump)) return false;
  Setup(st);
  if (!Header(st, data, size)) return false;
  *width = static_cast<i32>(st.cinfo.image_width);
  *height = static_cast<i32>(st.cinfo.image_height);
  return true;
}

TPage* DecodeJpegBuffer(const u8* data, size_t size, bool keep) {
  if (!data || size == 0) return nullptr;
  TJpegState st;
  if (setjmp(st.err.jump)) {
    ReleasePage(st.page, true);
    return nullptr;
  }
  Setup(st);
  if (!Header(st, data, size)) return nullptr;
  // B,G,R straight from the library for YCbCr and grey files; CMYK cannot be had this way and
  // is refused by the library's error exit.
  st.cinfo.out_color_space = JCS_EXT_BGR;
  if (!PageSizeAllowed(st.cinfo.image_width, st.cinfo.image_height, false)) return nullptr;
  jpeg_start_decompress(&st.cinfo);
  if (st.cinfo.output_components != 3 ||
      !PageSizeAllowed(st.cinfo.output_width, st.cinfo.output_height, false)) {
    return nullptr;
  }
  st.page = CreatePage24Raw(static_cast<i32>(st.cinfo.output_width), static_cast<i32>(st.cinfo.output_height), keep);
  if (!st.page) return nullptr;
  while (st.cinfo.output_scanline < st.cinfo.output_height) {
    JSAMPROW row = st.page->Row(static_cast<i32>(st.cinfo.output_scanline));
    if (jpeg_read_scanlines(&st.cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&st.cinfo);
  TPage* page = st.page;
  st.page = nullptr;
  return page;
}

void ProbeJpegHeader(const char* name) {
  if (SameImageName(name, g_name)) return;
  std::vector<u8> file;
  i32 w = 0, h = 0;
  if (ReadImageFile(name, file) && !ReadJpegHeader(file.data(), file.size(), &w, &h)) {
    GraphicsLog("JPEG: unreadable header\n");
  }
  Remember(name, w, h);
}

i32 JpegWidth(const char* name) {
  ProbeJpegHeader(name);
  return g_width;
}

i32 JpegHeight(const char* name) {
  ProbeJpegHeader(name);
  return g_height;
}

TPage* LoadJpeg(const char* name) {
  std::vector<u8> file;
  if (!ReadImageFile(name, file)) return nullptr;
  i32 w = 0, h = 0;
  ReadJpegHeader(file.data(), file.size(), &w, &h);
  Remember(name, w, h);
  TPage* page = DecodeJpegBuffer(file.data(), file.size(), false);
  if (!page) GraphicsLog("JPEG: the file could not be decoded\n");
  return page;
}

void ResetJpegReaderState() { Remember("NonCached", 0, 0); }

}  // namespace quenor
