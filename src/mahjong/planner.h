// The deal generator: the computers' target hands, the priority computer and its reserved tiles.
#pragma once
#include "mahjong/state.h"

namespace quenor {

// One computer's target in the making.
struct TComHandPlan {
  i32 kinds[kHandSlots];      // -1 = empty; groups fill from the first empty slot
  i32 meld_flags[kHandSlots]; // 0 pair or loose, 1/2/3 chow positions, 4 pung
  i32 do_naki;
  i32 do_reach;
  i32 pool[kKindCount];       // tiles of each kind still free for this plan
  bool three_players;
  int position;               // place in the planning order (0 = the priority computer)
  bool failed;                // a shape could not be placed within its bound
};

void ResetPlan(TComHandPlan& p, int players);
int PlanFreeSlot(const TComHandPlan& p);
// The three draw primitives (categories as the builders use them).
void DrawPairFromPool(TComHandPlan& p, int category);
void DrawPungFromPool(TComHandPlan& p, int category);
void DrawChowFromPool(TComHandPlan& p, int category);
// Places a group of the given kinds and flags at the first empty slot, taking it from the pool.
void PlaceGroup(TComHandPlan& p, const int* kinds, const int* flags, int n);

// Runs the builder of a style (1..106); false when it could not place its target.
bool RunStyleBuilder(TComHandPlan& p, int style);
// The generic hands of the planner (set A, set B) and the reach hand used as the fallback.
void RunGenericSetA(TComHandPlan& p);
void RunGenericSetB(TComHandPlan& p);
void RunReachHand(TComHandPlan& p);
// The style flag: 1 when the style's own builder always runs.
int StyleOwnFlag(int style);

// Plans every computer of the game (the mahjong_plan_com_hands call).
void PlanComHands(TMahjongState& s, int nanido);
void SortComKeys(int* keys, int* computers, int n);

// A random value below n (0 when n is not positive) from the engine's rand.
int PlanRandBelow(int n);

// A note for the developer's log (a style that could not be built, say).
void LogMahjongNote(const char* text);

}  // namespace quenor
