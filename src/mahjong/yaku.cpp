// The evaluation of a hand: situation and dora, fu of each reading, limits and points, and the
// published result of the last evaluation.
#include "mahjong/yaku.h"

#include <algorithm>
#include <cstring>

namespace quenor {
namespace {

// Scores a hand in stages that share g_eval, g_lists and the readings kept by the analysis module.
// EvaluateHand copies the situation and the 14 slots into g_eval, EvaluateYaku gives each reading
// its fu and then its yaku, and ComputeHandPoints prices the readings and copies the best one
// back. Fu must come before yaku, because ScoreShape may replace a reading's fu. PublishYaku reads
// g_eval, so it reports whichever evaluation ran last.
TEvaluation g_eval;
TYakuEntry g_lists[kMaxDecompositions + 1][kYakuListSize];

constexpr i32 kHanFactor[7] = {0, 8, 16, 32, 64, 128, 256};

int CeilDiv100(i64 n) { return static_cast<int>((n + 99) / 100); }

// Fu of a standard reading; marks the triplets completed by the discard.
void ComputeStandardFu(const TEvaluation& e, TDecomposition& d) {
  const int w = KindOf(e.tiles[kDrawnSlot]);
  bool called = false;
  for (int i = 0; i < 4; ++i)
    if (d.set_call[i] % 99 > 0) called = true;
  int fu = e.tsumo ? 22 : (called ? 20 : 30);
  const int pk = d.pair_kind;
  int pf = 0;
  if (pk - 31 == e.seat_wind) pf += 2;
  // A pair of the wind that is both seat and round gets 2 fu once, not twice.
  if (pk - 31 == e.round_wind && e.round_wind != e.seat_wind) pf += 2;
  if (IsDragonKind(pk)) pf += 2;
  d.pair_fu = pf;
  fu += pf;
  auto has_run = [&](int k) {
    for (int i = 0; i < 4; ++i)
      if (d.set_shape[i] == 1 && d.set_kind[i] == k) return true;
    return false;
  };
  auto has_triplet = [&](int k) {
    for (int i = 0; i < 4; ++i)
      if (d.set_shape[i] == 0 && d.set_kind[i] == k) return true;
    return false;
  };
  // Edge waits: a 3 that ends 1-2-3 or a 7 that begins 7-8-9. The next line adds the other cases,
  // and however many apply, 2 fu are added once.
  bool wait_fu = IsSuitKind(w) && ((w % 10 == 3 && has_run(w - 2)) || (w % 10 == 7 && has_run(w)));
  if (!wait_fu) wait_fu = has_run(w - 1) || pk == w || has_triplet(w);
  if (wait_fu) fu += 2;
  // A triplet finished by a discard counts as concealed no longer, unless the pair or a run could
  // have taken the tile instead. The mark 99 keeps it out of the concealed triplets in
  // ScoreStandard while the hand still counts as closed.
  if (!e.tsumo && pk != w && !has_run(w) && !has_run(w - 1) && !has_run(w - 2)) {
    for (int i = 0; i < 4; ++i) {
      if (d.set_shape[i] == 0 && d.set_kind[i] == w && d.set_call[i] == 0) {
        d.set_call[i] = 99;
        d.set_fu[i] /= 2;
      }
    }
  }
  for (int i = 0; i < 4; ++i) fu += d.set_fu[i];
  d.fu = fu;
}

void ClearResult(TEvaluation& e) {
  for (auto& y : e.yaku) y = {-1, 0};
  e.fu = e.han = e.value = e.pay_dealer = e.pay_other = 0;
}

}  // namespace

TEvaluation& LastEvaluation() { return g_eval; }

int EvaluateHand(TMahjongState& s, i32 player) {
  TEvaluation& e = g_eval;
  if (!IsPlayerNumber(player)) {
    ClearResult(e);
    return 0;
  }
  const THandView h = HandOf(s, player);
  e.player = player;
  e.tsumo = s.o_is_tumo != 0;
  e.first_draw = s.o_is_tenho != 0;
  e.last_tile = s.o_is_haitei != 0;
  e.after_kong = s.o_is_kan_cyokugo != 0;
  e.round_wind = s.ba_kaze;
  e.seat_wind = *h.seat_wind;
  e.reach = *h.reach;
  e.one_shot = *h.one_shot != 0;
  const bool con = s.con_en != 0;
  int n = 0;
  for (int i = 0; i < kDoraSlots && s.dora[i] != kListEnd; ++i) e.dora[n++] = s.dora[i];
  // With kandora off only the first indicator counts; a reach hand may then add one
  // under-indicator, which gives the limit of 2 below.
  if (con && s.kandora == 0) n = std::min(n, 1);
  if (e.reach != 0) {
    if (!con || s.uradora != 0)
      for (int i = 0; i < kDoraSlots && s.dora_ura[i] != kListEnd && n < kEvalDoraSlots - 1; ++i)
        e.dora[n++] = s.dora_ura[i];
    if (con && s.kandora == 0) n = std::min(n, 2);
  }
  e.dora[n] = kListEnd;
  std::memcpy(e.tiles, h.tiles, sizeof e.tiles);
  std::memcpy(e.flags, h.flags, sizeof e.flags);
  std::memcpy(e.marks, h.marks, sizeof e.marks);
  return EvaluateYaku(s, e);
}

int EvaluateYaku(const TMahjongState& s, TEvaluation& e) {
  ClearResult(e);
  const TAnalysisInput in{e.tiles, e.flags};
  if (CheckCompleteShape(in) == 0) return 0;
  const int n = BuildDecompositions(in);
  // The readings are changed in place, so ComputeHandPoints must run before they are built again.
  auto* decomps = const_cast<TDecomposition*>(GetDecompositions());
  for (int i = 0; i < n; ++i) {
    TDecomposition& d = decomps[i];
    if (d.shape == 1) d.fu = 25;
    else if (d.shape == 2) d.fu = 30;
    else ComputeStandardFu(e, d);
  }
  for (int i = 0; i < n; ++i) {
    TDecomposition& d = decomps[i];
    const TShapeHan sh = ScoreShape(s, e, d, g_lists[i]);
    d.han = sh.h;
    // Dora alone do not win: y leaves them out, and fu -1 makes ComputeHandPoints pass over the
    // reading. A reading with 20 fu is raised to 30 if its yaku are worth just one han.
    if (sh.y == 0) d.fu = -1;
    else if (sh.y == 1 && d.fu == 20) d.fu = 30;
  }
  return ComputeHandPoints(e);
}

int ComputeHandPoints(TEvaluation& e) {
  auto* decomps = const_cast<TDecomposition*>(GetDecompositions());
  const bool dealer = e.seat_wind == 0;
  int best = -1;
  i32 best_value = 0, best_han = 0;
  for (int i = 0; i <= kMaxDecompositions && decomps[i].shape != -1; ++i) {
    TDecomposition& d = decomps[i];
    // Rounds up to the next ten, so 32 becomes 40; the 25 of seven pairs stays.
    if (d.fu != 25 && d.fu > 0) d.fu = (d.fu + 9) / 10 * 10;
    // A reading without yaku is passed over; a later reading of the same hand may still win.
    if (d.fu <= 0) continue;
    const i32 han = d.han;
    if (han >= 6) {
      const i32 c = han >= 300 ? 480 : han >= 200 ? 320 : han >= 13 ? 160 : han >= 11 ? 120 : han >= 8 ? 80 : 60;
      d.value = dealer ? 3 * c : 2 * c;
      d.pay_dealer = c;
      d.pay_other = dealer ? c : c / 2;
    } else {
      // Three han and 40 fu for a non-dealer: 32 * 40 = 1280, so the value is 52, the dealer pays
      // 26 and the others 13. The cap of 2000 makes 80 the most a non-dealer gets here.
      const i64 base = std::min<i64>(static_cast<i64>(kHanFactor[han < 0 ? 0 : han]) * d.fu, 2000);
      d.value = CeilDiv100((dealer ? 6 : 4) * base);
      d.pay_dealer = CeilDiv100(2 * base);
      d.pay_other = dealer ? d.pay_dealer : CeilDiv100(base);
    }
    // A reading must be no lower in both value and han to replace the best so far; on a tie the
    // later one wins.
    if (d.value >= best_value && han >= best_han) {
      best = i;
      best_value = d.value;
      best_han = han;
    }
  }
  if (best < 0) {
    ClearResult(e);
    return 0;
  }
  const TDecomposition& d = decomps[best];
  std::memcpy(e.yaku, g_lists[best], sizeof e.yaku);
  e.fu = d.fu;
  e.han = d.han;
  e.value = d.value;
  e.pay_dealer = d.pay_dealer;
  e.pay_other = d.pay_other;
  return e.value;
}

int LimitRank(i32 value, bool dealer) {
  // Undoes the dealer's or non-dealer's factor, so 120 for a dealer and 80 for a non-dealer both
  // give 40, rank 1.
  const i32 c = dealer ? value / 3 : value / 2;
  constexpr i32 kSteps[7] = {40, 60, 80, 120, 160, 320, 480};
  int rank = 0;
  while (rank < 7 && c >= kSteps[rank]) ++rank;
  return rank;
}

void PublishYaku(TMahjongState& s) {
  const TEvaluation& e = g_eval;
  int n = 0;
  while (n < kYakuListSize && e.yaku[n].id >= 0) {
    s.yaku_no[n] = e.yaku[n].id;
    s.yaku_han[n] = e.yaku[n].han;
    ++n;
  }
  if (n < kYakuListSize) s.yaku_no[n] = kListEnd;  // a full list of eight has no end mark
  s.yaku_fu_total = e.fu;
  s.yaku_han_total = e.han;
  s.yaku_score = e.value;
  s.yaku_score_ko = e.pay_other;
  s.yaku_score_oya = e.pay_dealer;
  s.yaku_is_tumo = e.tsumo;
  s.yaku_is_reach = e.reach;
  s.yaku_my_kaze = e.seat_wind;
  s.yaku_man_total = LimitRank(e.value, e.seat_wind == 0);
}

}  // namespace quenor
