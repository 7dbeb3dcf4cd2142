// Computer players: virtual hands built toward their targets, lucky draws, discards, calls and
// the exhaustive-draw payments.
#include "mahjong/computers.h"

#include <algorithm>
#include <cstring>

#include "mahjong/analysis.h"
#include "mahjong/hand_calls.h"
#include "mahjong/wall.h"
#include "mahjong/yaku.h"
#include "platform/crt.h"

namespace quenor {
namespace {

constexpr int kSuitRating[10] = {-1, 0, 1, 2, 3, 3, 3, 2, 1, 0};
// Indexed by k % 10: kinds 31 to 34 rate 0, kinds 35 to 37 rate 1.
constexpr int kHonourRating[10] = {-1, 0, 0, 0, 0, 1, 1, 1, -1, 2};

bool IsPriority(const TMahjongState& s, int c) { return s.com_yuusen == c; }

TTileId TakeForComputer(const TMahjongState& s, int c, int kind) {
  return IsPriority(s, c) ? TakeKindFromWall(kind) : TakeKindUnreserved(kind);
}

// Uses the same priority test as TakeForComputer, so the count asked before a call belongs to the
// way its tiles are then taken.
int UnseenForComputer(const TMahjongState& s, int c, int kind) {
  return IsPriority(s, c) ? GetUnseenB(kind) : GetUnseenA(kind);
}

// Compares kinds, not tile ids, so another copy of the tile counts as discarded too.
bool HasDiscardedKind(const TMahjongState& s, int c, int kind) {
  for (int i = 0; i < kDiscardSlots && s.com_sute[c][i] != kListEnd; ++i)
    if (KindOf(s.com_sute[c][i]) == kind) return true;
  return false;
}

int DiscardCount(const TMahjongState& s, int c) {
  int n = 0;
  while (n < kDiscardSlots && s.com_sute[c][n] != kListEnd) ++n;
  return n;
}

// The prepared hand becomes the hand.
void UsePreparedHand(TMahjongState& s, int c) {
  std::memcpy(s.com_pre_te[c], s.com_end2[c], sizeof s.com_pre_te[c]);
  std::memcpy(s.com_naki_flag[c], s.com_endnaki2[c], sizeof s.com_naki_flag[c]);
}

// Fills the prepared slots that hold no meld with their target kinds taken from the wall.
void TakeTargetIntoPrepared(TMahjongState& s, int c) {
  for (int i = 0; i < kHandSlots; ++i) {
    // Called melds are left alone: CopyMeldsToPrepared has already put their tiles into the
    // prepared hand.
    if (s.com_naki_flag[c][i] != kMeldNone) continue;
    const int k = s.com_end[c][i];
    s.com_end2[c][i] = IsValidKind(k) ? TakeKindFromWall(k) : kEmptySlot;
    s.com_endnaki2[c][i] = kMeldNone;
  }
}

// The meld slots of the hand, up to `upto`, become those of the prepared hand.
void CopyMeldsToPrepared(TMahjongState& s, int c, int upto) {
  // `upto` is inclusive: a meld in slots 3 to 5 is copied with upto = 5.
  for (int i = 0; i <= upto && i < kHandSlots; ++i) {
    s.com_end2[c][i] = s.com_pre_te[c][i];
    s.com_endnaki2[c][i] = s.com_naki_flag[c][i];
  }
}

}  // namespace

void LoadComHand(TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return;
  if (s.com_is_tenpai[c]) {
    UsePreparedHand(s, c);
    return;
  }
  for (int i = 0; i < kHandSlots; ++i) {
    if (s.com_naki_flag[c][i] != kMeldNone) continue;
    const int k = s.com_end[c][i];
    // Makes a tile id from the kind without taking a tile from the wall: kind 35 becomes 350.
    s.com_pre_te[c][i] = IsValidKind(k) ? k * 10 : kEmptySlot;  // a short target leaves empty slots
  }
}

TTileId LuckyComDraw(TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return kListEnd;
  // The left side runs from 0 to 399: luck 100 or more never takes the plain draw, luck 50 takes
  // it for 201 to 399, 199 cases of 400. The i64 keeps the product from overflowing.
  if (EngineRand() % 400 > 4 * static_cast<i64>(s.com_luck[c])) return DrawFromWall();
  LoadComHand(s, c);
  TTileId cand[4];
  int value[4];
  int n = 0;
  // Tries up to four tiles in the drawn slot and stops early when the wall gives no more. The
  // candidates are out of the wall until returned below.
  for (; n < 4; ++n) {
    cand[n] = DrawCandidateFromWall();
    if (!IsTile(cand[n])) break;
    s.com_pre_te[c][kDrawnSlot] = cand[n];
    value[n] = EvaluateHand(s, c);
  }
  s.com_pre_te[c][kDrawnSlot] = kEmptySlot;
  int best = -1;
  // A value of 1 or less does not count; on a tie the earlier candidate stays.
  for (int i = 0; i < n; ++i)
    if (value[i] > 1 && (best < 0 || value[i] > value[best])) best = i;
  // The losers go back before the fallback draw, so that draw can find them in the wall again.
  for (int i = 0; i < n; ++i)
    if (i != best) ReturnToWall(cand[i]);
  return best >= 0 ? cand[best] : DrawFromWall();
}

TTileId ComDraw(TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return kListEnd;
  if (s.com_is_tenpai[c]) {
    // The reverse of the luck test: unluck 100 or more always ends in the plain draw, unluck 0
    // nearly always in the lucky one.
    if (EngineRand() % 400 > 4 * static_cast<i64>(s.com_unluck[c])) return LuckyComDraw(s, c);
    return DrawFromWall();
  }
  // Weights by kind: 2 for each target slot, 1 for each of the last three discards. A high rating
  // below means close to these, and the lowest rated candidate is drawn.
  i32 cnt[kKindCount + 1] = {};
  for (int i = 0; i < kHandSlots; ++i) {
    const int k = s.com_end[c][i];
    if (IsValidKind(k)) cnt[k] += 2;
  }
  const int nd = DiscardCount(s, c);
  for (int i = std::max(0, nd - 3); i < nd; ++i) {
    const int k = KindOf(s.com_sute[c][i]);
    if (IsValidKind(k)) ++cnt[k];
  }
  const bool three = PlayerCount(s) == 3;
  TTileId cand[4];
  int rating[4];
  int n = 0;
  for (; n < 4; ++n) {
    cand[n] = DrawCandidateFromWall();
    if (!IsTile(cand[n])) break;
    const int k = KindOf(cand[n]);
    int r;
    if (three && k < 10) {
      // A kind with no weight rates -3, below the other ratings before the random part, so it is
      // the likeliest to be drawn.
      r = 15 * cnt[k] - 3;
    } else if (IsSuitKind(k)) {
      const int num = k % 10;
      // With a target run 14-15-16 as the only weight, kind 15 rates 3 + 2 * 2 + 2 + 2 = 11, plus
      // 3 for the kinds present in the suit, 14 in all.
      r = kSuitRating[num] + 2 * cnt[k];
      if (num > 1) r += cnt[k - 1];
      if (num < 9) r += cnt[k + 1];
      const int base = k / 10 * 10;
      for (int j = 1; j <= 9; ++j)
        if (cnt[base + j] != 0) ++r;
    } else {
      r = kHonourRating[k % 10] + 15 * cnt[k];
    }
    rating[n] = r + EngineRand() % 4;
  }
  // An empty wall passes the non-tile result of the first draw on to the caller.
  if (n == 0) return cand[0];
  int pick = 0;
  for (int i = 1; i < n; ++i)
    if (rating[i] < rating[pick]) pick = i;
  for (int i = 0; i < n; ++i)
    if (i != pick) ReturnToWall(cand[i]);
  return cand[pick];
}

int ComDiscardSlot(TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return kDrawnSlot;
  const int b = DiscardCount(s, c);
  // The percent chance of discarding a random slot from 0 to 12 falls as discards add up: after 10
  // discards it is 55, and the other 45 discard the drawn slot.
  const int chance = b <= 3 ? 100 : b <= 6 ? 70 : b <= 13 ? 55 : b <= 17 ? 40 : 30;
  if (EngineRand() % 100 < chance) return EngineRand() % 13;
  return kDrawnSlot;
}

int ComTakeTenpaiHand(TMahjongState& s, int c, TTileId tile) {
  if (!IsComputerNumber(c) || !CanBuildTarget(s, c)) return 0;
  TakeTargetIntoPrepared(s, c);
  const int style = s.com_lvl[c];
  int e = kDrawnSlot;
  if (style == 6) {
    e = kDrawnSlot;
  } else if (style == 62) {
    e = 0;
    while (e < kDrawnSlot && s.com_endnaki[c][e] != kMeldNone) ++e;
  } else {
    int h = 0;
    for (int f : s.com_naki_flag[c])
      if (f != kMeldNone) ++h;
    // Keeps 14 - h at 1 or more for the modulus below. With one called meld h is 3 and the slots
    // tried are 3 to 13.
    h = std::min(h, 13);
    int best_score = 0;
    for (int trial = 0; trial < 2; ++trial) {
      const int slot = h + EngineRand() % (14 - h);
      // Loads the hand again for each trial, since the last one emptied a slot and sorted the
      // rest.
      LoadComHand(s, c);
      s.com_pre_te[c][slot] = kEmptySlot;
      SortConcealed(s.com_pre_te[c], s.com_naki_flag[c]);
      const int waits = FindWaits({s.com_pre_te[c], s.com_naki_flag[c]});
      bool tile_waits = false;
      for (const i32* w = GetWaitsList(); *w != kListEnd; ++w) tile_waits = tile_waits || *w == KindOf(tile);
      // Three waits score 3, but -7 if the discarded tile is one of them. The first trial is taken
      // whatever its score, so `e` is set even when both are negative.
      const int score = waits - 10 * (IsFuriten(s, c) + (tile_waits ? 1 : 0));
      if (trial == 0 || score > best_score) {
        best_score = score;
        e = slot;
      }
    }
    if (IsTile(s.com_end2[c][e])) ReturnToWall(s.com_end2[c][e]);
  }
  // The last tile fills the gap, leaving 13 tiles with the drawn slot empty. When `e` is the drawn
  // slot itself, this changes nothing.
  s.com_end2[c][e] = s.com_end2[c][kDrawnSlot];
  s.com_endnaki2[c][e] = s.com_endnaki2[c][kDrawnSlot];
  s.com_end2[c][kDrawnSlot] = kEmptySlot;
  s.com_endnaki2[c][kDrawnSlot] = kMeldNone;
  UsePreparedHand(s, c);
  return 1;
}

int ComTakeEndHand(TMahjongState& s, int c) {
  if (!IsComputerNumber(c) || !CanBuildTarget(s, c)) return 0;
  TakeTargetIntoPrepared(s, c);
  UsePreparedHand(s, c);
  return 1;
}

// Brings the group at `from` to `to` and shifts the slots between them up by three in order: to =
// 0, from = 2 turns a b c d e into c d e a b. The limit of 11 keeps the group within 14 slots.
void MoveTargetMeld(TMahjongState& s, int c, int to, int from) {
  if (!IsComputerNumber(c) || to < 0 || from <= to || from > 11) return;
  std::rotate(s.com_end[c] + to, s.com_end[c] + from, s.com_end[c] + from + 3);
  std::rotate(s.com_endnaki[c] + to, s.com_endnaki[c] + from, s.com_endnaki[c] + from + 3);
}

int TryComPon(TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return 0;
  const int k = KindOf(s.last_sute);
  if (!IsValidKind(k) || s.com_is_tenpai[c] || HasDiscardedKind(s, c, k)) return 0;
  bool wanted = false;
  for (int i = 0; i < kHandSlots; ++i)
    if (s.com_naki_flag[c][i] == kMeldNone && s.com_endnaki[c][i] == kMeldPon && s.com_end[c][i] == k) wanted = true;
  // Slot 11 ends the fourth group of three, so a meld there means no further call fits.
  if (!wanted || s.com_do_naki[c] == 0 || s.com_naki_flag[c][11] != kMeldNone) return 0;
  // Rolled before the test for remaining tiles, so the counter can rise even when no call follows.
  if (EngineRand() % 2 == 1) s.com_te_susunda[c] = WrapAdd(s.com_te_susunda[c], 1);
  // The two other tiles of the pung must still be obtainable.
  if (UnseenForComputer(s, c, k) <= 1) return 0;
  // The call.
  const int b = ConcealedStart(s.com_naki_flag[c]);
  if (b > 9) return 0;
  if (b == 9) s.com_te_susunda[c] = 15;
  s.com_pre_te[c][b] = s.last_sute;
  s.com_pre_te[c][b + 1] = TakeForComputer(s, c, k);
  s.com_pre_te[c][b + 2] = TakeForComputer(s, c, k);
  for (int j = 0; j < 3; ++j) {
    s.com_naki_flag[c][b + j] = kMeldPon;
    s.com_naki_flag2[c][b + j] = 0;
  }
  // The target's groups after the called melds need not start on a multiple of three (the pair
  // comes first): the first slot of the pung from b on is where its group starts.
  for (int g = b; g <= 11; ++g) {
    if (s.com_endnaki[c][g] == kMeldPon && s.com_end[c][g] == k) {
      MoveTargetMeld(s, c, b, g);
      break;
    }
  }
  CopyMeldsToPrepared(s, c, b + 2);
  // Marks which of the three tiles was called, depending on the seat it came from; a negative
  // offset leaves no mark.
  const int off = CallMarkOffset(PlayerCount(s), c, s.last_sute_pl);
  if (off >= 0) s.com_naki_flag2[c][b + off] = 1;
  return 1;
}

int TryComChi(TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return 0;
  const int k = KindOf(s.last_sute);
  if (!IsSuitKind(k) || s.com_is_tenpai[c] || HasDiscardedKind(s, c, k)) return 0;
  int slot = -1;
  for (int i = 0; i < kHandSlots; ++i) {
    const i32 f = s.com_endnaki[c][i];
    if (s.com_naki_flag[c][i] != kMeldNone || s.com_end[c][i] != k || f < 1 || f > 3) continue;
    // A slot where the tile is the middle of its run is preferred; otherwise the first match is
    // kept.
    if (f == 2) {
      slot = i;
      break;
    }
    if (slot < 0) slot = i;
  }
  if (slot < 0 || s.com_do_naki[c] == 0 || s.com_naki_flag[c][11] != kMeldNone) return 0;
  if (EngineRand() % 2 == 1) s.com_te_susunda[c] = WrapAdd(s.com_te_susunda[c], 1);
  const int pos = s.com_endnaki[c][slot];
  // For kind 15 in the middle, pos = 2 and lo = 14, so 14 and 16 must be available.
  const int lo = k - (pos - 1);  // the run's first kind
  for (int x = lo; x <= lo + 2; ++x)
    if (x != k && UnseenForComputer(s, c, x) == 0) return 0;
  const bool take = s.com_do_naki[c] == 1 ? EngineRand() % 4 == 0 : EngineRand() % 2 == 0;
  if (!take) return 0;
  // The call.
  const int d = ConcealedStart(s.com_naki_flag[c]);
  const int start = slot - (pos - 1);
  // The run must lie wholly in the concealed part; one starting before `d` would reach into called
  // melds.
  if (d > 9 || start < d) return 0;
  if (d == 9) s.com_te_susunda[c] = 15;
  // Must come before the loop, which reads the run's kinds from the target at d.
  MoveTargetMeld(s, c, d, start);
  for (int j = 0; j < 3; ++j) {
    const int want = s.com_end[c][d + j];
    s.com_naki_flag[c][d + j] = kMeldChowFirst + j;
    if (want == k) {
      s.com_pre_te[c][d + j] = s.last_sute;
      s.com_naki_flag2[c][d + j] = 1;
    } else {
      s.com_pre_te[c][d + j] = TakeForComputer(s, c, want);
      s.com_naki_flag2[c][d + j] = 0;
    }
  }
  CopyMeldsToPrepared(s, c, d + 2);
  return 1;
}

int ExhaustiveDraw(TMahjongState& s) {
  const int n = PlayerCount(s);
  const int computers = n - 1;
  bool ready[4] = {};
  int a = 0;
  bool dealer_ready = false;
  for (int c = 0; c < computers; ++c) {
    ready[c] = s.com_is_tenpai[c] != 0;
    if (ready[c]) {
      ++a;
      dealer_ready = dealer_ready || s.com_kaze[c] == 0;
    }
  }
  // Index 3 is the human player, whose readiness is worked out from the hand; the computers' comes
  // from their flags.
  ready[3] = FindWaits({s.my_pre_te, s.my_naki_flag}) > 0;
  if (ready[3]) {
    ++a;
    dealer_ready = dealer_ready || s.my_kaze == 0;
  }
  // Payments by players and ready count; nobody pays when nobody or everybody is ready.
  static constexpr int kPays[5][4] = {{0}, {0}, {0, 15, 0, 0}, {0, 15, 30, 0}, {0, 10, 15, 30}};
  static constexpr int kGets[5][4] = {{0}, {0}, {0, 15, 0, 0}, {0, 30, 15, 0}, {0, 30, 15, 10}};
  if (a > 0 && a < n) {
    // Four players, one ready: three pay 10 and the ready one gets 30. With in_suv set, the ready
    // ones get nothing while the others still pay.
    const int pay = kPays[n][a], get = s.in_suv ? 0 : kGets[n][a];
    for (int c = 0; c < computers; ++c) s.com_score[c] = WrapAdd(s.com_score[c], ready[c] ? get : -pay);
    s.my_score = WrapAdd(s.my_score, ready[3] ? get : -pay);
  }
  return dealer_ready ? 1 : 0;
}

}  // namespace quenor
