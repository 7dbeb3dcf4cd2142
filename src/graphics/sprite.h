// Sprites: the sprite record (shared by the sprite calls, their motion and the compositor), the
// sprite list with its stacking order and groups, creation, release and the plain queries.
#pragma once
#include "graphics/page.h"

namespace quenor {

// Where a sprite not yet placed stands: far outside any page.
constexpr i32 kSpriteUnplaced = 100000;
// Time-table sizes: 63 (cell, time) pairs plus a closing lone cell; 31 pairs plus the closing
// copy for the transparency and scale tables.
constexpr int kSpriteFrameEntries = 64;
constexpr int kSpriteAlphaEntries = 32;
constexpr int kSpriteScaleEntries = 32;

struct TSpriteFrameEntry {
  i32 cell = 0;
  i32 time = 0;  // milliseconds; negative ends the animation on this entry
};
struct TSpriteAlphaEntry {
  i32 value = 0;
  i32 time = 0;
};
struct TSpriteScaleEntry {
  float scale = 1.0f;
  i32 timeWord = 0;  // time & 0x84FFFFFF, easing & 0x78000000
};

// One scale animation (x or y).
struct TSpriteScale {
  i32 state = 0;  // 0 stopped, 1 running, 2 running after a wrap
  float scale = 1.0f;
  i32 stepStart = 0;
  i32 stepTime = 0;
  i32 index = 0;
  float startValue = 1.0f;
  i32 count = 0;
  i32 easing = 0;
  TSpriteScaleEntry table[kSpriteScaleEntries] = {};
};

struct TSprite {
  TPage* srcPage = nullptr;
  i32 srcX = 0, srcY = 0, width = 0, height = 0;  // source rectangle (the current cell)
  TPage* dstPage = nullptr;
  i32 x = kSpriteUnplaced, y = kSpriteUnplaced;  // top-left of the source rectangle on dstPage
  i32 ownsPage = 0;                              // source page (and its alpha page) go with it
  i32 baseSrcX = 0, baseSrcY = 0;                // source position at creation (frame cell -2)
  i32 transparency = 0;                          // 0 opaque .. 255 not drawn
  TSprite* group = nullptr;                      // itself at creation
  i32 hideCount = 0;                             // 0 or negative; drawn only at 0
  i32 markedThisTick = 0;

  // Move.
  i32 moveState = 0;  // 0 none, 1 moving, 2 arrived
  i32 moveEasing = 0;
  i32 moveStart = 0;
  i32 moveTime = 0;
  i32 fromX = 0, fromY = 0, deltaX = 0, deltaY = 0;

  // Frame animation.
  i32 frameState = 0;
  i32 frameStart = 0;
  i32 frameTime = 0;
  i32 frameIndex = 0;
  i32 frameCount = 0;
  i32 catchUp = 0;
  TSpriteFrameEntry frames[kSpriteFrameEntries] = {};

  // Transparency animation.
  i32 alphaState = 0;
  i32 alphaStepStart = 0;
  i32 alphaStepTime = 0;
  i32 alphaIndex = 0;
  i32 alphaStartValue = 0;
  i32 alphaCount = 0;
  TSpriteAlphaEntry alphas[kSpriteAlphaEntries] = {};

  // Smooth animation (cross-fade between frames).
  i32 smooth = 0;
  i32 smoothLastRefresh = 0;
  i32 smoothRefreshNow = 0;
  i32 nextSrcX = 0, nextSrcY = 0;
  TPage* crossFadePage = nullptr;

  // Transform.
  i32 transformed = 0;
  TPage* transformPage = nullptr;
  i32 transformStamp = 0;  // script time of the last rebuild; 0 = rebuild at the next tick
  i32 transformWidth = 0, transformHeight = 0;
  i32 transformX = 0, transformY = 0;  // the transform page's top-left on dstPage

  // Rotation.
  i32 rotateState = 0;  // 0 none, 1 turning, 2 turning without end
  float angle = 0.0f, fromAngle = 0.0f, toAngle = 0.0f;
  i32 rotateStart = 0;
  i32 rotateTime = 0;

  TSpriteScale xScale, yScale;

  i32 keep = 0;
  u32 handle = 0;           // script handle (ids shared with pages)
  TSprite* prev = nullptr;  // toward the head (newer, drawn later)
  TSprite* next = nullptr;  // toward the tail (older, drawn earlier)
};

// Makes a sprite at the head of the list (on top): source rectangle, destination, unplaced,
// clocks at the script time, group itself, a script handle; adds a reference to the
// destination's dirty grid (made when the page has none).
TSprite* NewSprite(TPage* page, i32 srcX, i32 srcY, i32 width, i32 height, TPage* dst);
// Frees an unkept sprite: unlinks it, drops its grid reference and releases its transform and
// cross-fade pages (alpha pages first). The source page stays (owned pages are released by
// sprite_release). Nothing for a kept sprite.
void FreeSprite(TSprite* sprite);

TSprite* FirstSprite();  // the head: newest, drawn last
TSprite* LastSprite();   // the tail: oldest, drawn first
i32 CountSprites();
// The live sprite of a script handle, or null; IsSpriteMissing: 1 unless a live sprite.
TSprite* SpriteFromHandle(u32 handle);
i32 IsSpriteMissing(u32 handle);
bool IsSpriteLive(const TSprite* sprite);

// 1 when some sprite shows `page` (its source page), else 0.
i32 IsPageShownBySprite(const TPage* page);
// True when some sprite draws onto `page`, or shows a page whose alpha page is `page`: a page
// the sprites need (page_release refuses these together with the front page).
bool IsPageUsedBySprites(const TPage* page);

// Marks what a sprite covers: a transformed sprite's transform page {0, 0, transform width,
// transform height}, else the source rectangle on the source page (the marking carries it to
// the destination).
void MarkSpriteArea(TSprite* sprite);
// Moves the sprite in the stacking order. Without `other`: to the tail (low) or the head (high).
// With `other`: below the last sprite of `other`'s group run toward the tail (low) or above
// that run's last sprite toward the head (high); the single forms go right below / above
// `other`. The sprite joins `other`'s group. A sprite placed relative to itself stays where it
// is. The sprite's area is marked.
void MoveSpriteLow(TSprite* sprite, TSprite* other, bool single);
void MoveSpriteHigh(TSprite* sprite, TSprite* other, bool single);

// Lifetime across runs: every sprite and grid kept (after the init function); the runtime reset
// (kept sprites lose position, motion, animation and hide count); the orderly release.
void KeepAllSprites();
void ResetSprites();
void ReleaseSpriteAll();

// The steps of sprite motion, supplied by the motion code: the per-frame tick (ComposeFrame
// calls it for every sprite) and the move step (sprite_paste advances the move). Without
// them a tick only clears the marked-this-tick flag.
struct TSpriteStepHooks {
  void (*tick)(TSprite* sprite) = nullptr;
  void (*stepMove)(TSprite* sprite) = nullptr;
};
void SetSpriteStepHooks(const TSpriteStepHooks& hooks);
void RunSpriteTick(TSprite* sprite);
void RunSpriteMoveStep(TSprite* sprite);

// Registers the sprite system calls and screen_lock, screen_unlock and invalidate_rect.
void RegisterSpriteSyscalls();

}  // namespace quenor
