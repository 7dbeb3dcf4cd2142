// The wall: tile order, reserved tiles, unseen counts, draws, returns, takes and dora indicators.
#pragma once
#include "mahjong/state.h"

namespace quenor {

constexpr int kWallCapacity = 150;

struct TMahjongWall {
  i32 tiles[kWallCapacity];    // draw order; -1 after the last tile
  i32 reserved[kWallCapacity]; // 1 = held back for the priority computer
  i32 size;                    // 136, 108, or 0 before the first build
  i32 position;                // index of the next tile
  i32 unseen_a[kKindCount];    // undrawn and not reserved, by kind
  i32 unseen_b[kKindCount];    // undrawn, reserved ones included
  i32 hand_counts[kKindCount]; // scratch kind counts of one hand
};

TMahjongWall& MahjongWall();
// The -1 fill of a wall that has never been built (draws give -1).
void ResetWall();

// Base count of a kind for the player count (3 players leave out 2..8 of the first suit).
int WallBaseCount(int players, int kind);

// Builds and shuffles the wall for the player count of `s`; sets the draws left. False (and
// nothing built) for a player count other than 2, 3 or 4.
bool BuildWall(TMahjongState& s);
TTileId DrawFromWall();
// A draw of one of several candidates that go back to the wall: -1, with nothing taken, once
// every tile has been drawn, so that a draw past the end never keeps the others from returning.
TTileId DrawCandidateFromWall();
// False when the return is refused (nothing drawn, a draw past the end, not a tile, no copy
// of the kind missing from the wall, or that very tile still in the wall).
bool ReturnToWall(TTileId tile);
int GetUnseenA(int kind);
int GetUnseenB(int kind);
TTileId ReserveKind(int kind);
TTileId TakeKindFromWall(int kind);
TTileId TakeKindUnreserved(int kind);
// 1 when every concealed slot of computer c's target can still be taken from count B.
int CanBuildTarget(const TMahjongState& s, int c);
void CountHandKinds(const i32* tiles, const i32* flags);

// The human's luck-biased draw, its candidate rating, and the next dora indicator.
TTileId HumanDraw(TMahjongState& s);
int RateHumanDraw(TMahjongState& s, TTileId tile);
TTileId DrawDoraIndicator(TMahjongState& s);
// Appends one indicator and one under-indicator (nothing above five indicators).
void AddDora(TMahjongState& s);

}  // namespace quenor
