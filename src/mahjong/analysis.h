// Hand analysis: complete shapes, waits and the decompositions the yaku evaluation scores.
#pragma once
#include "mahjong/tiles.h"

namespace quenor {

// One reading of a complete hand (24 ints, the engine's layout).
struct TDecomposition {
  i32 shape;            // 0 standard, 1 seven pairs, 2 thirteen orphans, -1 end record
  i32 pair_kind;
  i32 pair_fu;
  i32 set_kind[4];      // a run's lowest kind
  i32 set_shape[4];     // 1 run, 0 triplet (kongs are triplets)
  i32 set_call[4];      // 0 concealed, n > 0 ordinal of a called meld, -2 concealed kong, 99 ron-completed triplet
  i32 set_fu[4];
  i32 fu;
  i32 han;
  i32 value;
  i32 pay_dealer;       // self-draw payment of the dealer (or of each player when the dealer wins)
  i32 pay_other;        // self-draw payment of each non-dealer
};
static_assert(sizeof(TDecomposition) == 24 * sizeof(i32), "TDecomposition is 24 ints");

constexpr int kMaxStandardReadings = 3;
constexpr int kMaxDecompositions = 5;  // three standard, a further shape, the end record
constexpr int kMaxWaits = 14;

// A view on one player's 14 slots and meld flags.
struct TAnalysisInput {
  const i32* tiles;
  const i32* flags;
};

// 3 thirteen orphans, 2 seven pairs, 1 four sets and a pair, 0 not complete. The form with an
// input first counts the concealed tiles; the other one works on the counts already prepared.
int CheckCompleteShape(const TAnalysisInput& in);
int CheckCompleteShape();
// Number of waiting kinds of a 13-tile hand (slot 13 is ignored); fills the waits list.
int FindWaits(const TAnalysisInput& in);
// The waits list of the last FindWaits: kinds ascending, -1 after the last.
const i32* GetWaitsList();
// Fills the decompositions from the counts of the last CheckCompleteShape on the same input;
// returns the number of records before the end record.
int BuildDecompositions(const TAnalysisInput& in);
const TDecomposition* GetDecompositions();

// Scratch kind counts of the last count (40 kinds).
const i32* GetKindCounts();

}  // namespace quenor
