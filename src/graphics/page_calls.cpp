// The page system calls: creation (plain, with an alpha page, from image files), draw modes,
// release, alpha pages, sizes of pages and of image files, and the image key.
#include "graphics/page_calls.h"

#include <algorithm>
#include <string>

#include "graphics/compositor.h"
#include "graphics/gfx_args.h"
#include "graphics/image_cache.h"
#include "graphics/image_names.h"
#include "graphics/image_readers.h"
#include "graphics/own_images.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"

namespace quenor {
namespace {
using gfx::Int;
using gfx::Page;
using gfx::PageResult;
using gfx::Report;
using gfx::Result;

// The verbose mode's box lets the user supply a missing file and answers Retry; after this
// many the call goes on as if it stayed missing.
constexpr int kMaxFileRetries = 16;

std::string NameArg(i32 argc, i32 k) { return gfx::Text(argc, k).substr(0, kImageNameMax); }

// page_create and page_create_withalfa: sizes of 0 or less are reported and raised to 1; a
// size beyond the largest page is reported and makes no page (0).
TPage* NewPage(i32 argc, const char* name, bool withAlpha) {
  i32 w = Int(argc, 1), h = Int(argc, 2);
  const bool full = Int(argc, 3, 1) != 0;
  if (w <= 0 || h <= 0) {
    ReportScriptError(SJ("%s : 大きさが０以下のページは作成できません"), name);
    w = std::max(w, 1);
    h = std::max(h, 1);
  }
  if (!PageSizeAllowed(w, h, !full) || (withAlpha && !PageSizeAllowed(w, h, true))) {
    ReportScriptError(SJ("%s : 大きすぎるページは作成できません"), name);
    return nullptr;
  }
  TPage* page = full ? CreatePage24(w, h, false) : CreatePage8(w, h, false);
  if (page && withAlpha) {
    page->alphaPage = CreatePage8(w, h, false);  // all 0: fully opaque
    page->ownsAlpha = page->alphaPage ? 1 : 0;
  }
  return page;
}

i32 SysPageCreate(i32 argc, bool) { return PageResult(NewPage(argc, "page_create", false)); }
i32 SysPageCreateWithAlfa(i32 argc, bool) { return PageResult(NewPage(argc, "page_create_withalfa", true)); }

// An image file as a new page the caller owns; a missing file is reported and gives a 1 x 1
// page (8-bit for a mask name).
TPage* LoadPageFile(const std::string& name) {
  std::string file;
  if (ResolveImageName(name.c_str(), &file) != 0) {
    gfx::ReportName("page_create_file : ファイル[%s]が存在しません", ImageBaseName(name));
    return IsMaskName(name) ? CreatePage8(1, 1, false) : CreatePage24(1, 1, false);
  }
  return LoadImageCopy(file.c_str());
}

// An 8-bit page of the same size from a mask page: an 8-bit one as it is, a full-colour one
// through its blue byte (masks are grey). Null, after a report, for a mask of another size.
TPage* AsMask(TPage* mask, const TPage* page) {
  if (mask->width != page->width || mask->height != page->height) {
    Report("page_create_file : ページの大きさをそろえる必要が有ります。");
    ReleasePage(mask, true);
    return nullptr;
  }
  if (mask->is8Bit) return mask;
  TPage* eight = CreatePage8(mask->width, mask->height, false);
  if (eight) {
    for (i32 y = 0; y < mask->height; ++y)
      for (i32 x = 0; x < mask->width; ++x) eight->Row(y)[x] = mask->Row(y)[3 * x];
  }
  ReleasePage(mask, true);
  return eight;
}

i32 SysPageCreateFile(i32 argc, bool) { return PageResult(LoadPageFile(NameArg(argc, 1))); }

i32 SysPageCreateFileWithAlfa(i32 argc, bool) {
  const std::string name = NameArg(argc, 1);
  std::string file;
  if (ResolveImageName(name.c_str(), &file) != 0) return PageResult(LoadPageFile(name));
  TPage* page = LoadImageCopy(file.c_str());
  std::string maskFile;
  if (page && ResolveImageName((ImageBaseName(name) + "_").c_str(), &maskFile) == 0) {
    if (TPage* mask = LoadImageCopy(maskFile.c_str())) {
      page->alphaPage = AsMask(mask, page);
      page->ownsAlpha = page->alphaPage ? 1 : 0;
    }
  }
  return PageResult(page);
}

i32 SysPageDrawMode(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) Report("page_drawmode : ページが存在しません");
  else if (page->is8Bit) Report("page_drawmode : ８ビットページは変更できません");
  if (!page || page->is8Bit) return Result(0);
  const i32 mode = Int(argc, 2);
  if (mode != page->drawMode) {
    page->drawMode = mode;
    MarkWholePageDirty(page);
  }
  return Result(0);
}

// A page still shown somewhere is not released: a sprite's source or destination, the alpha
// page of a sprite's source, or the front page.
i32 SysPageRelease(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) {
    Report("page_release : ページが存在しません");
    return Result(0);
  }
  if (IsPageShownBySprite(page) || IsPageUsedBySprites(page)) {
    Report("page_release : 指定されたページはスプライトに参照されています\n先にスプライトを解放してください");
    return Result(0);
  }
  if (IsFrontPage(page)) {
    Report("page_release : 表示中のページは解放できません");
    return Result(0);
  }
  if (page->ownsAlpha && IsPageLive(page->alphaPage)) ReleasePage(page->alphaPage, false);
  ReleasePage(page, false);
  return Result(0);
}

i32 SysPageSetAntidata(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) {
    Report("set_antidata : 設定の親ページが存在しません");
    return Result(0);
  }
  const i32 handle = Int(argc, 2);
  TPage* alpha = Page(argc, 2);
  if (handle != 0) {
    if (!alpha) Report("set_antidata : αページが存在しません");
    else if (!alpha->is8Bit) Report("page_set_antidata : αデータのページは８ビットで無いといけません");
    else if (alpha->height != page->height || alpha->width != page->width)
      Report("page_set_antidata : ページの大きさをそろえる必要が有ります。");
    if (!alpha || !alpha->is8Bit || alpha->height != page->height || alpha->width != page->width) return Result(0);
  }
  if (page->ownsAlpha) {
    TPage* own = page->alphaPage;
    page->ownsAlpha = 0;
    page->alphaPage = nullptr;
    if (own != alpha && IsPageLive(own)) ReleasePage(own, false);
  }
  page->alphaPage = alpha;
  return Result(0);
}

i32 SysGetAlfaPage(i32 argc, bool) {
  const u32 handle = static_cast<u32>(Int(argc, 1));
  TPage* page = nullptr;
  if (TSprite* s = SpriteFromHandle(handle)) page = IsPageLive(s->srcPage) ? s->srcPage : nullptr;
  else page = PageFromHandle(handle);
  if (!page) {
    Report("get_alfapage : 指定ページが存在しません");
    return Result(0);
  }
  return PageResult(page->alphaPage);
}

i32 SysPageLenX(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) Report("page_len_x : ページが存在しません");
  return Result(page ? page->width : 0);
}

i32 SysPageLenY(i32 argc, bool) {
  TPage* page = Page(argc, 1);
  if (!page) Report("page_len_y : ページが存在しません");
  return Result(page ? page->height : 0);
}

// The size of an image file from its header (the image cache's entry serves the same file).
i32 PicLength(i32 argc, bool height) {
  const std::string name = NameArg(argc, 1);
  std::string file;
  for (int attempt = 0; ResolveImageName(name.c_str(), &file) != 0; ++attempt) {
    if (IsQuietErrorMode() || attempt == kMaxFileRetries) return Result(1);
    gfx::ReportName("pic_len_x : ファイル[%s]が存在しません", ImageBaseName(name));
  }
  const char* f = file.c_str();
  i32 v;
  if (ExtensionIs(file, ".png")) v = height ? PngHeight(f) : PngWidth(f);
  else if (ExtensionIs(file, ".bmp")) v = height ? BmpHeight(f) : BmpWidth(f);
  else if (ExtensionIs(file, ".jpg")) v = height ? JpegHeight(f) : JpegWidth(f);
  else v = height ? OwnImageHeight(f) : OwnImageWidth(f);
  return Result(v);
}
i32 SysPicLenX(i32 argc, bool) { return PicLength(argc, false); }
i32 SysPicLenY(i32 argc, bool) { return PicLength(argc, true); }

i32 SysPageExists(i32 argc, bool) { return Result(Page(argc, 1) ? 1 : 0); }

i32 SysSetImageKey(i32 argc, bool) {
  SetImageKey(gfx::Text(argc, 1).c_str());
  return Result(0);
}
}  // namespace

void RegisterPageSyscalls() {
  static const gfx::TCallEntry calls[] = {
      {"page_create", SysPageCreate},
      {"page_create_withalfa", SysPageCreateWithAlfa},
      {"page_create_file", SysPageCreateFile},
      {"page_create_file_withalfa", SysPageCreateFileWithAlfa},
      {"page_drawmode", SysPageDrawMode},
      {"page_release", SysPageRelease},
      {"page_set_antidata", SysPageSetAntidata},
      {"get_alfapage", SysGetAlfaPage},
      {"page_len_x", SysPageLenX},
      {"page_len_y", SysPageLenY},
      {"pic_len_x", SysPicLenX},
      {"pic_len_y", SysPicLenY},
      {"page_exists", SysPageExists},
      {"set_image_key", SysSetImageKey},
  };
  gfx::RegisterCallList(calls, std::size(calls));
}

}  // namespace quenor
