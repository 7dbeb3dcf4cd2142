// Font records and stacks, the render mode, the shared font, and the loaded font files.
#include "graphics/text/font_record.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "files/memory.h"
#include "graphics/image_env.h"
#include "graphics/presenter.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/glyph_render.h"
#include "platform/font.h"
#include "platform/format.h"
#include "platform/sjis.h"
#include "shell/user_settings.h"
#include "vm/script_clock.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// Keeps the text styles of script threads and the one font object that measuring and drawing
// share. Styles are linked records hanging from each thread's font_stack. SelectTextFont must run
// before SharedTextFont is used, because it reopens the shared font when the face or scaled size
// differs and refreshes the record's cache flag. The installed hooks free a thread's stack on
// reset and clear pointers to released pages.
i32 g_render_mode = 0;

// The shared font and what it was opened for.
struct TSharedFont {
  std::unique_ptr<FontFace> face;
  std::string name;
  i32 height = 0;
  i32 width = 0;
  bool open = false;  // a selection was made (face may still be null for sizes not drawn)
};
TSharedFont& Shared() {
  // Allocated once and not destroyed at exit, so a late call from another static object's
  // destructor still finds it.
  static auto* s = new TSharedFont();
  return *s;
}

std::vector<std::string>& FontFiles() {
  static auto* v = new std::vector<std::string>();
  return *v;
}

// Face names whose fall-back to the default face was logged already.
std::set<std::string>& LoggedFallbacks() {
  static auto* s = new std::set<std::string>();
  return *s;
}

TFontRecord MakeTemplate() {
  // Zeroing first leaves the fields not set below, such as page, next, mincho and the cursor, at
  // null or 0.
  TFontRecord r{};
  SjisCopy(r.face, sizeof r.face, SJ("ＭＳ ゴシック"));
  r.size = 20;
  r.width = 10;
  r.line_pitch = 25;
  r.color = 0xFFFFFF;
  r.shadow = kNoShadow;
  r.speed = -1;
  r.console_w = 640;
  r.console_h = 480;
  return r;
}

// Walks every record of every listed thread, not just the tops, since a buried record becomes
// current again after a pop.
void ForgetPageEverywhere(TPage* page) {
  ForgetTextLinePage(page);
  for (TScriptThread* t = GetThreadList(); t; t = t->next) {
    for (auto* r = static_cast<TFontRecord*>(t->font_stack); r; r = r->next) ForgetPageInRecord(*r, page);
  }
}

}  // namespace

const TFontRecord& FontRecordTemplate() {
  static const TFontRecord t = MakeTemplate();
  return t;
}

TFontRecord NewFontRecord() {
  TFontRecord r = FontRecordTemplate();
  r.page = GetFrontPage();
  return r;
}

void SetFontRecordFace(TFontRecord& record, const char* face) {
  SjisCopy(record.face, sizeof record.face, face ? face : "");
  // Tested on the stored, already cut name. Code that writes face directly leaves this flag stale,
  // and RenderText relies on it for thickening.
  record.mincho = SjisFindString(record.face, SJ("明朝")) != std::string_view::npos ? 1 : 0;
}

TFontRecord* PushFontRecord(TScriptThread* thread) {
  if (!thread) return nullptr;
  auto* r = static_cast<TFontRecord*>(AllocMemory(sizeof(TFontRecord)));
  if (!r) return nullptr;
  *r = NewFontRecord();
  // Must follow the assignment above, which overwrites the whole record and sets next to null.
  r->next = static_cast<TFontRecord*>(thread->font_stack);
  thread->font_stack = r;
  return r;
}

void PopFontRecord(TScriptThread* thread) {
  if (!thread || !thread->font_stack) return;
  auto* r = static_cast<TFontRecord*>(thread->font_stack);
  thread->font_stack = r->next;
  // Frees raw memory without running a destructor, so the record must stay plain data; a
  // std::string member would leak.
  std::free(r);
}

TFontRecord* PeekFontRecord(TScriptThread* thread) {
  return thread ? static_cast<TFontRecord*>(thread->font_stack) : nullptr;
}

TFontRecord* TopFontRecord(TScriptThread* thread) {
  if (!thread) return nullptr;
  if (!thread->font_stack) PushFontRecord(thread);
  return static_cast<TFontRecord*>(thread->font_stack);
}

void FreeFontStack(TScriptThread* thread) {
  while (thread && thread->font_stack) PopFontRecord(thread);
}

void ForgetPageInRecord(TFontRecord& record, const TPage* page) {
  if (record.page == page) record.page = nullptr;
}

void InstallFontRecordHooks() {
  // Guards against registering the same hooks twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  AddThreadResetHook(&FreeFontStack);
  AddPageReleaseHook(&ForgetPageEverywhere);
}

void SetFontRenderMode(i32 mode) { g_render_mode = mode; }
i32 GetFontRenderMode() { return g_render_mode; }

i32 GetRasterFactor() {
  if (g_render_mode == 0) return 1;
  if (g_render_mode == 2) return ShouldSkip() ? 1 : 4;
  return 4;
}

i32 SelectTextFont(TFontRecord& record, i32 k) {
  // Computed in 64 bits so that a huge script-supplied size cannot overflow before the range
  // check. Size 21 and width 10 give 84 by 42 at factor 4, but 21 by 10 at factor 1, where k / 2
  // is 0.
  const i64 height = static_cast<i64>(k) * record.size;
  const i64 width = static_cast<i64>(k) * record.width + ((record.size & 1) ? k / 2 : 0);
  TSharedFont& s = Shared();
  const bool same = s.open && s.name == record.face && s.height == height && s.width == width;
  if (!same) {
    s.face.reset();
    // Set even when the size turns out to be undrawable, so face stays null and drawing finds no
    // font. Size 1025 at factor 4 needs 4100 and is refused, yet it opens at factor 1.
    s.open = true;
    s.name = record.face;
    s.height = static_cast<i32>(height);
    s.width = static_cast<i32>(width);
    if (height >= 1 && height <= kMaxTextCell && width >= 0 && width <= kMaxTextCell) {
      TFontRequest req;
      req.face = record.face;
      req.height = s.height;
      req.width = s.width;
      req.charset = 1;
      req.pitch = IsScriptFont(record.face) ? (record.proportional ? 2 : 1) : 0;
      s.face = CurrentFontBackend().OpenFace(req);
      // insert reports true just the first time a name is added, which limits the log to one line
      // per face.
      if (s.face->FellBack() && LoggedFallbacks().insert(s.name).second) {
        GraphicsLog(FormatText("font [%s] not found, drawn with %s\n", {s.name.c_str(), DefaultFontFamily()}));
      }
    }
  }
  // Recomputed even when the font was not reopened, because the match also depends on which cache
  // is open.
  record.cache_match = FontCacheMatches(record, k) ? 1 : 0;
  return record.cache_match;
}

// The pointer is borrowed: a later SelectTextFont for another style, or RemoveFont, destroys the
// object.
FontFace* SharedTextFont() { return Shared().face.get(); }

void RememberFontFile(const std::string& host_path) { FontFiles().insert(FontFiles().begin(), host_path); }

const std::vector<std::string>& LoadedFontFiles() { return FontFiles(); }

void RemoveFont() {
  if (!FontFiles().empty()) CurrentFontBackend().RemoveFontFiles();
  FontFiles().clear();
  // Faces from the removed files must not be drawn from again.
  Shared().face.reset();
  // Forces the next SelectTextFont to open a face again even for the same name and size.
  Shared().open = false;
}

void ResetFontStateForTests() {
  g_render_mode = 0;
  Shared().face.reset();
  Shared().open = false;
  FontFiles().clear();
  LoggedFallbacks().clear();
}

}  // namespace quenor
