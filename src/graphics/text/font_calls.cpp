// The font system calls: render mode, loading font files, the font stack, the output page and
// cursor, colours, faces, single-string output and opening a font cache.
#include "graphics/text/font_calls.h"

#include <string>

#include "graphics/page.h"
#include "graphics/presenter.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "platform/font.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

// Turns script calls into changes to the current thread's top font record and into text drawn from
// it. Locate, colour and font calls store the page, cursor and style in that record, and
// SysFontout later draws with them and moves the cursor on. Handlers read their arguments from the
// stack top downwards and finish through Done, so failures also give the script a 0.
// RegisterFontSyscalls binds the handlers to their keys.
constexpr size_t kMaxFontFileName = 259;

// Argument k (1-based, first on top); `def` when the call has fewer.
i32 ArgInt(i32 argc, i32 k, i32 def) { return argc < k ? def : ValueToInt(StackTop()[1 - k]); }
// A missing argument, a non-string value and a null string all become empty text. The copy uses
// the stored length, so an embedded NUL does not cut it short.
std::string ArgText(i32 argc, i32 k) {
  if (argc < k) return std::string();
  const TValue& v = StackTop()[1 - k];
  if (v.type != kTypeString || !v.payload.s) return std::string();
  return std::string(v.payload.s->text, StringLength(v.payload.s));
}
i32 Done() {
  StackPushInt(0);
  return 0;
}

bool IsHostFile(const std::optional<std::string>& path) {
  HostFileInfo info;
  return path && StatHostPath(*path, &info) && info.is_regular;
}

i32 SysFontRenderModeSet(i32 argc, bool) {
  SetFontRenderMode(ArgInt(argc, 1, 0));
  return Done();
}

i32 SysLoadFont(i32 argc, bool) {
  const std::string name = ArgText(argc, 1);
  std::optional<std::string> path;
  // An empty or overlong name leaves path unset, which IsHostFile rejects, so it ends in the same
  // error as a missing file.
  if (!name.empty() && name.size() <= kMaxFontFileName) {
    path = ResolveHostPath(name);
    // The name is tried as given first, then under the font folder: "a.ttf" becomes "font\a.ttf".
    if (!IsHostFile(path)) path = ResolveHostPath("font\\" + name);
  }
  if (!IsHostFile(path)) {
    ReportScriptError(SJ("load_font: ファイル[%s]が存在しません"), name.c_str());
    return Done();
  }
  RememberFontFile(*path);
  CurrentFontBackend().AddFontFile(*path);
  return Done();
}

i32 SysFontPush(i32, bool) {
  PushFontRecord(CurrentThread());
  return Done();
}

i32 SysFontPop(i32, bool) {
  PopFontRecord(CurrentThread());
  return Done();
}

i32 SysFontoutLocate(i32 argc, bool) {
  TFontRecord* r = TopFontRecord(CurrentThread());
  TPage* page = PageFromHandle(static_cast<u32>(ArgInt(argc, 1, 0)));
  if (!page) {
    ReportScriptError(SJ("fontout_locate: 出力先ページが存在しません"));
    // After the error the front page stands in, so the record still gets a page and the new
    // cursor.
    page = GetFrontPage();
  }
  if (r) {
    r->page = page;
    r->cursor_x = ArgInt(argc, 2, 0);
    r->cursor_y = ArgInt(argc, 3, 0);
  }
  return Done();
}

i32 SysFontoutColor(i32 argc, bool) {
  if (TFontRecord* r = TopFontRecord(CurrentThread())) {
    r->color = static_cast<TColor>(ArgInt(argc, 1, 0));
    r->shadow = static_cast<TColor>(ArgInt(argc, 2, -1));
  }
  return Done();
}

i32 SysFontoutFont(i32 argc, bool) {
  if (TFontRecord* r = TopFontRecord(CurrentThread())) {
    SetFontRecordFace(*r, ArgText(argc, 1).c_str());
    // An omitted size resets to 20, while an omitted width, line pitch or proportional flag keeps
    // its current value.
    r->size = ArgInt(argc, 2, 20);
    r->width = ArgInt(argc, 3, r->width);
    r->line_pitch = ArgInt(argc, 4, r->line_pitch);
    r->proportional = ArgInt(argc, 5, r->proportional);
    // Computed last because the match reads the face, size and width set above. SysFontCacheOpen
    // does not recompute it for an existing record.
    r->cache_match = FontCacheMatches(*r, GetRasterFactor()) ? 1 : 0;
  }
  return Done();
}

i32 SysFontout(i32 argc, bool) {
  TFontRecord* r = TopFontRecord(CurrentThread());
  if (!r) return Done();
  // The record holds a plain page pointer from an earlier call, so the page may have gone since
  // then.
  if (!r->page || !IsPageLive(r->page)) {
    ReportScriptError(SJ("fontout: 出力先ページが存在しません"));
    return Done();
  }
  const std::string text = ArgText(argc, 1);
  TRect drawn;
  if (argc < 3) {
    r->cursor_x += RenderText(r, r->page, text, &drawn, true);
    return Done();
  }
  const i32 box_w = ArgInt(argc, 2, 0), box_h = ArgInt(argc, 3, 0), align = ArgInt(argc, 4, 0);
  const TTextSize size = MeasureText(*r, text, false);
  // -2 aligns right, -1 left and other values centre: an 80-wide text in a 200-wide box moves by
  // 120, 0 or 60. Text wider than the box gives a negative shift when centred or right-aligned.
  if (align == -2) r->cursor_x += box_w - size.width;
  else if (align != -1) r->cursor_x += (box_w - size.width) / 2;
  // Vertical centring is temporary: box height 40 and size 24 lower the text by 8, then y is
  // restored. The x position stays after the drawn text.
  const i32 y = r->cursor_y;
  r->cursor_y += (box_h - r->size) / 2;
  r->cursor_x += RenderText(r, r->page, text, &drawn, true);
  r->cursor_y = y;
  return Done();
}

i32 SysFontCacheOpen(i32 argc, bool) {
  FontCacheOpen(ArgText(argc, 1).c_str(), ArgInt(argc, 2, 0), ArgInt(argc, 3, 0));
  return Done();
}

}  // namespace

// A new font call needs a row in this table, and its handler must push its own result as Done
// does.
void RegisterFontSyscalls() {
  InstallFontRecordHooks();
  struct Row {
    u32 key;
    TSyscallHandler handler;
  };
  static const Row kCalls[] = {
      {0x7D8B2C41, SysFontRenderModeSet}, {0x877445CE, SysLoadFont},      {0xB75C3B5F, SysFontPush},
      {0x9A661709, SysFontPop},           {0x57F6310D, SysFontoutLocate}, {0x90816C6E, SysFontoutColor},
      {0xE186D19A, SysFontoutFont},       {0x35A89417, SysFontout},       {0x098399F2, SysFontCacheOpen},
  };
  for (const Row& r : kCalls) RegisterSyscall(r.key, r.handler, TSyscallKind::kPlain);
}

}  // namespace quenor
