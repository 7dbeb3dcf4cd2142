// The module's mahjong state record and the per-player hand views.
#include "mahjong/state.h"

#include <algorithm>

namespace quenor {

// Holds the single mahjong state, created on first use, and gives callers pointers into it, so
// that whatever is written through a hand view changes the state itself.
TMahjongState& MahjongState() {
  static TMahjongState state;
  return state;
}

THandView HandOf(TMahjongState& s, i32 player) {
  if (player == kHumanPlayer || !IsComputerNumber(player)) {
    return {s.my_pre_te, s.my_naki_flag, s.my_naki_flag2, s.my_sute, &s.my_kaze, &s.my_is_reach, &s.my_reach_cyokugo};
  }
  return {s.com_pre_te[player], s.com_naki_flag[player], s.com_naki_flag2[player], s.com_sute[player],
          &s.com_kaze[player],  &s.com_is_reach[player], &s.com_reach_cyokugo[player]};
}

int PlayerCount(const TMahjongState& s) { return (s.qun_mode == 2 || s.qun_mode == 3) ? s.qun_mode : 4; }

int ConcealedStart(const i32* flags) {
  int b = 0;
  while (b < 12 && flags[b] != kMeldNone) b += 3;
  return b;
}

void SortConcealed(i32* tiles, const i32* flags) {
  // Meld groups stay where they are, since their slot order carries the call marks and chow
  // positions.
  const int b = ConcealedStart(flags);
  std::sort(tiles + b, tiles + kHandSlots);
}

}  // namespace quenor
