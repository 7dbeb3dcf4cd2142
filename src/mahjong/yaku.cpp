// Yaku of each decomposition, fu, limits and points, and the published result of the last evaluation.
#include "mahjong/yaku.h"

#include <algorithm>
#include <cstring>

namespace quenor {
namespace {

TEvaluation g_eval;
TYakuEntry g_lists[kMaxDecompositions + 1][kYakuListSize];

constexpr i32 kHanFactor[7] = {0, 8, 16, 32, 64, 128, 256};

bool IsGreenKind(int k) { return k == 22 || k == 23 || k == 24 || k == 26 || k == 28 || k == 36; }
// Outside class: 2 terminals, 1 for the sevens, 3 honours, 0 else.
int OutsideClass(int k) {
  if (IsTerminalKind(k)) return 2;
  if (k == 7 || k == 17 || k == 27) return 1;
  if (IsHonourKind(k)) return 3;
  return 0;
}

int CeilDiv100(i64 n) { return static_cast<int>((n + 99) / 100); }

// The running state of one decomposition's scoring.
struct TScoring {
  TYakuEntry* list;
  int y = 0;  // han of yaku other than dora
  int h = 0;  // all han

  void Add(int id, int han, bool counts_y = true) {
    for (int i = 0; i < kYakuListSize; ++i) {
      if (list[i].id < 0) {
        list[i] = {id, han};
        if (counts_y) y += han;
        h += han;
        return;
      }
    }
    list[kYakuListSize - 1].id = kYakuOther;
    list[kYakuListSize - 1].han += han;
    if (counts_y) y += han;
    h += han;
  }
  void Remove(int id) {
    for (int i = 0; i < kYakuListSize; ++i) {
      if (list[i].id == id) {
        h -= list[i].han;
        for (int j = i; j + 1 < kYakuListSize; ++j) list[j] = list[j + 1];
        list[kYakuListSize - 1] = {-1, 0};
        return;
      }
    }
  }
};

struct TRules {
  bool kuitan_off, tumopin_off, red;
};

TRules RulesOf(const TMahjongState& s) {
  const bool con = s.con_en != 0;
  return {con && s.kuitan == 0, con && s.tumopin == 0, s.qun_mode == 2 || (con && s.akau != 0)};
}

class TShapeScorer {
 public:
  TShapeScorer(const TEvaluation& e, const TRules& r, TDecomposition& d, TScoring& sc)
      : e_(e), r_(r), d_(d), sc_(sc) {
    for (int i = 0; i < kHandSlots; ++i) kinds_[i] = KindOf(e.tiles[i]);
    w_ = kinds_[kDrawnSlot];
    dealer_ = e.seat_wind == 0;
  }

  void ScoreStandard();
  void ScoreSevenPairs();
  void ScoreOrphans();

 private:
  bool Open() const {
    for (int i = 0; i < 4; ++i)
      if (d_.set_call[i] > 0 && d_.set_call[i] != 99) return true;
    return false;
  }
  int Triplets() const { return static_cast<int>(std::count(d_.set_shape, d_.set_shape + 4, 0)); }
  int Runs() const { return 4 - Triplets(); }
  bool HasTriplet(int k) const {
    for (int i = 0; i < 4; ++i)
      if (d_.set_shape[i] == 0 && d_.set_kind[i] == k) return true;
    return false;
  }
  bool HasRun(int k) const { return RunCount(k, false) > 0; }
  int RunCount(int k, bool concealed_only) const {
    int n = 0;
    for (int i = 0; i < 4; ++i)
      if (d_.set_shape[i] == 1 && d_.set_kind[i] == k && (!concealed_only || d_.set_call[i] == 0)) ++n;
    return n;
  }
  template <class P>
  bool All14(P&& pred) const {
    for (int k : kinds_)
      if (!pred(k)) return false;
    return true;
  }
  template <class P>
  int Count14(P&& pred) const {
    int n = 0;
    for (int k : kinds_)
      if (pred(k)) ++n;
    return n;
  }
  bool FirstDrawYaku();
  void ReachYaku();
  void Flush();
  void Honroutou();
  void Tanyao();
  void Dora();

  const TEvaluation& e_;
  const TRules& r_;
  TDecomposition& d_;
  TScoring& sc_;
  int kinds_[kHandSlots];
  int w_;
  bool dealer_;
};

bool TShapeScorer::FirstDrawYaku() {
  if (!e_.first_draw) return false;
  if (!dealer_ && e_.tsumo) sc_.Add(kYakuChiho, 100);
  else if (!dealer_) sc_.Add(kYakuRenho, 100);
  else if (e_.tsumo) sc_.Add(kYakuTenho, 100);
  return true;
}

void TShapeScorer::ReachYaku() {
  if (e_.reach == 1) sc_.Add(kYakuReach, 1);
  else if (e_.reach == 2) sc_.Add(kYakuDoubleReach, 2);
  if (e_.reach != 0 && e_.one_shot) sc_.Add(kYakuIppatsu, 1);
}

void TShapeScorer::Flush() {
  bool suit[3] = {};
  bool honours = false;
  for (int k : kinds_) {
    if (IsSuitKind(k)) suit[k / 10] = true;
    else if (IsHonourKind(k)) honours = true;
  }
  if (suit[0] + suit[1] + suit[2] != 1) return;
  const bool open = Open();
  if (honours) sc_.Add(kYakuHonitsu, open ? 2 : 3);
  else sc_.Add(kYakuChinitsu, open ? 5 : 6);
}

void TShapeScorer::Honroutou() {
  if (!All14(IsOrphanKind)) return;
  sc_.Remove(kYakuChanta);
  sc_.Add(kYakuHonroutou, 2);
}

void TShapeScorer::Tanyao() {
  if (!All14(IsSimpleKind)) return;
  if (Open() && r_.kuitan_off) return;
  sc_.Add(kYakuTanyao, 1);
}

void TShapeScorer::Dora() {
  int n = 0;
  for (int i = 0; i < kHandSlots; ++i) {
    for (int j = 0; j < kEvalDoraSlots && e_.dora[j] != kListEnd; ++j) {
      const int ik = KindOf(e_.dora[j]);
      if (!IsValidKind(ik) || kinds_[i] != DoraSuccessor(ik)) continue;
      n += (i < 12 && i % 3 == 0 && IsKongFlag(e_.flags[i])) ? 2 : 1;
    }
  }
  if (r_.red)
    for (int t : e_.tiles)
      if (t == kRedFiveA || t == kRedFiveB) ++n;
  if (n == 0) return;
  if (n == 1) sc_.Add(kYakuDora, 1, false);
  else if (n == 2) sc_.Add(kYakuDora2, 2, false);
  else if (n == 3) sc_.Add(kYakuDora3, 3, false);
  else if (n == 4) sc_.Add(kYakuDora4, 4, false);
  else sc_.Add(kYakuDoraBomb, std::min(n, 13), false);
}

void TShapeScorer::ScoreStandard() {
  const bool open = Open();
  const int pk = d_.pair_kind;
  // Limit hands.
  FirstDrawYaku();
  if (All14(IsHonourKind)) sc_.Add(kYakuTsuuiisou, 100);
  if (HasTriplet(35) && HasTriplet(36) && HasTriplet(37)) sc_.Add(kYakuDaisangen, 100);
  int concealed_triplets = 0;
  int lowest_triplet = 99;
  for (int i = 0; i < 4; ++i) {
    if (d_.set_shape[i] != 0) continue;
    if (d_.set_call[i] == 0 || d_.set_call[i] == -2) ++concealed_triplets;
    lowest_triplet = std::min(lowest_triplet, static_cast<int>(d_.set_kind[i]));
  }
  if (concealed_triplets == 4) {
    if (pk == w_) sc_.Add(kYakuSuuankouTanki, 200);
    else sc_.Add(kYakuSuuankou, 100);
  }
  if (Triplets() == 4 && lowest_triplet <= 26 && HasTriplet(lowest_triplet + 1) &&
      HasTriplet(lowest_triplet + 2) && HasTriplet(lowest_triplet + 3))
    sc_.Add(kYakuSuurenkou, 100);
  int kong_slots = 0;
  for (int f : e_.flags)
    if (IsKongFlag(f)) ++kong_slots;
  if (kong_slots == 12) sc_.Add(kYakuSuukantsu, 100);
  const int winds = Count14(IsWindKind);
  if (winds > 10) sc_.Add(winds == 12 ? kYakuDaisuushii : kYakuShousuushii, winds == 12 ? 200 : 100);
  if (All14(IsTerminalKind)) sc_.Add(kYakuChinroutou, 100);
  if (All14(IsGreenKind)) sc_.Add(kYakuRyuuiisou, 100);
  if (pk == 12 && RunCount(13, true) == 2 && RunCount(16, true) == 2) sc_.Add(kYakuDaisharin, 100);
  {
    i32 c[kKindCount] = {};
    for (int k : kinds_)
      if (k >= 0) ++c[k];
    for (int s = 0; s < 30 && !open; s += 10) {
      if (Count14([s](int k) { return IsSuitKind(k) && k / 10 == s / 10; }) != 14) continue;
      bool ok = c[s + 1] >= 3 && c[s + 9] >= 3;
      for (int n = 2; n <= 8; ++n) ok = ok && c[s + n] >= 1;
      if (ok) sc_.Add(kYakuChuuren, 100);
    }
  }
  if (All14([](int k) { return k >= 1 && k <= 9; })) {
    int sum = 0;
    for (int k : kinds_) sum += k;
    for (int s = 0; s < 12; s += 3)
      if (IsKongFlag(e_.flags[s])) sum += kinds_[s];
    if (sum >= 100) sc_.Add(kYakuHyakumangoku, 100);
  }
  if (sc_.y != 0) return;

  // Ordinary yaku.
  ReachYaku();
  if (!open && d_.pair_fu == 0 && Runs() == 4) {
    bool two_sided = false;
    for (int i = 0; i < 4; ++i) {
      const int r = d_.set_kind[i];
      if ((r == w_ && r % 10 != 7) || (r + 2 == w_ && r % 10 != 1)) two_sided = true;
    }
    if (two_sided) {
      if (e_.tsumo) {
        if (!r_.tumopin_off) {
          sc_.Add(kYakuPinfu, 1);
          d_.fu = 20;
        }
      } else {
        sc_.Add(kYakuPinfu, 1);
        d_.fu = 30;
      }
    }
  }
  if (Count14(IsDragonKind) == 8) sc_.Add(kYakuShousangen, 2);
  Flush();
  if (kong_slots == 9) sc_.Add(kYakuSankantsu, 2);
  for (int n = 1; n <= 9; ++n)
    if (HasTriplet(n) && HasTriplet(n + 10) && HasTriplet(n + 20)) {
      sc_.Add(kYakuSanshokuDoukou, 2);
      break;
    }
  for (int n = 1; n <= 7; ++n)
    if (HasRun(n) && HasRun(n + 10) && HasRun(n + 20)) {
      sc_.Add(kYakuSanshoku, open ? 1 : 2);
      break;
    }
  for (int k = 1; k <= 27; ++k)
    if (IsSuitKind(k) && IsSuitKind(k + 2) && HasTriplet(k) && HasTriplet(k + 1) && HasTriplet(k + 2)) {
      sc_.Add(kYakuSanrenkou, 2);
      break;
    }
  if (concealed_triplets == 3) sc_.Add(kYakuSanankou, 2);
  if (!open) {
    int twins = 0;
    for (int i = 0; i < 4; ++i) {
      if (d_.set_shape[i] != 1 || d_.set_call[i] != 0) continue;
      if (RunCount(d_.set_kind[i], true) == 2) ++twins;
    }
    if (twins == 2) sc_.Add(kYakuIipeikou, 1);
    else if (twins == 4) sc_.Add(kYakuRyanpeikou, 3);
  }
  if (Triplets() == 4) sc_.Add(kYakuToitoi, 2);
  for (int s = 0; s < 30; s += 10)
    if (HasRun(s + 1) && HasRun(s + 4) && HasRun(s + 7)) {
      sc_.Add(kYakuIttsuu, open ? 1 : 2);
      break;
    }
  {
    const int pc = OutsideClass(pk);
    bool ok = pc == 2 || pc == 3;
    bool honour = IsHonourKind(pk);
    for (int i = 0; i < 4 && ok; ++i) {
      const int c = OutsideClass(d_.set_kind[i]);
      if (c == 0 || (c == 1 && d_.set_shape[i] != 1)) ok = false;
      if (c == 3) honour = true;
    }
    if (ok) {
      if (honour) sc_.Add(kYakuChanta, open ? 1 : 2);
      else sc_.Add(kYakuJunchan, open ? 2 : 3);
    }
  }
  Honroutou();
  Tanyao();
  if (e_.last_tile) sc_.Add(kYakuHaitei, 1);
  if (e_.tsumo) {
    if (e_.after_kong) sc_.Add(kYakuRinshan, 1);
    if (!open) sc_.Add(kYakuTsumo, 1);
  }
  const int seat = e_.seat_wind, round = e_.round_wind;
  if (seat == round) {
    if (seat >= 0 && seat <= 3 && HasTriplet(31 + seat)) sc_.Add(kYakuDoubleWindEast + seat, 2);
  } else {
    for (int wind : {std::min(seat, round), std::max(seat, round)})
      if (wind >= 0 && wind <= 3 && HasTriplet(31 + wind)) sc_.Add(kYakuWindEast + wind, 1);
  }
  for (int k = 35; k <= 37; ++k)
    if (HasTriplet(k)) sc_.Add(kYakuHaku + (k - 35), 1);
  Dora();
}

void TShapeScorer::ScoreSevenPairs() {
  if (All14(IsHonourKind)) sc_.Add(kYakuTsuuiisou, 100);
  if (sc_.y != 0) return;
  ReachYaku();
  Flush();
  Honroutou();
  sc_.Add(kYakuChiitoi, 2);
  if (e_.last_tile) sc_.Add(kYakuHaitei, 1);
  Tanyao();
  if (e_.tsumo) sc_.Add(kYakuTsumo, 1);
  Dora();
}

void TShapeScorer::ScoreOrphans() {
  FirstDrawYaku();
  sc_.Add(kYakuKokushi, 100);
}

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
  bool wait_fu = IsSuitKind(w) && ((w % 10 == 3 && has_run(w - 2)) || (w % 10 == 7 && has_run(w)));
  if (!wait_fu) wait_fu = has_run(w - 1) || pk == w || has_triplet(w);
  if (wait_fu) fu += 2;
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
  auto* decomps = const_cast<TDecomposition*>(GetDecompositions());
  const TRules rules = RulesOf(s);
  for (int i = 0; i < n; ++i) {
    TDecomposition& d = decomps[i];
    if (d.shape == 1) d.fu = 25;
    else if (d.shape == 2) d.fu = 30;
    else ComputeStandardFu(e, d);
  }
  for (int i = 0; i < n; ++i) {
    TDecomposition& d = decomps[i];
    for (auto& y : g_lists[i]) y = {-1, 0};
    TScoring sc{g_lists[i]};
    TShapeScorer scorer(e, rules, d, sc);
    if (d.shape == 0) scorer.ScoreStandard();
    else if (d.shape == 1) scorer.ScoreSevenPairs();
    else scorer.ScoreOrphans();
    d.han = sc.h;
    if (sc.y == 0) d.fu = -1;
    else if (sc.y == 1 && d.fu == 20) d.fu = 30;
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
      const i64 base = std::min<i64>(static_cast<i64>(kHanFactor[han < 0 ? 0 : han]) * d.fu, 2000);
      d.value = CeilDiv100((dealer ? 6 : 4) * base);
      d.pay_dealer = CeilDiv100(2 * base);
      d.pay_other = dealer ? d.pay_dealer : CeilDiv100(base);
    }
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
