// The per-frame sprite step: moves with easing, frame and transparency tables, the smooth
// cross-fade, rotation, scale tables and the rebuild of the transform page.
#include "graphics/sprite_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/accessors.h"
#include "graphics/compositor.h"
#include "graphics/kernels.h"
#include "graphics/transform.h"
#include "vm/script_clock.h"

namespace quenor {
namespace {
// pi as the engine took it for easing.
constexpr double kPi = 3.1415926535;
// The cap also ends the loop for a table whose entries all have time 0, where the elapsed time
// never falls below the step time.
constexpr int kMaxStepsPerTick = 100;
constexpr i32 kFadeRefreshMs = 50;

i32 Wrap(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }
// |now - since| with the difference taken as a signed 32-bit value.
i64 Elapsed(i32 now, i32 since) { return std::llabs(static_cast<i64>(Wrap(i64{now} - since))); }
// NaN gives 0 and values outside the i32 range stick at its ends, since casting such a double to
// an integer is undefined in C++.
i32 Trunc32(double v) {
  if (!(v == v)) return 0;
  return static_cast<i32>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Steps a time table while the elapsed time has passed the current step's time: at most 100
// entries a tick when catching up, else one. `leave(i)` runs for the entry being left; past the
// last entry the table starts over (state 2); an entry with a negative time stops it there
// (state 0). Returns the time elapsed in the current step; *moved tells whether it stepped.
template <class TimeOf, class Leave>
i64 AdvanceTable(i32& state, i32& start, i32& stepTime, i32& index, i32 count, bool catchUp, i32 now,
                 TimeOf timeOf, Leave leave, bool* moved) {
  i64 e = Elapsed(now, start);
  *moved = false;
  // A newly started table has index -1 and step time 0, so this test passes at once and the first
  // call enters entry 0.
  if (e < stepTime || count <= 0) return e;
  const int limit = catchUp ? kMaxStepsPerTick : 1;
  for (int n = 0; n < limit; ++n) {
    if (index >= 0) leave(index);
    const i64 previous = stepTime;
    if (++index >= count || index < 0) {
      index = 0;
      state = 2;
    }
    *moved = true;
    const i32 t = timeOf(index);
    if (t < 0) {
      // The index stays on the stopping entry, so callers still apply its cell, value or scale on
      // this tick.
      state = 0;
      e = 0;
      break;
    }
    // Takes off the time of the entry just left. With three 100 ms entries and 250 ms elapsed in
    // the first, e goes to 150, then 50, and the third entry is current with 50 ms used.
    e -= previous;
    stepTime = t;
    if (e < stepTime) break;
  }
  // Dating the step back by the time already used carries the remainder into the next tick, so
  // late ticks do not stretch the animation.
  start = Wrap(i64{now} - e);
  return e;
}

// TickSprite clears the flag and the steps of that tick share it, so a sprite already marked by a
// move or frame change is not marked again for its transparency.
void MarkOnce(TSprite* s) {
  if (s->markedThisTick) return;
  MarkSpriteArea(s);
  s->markedThisTick = 1;
}

void MarkSourceOnce(TSprite* s) {
  if (s->markedThisTick) return;
  MarkPageDirty(s->srcPage, TRect{s->srcX, s->srcY, s->width, s->height});
  s->markedThisTick = 1;
}

// Ease-in wins when both easing bits are set. The linear form multiplies in 64 bits and truncates
// toward zero: from 100 by -50 after 333 of 1000 ms is 100 - 16 = 84. t must not be 0.
i32 MoveCoordinate(i32 from, i32 delta, i64 e, i64 t, bool in, bool out) {
  if (in) return Trunc32(EaseIn(from, delta, static_cast<double>(e), static_cast<double>(t)));
  if (out) return Trunc32(EaseOut(from, delta, static_cast<double>(e), static_cast<double>(t)));
  return Wrap(from + e * delta / t);
}

void StepFrames(TSprite* s, i32 now) {
  if (s->frameState == 0) return;
  const i32 before = s->frameIndex;
  bool moved;
  AdvanceTable(s->frameState, s->frameStart, s->frameTime, s->frameIndex, s->frameCount, s->catchUp != 0, now,
               [&](i32 i) { return s->frames[i].time; }, [](i32) {}, &moved);
  if (!moved) return;
  // The fade restarts with the new frame: StepSmooth, which runs next in the tick, sees the
  // request and skips its 50 ms wait.
  s->smoothLastRefresh = s->frameStart;
  s->smoothRefreshNow = 1;
  const i32 cell = s->frames[s->frameIndex].cell;
  CellPosition(s, cell, &s->srcX, &s->srcY);
  // Two entries in a row with the same cell need no redraw. An index of -1 before the step counts
  // as a change, so a new table's first cell is drawn.
  if (before < 0 || before >= s->frameCount || s->frames[before].cell != cell) {
    s->transformStamp = 0;
    MarkSourceOnce(s);
  }
}

// The cross-fade page of a smooth sprite: made when missing (a reset may have freed it), with
// an alpha page when the source has one.
TPage* FadePage(TSprite* s) {
  if (!s->crossFadePage && s->width > 0 && s->height > 0) {
    s->crossFadePage = CreatePage24Raw(s->width, s->height, false);
    if (s->crossFadePage && s->srcPage->alphaPage) {
      s->crossFadePage->alphaPage = CreatePage8Raw(s->width, s->height, false);
      if (TPage* a = s->crossFadePage->alphaPage) std::memset(a->bits, 255, a->ByteCount());
      s->crossFadePage->ownsAlpha = 1;
    }
  }
  return s->crossFadePage;
}

// `src` at `from` onto the top-left of `to`, plainly or (level < 255) cross-faded, clipped.
void FadeRect(TPage* src, const TRect& from, TPage* to, int level, bool blend) {
  if (!src || !to) return;
  TRect sr = from, dr{0, 0, from.w, from.h};
  if (ClipCopyRects(src, sr, to, dr)) return;
  if (blend) CrossFadeCopy(src, sr, to, dr, level);
  else CopyPageRect(src, sr, to, dr);
}

void StepSmooth(TSprite* s, i32 now) {
  if (!s->smooth) return;
  if (!s->smoothRefreshNow && Elapsed(now, s->smoothLastRefresh) < kFadeRefreshMs) return;
  s->smoothLastRefresh = now;
  const bool refresh = s->smoothRefreshNow != 0;
  if (refresh) {
    i32 next = s->frameIndex + 1;
    if (next >= s->frameCount || next < 0) next = 0;
    const i32 cell = s->frameCount > 0 ? s->frames[next].cell : -2;
    CellPosition(s, cell, &s->nextSrcX, &s->nextSrcY);
    s->transformStamp = 0;
  }
  if (!refresh && s->srcX == s->nextSrcX && s->srcY == s->nextSrcY) return;
  s->smoothRefreshNow = 0;
  TPage* fade = FadePage(s);
  if (!fade) return;
  // The level falls from 255 to 0 over the frame's time: 50 ms into a 200 ms frame it is 255 - 63
  // = 192. A frame time below 1 counts as 1, which keeps the divisor positive.
  const i64 k = std::clamp<i64>(255 - Elapsed(now, s->frameStart) * 255 / std::max(s->frameTime, 1), 0, 255);
  const TRect current{s->srcX, s->srcY, s->width, s->height};
  const TRect next{s->nextSrcX, s->nextSrcY, s->width, s->height};
  TPage* sa = s->srcPage->alphaPage;
  // The current cell is copied afresh each time, because blending onto the last result would pile
  // one fade on another.
  FadeRect(s->srcPage, current, fade, 0, false);
  FadeRect(sa, current, fade->alphaPage, 0, false);
  if (s->frameState != 0 && k != 255) {
    FadeRect(s->srcPage, next, fade, static_cast<int>(k), true);
    FadeRect(sa, next, fade->alphaPage, static_cast<int>(k), true);
  }
  MarkSourceOnce(s);
}

void StepAlpha(TSprite* s, i32 now) {
  if (s->alphaState == 0) return;
  bool moved;
  const i64 e = AdvanceTable(s->alphaState, s->alphaStepStart, s->alphaStepTime, s->alphaIndex, s->alphaCount,
                             s->catchUp != 0, now, [&](i32 i) { return s->alphas[i].time; },
                             [&](i32 i) { s->alphaStartValue = s->alphas[i].value; }, &moved);
  if (s->alphaIndex < 0 || s->alphaIndex >= kSpriteAlphaEntries) return;
  const TSpriteAlphaEntry& entry = s->alphas[s->alphaIndex];
  i64 v;
  if (entry.time < 1) {
    v = entry.value;
  } else {
    const i64 t = s->alphaStepTime > 0 ? s->alphaStepTime : 1, el = std::clamp<i64>(e, 0, t);
    // The fade runs from the value left behind to this entry's: 250 ms into a 1000 ms entry from 0
    // to 255 gives 250 * 255 / 1000 = 63.
    v = (el * entry.value + (t - el) * s->alphaStartValue) / t;
  }
  v = v > 254 ? 255 : v <= 0 ? 0 : v;
  if (v == s->transparency) return;
  s->transparency = static_cast<i32>(v);
  MarkOnce(s);
}

void StepRotation(TSprite* s, i32 now) {
  if (s->rotateState == 0) return;
  i64 e = Elapsed(now, s->rotateStart);
  // Capping e at the full time lands a finite turn on toAngle. State 2 is not capped and keeps its
  // rate past the target: 0 to 360 in 1000 ms stands at 450, so 90, after 1250 ms.
  if (s->rotateState == 1 && e >= s->rotateTime) {
    s->rotateState = 0;
    e = s->rotateTime;
  }
  double a = s->rotateTime == 0 ? s->toAngle
                                : (static_cast<double>(s->toAngle) - s->fromAngle) / s->rotateTime * static_cast<double>(e) + s->fromAngle;
  // Turning without end: the angle is kept within a turn, so it never loses its precision.
  if (s->rotateState == 2) a = std::fmod(a, 360.0);
  const float angle = static_cast<float>(a);
  if (angle != s->angle) s->transformStamp = 0;
  s->angle = angle;
}

void StepScale(TSprite* s, TSpriteScale& sc, i32 now) {
  if (sc.state == 0) return;
  // The mask drops the easing bits but keeps the sign, so the -1 of a closing entry becomes
  // 0x84FFFFFF, which is still negative and stops the table.
  auto timeOf = [&](i32 i) { return static_cast<i32>(static_cast<u32>(sc.table[i].timeWord) & kTimeMask); };
  bool moved;
  const i64 e = AdvanceTable(sc.state, sc.stepStart, sc.stepTime, sc.index, sc.count, s->catchUp != 0, now, timeOf,
                             [&](i32 i) { sc.startValue = sc.table[i].scale; }, &moved);
  if (sc.index < 0 || sc.index >= kSpriteScaleEntries) return;
  if (moved) sc.easing = static_cast<i32>(static_cast<u32>(sc.table[sc.index].timeWord) & kEasingMask);
  const TSpriteScaleEntry& entry = sc.table[sc.index];
  const i64 t = timeOf(sc.index);
  double v;
  if (t < 1) {
    v = entry.scale;
  } else {
    const double el = static_cast<double>(std::clamp<i64>(e, 0, t)), T = static_cast<double>(t);
    const double from = sc.startValue, to = entry.scale;
    const u32 easing = static_cast<u32>(sc.easing);
    if (easing & kEaseXIn) v = EaseIn(from, to - from, el, T);
    else if (easing & kEaseXOut) v = EaseOut(from, to - from, el, T);
    else v = (from * (T - el) + to * el) / T;
  }
  const float scale = static_cast<float>(v);
  if (scale != sc.scale) s->transformStamp = 0;
  sc.scale = scale;
}

// The transform page's size for the sprite's size and scales: 100 N square.
i64 TransformSide(const TSprite* s) {
  // r is half the sprite's diagonal, the farthest a corner reaches when turned. A 160 by 120
  // sprite at scale 1 has r = 100, R = 101 and n = 3, so the page is 300 square.
  const double hw = s->width / 2, hh = s->height / 2;
  const double r = std::sqrt(hh * hh + hw * hw);
  const double big = 1e9;
  const double rx = std::min(std::trunc(r * std::fabs(static_cast<double>(s->xScale.scale))), big) + 1;
  const double ry = std::min(std::trunc(r * std::fabs(static_cast<double>(s->yScale.scale))), big) + 1;
  const double R = std::max(rx, ry);
  if (!(R == R)) return 0;
  // Rounding to steps of 100 lets small scale changes often keep the page size, and then
  // RebuildTransform can reuse the page.
  const i64 n = (static_cast<i64>(R) + 50) / 50;
  return 100 * n;
}

void ReleaseWithAlpha(TPage* page) {
  if (!page) return;
  if (page->alphaPage) ReleasePage(page->alphaPage, true);
  ReleasePage(page, true);
}

void FillAlpha(TPage* page, u8 v) {
  if (page && page->alphaPage) std::memset(page->alphaPage->bits, v, page->alphaPage->ByteCount());
}

void RebuildTransform(TSprite* s, i32 now) {
  // A hidden sprite, or one at transparency 255, keeps its stamp of 0, so the rebuild happens on
  // the first tick after that ends.
  if (s->transformStamp != 0 || s->transparency == 255 || s->hideCount != 0 || !s->srcPage) return;
  if (s->transformPage) MarkPageDirty(s->transformPage, TRect{0, 0, s->transformWidth, s->transformHeight});
  // 0 means stale, so a clock reading of 0 is stored as 1. Stamping before the early returns below
  // means a rebuild that gives up is not retried until something clears the stamp again.
  s->transformStamp = now != 0 ? now : 1;
  const i64 side = TransformSide(s);
  if (side <= 0 || side > kMaxPageSide) return;
  // The sprite's x and y are the centre of the square here, not its top-left corner.
  i64 tx = i64{s->x} - side / 2, ty = i64{s->y} - side / 2, tw = side, th = side;
  TRect draw{0, 0, static_cast<i32>(side), static_cast<i32>(side)};
  if (tx < 0) {
    // Past the left edge the page starts at 0 and the drawing shifts instead: x 30 with side 100
    // gives tx -20, so draw.x is -20. The limit of -side keeps the value within i32.
    draw.x = static_cast<i32>(std::max<i64>(tx, -side));
    tx = 0;
  }
  if (ty < 0) {
    draw.y = static_cast<i32>(std::max<i64>(ty, -side));
    ty = 0;
  }
  const i64 cw = GetClientWidth(), ch = GetClientHeight();
  if (tx + tw >= cw) tw = cw - tx;
  if (ty + th >= ch) th = ch - ty;
  if (tw <= 0 || th <= 0 || tx >= cw || ty >= ch) return;
  TPage* page = s->transformPage;
  // 8-bit like an 8-bit source, unless it is drawn from the (24-bit) cross-fade page.
  const bool is8 = s->srcPage->is8Bit != 0 && !(s->smooth && s->crossFadePage);
  if (page && page->width == tw && page->height == th && (page->is8Bit != 0) == is8) {
    FillAlpha(page, 255);
  } else {
    // The pointer is cleared before the release, so a failed creation cannot leave the sprite
    // holding a released page.
    s->transformPage = nullptr;
    ReleaseWithAlpha(page);
    page = is8 ? CreatePage8Raw(static_cast<i32>(tw), static_cast<i32>(th), false)
               : CreatePage24Raw(static_cast<i32>(tw), static_cast<i32>(th), false);
    if (!page) return;
    if (is8) std::memcpy(page->palette, s->srcPage->palette, 256 * sizeof(TRgbQuad));
    if (s->srcPage->alphaPage) {
      page->alphaPage = CreatePage8Raw(page->width, page->height, false);
      page->ownsAlpha = page->alphaPage ? 1 : 0;
      FillAlpha(page, 255);
    }
    s->transformPage = page;
  }
  s->transformX = static_cast<i32>(tx);
  s->transformY = static_cast<i32>(ty);
  s->transformWidth = static_cast<i32>(tw);
  s->transformHeight = static_cast<i32>(th);
  // The background is the source's first pixel (it shows only where the alpha page lets it).
  const size_t bpp = page->is8Bit ? 1 : 3, rowBytes = bpp * static_cast<size_t>(page->width);
  u8* first = page->Row(0);
  if (bpp == 1) {
    std::memset(first, s->srcPage->bits[0], rowBytes);
  } else {
    for (size_t i = 0; i < rowBytes; i += 3) std::memcpy(first + i, s->srcPage->bits, 3);
  }
  for (i32 y = 1; y < page->height; ++y) std::memcpy(page->Row(y), first, rowBytes);
  page->drawMode = s->srcPage->drawMode;
  // StepSmooth puts the blended cell at the top-left of the cross-fade page, so the source
  // rectangle starts at 0, 0 instead of the cell's position.
  if (s->smooth && s->crossFadePage) {
    RotateScaleCopy(s->crossFadePage, TRect{0, 0, s->width, s->height}, page, draw, s->angle, s->xScale.scale,
                    s->yScale.scale);
  } else {
    RotateScaleCopy(s->srcPage, TRect{s->srcX, s->srcY, s->width, s->height}, page, draw, s->angle,
                    s->xScale.scale, s->yScale.scale);
  }
  MarkPageDirty(page, draw);
}
}  // namespace

// At e = 0 the sine is 1 and the result is from; at e = t it is 0 and the result is from + delta.
// Halfway through a delta of 100 only about 29.3 is covered, against 70.7 for EaseOut.
double EaseIn(double from, double delta, double e, double t) {
  return from + delta - delta * std::sin((t - e) * kPi / t * 0.5);
}

double EaseOut(double from, double delta, double e, double t) { return from + delta * std::sin(e * kPi / t * 0.5); }

void CellPosition(const TSprite* s, i32 cell, i32* x, i32* y) {
  if (cell == -2) {
    *x = s->baseSrcX;
    *y = s->baseSrcY;
    return;
  }
  const i32 pageWidth = s->srcPage ? s->srcPage->width : 0;
  // At least one column, so a sprite wider than the page does not cause a division by zero. On a
  // 256 wide page a 64 wide sprite has 4 columns, and cell 6 lies at x 128 in the second row.
  const i64 n = s->width > 0 ? std::max<i64>(pageWidth / s->width, 1) : 1;
  *x = Wrap(i64{s->width} * (cell % n));
  *y = static_cast<i32>(std::clamp<i64>(cell / n * s->height, INT32_MIN, INT32_MAX));
}

void StepSpriteMove(TSprite* s) {
  if (s->moveState != 1) return;
  const i32 now = GetScriptTime();
  const i64 t = s->moveTime;
  i64 e = std::max<i64>(Wrap(i64{now} - s->moveStart), 0);
  // Capping e makes the last step land on the target; state 2 then ends sprite_move_wait, which
  // waits only on state 1.
  if (e >= t) {
    s->moveState = 2;
    e = t;
  }
  i32 nx, ny, ox, oy;
  if (t != 0) {
    const u32 easing = static_cast<u32>(s->moveEasing);
    nx = MoveCoordinate(s->fromX, s->deltaX, e, t, easing & kEaseXIn, easing & kEaseXOut);
    ny = MoveCoordinate(s->fromY, s->deltaY, e, t, easing & kEaseYIn, easing & kEaseYOut);
    ox = s->x;
    oy = s->y;
  } else {
    nx = Wrap(i64{s->fromX} + s->deltaX);
    ny = Wrap(i64{s->fromY} + s->deltaY);
    ox = s->fromX;
    oy = s->fromY;
  }
  if (nx == s->x && ny == s->y) return;
  // Without a transform the old and new rectangles are both marked, as the sprite leaves one and
  // appears in the other. A transformed sprite gets a stale stamp instead, and the marking is left
  // to RebuildTransform.
  if (!s->transformed) {
    MarkPageDirty(s->dstPage, TRect{ox, oy, s->width, s->height});
    s->x = nx;
    s->y = ny;
    MarkPageDirty(s->dstPage, TRect{nx, ny, s->width, s->height});
  } else {
    s->x = nx;
    s->y = ny;
    s->transformStamp = 0;
  }
  s->markedThisTick = 1;
}

void StepSpriteXScale(TSprite* s) { StepScale(s, s->xScale, GetScriptTime()); }
void StepSpriteYScale(TSprite* s) { StepScale(s, s->yScale, GetScriptTime()); }

// The flag is cleared before the steps because they share it, and RebuildTransform comes last
// because the steps before it decide whether the page is stale and what the transparency is.
void TickSprite(TSprite* s) {
  const i32 now = GetScriptTime();
  s->markedThisTick = 0;
  StepSpriteMove(s);
  if (s->srcPage) {
    StepFrames(s, now);
    StepSmooth(s, now);
  }
  StepAlpha(s, now);
  if (!s->transformed) return;
  StepRotation(s, now);
  StepSpriteXScale(s);
  StepSpriteYScale(s);
  RebuildTransform(s, now);
}

}  // namespace quenor
