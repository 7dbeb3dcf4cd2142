// The sprite list: creation, release, stacking and groups, the queries, keep and reset across
// runs, and the hooks through which the motion code steps sprites.
#include "graphics/sprite.h"

#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "vm/handles.h"
#include "vm/script_clock.h"

namespace quenor {
namespace {
TSprite* g_head = nullptr;  // newest, drawn last
TSprite* g_tail = nullptr;  // oldest, drawn first
TSpriteStepHooks g_steps;
bool g_hooked = false;

void Unlink(TSprite* s) {
  if (s->prev) s->prev->next = s->next;
  else g_head = s->next;
  if (s->next) s->next->prev = s->prev;
  else g_tail = s->prev;
  s->prev = s->next = nullptr;
}

void LinkAtHead(TSprite* s) {
  s->prev = nullptr;
  s->next = g_head;
  if (g_head) g_head->prev = s;
  else g_tail = s;
  g_head = s;
}

void LinkAtTail(TSprite* s) {
  s->next = nullptr;
  s->prev = g_tail;
  if (g_tail) g_tail->next = s;
  else g_head = s;
  g_tail = s;
}

// Links s right below `at` (toward the tail) or right above it (toward the head).
void LinkBelow(TSprite* s, TSprite* at) {
  s->prev = at;
  s->next = at->next;
  if (at->next) at->next->prev = s;
  else g_tail = s;
  at->next = s;
}
void LinkAbove(TSprite* s, TSprite* at) {
  s->next = at;
  s->prev = at->prev;
  if (at->prev) at->prev->next = s;
  else g_head = s;
  at->prev = s;
}

void ReleasePageWithAlpha(TPage* page) {
  if (!page) return;
  if (page->alphaPage) ReleasePage(page->alphaPage, false);
  ReleasePage(page, false);
}

// A page freed behind a sprite's back (the release of every page at exit, an unkept page at a
// reset) is forgotten by the sprites that hold it: they draw nothing from it.
void ForgetReleasedPage(TPage* page) {
  for (TSprite* s = g_head; s; s = s->next) {
    if (s->srcPage == page) s->srcPage = nullptr;
    if (s->dstPage == page) s->dstPage = nullptr;
    if (s->transformPage == page) s->transformPage = nullptr;
    if (s->crossFadePage == page) s->crossFadePage = nullptr;
  }
}

void ClearMotion(TSprite* s) {
  s->moveState = 0;
  s->frameState = 0;
  s->alphaState = 0;
  s->rotateState = 0;
  s->xScale.state = 0;
  s->yScale.state = 0;
  s->hideCount = 0;
}
// Every sprite leaves its place at a reset (a kept one stays unplaced until it is moved
// again): what it drew on a page that outlives the reset is cleared to black and marked, so
// the next frame shows that page without it instead of the picture the game left.
void LeavePlace(TSprite* s) {
  TPage* dst = s->dstPage;
  if (!dst || !dst->keep || s->hideCount != 0 || s->transparency == 255) return;
  TRect r;
  if (SpriteCoverRect(s, r)) FillPageRect(dst, r, 0);
}
}  // namespace

TSprite* NewSprite(TPage* page, i32 srcX, i32 srcY, i32 width, i32 height, TPage* dst) {
  if (!g_hooked) {
    g_hooked = true;
    AddPageReleaseHook(ForgetReleasedPage);
  }
  auto* s = new TSprite;
  LinkAtHead(s);
  s->srcPage = page;
  s->srcX = s->baseSrcX = srcX;
  s->srcY = s->baseSrcY = srcY;
  s->width = width;
  s->height = height;
  s->dstPage = dst;
  const i32 now = GetScriptTime();
  s->frameStart = now;
  s->alphaStepStart = now;
  s->group = s;
  s->handle = AllocHandle(HandleKind::kSprite, s);
  AddDestinationRef(dst);
  return s;
}

void FreeSprite(TSprite* s) {
  if (!s || s->keep) return;
  Unlink(s);
  // Sprites that joined this one's group stay together under the first of them.
  TSprite* heir = nullptr;
  for (TSprite* o = g_head; o; o = o->next) {
    if (o->group != s) continue;
    if (!heir) heir = o;
    o->group = heir;
  }
  DropDestinationRef(s->dstPage);
  TPage* transform = s->transformPage;
  TPage* fade = s->crossFadePage;
  s->transformPage = s->crossFadePage = nullptr;
  ReleasePageWithAlpha(transform);
  ReleasePageWithAlpha(fade);
  FreeHandle(s->handle);
  delete s;
}

TSprite* FirstSprite() { return g_head; }
TSprite* LastSprite() { return g_tail; }

i32 CountSprites() {
  i32 n = 0;
  for (TSprite* s = g_head; s; s = s->next) ++n;
  return n;
}

TSprite* SpriteFromHandle(u32 handle) {
  if (handle == 0) return nullptr;
  return LookupHandleAs<TSprite>(handle, HandleKind::kSprite);
}

i32 IsSpriteMissing(u32 handle) { return SpriteFromHandle(handle) ? 0 : 1; }

bool IsSpriteLive(const TSprite* sprite) {
  for (TSprite* s = g_head; s; s = s->next) {
    if (s == sprite) return true;
  }
  return false;
}

i32 IsPageShownBySprite(const TPage* page) {
  if (!page) return 0;
  for (TSprite* s = g_head; s; s = s->next) {
    if (s->srcPage == page) return 1;
  }
  return 0;
}

bool IsPageUsedBySprites(const TPage* page) {
  if (!page) return false;
  for (TSprite* s = g_head; s; s = s->next) {
    if (s->dstPage == page || (s->srcPage && s->srcPage->alphaPage == page)) return true;
  }
  return false;
}

void MarkSpriteArea(TSprite* s) {
  if (s->transformed) {
    if (s->transformPage) MarkPageDirty(s->transformPage, TRect{0, 0, s->transformWidth, s->transformHeight});
  } else {
    MarkPageDirty(s->srcPage, TRect{s->srcX, s->srcY, s->width, s->height});
  }
}

void MoveSpriteLow(TSprite* s, TSprite* other, bool single) {
  if (!s || s == other) return;
  if (!other) {
    Unlink(s);
    LinkAtTail(s);
  } else {
    Unlink(s);
    TSprite* at = other;
    if (!single) {
      while (at->next && at->next->group == other->group) at = at->next;
    }
    LinkBelow(s, at);
    s->group = other->group;
  }
  MarkSpriteArea(s);
}

void MoveSpriteHigh(TSprite* s, TSprite* other, bool single) {
  if (!s || s == other) return;
  if (!other) {
    Unlink(s);
    LinkAtHead(s);
  } else {
    Unlink(s);
    TSprite* at = other;
    if (!single) {
      while (at->prev && at->prev->group == other->group) at = at->prev;
    }
    LinkAbove(s, at);
    s->group = other->group;
  }
  MarkSpriteArea(s);
}

void KeepAllSprites() {
  for (TSprite* s = g_head; s; s = s->next) s->keep = 1;
  for (TDirtyGrid* g = FirstDirtyGrid(); g; g = g->next) g->keep = 1;
}

void ResetSprites() {
  // Marks must reach the grids while the sprites leave, even from inside a screen lock.
  SetScreenLockCount(0);
  for (TSprite* s = g_head; s;) {
    TSprite* next = s->next;
    LeavePlace(s);
    ClearMotion(s);
    s->x = s->y = kSpriteUnplaced;
    if (s->transformed) {
      s->transformX = kSpriteUnplaced - s->transformWidth / 2;
      s->transformY = kSpriteUnplaced - s->transformHeight / 2;
    }
    // The transform page is the sprite's own: it goes now rather than lingering unreferenced
    // (a kept one would stay for the whole run); the next tick rebuilds it.
    if (TPage* t = s->transformPage) {
      s->transformPage = nullptr;
      if (t->alphaPage) ReleasePage(t->alphaPage, true);
      ReleasePage(t, true);
    }
    FreeSprite(s);
    s = next;
  }
  FreeUnusedGrids(false);
  if (GetFrontPage() && !FindDirtyGrid(GetFrontPage())) AddFrontPageGrid(1);
  // Unkept pages go; a kept sprite's unkept cross-fade page is forgotten through the release
  // hook, and the smooth animation makes a new one when it next refreshes.
  ReleaseUnkeptPageAll();
}

void ReleaseSpriteAll() {
  while (g_head) {
    g_head->keep = 0;
    FreeSprite(g_head);
  }
  FreeUnusedGrids(true);
}

void SetSpriteStepHooks(const TSpriteStepHooks& hooks) { g_steps = hooks; }

void RunSpriteTick(TSprite* s) {
  if (g_steps.tick) g_steps.tick(s);
  else s->markedThisTick = 0;
}

void RunSpriteMoveStep(TSprite* s) {
  if (g_steps.stepMove) g_steps.stepMove(s);
}

}  // namespace quenor
