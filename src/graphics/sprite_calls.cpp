// The sprite system calls (creation, release, hiding, clipping, pasting, stacking, queries) and
// the screen-lock and invalidate calls, registered from one module.
#include <algorithm>
#include <string>

#include "graphics/compositor.h"
#include "graphics/image_cache.h"
#include "graphics/image_names.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/script_errors.h"
#include "vm/syscall_keys.h"
#include "vm/value.h"

namespace quenor {
namespace {
// Argument k (1-based, script order) of the running call: numbers as ints (anything else 0).
i32 Int(i32 argc, i32 k, i32 def = 0) { return argc < k ? def : ValueToInt(StackTop()[1 - k]); }
// A missing argument reads as handle 0, which SpriteFromHandle turns into null, so callers need no
// separate count check.
u32 Handle(i32 argc, i32 k) { return static_cast<u32>(Int(argc, k)); }
// Gives an empty string for a missing argument, a value that is not a string or a string without
// payload, so callers can use the result unchecked.
std::string Text(i32 argc, i32 k) {
  if (argc < k) return std::string();
  const TValue& v = StackTop()[1 - k];
  if (v.type != kTypeString || !v.payload.s) return std::string();
  return std::string(v.payload.s->text, StringLength(v.payload.s));
}
// Leaves the call's result on the script stack and returns the handler's own status, so every
// handler can end in one `return Push(...)`.
i32 Push(i32 value) {
  StackPushInt(value);
  return 0;
}

// The sprite of argument 1, or null after reporting `missing`.
TSprite* SpriteArg(i32 argc, const char* missing) {
  TSprite* s = SpriteFromHandle(Handle(argc, 1));
  if (!s) ReportScriptError(SJ(missing));
  return s;
}

// Steps 2-3 shared by the creation calls: the source rectangle and the destination. False
// (after the report) when the destination is not a live page.
bool RectAndDestination(i32 argc, TPage* page, const char* countMessage, TRect* rect, TPage** dst) {
  // A wrong count is reported but does not stop the call: 2 to 4 arguments fall back to the whole
  // page, and those past the sixth are ignored.
  if (argc != 1 && argc != 5 && argc != 6) ReportScriptError(SJ(countMessage));
  if (argc < 5) *rect = TRect{0, 0, page->width, page->height};
  else *rect = TRect{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)};
  if (argc >= 6) {
    *dst = PageFromHandle(Handle(argc, 6));
    if (!*dst) {
      ReportScriptError(SJ("sprite_create : 転送先ページが存在しません"));
      return false;
    }
  } else {
    *dst = GetFrontPage();
  }
  return true;
}

// The alpha page goes first because its pointer is read from the page, which may be gone after its
// own release. An alpha page that the page does not own is left alone.
void ReleaseWithAlpha(TPage* page, bool force) {
  if (!page) return;
  if (page->alphaPage && page->ownsAlpha) ReleasePage(page->alphaPage, force);
  ReleasePage(page, force);
}

// sprite_create (page[, x, y, w, h[, topage]]) -> handle.
TSprite* CreateFromPage(i32 argc) {
  TPage* page = PageFromHandle(Handle(argc, 1));
  if (!page) {
    ReportScriptError(SJ("sprite_create : ページが存在しません"));
    return nullptr;
  }
  TRect r;
  TPage* dst;
  if (!RectAndDestination(argc, page, "sprite_create : パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい",
                          &r, &dst)) {
    return nullptr;
  }
  // A bad size is reported and then raised to 1, so the call still yields a sprite: 0 x 20 becomes
  // 1 x 20.
  if (r.w <= 0 || r.h <= 0) {
    ReportScriptError(SJ("sprite_create : 大きさが０以下のスプライトは作成できません"));
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
  }
  return NewSprite(page, r.x, r.y, r.w, r.h, dst);
}

// An image by name as a private page: retried while the verbose mode's box answers Retry (a
// bounded number of times), a 1 x 1 page when it stays missing.
constexpr int kMaxFileRetries = 16;
TPage* LoadNamedImage(const std::string& name) {
  std::string file;
  // With the file missing throughout, attempts 0 to 15 each report and attempt 16 returns the
  // placeholder. In quiet mode the first failure returns it without a report.
  for (int attempt = 0; ResolveImageName(name.c_str(), &file) != 0; ++attempt) {
    if (IsQuietErrorMode() || attempt == kMaxFileRetries) {
      return IsMaskName(name) ? CreatePage8(1, 1, false) : CreatePage24(1, 1, false);
    }
    ReportScriptError(SJ("sprite_create_file : ファイル[%s]が存在しません"), name);
  }
  return LoadImageCopy(file.c_str());
}

// sprite_create_file (file[, x, y, w, h[, topage]]) -> handle; the loaded page is owned.
TSprite* CreateFromFile(i32 argc) {
  const std::string name = Text(argc, 1);
  TPage* page = LoadNamedImage(name);
  if (!page) return nullptr;
  // From here on the loaded page belongs to this function alone, so each failing exit has to
  // release it until a sprite takes it over.
  TRect r;
  TPage* dst;
  if (!RectAndDestination(argc, page,
                          "sprite_create_file : パラメータは１個か５個か６個(_file, _x, _y, _xl, _yl, _topage)のどれかにして下さい", &r,
                          &dst)) {
    ReleasePage(page, true);
    return nullptr;
  }
  // The mask is looked up as the image's base name plus an underscore. Not finding one is normal:
  // nothing is reported and the sprite is made without it.
  const std::string maskName = ImageBaseName(name) + "_";
  std::string maskFile;
  if (ResolveImageName(maskName.c_str(), &maskFile) == 0) {
    TPage* mask = LoadImageCopy(maskFile.c_str());
    // Stays true unless the mask passes both checks. The null test comes first because the size
    // comparison reads the mask.
    bool refused = true;
    if (!mask || !mask->is8Bit) ReportScriptError(SJ("sprite_create_file : ファイル[%s]は8ビットでは有りません"), maskName);
    else if (mask->width != page->width || mask->height != page->height)
      ReportScriptError(SJ("sprite_create_file : ページの大きさをそろえる必要が有ります。"));
    else refused = false;
    if (refused) {
      // Neither page is kept: the image loaded for the sprite goes with its refused mask.
      ReleasePage(mask, true);
      ReleasePage(page, true);
      return nullptr;
    }
    // The page now owns the mask, so ReleaseWithAlpha frees the two together when the sprite is
    // released.
    page->alphaPage = mask;
    page->ownsAlpha = 1;
  }
  // Sizes below 1 are raised to 1 here without the report that sprite_create makes.
  TSprite* s = NewSprite(page, r.x, r.y, std::max(r.w, 1), std::max(r.h, 1), dst);
  // Marks the loaded page as the sprite's own; sprite_release frees a source page only when this
  // is set.
  s->ownsPage = 1;
  return s;
}

i32 SysSpriteCreate(i32 argc, bool) {
  TSprite* s = CreateFromPage(argc);
  // 0 stands for failure, and SpriteFromHandle answers null for it, so a script that passes it on
  // gets the missing-sprite report.
  return Push(s ? static_cast<i32>(s->handle) : 0);
}

i32 SysSpriteCreateFile(i32 argc, bool) {
  TSprite* s = CreateFromFile(argc);
  return Push(s ? static_cast<i32>(s->handle) : 0);
}

i32 SysSpriteCreateTransformed(i32 argc, bool) {
  TSprite* s = CreateFromPage(argc);
  // The new sprite has no transform page yet. Its transformStamp is still 0, which asks for a
  // rebuild at the next tick.
  if (s) s->transformed = 1;
  return Push(s ? static_cast<i32>(s->handle) : 0);
}

i32 SysSpriteCreateFileTransformed(i32 argc, bool) {
  TSprite* s = CreateFromFile(argc);
  if (s) {
    s->transformed = 1;
    // An image that came with a mask keeps it; otherwise a blank alpha page of the same size is
    // attached. Ownership is set only if that page could be made.
    if (!s->srcPage->alphaPage) {
      s->srcPage->alphaPage = CreatePage8(s->srcPage->width, s->srcPage->height, false);  // all 0: opaque
      s->srcPage->ownsAlpha = s->srcPage->alphaPage ? 1 : 0;
    }
  }
  return Push(s ? static_cast<i32>(s->handle) : 0);
}

i32 SysSpriteRelease(i32 argc, bool) {
  if (TSprite* s = SpriteArg(argc, "sprite_release : スプライトが存在しません")) {
    // The order matters: marking needs the source page and rectangle, and the page is released
    // while the sprite is still in the list, so the page release hook can clear the sprite's
    // pointer to it. FreeSprite comes last because it deletes the record.
    MarkSpriteArea(s);
    if (s->ownsPage) ReleaseWithAlpha(s->srcPage, false);
    FreeSprite(s);
  }
  return Push(0);
}

i32 SysSpritePageAutoRelease(i32 argc, bool) {
  if (TSprite* s = SpriteArg(argc, "sprite_page_auto_release : スプライトが存在しません")) s->ownsPage = 1;
  return Push(0);
}

// Uses the source rectangle even for a transformed sprite, where MarkSpriteArea would mark the
// transform page instead.
void MarkSource(TSprite* s) { MarkPageDirty(s->srcPage, TRect{s->srcX, s->srcY, s->width, s->height}); }

// Hiding nests: each push lowers the count by one, and a sprite pushed twice needs two pops to
// show again. Without arguments it applies to every sprite in the list; with more than one it does
// nothing.
i32 SysSpritePush(i32 argc, bool) {
  if (argc == 0) {
    for (TSprite* s = FirstSprite(); s; s = s->next) --s->hideCount;
  } else if (argc == 1) {
    if (TSprite* s = SpriteArg(argc, "sprite_push: スプライトが存在しません")) --s->hideCount;
  }
  return Push(0);
}

void Pop(TSprite* s) {
  // The count is capped at 0, so surplus pops are not saved up against a later push: -2 becomes -1
  // and stays hidden, while 0 becomes 1 and is put back to 0.
  if (++s->hideCount > 0) s->hideCount = 0;
  if (s->hideCount == 0) MarkSource(s);
}

i32 SysSpritePop(i32 argc, bool) {
  if (argc == 0) {
    for (TSprite* s = FirstSprite(); s; s = s->next) Pop(s);
  } else if (argc == 1) {
    if (TSprite* s = SpriteArg(argc, "sprite_pop: スプライトが存在しません")) Pop(s);
  }
  return Push(0);
}

i32 SysSpriteClip(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_clip: スプライトが存在しません");
  if (!s) return Push(0);
  // The area given up is redrawn too, so nothing of the old rectangle stays on the destination.
  if (!s->transformed) MarkSource(s);
  // Only the current cell changes; baseSrcX and baseSrcY keep the position from creation. Missing
  // arguments read as 0, so leaving out the size triggers the report below.
  s->srcX = Int(argc, 2);
  s->srcY = Int(argc, 3);
  s->width = Int(argc, 4);
  s->height = Int(argc, 5);
  if (s->width <= 0 || s->height <= 0) ReportScriptError(SJ("sprite_create : 大きさが０以下のスプライトは作成できません"));
  MarkSpriteArea(s);
  return Push(0);
}

i32 SysSpritePaste(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_paste : スプライトが存在しません");
  if (!s) return Push(0);
  TPage* page = PageFromHandle(Handle(argc, 2));
  if (!page) {
    ReportScriptError(SJ("sprite_paste : 出力先ページが存在しません"));
    return Push(0);
  }
  // The move is advanced before the position is read below, so the paste uses the up-to-date
  // place. This happens even for a sprite that turns out to be hidden.
  RunSpriteMoveStep(s);
  // A stamp of 0 means the transform page is due for a rebuild. The tick has to come before the
  // transform size is halved for centring and the page is chosen as the source.
  if (s->transformed && s->transformStamp == 0) RunSpriteTick(s);
  i64 x, y;
  // Given coordinates are the centre of a transformed sprite but the top-left corner of a plain
  // one: a 100 x 60 transform pasted at 200, 150 starts at 150, 120. With only one coordinate the
  // sprite's own position is used.
  if (argc >= 4) {
    x = Int(argc, 3) - (s->transformed ? s->transformWidth / 2 : 0);
    y = Int(argc, 4) - (s->transformed ? s->transformHeight / 2 : 0);
  } else {
    x = s->transformed ? s->transformX : s->x;
    y = s->transformed ? s->transformY : s->y;
  }
  if (s->hideCount != 0 || s->transparency == 255) return Push(0);
  TPage* src;
  TRect sr;
  if (s->transformed) {
    src = s->transformPage;
    sr = TRect{0, 0, s->transformWidth, s->transformHeight};
  } else {
    src = s->srcPage;
    sr = TRect{s->srcX, s->srcY, s->width, s->height};
    if (!src || ClipRectToPage(src, sr)) return Push(0);
  }
  if (!src) return Push(0);
  // Clipping works on 64-bit copies. A part hanging off the left or top moves the source start by
  // the same amount: x = -30 with w = 100 gives x = 0, w = 70 and a source start 30 further right.
  i64 sx = sr.x, sy = sr.y, w = sr.w, h = sr.h;
  if (x < 0) {
    sx -= x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }
  // Cuts the right and bottom edges: on a page 640 wide, x = 600 with w = 100 leaves 40. A sprite
  // wholly outside ends with a size of 0 or less and draws nothing.
  w = std::min<i64>(w, page->width - x);
  h = std::min<i64>(h, page->height - y);
  if (w <= 0 || h <= 0) return Push(0);
  const TRect dr{static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(w), static_cast<i32>(h)};
  BlitSprite(src, TRect{static_cast<i32>(sx), static_cast<i32>(sy), dr.w, dr.h}, page, dr, s->transparency);
  MarkPageDirty(page, dr);
  return Push(0);
}

// The four reordering calls: (sprite[, other]).
i32 Reorder(i32 argc, const char* name, bool high, bool single) {
  TSprite* s = SpriteFromHandle(Handle(argc, 1));
  if (!s) {
    ReportScriptError(std::string(name) + SJ(" : 第１パラメータのスプライトが存在しません"));
    return Push(0);
  }
  TSprite* other = nullptr;
  if (argc >= 2) {
    other = SpriteFromHandle(Handle(argc, 2));
    // A bad second handle must stop here, because a null `other` tells the move functions to go to
    // the very end of the list.
    if (!other) {
      ReportScriptError(std::string(name) + SJ(" : 第２パラメータのスプライトが存在しません"));
      return Push(0);
    }
  }
  if (high) MoveSpriteHigh(s, other, single);
  else MoveSpriteLow(s, other, single);
  return Push(0);
}
i32 SysPriorityLow(i32 argc, bool) { return Reorder(argc, "sprite_priority_low", false, false); }
i32 SysPriorityHigh(i32 argc, bool) { return Reorder(argc, "sprite_priority_high", true, false); }
i32 SysPriorityLowSingle(i32 argc, bool) { return Reorder(argc, "sprite_priority_low_single", false, true); }
i32 SysPriorityHighSingle(i32 argc, bool) { return Reorder(argc, "sprite_priority_high_single", true, true); }

i32 SysGetPosX(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_get_pos_x : スプライトが存在しません");
  // With no move time the answer is the move's target, start plus delta, added unsigned so that
  // overflow wraps. A sprite that was never moved therefore reads 0, not kSpriteUnplaced.
  return Push(!s ? 0 : s->moveTime != 0 ? s->x : static_cast<i32>(static_cast<u32>(s->fromX) + static_cast<u32>(s->deltaX)));
}
i32 SysGetPosY(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_get_pos_y : スプライトが存在しません");
  return Push(!s ? 0 : s->moveTime != 0 ? s->y : static_cast<i32>(static_cast<u32>(s->fromY) + static_cast<u32>(s->deltaY)));
}
i32 SysIsSpriteMove(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "is_sprite_move : スプライトが存在しません");
  // State 2, arrived, counts as not moving.
  return Push(s && s->moveState == 1 ? 1 : 0);
}
// Looks the handle up directly instead of through SpriteArg, so a script can test a stale handle
// without an error report.
i32 SysSpriteExists(i32 argc, bool) { return Push(SpriteFromHandle(Handle(argc, 1)) ? 1 : 0); }
i32 SysGetPage(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "ps_sprite_get_page: スプライトが存在しません");
  return Push(s ? static_cast<i32>(ScriptHandleOfPage(s->srcPage)) : 0);
}
i32 SysLenX(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_len_x : スプライトが存在しません");
  // This is the source rectangle's width, so sprite_clip changes it, and a transformed sprite does
  // not report its transformed size.
  return Push(s ? s->width : 0);
}
i32 SysLenY(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_len_y : スプライトが存在しません");
  return Push(s ? s->height : 0);
}

i32 SysScreenLock(i32, bool) {
  // ResetSprites sets the lock count back to 0, so a lock left open by a script ends at the reset.
  LockScreen();
  return Push(0);
}
i32 SysScreenUnlock(i32, bool) {
  UnlockScreen();
  return Push(0);
}
i32 SysInvalidateRect(i32 argc, bool) {
  TPage* page = PageFromHandle(Handle(argc, 1));
  if (!page) {
    ReportScriptError(SJ("invalidate_rect : ページが存在しません"));
    return Push(0);
  }
  // An incomplete rectangle is ignored and the whole page is marked.
  if (argc < 5) MarkWholePageDirty(page);
  else MarkPageDirty(page, TRect{Int(argc, 2), Int(argc, 3), Int(argc, 4), Int(argc, 5)});
  return Push(0);
}
}  // namespace

void RegisterSpriteSyscalls() {
  struct Entry {
    const char* name;
    TSyscallHandler handler;
  };
  const Entry entries[] = {
      {"sprite_create", SysSpriteCreate},
      {"sprite_create_file", SysSpriteCreateFile},
      {"sprite_create_transformed", SysSpriteCreateTransformed},
      {"sprite_create_file_transformed", SysSpriteCreateFileTransformed},
      {"sprite_release", SysSpriteRelease},
      {"sprite_page_auto_release", SysSpritePageAutoRelease},
      {"sprite_push", SysSpritePush},
      {"sprite_pop", SysSpritePop},
      {"sprite_clip", SysSpriteClip},
      {"sprite_paste", SysSpritePaste},
      {"sprite_priority_low", SysPriorityLow},
      {"sprite_priority_high", SysPriorityHigh},
      {"sprite_priority_low_single", SysPriorityLowSingle},
      {"sprite_priority_high_single", SysPriorityHighSingle},
      {"sprite_get_pos_x", SysGetPosX},
      {"sprite_get_pos_y", SysGetPosY},
      {"is_sprite_move", SysIsSpriteMove},
      {"sprite_exists", SysSpriteExists},
      {"ps_sprite_get_page", SysGetPage},
      {"sprite_len_x", SysLenX},
      {"sprite_len_y", SysLenY},
      {"screen_lock", SysScreenLock},
      {"screen_unlock", SysScreenUnlock},
      {"invalidate_rect", SysInvalidateRect},
  };
  for (const Entry& e : entries) {
    u32 key;
    // The key is read only when the lookup succeeds; a name without one is skipped silently and
    // its call stays unregistered.
    if (SyscallKeyOfName(e.name, &key)) RegisterSyscall(key, e.handler, TSyscallKind::kPlain);
  }
}

}  // namespace quenor
