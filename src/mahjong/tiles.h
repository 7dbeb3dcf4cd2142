// The mahjong tile model: tile ids, kinds, the hand layout and the small kind tables the whole game shares.
#pragma once
#include "platform/types.h"

namespace quenor {

// A tile is kind * 10 + copy (0..3). Kinds 1-9, 11-19, 21-29 are the three suits, 31-34 the
// winds East..North, 35-37 the dragons white, green, red; 0, 10, 20, 30, 38, 39 hold no tiles.
using TTileId = i32;

constexpr TTileId kEmptySlot = 600;  // an empty hand slot
constexpr TTileId kListEnd = -1;     // ends discards, indicators, waits, yaku
constexpr TTileId kRedFiveA = 150;   // the two red dots fives
constexpr TTileId kRedFiveB = 151;

constexpr int kHandSlots = 14;
constexpr int kDrawnSlot = 13;
constexpr int kDiscardSlots = 40;
constexpr int kDoraSlots = 12;
constexpr int kKindCount = 40;
constexpr int kComputers = 3;
constexpr int kHumanPlayer = 3;

// Meld flags of a hand slot.
constexpr i32 kMeldNone = 0;
constexpr i32 kMeldChowFirst = 1;  // 1, 2, 3: the tiles of a chow
constexpr i32 kMeldPon = 4;
constexpr i32 kMeldCalledKong = 5;
constexpr i32 kMeldConcealedKong = -1;

inline constexpr bool IsValidKind(int k) {
  return (k >= 1 && k <= 9) || (k >= 11 && k <= 19) || (k >= 21 && k <= 29) || (k >= 31 && k <= 37);
}
// Kind of an id; -1 for anything that is not an id of the 0..399 range.
inline constexpr int KindOf(TTileId t) { return (t >= 0 && t <= 399) ? t / 10 : -1; }
// A real tile: an id whose kind holds tiles.
inline constexpr bool IsTile(TTileId t) { return t >= 10 && t <= 379 && IsValidKind(t / 10); }
inline constexpr bool IsSuitKind(int k) { return IsValidKind(k) && k < 30; }
inline constexpr bool IsHonourKind(int k) { return k >= 31 && k <= 37; }
inline constexpr bool IsWindKind(int k) { return k >= 31 && k <= 34; }
inline constexpr bool IsDragonKind(int k) { return k >= 35 && k <= 37; }
inline constexpr bool IsTerminalKind(int k) { return IsSuitKind(k) && (k % 10 == 1 || k % 10 == 9); }
inline constexpr bool IsSimpleKind(int k) { return IsSuitKind(k) && k % 10 >= 2 && k % 10 <= 8; }
inline constexpr bool IsKongFlag(i32 f) { return f == kMeldCalledKong || f == kMeldConcealedKong; }

// Triplet fu base: 4 for terminals and honours, 2 for the other suited kinds.
inline constexpr int TripletFuBase(int k) { return (IsTerminalKind(k) || IsHonourKind(k)) ? 4 : 2; }

// The kind an indicator points at: 1->2 .. 9->1 within a suit, winds in a ring, dragons in a ring.
inline constexpr int DoraSuccessor(int k) {
  if (IsSuitKind(k)) return k % 10 == 9 ? k - 8 : k + 1;
  if (IsWindKind(k)) return k == 34 ? 31 : k + 1;
  if (IsDragonKind(k)) return k == 37 ? 35 : k + 1;
  return 0;
}

// The thirteen-orphan kinds in their fixed order.
inline constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};
inline constexpr bool IsOrphanKind(int k) { return IsTerminalKind(k) || IsHonourKind(k); }

// Script ints wrap as 32-bit values: additions on them never overflow.
inline constexpr i32 WrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

// Non-negative remainder for table positions computed from script values.
inline constexpr i32 PositiveMod(i64 a, i32 n) {
  i64 r = a % n;
  return static_cast<i32>(r < 0 ? r + n : r);
}

}  // namespace quenor
