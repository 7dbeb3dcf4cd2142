// Seat winds, reach and kong tests, the kong/pon/chow slot moves, furiten and waits of a hand.
#include "mahjong/hand_calls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "mahjong/analysis.h"

namespace quenor {
namespace {

// Tests and changes one player's hand, laid out as meld groups of three slots from slot 0, then
// the concealed tiles, with the last slot for the drawn or claimed tile. The tests try a discard
// or a kong on copies and ask FindWaits about the result, while the meld operations write into the
// shared state through HandOf. Each meld operation finishes its checks before its first write, so
// a refusal leaves the hand as it was. last_sute_pl must already name the discarder when a kong or
// pon is claimed, because the call mark is placed from it.
int KongGroups(const i32* flags) {
  int n = 0;
  for (int g = 0; g < 12; g += 3)
    if (IsKongFlag(flags[g])) ++n;
  return n;
}

// Seat position of a player around the table for the player count.
int SeatPosition(int players, int player) {
  // With three players the human, number 3, takes position 2 beside computers 0 and 1, so that
  // seat distances can be taken modulo 3.
  if (player == kHumanPlayer) return players == 4 ? 3 : 2;
  return player;
}

// Rebuilds the concealed part from slot `from`: the given tiles sorted, then empty slots.
void FillConcealed(const THandView& h, int from, std::vector<i32> rest) {
  // The list is the function's own copy, so sorting it does not disturb the caller. After a kong
  // from a full hand without melds, ten tiles fill slots 3 to 12 and the last slot is left empty.
  std::sort(rest.begin(), rest.end());
  for (int i = from; i < kHandSlots; ++i) {
    const size_t j = static_cast<size_t>(i - from);
    h.tiles[i] = j < rest.size() ? rest[j] : kEmptySlot;
    h.flags[i] = kMeldNone;
    h.marks[i] = 0;
  }
}

}  // namespace

void SetWinds(TMahjongState& s) {
  // Taken in 64 bits so the differences cannot overflow. With four players, tatioya 1 and
  // ba_mawari 0, the computers get winds 3, 0 and 1 and the human 2, so wind 0 falls to player 1.
  const i64 t = s.tatioya, m = s.ba_mawari;
  switch (PlayerCount(s)) {
    case 4:
      for (int c = 0; c < 3; ++c) s.com_kaze[c] = PositiveMod(c - t - m, 4);
      s.my_kaze = PositiveMod(3 - t - m, 4);
      break;
    case 3: {
      // The human sits at position 2 here. Left at 3, the value would wrap to 0 and hand wind 0 to
      // computer 0 instead of the human.
      const i64 t3 = t == 3 ? 2 : t;
      for (int c = 0; c < 2; ++c) s.com_kaze[c] = PositiveMod(c - t3 - m, 3);
      s.my_kaze = PositiveMod(2 - t3 - m, 3);
      break;
    }
    default: {
      // Two players get only winds 0 and 2, and an odd ba_mawari swaps them.
      const i64 sh = t != 0 ? 2 : 0;
      s.com_kaze[0] = PositiveMod(0 - sh - 2 * m, 4);
      s.my_kaze = PositiveMod(2 - sh - 2 * m, 4);
      break;
    }
  }
}

int CallMarkOffset(int players, int caller, int discarder) {
  if (!IsPlayerNumber(caller) || !IsPlayerNumber(discarder) || caller == discarder) return -1;
  // Computers 1 and 2 sit out the 2-player game, computer 2 the 3-player one.
  if (players == 2) return (caller == 1 || caller == 2 || discarder == 1 || discarder == 2) ? -1 : 1;
  const int pc = SeatPosition(players, caller), pd = SeatPosition(players, discarder);
  if (players == 3) {
    // Computer 2 would share position 2 with the human, so it is refused before any distance is
    // taken.
    if (caller == 2 || discarder == 2) return -1;
    return PositiveMod(pc - pd, 3) == 2 ? 2 : 0;
  }
  // Distances 1, 2 and 3 from discarder to caller give slots 0, 1 and 2. The human taking from
  // computer 0 is 3 seats on and gets slot 2.
  return PositiveMod(pc - pd - 1, 4);
}

int CheckReach(TMahjongState& s) {
  // Cleared before the early returns, so that a refused reach leaves no old choice marked.
  std::fill(std::begin(s.reach_sel_stat), std::end(s.reach_sel_stat), 0);
  if (s.my_is_reach != 0) return 0;
  for (int f : s.my_naki_flag)
    if (f > 0) return 0;
  bool any = false;
  for (int i = 0; i < kHandSlots; ++i) {
    if (s.my_naki_flag[i] != kMeldNone || !IsTile(s.my_pre_te[i])) continue;
    i32 tiles[kHandSlots], flags[kHandSlots];
    std::memcpy(tiles, s.my_pre_te, sizeof tiles);
    std::memcpy(flags, s.my_naki_flag, sizeof flags);
    // Closes the gap of the tile thrown on trial: for i = 4, slots 5 to 13 move down to 4 to 12
    // and the last slot is emptied. Flags move with their tiles so the two arrays stay aligned.
    for (int j = i; j < kDrawnSlot; ++j) {
      tiles[j] = tiles[j + 1];
      flags[j] = flags[j + 1];
    }
    tiles[kDrawnSlot] = kEmptySlot;
    flags[kDrawnSlot] = kMeldNone;
    if (FindWaits({tiles, flags}) > 0) {
      s.reach_sel_stat[i] = 1;
      any = true;
    }
  }
  return any ? 1 : 0;
}

int CheckKan(TMahjongState& s, i32 mode) {
  // DeclareKan sets kan_kazu to -1 when one player adds a fourth kong to three of their own; after
  // that no kong is offered.
  if (s.o_is_haitei != 0 || s.kan_kazu == -1) return 0;
  const i32* tiles = s.my_pre_te;
  const i32* flags = s.my_naki_flag;
  // True for three loose tiles matching the drawn one, or for a pon of its kind. Tiles inside
  // chows and finished kongs do not count.
  auto three_of_drawn = [&]() {
    const int k = KindOf(tiles[kDrawnSlot]);
    if (!IsValidKind(k)) return false;
    int n = 0;
    for (int i = 0; i < kDrawnSlot; ++i)
      if (KindOf(tiles[i]) == k && (flags[i] == kMeldNone || flags[i] == kMeldPon)) ++n;
    return n == 3;
  };
  if (s.my_is_reach == 0) {
    if (mode == 0) return three_of_drawn() ? 1 : 0;
    // Outside mode 0 the whole hand is searched, so four of a kind held since an earlier turn also
    // count, not just a set completed by the drawn tile.
    i32 c[kKindCount] = {};
    for (int i = 0; i < kHandSlots; ++i) {
      const int k = KindOf(tiles[i]);
      if (IsValidKind(k) && (flags[i] == kMeldNone || flags[i] == kMeldPon)) ++c[k];
    }
    for (int k = 0; k < kKindCount; ++k)
      if (c[k] >= 4) return 1;
    return 0;
  }
  if (!three_of_drawn()) return 0;
  // In reach the kong must not change the waits.
  const int k = KindOf(tiles[kDrawnSlot]);
  for (int i = 0; i < kDrawnSlot; ++i)
    if (KindOf(tiles[i]) == k && flags[i] != kMeldNone) return 0;
  FindWaits({tiles, flags});
  // Copied out because GetWaitsList returns a pointer, and FindWaits runs again below before the
  // two lists are compared.
  std::vector<i32> before;
  for (const i32* w = GetWaitsList(); *w != kListEnd; ++w) before.push_back(*w);
  i32 t2[kHandSlots], f2[kHandSlots], m2[kHandSlots] = {};
  std::memcpy(t2, tiles, sizeof t2);
  std::memcpy(f2, flags, sizeof f2);
  const int b = ConcealedStart(f2);
  // A new group needs three slots. With four groups b is 12, and the group would run past the end
  // of the hand.
  if (b > 9) return 0;
  std::vector<i32> rest;
  for (int i = b; i < kDrawnSlot; ++i)
    if (KindOf(t2[i]) != k && t2[i] != kEmptySlot) rest.push_back(t2[i]);
  for (int j = 0; j < 3; ++j) {
    // A kong fills three slots for its four tiles: kind 15 is stored as 150, 151 and 152, and the
    // flag stands for the fourth.
    t2[b + j] = k * 10 + j;
    f2[b + j] = kMeldConcealedKong;
  }
  FillConcealed({t2, f2, m2, nullptr, nullptr, nullptr, nullptr}, b + 3, rest);
  FindWaits({t2, f2});
  std::vector<i32> after;
  for (const i32* w = GetWaitsList(); *w != kListEnd; ++w) after.push_back(*w);
  // The lists must agree in content and order, and a hand that waited for nothing is refused.
  return (!before.empty() && before == after) ? 1 : 0;
}

int DeclareKan(TMahjongState& s, i32 player, TTileId tile) {
  if (!IsPlayerNumber(player) || !IsTile(tile)) return -1;
  const THandView h = HandOf(s, player);
  const int k = KindOf(tile);
  // The caller does not say where the tile came from: an empty drawn slot means it is a claimed
  // discard.
  const bool from_discard = h.tiles[kDrawnSlot] == kEmptySlot;
  // A pon of the kind already on the table: the kong extends it.
  int pon_group = -1;
  for (int g = 0; g < 12; g += 3)
    if (h.flags[g] == kMeldPon && KindOf(h.tiles[g]) == k) pon_group = g;
  int loose = from_discard ? 1 : 0;  // tiles of the kind in the concealed part (the discard included)
  for (int i = 0; i < kHandSlots; ++i)
    if (h.flags[i] == kMeldNone && KindOf(h.tiles[i]) == k) ++loose;
  // Extending a pon takes exactly one loose tile. A new kong takes four: all in hand, or three in
  // hand plus the discard counted above.
  if (pon_group >= 0 ? loose != 1 : loose != 4) return -1;
  const int b = ConcealedStart(h.flags);
  if (pon_group < 0 && b > 9) return -1;

  // Counted before the new flags are written, or the kong being made would be included.
  const int kongs_before = KongGroups(h.flags);
  s.o_is_kan_cyokugo = 1;
  // A fourth kong gives 4 when the first three are spread over several players, but -1 when all
  // three are this player's. Once -1, the count stays there.
  if (s.kan_kazu != -1) s.kan_kazu = (s.kan_kazu == 3 && kongs_before == 3) ? -1 : WrapAdd(s.kan_kazu, 1);
  if (from_discard) h.tiles[kDrawnSlot] = tile;
  const bool called = from_discard || pon_group >= 0;

  // Gathered before the group is written, because the new group overlays the first concealed
  // slots.
  std::vector<i32> rest;
  for (int i = b; i < kHandSlots; ++i)
    if (h.flags[i] == kMeldNone && KindOf(h.tiles[i]) != k && h.tiles[i] != kEmptySlot) rest.push_back(h.tiles[i]);
  if (pon_group >= 0) {
    // The group keeps its place and its call mark from the pon; only the tiles and flags change.
    for (int j = 0; j < 3; ++j) {
      h.tiles[pon_group + j] = k * 10 + j;
      h.flags[pon_group + j] = kMeldCalledKong;
    }
    FillConcealed(h, b, rest);
    return 0;
  }
  for (int j = 0; j < 3; ++j) {
    h.tiles[b + j] = k * 10 + j;
    h.flags[b + j] = called ? kMeldCalledKong : kMeldConcealedKong;
    h.marks[b + j] = 0;
  }
  if (called) {
    const int off = CallMarkOffset(PlayerCount(s), player, s.last_sute_pl);
    if (off >= 0) h.marks[b + off] = 1;
  }
  FillConcealed(h, b + 3, rest);
  return called ? 0 : 1;
}

int DeclarePon(TMahjongState& s, i32 player, TTileId tile) {
  if (!IsPlayerNumber(player) || !IsTile(tile)) return -1;
  const THandView h = HandOf(s, player);
  const int k = KindOf(tile);
  const int g = ConcealedStart(h.flags);
  if (g > 9 || h.tiles[kDrawnSlot] != kEmptySlot) return -1;
  int have = 0;
  for (int i = g; i < kDrawnSlot; ++i)
    if (KindOf(h.tiles[i]) == k) ++have;
  if (have < 2) return -1;
  h.tiles[kDrawnSlot] = tile;
  // The first two of the kind in the hand, then the called tile, into the group in order.
  int pos = g;
  // Swaps pull the pair to the front without losing a tile: A K B K becomes K K B A. The claimed
  // tile then takes the third slot and B moves to the drawn slot.
  for (int i = g; i < kDrawnSlot && pos < g + 2; ++i)
    if (KindOf(h.tiles[i]) == k) std::swap(h.tiles[i], h.tiles[pos++]);
  std::swap(h.tiles[kDrawnSlot], h.tiles[g + 2]);
  for (int j = 0; j < 3; ++j) {
    h.flags[g + j] = kMeldPon;
    h.marks[g + j] = 0;
  }
  const int off = CallMarkOffset(PlayerCount(s), player, s.last_sute_pl);
  if (off >= 0) {
    std::swap(h.tiles[g + 2], h.tiles[g + off]);  // the called tile lies on the marked slot
    h.marks[g + off] = 1;
  }
  // Includes the drawn slot, which now holds a displaced hand tile, so the hand stays full until a
  // discard.
  std::sort(h.tiles + g + 3, h.tiles + kHandSlots);
  return 0;
}

int DeclareChi(TMahjongState& s, i32 player, TTileId tile, i32 first_kind) {
  if (!IsPlayerNumber(player) || !IsTile(tile)) return -1;
  const int k = KindOf(tile);
  const int f = first_kind;
  // The start may be at most 7 within its suit so that first_kind + 2 stays in it, and the claimed
  // kind must be one of the three.
  if (!IsSuitKind(f) || f % 10 > 7 || k < f || k > f + 2) return -1;
  const THandView h = HandOf(s, player);
  const int g = ConcealedStart(h.flags);
  if (g > 9 || h.tiles[kDrawnSlot] != kEmptySlot) return -1;
  // Looks for the other two kinds before anything moves, so a refusal leaves the hand unchanged.
  for (int need = f; need <= f + 2; ++need) {
    if (need == k) continue;
    bool found = false;
    for (int i = g; i < kDrawnSlot; ++i) found = found || KindOf(h.tiles[i]) == need;
    if (!found) return -1;
  }
  h.tiles[kDrawnSlot] = h.tiles[g];
  h.tiles[g] = tile;
  for (int j = 0; j < 3; ++j) {
    const int want = f + j;
    // Starting at g + j keeps the slots already settled out of the search.
    for (int i = g + j; i < kHandSlots; ++i) {
      if (KindOf(h.tiles[i]) == want) {
        std::swap(h.tiles[i], h.tiles[g + j]);
        break;
      }
    }
    h.flags[g + j] = kMeldChowFirst + j;
    // The mark follows the claimed kind's place in the run, not the discarder's seat: claiming 15
    // for 14-15-16 marks the middle slot.
    h.marks[g + j] = want == k ? 1 : 0;
  }
  std::sort(h.tiles + g + 3, h.tiles + kHandSlots);
  return 0;
}

int IsFuriten(TMahjongState& s, i32 player) {
  // HandOf answers a bad number with the human's hand, so it has to be stopped here.
  if (!IsPlayerNumber(player)) return 0;
  const THandView h = HandOf(s, player);
  FindWaits({h.tiles, h.flags});
  const i32* waits = GetWaitsList();
  // One discard matching any wait is enough, whichever tile is being claimed; a hand without waits
  // gives 0.
  for (int i = 0; i < kDiscardSlots && h.discards[i] != kListEnd; ++i) {
    const int dk = KindOf(h.discards[i]);
    for (const i32* w = waits; *w != kListEnd; ++w)
      if (*w == dk) return 1;
  }
  return 0;
}

int CountWaits(TMahjongState& s, i32 player) {
  if (!IsPlayerNumber(player)) return 0;
  const THandView h = HandOf(s, player);
  return FindWaits({h.tiles, h.flags});
}

}  // namespace quenor
