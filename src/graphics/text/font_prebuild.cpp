// The font-cache builder: one cache file per env set, rendered from the built-in list.
#include "graphics/text/font_prebuild.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "platform/atomic_file.h"
#include "platform/font.h"
#include "platform/format.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "vm/script_errors.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

// Turns up to two face-and-size sets from the env file into saved glyph caches.
// BuildStartupFontCaches asks FontCacheNeedsBuilding about both sets, then runs the needed builds
// one after the other. BuildFontCacheFor repeats that check, rasterises the listed characters at
// four times their size, reduces and stores them, and writes the file. Both builds report through
// the same two progress counters, which must be set before a build starts.
struct TEnvSet {
  std::string face;
  i32 height = 0;
  i32 width = 0;
};

TEnvSet ReadEnvSet(const char* name_key, const char* height_key, const char* width_key) {
  TEnvSet s;
  s.face = GetEnvString(name_key, "");
  s.height = GetEnvInt(height_key, 0);
  s.width = GetEnvInt(width_key, 0);
  return s;
}

// The font is opened at four times these sizes, so each is limited to a quarter of kMaxTextCell:
// 1024 passes, 1025 does not.
bool SizesUsable(i32 height, i32 width) {
  return height > 0 && width > 0 && height <= kMaxTextCell / 4 && width <= kMaxTextCell / 4;
}

// Progress of the start-up builds: characters done before the current build, and in all.
int g_progress_base = 0;
int g_progress_total = 0;

void ShowStartupProgress(int done, int) {
  // Updates the title at multiples of 64 and at the last character, 35 times for 2222 characters.
  if (done % 64 != 0 && done != kBuiltInCharacterCount) return;
  const WindowId dialog = GetModelessDialog();
  if (!dialog) return;
  SetAppWindowTitle(dialog, FormatText("NAMECACHE %d/%d", {g_progress_base + done, g_progress_total}));
  ProcessPendingMessages();
}

}  // namespace

bool FontCacheNeedsBuilding(const char* face, i32 height, i32 width) {
  if (!face || !face[0] || !SizesUsable(height, width)) return false;
  // The name takes width before height, while ResetFontCache takes height before width.
  const std::string name = FontCacheFileName(face, 4 * width, 4 * height);
  if (name.empty()) return false;
  auto existing = std::make_unique<TFontCacheFile>();
  // A file that cannot be read counts as missing, so it is rebuilt. One that loads was opened just
  // for this test and is closed again.
  if (!ReadSavedFontCache(name, existing.get())) return true;
  CloseFontCache(*existing);
  return false;
}

bool BuildFontCacheFor(const char* face, i32 height, i32 width, TFontBuildProgress progress) {
  if (!FontCacheNeedsBuilding(face, height, width)) return false;
  auto cache = std::make_unique<TFontCacheFile>();
  if (!ResetFontCache(*cache, face, 4 * height, 4 * width)) return false;
  TFontRequest req;
  req.face = cache->face;
  req.height = 4 * height;
  // An odd height adds 2 to the width, the same k / 2 that SelectTextFont adds at factor 4: height
  // 21 and width 10 ask for 84 by 42. The two must agree, or prebuilt glyphs would differ from
  // those drawn during play.
  req.width = 4 * width + ((height & 1) ? 2 : 0);
  req.charset = 128;
  req.pitch = 0;
  std::unique_ptr<FontFace> font = CurrentFontBackend().OpenFace(req);
  const bool overstrike = !GetFontCacheSmart() && SjisFindString(cache->face, SJ("明朝")) != std::string_view::npos;
  const std::string_view list(BuiltInCharacterList());
  std::vector<u8> glyph;
  int done = 0;
  for (size_t i = 0; i < list.size();) {
    const size_t n = SjisCharBytes(list.substr(i));
    const std::string_view ch = list.substr(i, n);
    i += n;
    // Rounds up to whole output pixels, so an extent of 81 gives 21. Measure takes 1 off for
    // single-byte characters; the list holds double-byte ones, so nothing is taken off here.
    const i32 w = (font->CharExtent(ch) + 3) / 4;
    if (w > 0 && w < 256) {
      glyph.assign(static_cast<size_t>(w) * static_cast<size_t>(height), 255);
      RenderGlyphAt4(font.get(), ch, w, height, overstrike, glyph.data(), w, w);
      StoreGlyph(*cache, FontCacheIndex(ch.data(), n), w, glyph.data(), w);
    }
    // Characters skipped for their width are counted too, so the count still reaches the total.
    if (progress) progress(++done, kBuiltInCharacterCount);
  }
  bool written = false;
  const std::string name = FontCacheFileName(cache->face, cache->width4, cache->height4);
  const std::string folder = VmSaveRootPath("savedata");
  if (!folder.empty() && MakeHostDirs(folder)) {
    RefreshHostDirCache();
    written = WriteFontCacheFile(*cache, VmSaveRootPath("savedata\\" + name));
  }
  CloseFontCache(*cache);
  return written;
}

void BuildFontCache(TFontBuildProgress progress) {
  const TEnvSet s = ReadEnvSet("FC_NAME", "FC_HEIGHT", "FC_WIDTH");
  BuildFontCacheFor(s.face.c_str(), s.height, s.width, progress);
}

void BuildFontCache2(TFontBuildProgress progress) {
  const TEnvSet s = ReadEnvSet("FC_NAME2", "FC_HEIGHT2", "FC_WIDTH2");
  BuildFontCacheFor(s.face.c_str(), s.height, s.width, progress);
}

void BuildStartupFontCaches() {
  if (GetLoadSaveDisable()) return;
  const TEnvSet a = ReadEnvSet("FC_NAME", "FC_HEIGHT", "FC_WIDTH");
  const TEnvSet b = ReadEnvSet("FC_NAME2", "FC_HEIGHT2", "FC_WIDTH2");
  const bool need_a = FontCacheNeedsBuilding(a.face.c_str(), a.height, a.width);
  const bool need_b = FontCacheNeedsBuilding(b.face.c_str(), b.height, b.width);
  // Leaving before the dialog opens means that nothing flashes up when both files are usable.
  if (!need_a && !need_b) return;
  const bool dialog = !IsQuietErrorMode() && OpenModelessDialog(GetMainWindow(), "NAMECACHE") == 0;
  g_progress_total = kBuiltInCharacterCount * ((need_a ? 1 : 0) + (need_b ? 1 : 0));
  g_progress_base = 0;
  if (need_a) {
    BuildFontCache(dialog ? ShowStartupProgress : nullptr);
    // Lets the second build count on from the first: its 64th character shows as 2286/4444.
    g_progress_base += kBuiltInCharacterCount;
  }
  if (need_b) BuildFontCache2(dialog ? ShowStartupProgress : nullptr);
  if (dialog) CloseModelessDialog();
}

}  // namespace quenor
