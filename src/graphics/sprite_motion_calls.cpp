// The sprite motion system calls: moves, frame tables, the smooth cross-fade, transparency
// tables, rotation, x/y scale tables, their waits and the scale queries.
#include <algorithm>

#include "graphics/compositor.h"
#include "graphics/gfx_args.h"
#include "graphics/sprite_motion.h"
#include "vm/script_clock.h"
#include "vm/thread.h"

namespace quenor {
namespace {
using gfx::Float;
using gfx::Int;
using gfx::Report;
using gfx::Result;

constexpr i32 kMaxFramePairs = kSpriteFrameEntries - 1;
// The transparency and scale tables hold their entries and one closing copy; longer lists are
// cut to what fits.
constexpr i32 kMaxAlphaValues = kSpriteAlphaEntries - 1;
constexpr i32 kMaxScaleValues = kSpriteScaleEntries - 1;

// Argument 1 is the sprite handle in these calls. A null return has already been reported, so
// callers only have to leave.
TSprite* SpriteArg(i32 argc, const char* missing) {
  TSprite* s = SpriteFromHandle(static_cast<u32>(Int(argc, 1)));
  if (!s) Report(missing);
  return s;
}

// The table clock: now, or for the sync forms the last multiple of the table's total time.
i32 TableClock(bool sync, i64 total) {
  const i64 now = GetScriptTime();
  if (!sync) return static_cast<i32>(now);
  // A total of 0 or less becomes 1, which avoids dividing by zero and makes the start equal to
  // now.
  if (total <= 0) total = 1;
  // With total 300 at time 1000 the table starts at 900, as if already 100 ms old, so tables of
  // equal length defined at different times run in step.
  return static_cast<i32>(total * (now / total));
}

// ---- moves ------------------------------------------------------------------------------

i32 SysMove(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_move : スプライトが存在しません");
  if (!s) return Result(0);
  i32 sx = s->x, sy = s->y;
  if (s->moveState != 0 && s->moveTime == 0) {
    // A zero-time move not applied yet: the next one starts from its target.
    sx = static_cast<i32>(static_cast<u32>(s->fromX) + static_cast<u32>(s->deltaX));
    sy = static_cast<i32>(static_cast<u32>(s->fromY) + static_cast<u32>(s->deltaY));
  }
  MarkSpriteArea(s);
  // Without argument 4 the word is 0, a zero-time move that StepSpriteMove applies when it next
  // runs.
  const u32 word = argc < 4 ? 0 : static_cast<u32>(Int(argc, 4));
  // Unsigned subtraction wraps where signed overflow would be undefined; StepSpriteMove adds with
  // the same wrap, so the target still comes out right.
  s->deltaX = static_cast<i32>(static_cast<u32>(Int(argc, 2)) - static_cast<u32>(sx));
  s->deltaY = static_cast<i32>(static_cast<u32>(Int(argc, 3)) - static_cast<u32>(sy));
  // A word of 0x400003E8 splits into 1000 ms and kEaseXIn.
  s->moveTime = static_cast<i32>(word & kTimeMask);
  s->moveEasing = static_cast<i32>(word & kEasingMask);
  s->moveState = 1;
  s->fromX = sx;
  s->fromY = sy;
  s->moveStart = GetScriptTime();
  return Result(0);
}

// ---- frame tables -----------------------------------------------------------------------

// Writes the (cell, time) pairs of arguments 2.. at entry `first`, a lone last cell with time
// -1. False (after the report) when a 64th pair comes: the entries written stay, the count
// does not change.
bool WriteFrames(TSprite* s, i32 argc, i32 first, const char* tooMany, i64* total) {
  // values leaves out the handle: argc 6 gives 5 values, so two pairs and a lone last cell in
  // argument 6, where the negative time stops the animation.
  const i32 values = argc - 1, pairs = values / 2;
  *total = 0;
  for (i32 i = 0; i < pairs; ++i) {
    if (first + i >= kMaxFramePairs) {
      Report(tooMany);
      return false;
    }
    s->frames[first + i] = TSpriteFrameEntry{Int(argc, 2 + 2 * i), Int(argc, 3 + 2 * i)};
    *total += s->frames[first + i].time;
  }
  i32 count = first + pairs;
  if (values % 2) s->frames[count++] = TSpriteFrameEntry{Int(argc, argc), -1};
  s->frameCount = count;
  return true;
}

void StartFrames(TSprite* s, bool sync, i64 total) {
  // Index -1 with time 0 makes the next StepFrames enter entry 0 at once.
  s->frameIndex = -1;
  s->frameTime = 0;
  s->frameState = 1;
  // One flag per sprite governs the frame, transparency and scale tables alike: while it is set, a
  // late tick may pass several entries.
  s->catchUp = 1;
  s->frameStart = TableClock(sync, total);
  if (s->frameCount == 1) MarkPageDirty(s->srcPage, TRect{s->srcX, s->srcY, s->width, s->height});
}

i32 DefineFrames(i32 argc, bool sync) {
  TSprite* s = SpriteArg(argc, "sprite_animate_define : スプライトが存在しません");
  if (!s) return Result(0);
  if (argc <= 1) {
    s->frameState = s->frameCount = s->frameIndex = 0;
    return Result(0);
  }
  i64 total;
  if (!WriteFrames(s, argc, 0, "sprite_animate_define : アニメデータが多すぎです！", &total)) return Result(0);
  StartFrames(s, sync, total);
  return Result(0);
}
i32 SysAnimateDefine(i32 argc, bool) { return DefineFrames(argc, false); }
i32 SysAnimateDefineSync(i32 argc, bool) { return DefineFrames(argc, true); }

i32 SysAnimateAdd(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_animate_add : スプライトが存在しません");
  if (!s || argc <= 1) return Result(0);
  // Read before WriteFrames raises the count. Only a table that was empty is started here; a
  // running one keeps its place and clock, and one that has stopped stays stopped.
  const bool empty = s->frameCount == 0;
  i64 total;
  if (!WriteFrames(s, argc, s->frameCount, "sprite_animate_add : アニメデータが多すぎです！", &total)) return Result(0);
  s->catchUp = 1;
  if (empty) StartFrames(s, false, total);
  return Result(0);
}

i32 SysSetSmoothAnimation(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "ps_sprite_set_smooth_animation: スプライトが存在しません");
  if (!s || s->smooth) return Result(0);
  s->smooth = 1;
  s->smoothRefreshNow = 1;
  // The cross-fade page is made by the first refresh, at the sprite's size.
  return Result(0);
}

// ---- transparency tables ----------------------------------------------------------------

void StartAlpha(TSprite* s, i32 count, bool sync, i64 total) {
  s->alphaCount = count;
  // The first entry fades from the transparency the sprite has now, so replacing a table midway
  // causes no jump.
  s->alphaStartValue = s->transparency;
  s->alphaIndex = -1;
  s->alphaStepTime = 0;
  // An empty list stops the fade and leaves the transparency where it stands.
  s->alphaState = count > 0 ? 1 : 0;
  s->catchUp = 1;
  s->alphaStepStart = TableClock(sync, total);
}

// The (transparency, time) pairs of arguments 2.. and a lone last value (time -1), cut to what
// fits, with the closing copy of the last value after them; the entry count.
i32 WriteAlphas(TSprite* s, i32 argc, i64* total) {
  const i32 values = argc - 1;
  i32 count = 0;
  *total = 0;
  for (i32 k = 0; k + 1 < values && count < kMaxAlphaValues; k += 2, ++count) {
    s->alphas[count] = TSpriteAlphaEntry{Int(argc, 2 + k), Int(argc, 3 + k)};
    *total += s->alphas[count].time;
  }
  if (values % 2 && count < kMaxAlphaValues) s->alphas[count++] = TSpriteAlphaEntry{Int(argc, argc), -1};
  // The copy lies at index count and is not counted: AdvanceTable wraps before reaching it. The
  // entry limit is one below the table size, so the copy has a slot even when the list was cut.
  if (count > 0) s->alphas[count] = TSpriteAlphaEntry{s->alphas[count - 1].value, -1};
  return count;
}

i32 DefineAlpha(i32 argc, bool sync) {
  TSprite* s = SpriteArg(argc, "sprite_alfa_define : スプライトが存在しません");
  if (!s) return Result(0);
  i64 total;
  const i32 count = WriteAlphas(s, argc, &total);
  StartAlpha(s, count, sync, total);
  return Result(0);
}
i32 SysAlfaDefine(i32 argc, bool) { return DefineAlpha(argc, false); }
i32 SysAlfaDefineSync(i32 argc, bool) { return DefineAlpha(argc, true); }

i32 SysAlfaSet(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_alfa_set : スプライトが存在しません");
  if (!s) return Result(0);
  const i32 t = Int(argc, 2);
  s->alphas[0] = TSpriteAlphaEntry{t, argc >= 3 ? Int(argc, 3) : -1};
  s->alphas[1] = s->alphas[2] = TSpriteAlphaEntry{t, -1};
  // With a time, entry 0 fades to t and entry 1, whose time is -1, stops there. From 0 to 255 over
  // 1000 ms, StepAlpha gives 127 at 500 ms; at 1000 ms it steps to entry 1, sets 255 and ends in
  // state 0.
  if (argc >= 3) {
    StartAlpha(s, 2, false, 0);
    return Result(0);
  }
  s->transparency = std::clamp(t, 0, 255);
  // Stops a running table, which would otherwise overwrite the value on a later tick.
  s->alphaState = 0;
  MarkSpriteArea(s);
  return Result(0);
}

i32 SysTlSet(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_tl_set : スプライトが存在しません");
  if (!s) return Result(0);
  // Both entries have time -1, so a running table enters entry 0 on its next step, takes this
  // value and stops. alphaState is left alone.
  s->alphas[0] = s->alphas[1] = TSpriteAlphaEntry{Int(argc, 2), -1};
  s->alphaCount = 1;
  s->alphaIndex = -1;
  s->alphaStepTime = 0;
  return Result(0);
}

// ---- rotation and scales ----------------------------------------------------------------

i32 SysRotate(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "sprite_rotate : スプライトが存在しません");
  if (!s) return Result(0);
  const float angle = Float(argc, 2);
  s->transformed = 1;
  // The turn starts from the angle shown now, even when another turn is under way.
  s->fromAngle = s->angle;
  s->toAngle = angle;
  // A nonzero argument 4 gives state 2, which turns on past the target at the same rate; state 1
  // ends on it.
  s->rotateState = Int(argc, 4) != 0 ? 2 : 1;
  s->rotateStart = GetScriptTime();
  s->rotateTime = Int(argc, 3);
  // A zero time sets the angle here and ends in state 0, even when argument 4 asks for endless
  // turning. The comparison must come before s->angle is overwritten, or the change would go
  // unnoticed and the page stay as it was.
  if (s->rotateTime == 0) {
    s->rotateState = 0;
    if (angle != s->angle) s->transformStamp = 0;
    s->angle = s->fromAngle = s->toAngle = angle;
  }
  return Result(0);
}

// The same for (scale, time word) pairs.
i32 WriteScales(TSpriteScale& sc, i32 argc) {
  const i32 values = argc - 1;
  i32 count = 0;
  for (i32 k = 0; k + 1 < values && count < kMaxScaleValues; k += 2, ++count) {
    sc.table[count] = TSpriteScaleEntry{Float(argc, 2 + k), Int(argc, 3 + k)};
  }
  if (values % 2 && count < kMaxScaleValues) sc.table[count++] = TSpriteScaleEntry{Float(argc, argc), -1};
  if (count > 0) sc.table[count] = TSpriteScaleEntry{sc.table[count - 1].scale, -1};
  return count;
}

void StartScale(TSprite* s, TSpriteScale& sc, i32 count) {
  sc.count = count;
  // As in StartAlpha, the first entry runs from the present value.
  sc.startValue = sc.scale;
  sc.index = -1;
  sc.stepTime = 0;
  sc.easing = 0;
  sc.state = count > 0 ? 1 : 0;
  sc.stepStart = GetScriptTime();
  s->catchUp = 1;
}

i32 DefineScale(i32 argc, const char* missing, bool y) {
  TSprite* s = SpriteArg(argc, missing);
  if (!s) return Result(0);
  TSpriteScale& sc = y ? s->yScale : s->xScale;
  // WriteScales fills the table while the argument is evaluated, so the entries are in place
  // before StartScale sets the state and the clock.
  StartScale(s, sc, WriteScales(sc, argc));
  // From here on TickSprite also runs the rotation, scale and rebuild steps for this sprite.
  s->transformed = 1;
  return Result(0);
}
i32 SysXModifyDefine(i32 argc, bool) { return DefineScale(argc, "sprite_xmodify_define : スプライトが存在しません", false); }
i32 SysYModifyDefine(i32 argc, bool) { return DefineScale(argc, "sprite_ymodify_define : スプライトが存在しません", true); }

i32 SetScale(i32 argc, const char* missing, bool y) {
  TSprite* s = SpriteArg(argc, missing);
  if (!s) return Result(0);
  TSpriteScale& sc = y ? s->yScale : s->xScale;
  const float scale = Float(argc, 2);
  sc.table[0] = TSpriteScaleEntry{scale, argc >= 3 ? Int(argc, 3) : -1};
  sc.table[1] = sc.table[2] = TSpriteScaleEntry{scale, -1};
  s->transformed = 1;
  // As in sprite_alfa_set, entry 0 scales over the given time and entry 1 ends the table.
  if (argc >= 3) {
    StartScale(s, sc, 2);
    return Result(0);
  }
  sc.state = 0;
  // Compared before the new scale is stored; an unchanged scale keeps the transform page.
  if (scale != sc.scale) s->transformStamp = 0;
  sc.scale = scale;
  return Result(0);
}
i32 SysXModifySet(i32 argc, bool) { return SetScale(argc, "sprite_xmodify_set : スプライトが存在しません", false); }
i32 SysYModifySet(i32 argc, bool) { return SetScale(argc, "sprite_ymodify_set : スプライトが存在しません", true); }

i32 SysXModifyGet(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "ps_sprite_xmodify_get%: スプライトが存在しません");
  // A missing sprite is reported and reads as the neutral scale 1.
  return lib::PushFloat(s ? s->xScale.scale : 1.0f);
}
i32 SysYModifyGet(i32 argc, bool) {
  TSprite* s = SpriteArg(argc, "ps_sprite_ymodify_get%: スプライトが存在しません");
  return lib::PushFloat(s ? s->yScale.scale : 1.0f);
}

// ---- waits ------------------------------------------------------------------------------

// Runs again on the next tick while `busy` holds; the main thread never waits under a screen
// lock (nothing would move).
i32 WaitWhile(i32 argc, const char* missing, bool (*busy)(const TSprite*)) {
  TSprite* s = SpriteArg(argc, missing);
  TCallFrame* f = CurrentFrame();
  // The handle is looked up on each run, so a wait ends once it no longer finds a sprite.
  if (!s || !busy(s) || (CurrentThread()->id == 0 && GetScreenLockCount() != 0)) {
    f->wake_time = 0;
    return Result(0);
  }
  u32 wake = static_cast<u32>(GetScriptTime()) + 1;
  // 0 stands for no wait and kWakeForever is reserved too, so a clock sum that hits either one
  // becomes 1.
  if (wake == 0 || wake == kWakeForever) wake = 1;
  f->wake_time = wake;
  return 1;
}
i32 SysMoveWait(i32 argc, bool) {
  return WaitWhile(argc, "sprite_move_wait : スプライトが存在しません", [](const TSprite* s) { return s->moveState == 1; });
}
// State 2, set when a table starts over, ends the wait too: on a looping animation it returns
// after the first pass.
i32 SysAnimateWait(i32 argc, bool) {
  return WaitWhile(argc, "sprite_animate_wait : スプライトが存在しません", [](const TSprite* s) { return s->frameState == 1; });
}
i32 SysAlfaWait(i32 argc, bool) {
  return WaitWhile(argc, "sprite_alfa_wait : スプライトが存在しません", [](const TSprite* s) { return s->alphaState == 1; });
}
}  // namespace

void RegisterSpriteMotionSyscalls() {
  SetSpriteStepHooks({TickSprite, StepSpriteMove});
  static const gfx::TCallEntry calls[] = {
      {"sprite_move", SysMove},
      {"sprite_move_wait", SysMoveWait},
      {"sprite_animate_define", SysAnimateDefine},
      {"sprite_animate_add", SysAnimateAdd},
      {"sprite_animate_define_sync", SysAnimateDefineSync},
      {"sprite_animate_wait", SysAnimateWait},
      {"ps_sprite_set_smooth_animation", SysSetSmoothAnimation},
      {"sprite_alfa_define", SysAlfaDefine},
      {"sprite_alfa_define_sync", SysAlfaDefineSync},
      {"sprite_alfa_set", SysAlfaSet},
      {"sprite_tl_set", SysTlSet},
      {"sprite_alfa_wait", SysAlfaWait},
      {"sprite_rotate", SysRotate},
      {"sprite_xmodify_define", SysXModifyDefine},
      {"sprite_xmodify_set", SysXModifySet},
      {"sprite_ymodify_define", SysYModifyDefine},
      {"sprite_ymodify_set", SysYModifySet},
      {"ps_sprite_xmodify_get%", SysXModifyGet},
      {"ps_sprite_ymodify_get%", SysYModifyGet},
  };
  // The count comes from the array, so a new row is registered without another edit here.
  gfx::RegisterCallList(calls, std::size(calls));
}

}  // namespace quenor
