// The computer opponents: draws with luck, discards, pon and chow calls, ready hands taken from
// the wall, and the settlement of a hand that ends without a winner.
#pragma once
#include "mahjong/state.h"

namespace quenor {

void LoadComHand(TMahjongState& s, int c);
TTileId ComDraw(TMahjongState& s, int c);
TTileId LuckyComDraw(TMahjongState& s, int c);
int ComDiscardSlot(TMahjongState& s, int c);
int ComTakeTenpaiHand(TMahjongState& s, int c, TTileId tile);
int ComTakeEndHand(TMahjongState& s, int c);
int TryComPon(TMahjongState& s, int c);
int TryComChi(TMahjongState& s, int c);
// Moves the target group at `from` to `to` (to <= from); the groups between move up by three.
void MoveTargetMeld(TMahjongState& s, int c, int to, int from);
// Pays the no-winner settlement; 1 when the dealer is ready.
int ExhaustiveDraw(TMahjongState& s);

}  // namespace quenor
