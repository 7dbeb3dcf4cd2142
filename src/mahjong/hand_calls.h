// The operations on hands behind the hand system calls: winds, sorting, reach and kong tests,
// kong, pon and chow, furiten and the waits count.
#pragma once
#include "mahjong/state.h"

namespace quenor {

void SetWinds(TMahjongState& s);
// Slot of a new meld group (0..2) that carries the call mark when `caller` takes a tile that
// `discarder` threw, for the player count; -1 when the pair cannot call (same player).
int CallMarkOffset(int players, int caller, int discarder);

// Fills the reach selection of the human; 1 when a reach may be declared.
int CheckReach(TMahjongState& s);
int CheckKan(TMahjongState& s, i32 mode);
// The meld operations for player p. Each returns -1 (and changes nothing) when the hand cannot
// make the meld; DeclareKan returns 1 for a concealed kong, 0 for a called or extended one.
int DeclareKan(TMahjongState& s, i32 player, TTileId tile);
int DeclarePon(TMahjongState& s, i32 player, TTileId tile);
int DeclareChi(TMahjongState& s, i32 player, TTileId tile, i32 first_kind);
int IsFuriten(TMahjongState& s, i32 player);
int CountWaits(TMahjongState& s, i32 player);

}  // namespace quenor
