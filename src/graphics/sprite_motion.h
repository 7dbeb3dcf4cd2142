// Sprite motion on the script clock: moves with easing, frame animation with its smooth
// cross-fade, transparency, rotation and x/y scale tables, the per-frame step and the transform
// page of turned or scaled sprites, and the motion system calls.
#pragma once
#include "graphics/sprite.h"

namespace quenor {

// Time words of moves and scale tables: the time is word & kTimeMask (bit 26 and the sign bit
// stay part of it), the easing word & kEasingMask.
constexpr u32 kTimeMask = 0x84FFFFFFu;
constexpr u32 kEasingMask = 0x78000000u;
constexpr u32 kEaseXIn = 0x40000000u;   // scale tables: ease-in
constexpr u32 kEaseXOut = 0x20000000u;  // scale tables: ease-out
constexpr u32 kEaseYIn = 0x10000000u;
constexpr u32 kEaseYOut = 0x08000000u;

// The per-frame step (ComposeFrame runs it for every sprite): move, frame animation, smooth
// cross-fade, transparency, then for transformed sprites rotation, scales and, when the
// transform or the source changed, the transform page.
void TickSprite(TSprite* sprite);
// The move step (sprite_paste runs it too), the scale steps.
void StepSpriteMove(TSprite* sprite);
void StepSpriteXScale(TSprite* sprite);
void StepSpriteYScale(TSprite* sprite);

// A value eased from `from` by `delta` after `e` of `t` milliseconds (0 <= e <= t, t != 0):
// ease-in from + d - d sin((t - e) pi / t / 2), ease-out from + d sin(e pi / t / 2).
double EaseIn(double from, double delta, double e, double t);
double EaseOut(double from, double delta, double e, double t);

// The source rectangle's position for a frame cell: (width * (c mod n), (c div n) * height)
// with n = source page width / width (at least 1); cell -2 is the position at creation.
void CellPosition(const TSprite* sprite, i32 cell, i32* x, i32* y);

// The motion system calls; also makes ComposeFrame and sprite_paste step sprites through
// TickSprite and StepSpriteMove.
void RegisterSpriteMotionSyscalls();

}  // namespace quenor
