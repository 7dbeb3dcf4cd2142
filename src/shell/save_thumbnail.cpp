// Thumbnails: the four-tap sampling of a page, the captured thumbnail, a slot file's thumbnail,
// drawing them into pages, and the thumbnail system calls.
#include "shell/save_thumbnail.h"

#include <cstdio>
#include <cstring>

#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/save_bytes.h"
#include "shell/save_internal.h"
#include "vm/dispatch.h"
#include "vm/script_errors.h"

namespace quenor {

using namespace save_bytes;

namespace {

// Makes, keeps, reads and draws small B, G, R pictures of pages. SampleThumbnailPixel does all the
// scaling, for captures as well as for page-to-page copies, while DrawThumbnail copies pixels at
// their stored size. g_thumb holds the one captured picture, shared by the system calls here and,
// through CapturedThumbnail, by the code that loads saves. A slot's picture is read from its file
// into a separate TThumbnail, so showing it leaves the capture alone.
TThumbnail g_thumb;

constexpr char kSignature[kSaveSignatureBytes] = "QuenorSavV1.103";

// Also bounds the buffer of w * h * 3 bytes, so it has to pass before anything is allocated from
// sizes given by a script or a file.
bool SideUsable(i32 w, i32 h) { return w >= 1 && h >= 1 && w <= kMaxThumbnailSide && h <= kMaxThumbnailSide; }

i32 SysCaptureThumbnail(i32 argc, bool) {
  const i32 w = shell_args::Int(argc, 1);
  const i32 h = shell_args::Int(argc, 2);
  TPage* page = argc >= 3 ? PageFromHandle(static_cast<u32>(shell_args::Int(argc, 3))) : GetFrontPage();
  // Only 0 by 0 drops the capture. Other unusable sizes, a missing page or an 8-bit page leave the
  // former capture in place, and the result is 0 all the same.
  if (w == 0 && h == 0) {
    FreeThumbnail();
  } else if (SideUsable(w, h) && page && !page->is8Bit) {
    CaptureThumbnail(page, w, h);
  }
  return shell_args::Result(0);
}

i32 SysDrawThumbnail(i32 argc, bool) {
  TThumbnail t;
  // The page may be null here; DrawThumbnail answers that with -1.
  TPage* page = PageFromHandle(static_cast<u32>(shell_args::Int(argc, 2)));
  if (!ReadSlotThumbnail(SlotFileName(shell_args::Int(argc, 1)), &t)) return shell_args::Result(-1);
  return shell_args::Result(DrawThumbnail(t, page, shell_args::Int(argc, 3), shell_args::Int(argc, 4)));
}

i32 SysDrawCapture(i32 argc, bool) {
  TPage* page = PageFromHandle(static_cast<u32>(shell_args::Int(argc, 1)));
  return shell_args::Result(DrawThumbnail(g_thumb, page, shell_args::Int(argc, 2), shell_args::Int(argc, 3)));
}

i32 SysMakeThumbnail(i32 argc, bool) {
  auto arg = [argc](i32 k) { return shell_args::Int(argc, k); };
  TPage* src = PageFromHandle(static_cast<u32>(arg(1)));
  TPage* dst = PageFromHandle(static_cast<u32>(arg(6)));
  if (!src || !dst) {
    ReportScriptError("%s", SJ("make_thumbnail: 作成元ページが存在しません"));
  } else if (src->is8Bit || dst->is8Bit) {
    ReportScriptError("%s", SJ("make_thumbnail: 24Bitのみのサポートです"));
  } else {
    MakeThumbnail(src, TRect{arg(2), arg(3), arg(4), arg(5)}, dst, TRect{arg(7), arg(8), arg(9), arg(10)});
  }
  return shell_args::Result(0);
}

}  // namespace

TThumbnail& CapturedThumbnail() { return g_thumb; }

void FreeThumbnail() { g_thumb = TThumbnail{}; }

void SampleThumbnailPixel(const TPage* src, const TRect& r, i32 w, i32 h, i32 i, i32 j, u8* out) {
  // Size of the source cell behind one output pixel. Shrinking 640 by 480 to 160 by 120 gives
  // cells of 4 by 4, and output pixel (10, 10) starts at row 40, column 40. When enlarging, the
  // cell size is 0 and all four taps read the same pixel. Both w and h must be positive.
  const i64 b = r.h / h, d = r.w / w;
  const i64 row = r.y + static_cast<i64>(i) * r.h / h;
  const i64 col = r.x + static_cast<i64>(j) * r.w / w;
  // Tap positions in fifths of the cell, as row and column. In a 4 by 4 cell they fall on (0, 0),
  // (1, 3), (2, 1) and (3, 2), so each row and column is read once and no tap leaves the cell.
  static constexpr i64 kTaps[4][2] = {{1, 1}, {2, 4}, {3, 2}, {4, 3}};
  u32 sum[3] = {};
  for (const auto& t : kTaps) {
    const u8* p = src->Row(static_cast<i32>(row + t[0] * b / 5)) + (col + t[1] * d / 5) * 3;
    for (int c = 0; c < 3; ++c) sum[c] += p[c];
  }
  for (int c = 0; c < 3; ++c) out[c] = static_cast<u8>(sum[c] / 4);
}

void CaptureThumbnail(const TPage* page, i32 w, i32 h) {
  if (g_thumb.width != w || g_thumb.height != h) g_thumb = TThumbnail{};
  g_thumb.width = w;
  g_thumb.height = h;
  g_thumb.bgr.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  const TRect whole{0, 0, page->width, page->height};
  for (i32 i = 0; i < h; ++i)
    for (i32 j = 0; j < w; ++j)
      SampleThumbnailPixel(page, whole, w, h, i, j, &g_thumb.bgr[(static_cast<size_t>(i) * w + j) * 3]);
}

void MakeThumbnail(const TPage* src, TRect sr, TPage* dst, const TRect& dr) {
  // `sr` is a copy that the clipping may shrink; what remains of the source is stretched over the
  // whole of `dr`.
  if (ClipRectToPage(src, sr) || dr.w <= 0 || dr.h <= 0) return;
  // Clipped separately, so that `dr` keeps setting scale and origin. With dr.x = -10, the first
  // visible column x = 0 samples output column 10.
  TRect clip = dr;
  if (ClipRectToPage(dst, clip)) return;
  for (i32 y = clip.y; y < clip.y + clip.h; ++y)
    for (i32 x = clip.x; x < clip.x + clip.w; ++x)
      SampleThumbnailPixel(src, sr, dr.w, dr.h, y - dr.y, x - dr.x, dst->Row(y) + static_cast<size_t>(x) * 3);
  if (TPage* alpha = dst->alphaPage) {
    TRect a = clip;
    if (!ClipRectToPage(alpha, a))
      for (i32 y = a.y; y < a.y + a.h; ++y)
        std::memset(alpha->Row(y) + static_cast<size_t>(a.x) * (alpha->is8Bit ? 1 : 3), 0,
                    static_cast<size_t>(a.w) * (alpha->is8Bit ? 1 : 3));
  }
}

i32 DrawThumbnail(const TThumbnail& t, TPage* page, i32 x, i32 y) {
  if (t.Empty() || !page || page->is8Bit) return -1;
  TRect r{x, y, t.width, t.height};
  if (ClipRectToPage(page, r)) return -1;
  for (i32 row = r.y; row < r.y + r.h; ++row) {
    // Skips the part cut off at the top and left: drawn at y = -5, the first visible row comes
    // from thumbnail row 5.
    const u8* from = &t.bgr[(static_cast<size_t>(row - y) * t.width + static_cast<size_t>(r.x - x)) * 3];
    std::memcpy(page->Row(row) + static_cast<size_t>(r.x) * 3, from, static_cast<size_t>(r.w) * 3);
  }
  MarkPageDirty(page, r);
  return 0;
}

bool ReadSlotThumbnail(const std::string& engine_path, TThumbnail* out) {
  *out = TThumbnail{};
  const std::string host = SaveHostPath(engine_path);
  if (host.empty()) return false;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  std::vector<u8> head(kSaveHeaderBytes);
  bool ok = std::fread(head.data(), 1, head.size(), f) == head.size() &&
            std::memcmp(head.data(), kSignature, kSaveSignatureBytes) == 0;
  const i32 w = ok ? GetI32(head.data() + kSaveThumbWidthOffset) : 0;
  const i32 h = ok ? GetI32(head.data() + kSaveThumbHeightOffset) : 0;
  ok = ok && SideUsable(w, h);
  if (ok) {
    // The pixels follow the header directly, so reading simply continues without a seek.
    out->bgr.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    ok = std::fread(out->bgr.data(), 1, out->bgr.size(), f) == out->bgr.size();
  }
  std::fclose(f);
  if (!ok) {
    *out = TThumbnail{};
    return false;
  }
  // The size is set last, so a thumbnail that failed on the way stays Empty().
  out->width = w;
  out->height = h;
  return true;
}

void RegisterThumbnailSyscalls() {
  RegisterSyscall(0x9143DC9E, SysCaptureThumbnail, TSyscallKind::kPlain);
  RegisterSyscall(0x78A6A112, SysDrawThumbnail, TSyscallKind::kPlain);
  RegisterSyscall(0x89CE8C53, SysDrawCapture, TSyscallKind::kPlain);
  RegisterSyscall(0xE91B0504, SysMakeThumbnail, TSyscallKind::kPlain);
}

}  // namespace quenor
